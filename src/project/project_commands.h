#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/filesystem.h"
#include "core/result.h"
#include "core/settings_store.h"
#include "project/project_host.h"
#include "ui/dialogs.h"

class TnewForm;

// The project commands of the main window: New, Accept, Load, Save as, Close and
// the auto-save tick. They work on the window's state through its host interface.
class ProjectCommands : public QObject {
    Q_OBJECT

public:
    // `executablePath` is the program's own file: the templates lie beside it.
    ProjectCommands(ProjectHost& host, Dialogs& dialogs, rv2::SettingsStore& store,
                    rv2::FileSystem& fs, QString executablePath, QObject* parent = nullptr);

    rv2::Status newProject();
    rv2::Status accept(TnewForm& newForm);
    // Load project: the file chosen in the open dialog, or after a cancel the
    // current project again.
    rv2::Status loadProject();
    // Load project without the dialog, as if `path` had been chosen in it.
    rv2::Status loadProjectFile(const QString& path);
    rv2::Status saveProjectAs();
    rv2::Status closeProject();
    // A tick that comes while a box or file dialog is open is held, and runs
    // once the last one has closed and the command that opened it has ended.
    rv2::Status autosaveTick();

private:
    // Close project as the menu item runs it: nothing while the item is disabled.
    rv2::Status closeIfEnabled();
    rv2::Status openProject(const QString& path);
    rv2::Status saveNamedPanels();
    // Asks before any of these files is replaced; true when none exists or the user
    // says Yes.
    bool confirmReplacing(const QStringList& targets);
    void enableProjectCommands();
    void runHeldTick();

    ProjectHost& host_;
    Dialogs& dialogs_;
    rv2::SettingsStore& store_;
    rv2::FileSystem& fs_;
    QString executablePath_;
    // Each save dialog opens on the name last chosen in it.
    QString lastNewProjectName_;
    QString lastSaveAsName_;
    bool tickHeld_ = false;
};
