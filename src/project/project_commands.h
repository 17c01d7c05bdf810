#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/filesystem.h"
#include "core/result.h"
#include "core/settings_store.h"
#include "ui/dialogs.h"

class AppWindows;
class QAction;
class QToolButton;
class TnewForm;
class Trv2Form;

// The project commands of the main window: New, Accept, Load, Save as, Close and
// the auto-save tick. They work on the window's state: the current project path,
// the editor buttons whose enabled states record what the project includes, the
// campaign panels, the caption and the enabled states of the project commands.
class ProjectCommands : public QObject {
public:
    // `executablePath` is the program's own file: the templates lie beside it.
    ProjectCommands(Trv2Form& form, const AppWindows& windows, Dialogs& dialogs,
                    rv2::SettingsStore& store, rv2::FileSystem& fs, QString executablePath);

    rv2::Status newProject();
    rv2::Status accept(TnewForm& newForm);
    rv2::Status loadProject();
    // Load with `path` in place of the file chosen in its dialog.
    rv2::Status loadProjectFile(const QString& path);
    rv2::Status saveProjectAs();
    rv2::Status closeProject();
    rv2::Status autosaveTick();

private:
    // Close project as the menu item runs it: nothing while the item is disabled.
    rv2::Status closeIfEnabled();
    // The end of Load: the current project path's caption, editors and panels.
    rv2::Status openCurrentProject();
    rv2::Status saveNamedPanels();
    // Asks before any of these files is replaced; true when none exists or the user
    // says Yes.
    bool confirmReplacing(const QStringList& targets);
    void enableProjectCommands();
    QAction* menuItem(const char* name) const;
    QToolButton* toolButton(const char* name) const;

    Trv2Form& form_;
    const AppWindows& windows_;
    Dialogs& dialogs_;
    rv2::SettingsStore& store_;
    rv2::FileSystem& fs_;
    QString executablePath_;
    // Each save dialog opens on the name last chosen in it.
    QString lastNewProjectName_;
    QString lastSaveAsName_;
    // Set while a tick saves, and so while its message or error box is open.
    bool autosaving_ = false;
};
