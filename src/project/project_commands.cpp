#include "project/project_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <utility>

#include "app/app_windows.h"
#include "app/rv2form.h"
#include "campaign/battle_panel.h"
#include "campaign/battlefs_panel.h"
#include "core/paths.h"
#include "core/project_file.h"
#include "core/text_file.h"
#include "project/newform.h"
#include "settings/rv2sets.h"
#include "ui/command.h"
#include "ui/forms.h"

namespace {

const QString kProjectFilter = QStringLiteral("Ravelin project (*.rv)");

// A name typed without an extension gets the project extension.
QString withProjectExtension(const QString& path) {
    if (!QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path + QString::fromLatin1(rv2::kProjectExtension);
}

QString workspaceCopy(const QString& projectPath, std::string_view name) {
    return QString::fromStdString(rv2::workspaceCopy(projectPath.toStdString(), name));
}

bool sameFile(const QString& first, const QString& second) {
    return QFileInfo::exists(first) && QFileInfo(first) == QFileInfo(second);
}

rv2::Status failures(const QStringList& messages) {
    if (messages.isEmpty()) {
        return {};
    }
    return rv2::Error{messages.join(QChar('\n')).toStdString()};
}

// A save with an empty name box would list an empty campaign, so it is skipped.
template <class Panel>
rv2::Status saveIfNamed(Panel& panel, rv2::Status (Panel::*save)()) {
    if (panel.campaignName().isEmpty()) {
        return {};
    }
    return (panel.*save)();
}

// Saves the panel's campaign, then empties, disables and hides the editor.
template <class Panel>
rv2::Status closePanel(Panel& panel, QToolButton& editButton, rv2::Status (Panel::*save)()) {
    panel.hide();
    if (rv2::Status saved = saveIfNamed(panel, save); !saved) {
        return saved;
    }
    panel.clearForClose();
    editButton.setEnabled(false);
    panel.hide();
    return {};
}

}  // namespace

ProjectCommands::ProjectCommands(Trv2Form& form, const AppWindows& windows, Dialogs& dialogs,
                                 rv2::SettingsStore& store, rv2::FileSystem& fs,
                                 QString executablePath)
    : QObject(&form),
      form_(form),
      windows_(windows),
      dialogs_(dialogs),
      store_(store),
      fs_(fs),
      executablePath_(std::move(executablePath)) {}

QAction* ProjectCommands::menuItem(const char* name) const {
    return form_.findChild<QAction*>(QString::fromLatin1(name));
}

QToolButton* ProjectCommands::toolButton(const char* name) const {
    return form_.findChild<QToolButton*>(QString::fromLatin1(name));
}

void ProjectCommands::enableProjectCommands() {
    toolButton("tbApplyChanges")->setEnabled(true);
    toolButton("tbRemoveChanges")->setEnabled(true);
    menuItem("Saveprojectas1")->setEnabled(true);
    menuItem("Closeproject1")->setEnabled(true);
}

bool ProjectCommands::confirmReplacing(const QStringList& targets) {
    QStringList existing;
    for (const QString& target : targets) {
        if (fs_.isFile(target.toStdString())) {
            existing.append(target);
        }
    }
    if (existing.isEmpty()) {
        return true;
    }
    const bool one = existing.size() == 1;
    const QString question =
        (one ? QStringLiteral("This file already exists:\n")
             : QStringLiteral("These files already exist:\n")) +
        existing.join(QChar('\n')) +
        (one ? QStringLiteral("\nReplace it?") : QStringLiteral("\nReplace them?"));
    return dialogs_.askYesNo(question, QStringLiteral("Replace files"), Dialogs::Icon::Warning);
}

rv2::Status ProjectCommands::closeIfEnabled() {
    if (!menuItem("Closeproject1")->isEnabled()) {
        return {};
    }
    return closeProject();
}

rv2::Status ProjectCommands::newProject() {
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }
    if (!store_.keyExists()) {
        dialogs_.message(QStringLiteral("Please check your settings."),
                         QStringLiteral("Settings not found"), Dialogs::Icon::Information);
        showForm(windows_.rv2sets());
    }
    // Tested again: the settings may have been saved while the message was open.
    if (store_.keyExists()) {
        showForm(windows_.newForm());
    }
    return {};
}

rv2::Status ProjectCommands::accept(TnewForm& newForm) {
    const QString chosen = dialogs_.saveFileName(&newForm, QStringLiteral("Saving your project..."),
                                                 lastNewProjectName_, kProjectFilter);
    if (chosen.isEmpty()) {
        return {};
    }
    const QString path = withProjectExtension(chosen);
    lastNewProjectName_ = path;

    const rv2::ProjectLines lines = newForm.projectLines();
    QStringList targets = {path};
    for (const std::string& line : lines) {
        if (line != rv2::kNotIncluded) {
            targets.append(workspaceCopy(path, line));
        }
    }
    if (!confirmReplacing(targets)) {
        return {};
    }
    // A project loaded while the window was open would keep its editors in the new one.
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }

    const bool battle = lines[0] == rv2::kBattleFile;
    const bool battleFs = lines[1] == rv2::kBattleFsFile;
    if (battle) {
        form_.battlePanel()->show();
    }
    if (rv2::Status written = rv2::writeProjectFile(fs_, path.toStdString(), lines); !written) {
        return written;
    }
    const std::string templates = rv2::templateFolder(fs_, executablePath_.toStdString());
    QStringList copyFailures;
    for (const std::string& line : lines) {
        if (line == rv2::kNotIncluded) {
            continue;
        }
        if (rv2::Status copied = rv2::copyTemplate(fs_, templates, line, path.toStdString());
            !copied) {
            copyFailures.append(QString::fromStdString(copied.message()));
        }
    }

    form_.setProjectPath(path);
    form_.showProjectCaption(path);
    if (battle) {
        if (rv2::Status opened = form_.tbEditTSClick(); !opened) {
            return opened;
        }
        toolButton("tbEditTS")->setEnabled(true);
    }
    if (battleFs) {
        if (rv2::Status opened = form_.tbEditFSClick(); !opened) {
            return opened;
        }
        toolButton("tbEditFS")->setEnabled(true);
    }
    if (windows_.rv2sets()->autosaveMinutes() > 0) {
        auto* timer = form_.findChild<QTimer*>(QStringLiteral("autosaveTimer"));
        if (!timer->isActive()) {
            timer->start();
        }
    }
    enableProjectCommands();
    if (rv2::Status cancelled = newForm.cancelBtnClick(); !cancelled) {
        return cancelled;
    }
    // The project is open; what it lacks is told now.
    return failures(copyFailures);
}

rv2::Status ProjectCommands::loadProject() {
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }
    const QString chosen = dialogs_.openFileName(&form_, QStringLiteral("Load project"),
                                                 form_.projectPath(), kProjectFilter);
    if (!chosen.isEmpty()) {
        form_.setProjectPath(chosen);
    } else if (form_.projectPath().isEmpty()) {
        return {};
    }
    // A cancelled dialog loads the current project again.
    return openCurrentProject();
}

rv2::Status ProjectCommands::loadProjectFile(const QString& path) {
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }
    form_.setProjectPath(path);
    return openCurrentProject();
}

rv2::Status ProjectCommands::openCurrentProject() {
    const QString path = form_.projectPath();
    form_.showProjectCaption(path);
    const rv2::Result<rv2::ProjectIncludes> includes =
        rv2::readProjectFile(fs_, path.toStdString());
    if (!includes) {
        return includes.error();
    }
    if (includes->battle) {
        toolButton("tbEditTS")->setEnabled(true);
        if (rv2::Status opened = form_.tbEditTSClick(); !opened) {
            return opened;
        }
    }
    if (includes->battleFs) {
        toolButton("tbEditFS")->setEnabled(true);
        if (rv2::Status opened = form_.tbEditFSClick(); !opened) {
            return opened;
        }
    }
    enableProjectCommands();
    return {};
}

rv2::Status ProjectCommands::saveProjectAs() {
    const QString chosen = dialogs_.saveFileName(&form_, QStringLiteral("Save project as"),
                                                 lastSaveAsName_, kProjectFilter);
    if (chosen.isEmpty()) {
        return {};
    }
    const QString path = withProjectExtension(chosen);
    lastSaveAsName_ = path;

    const QString current = form_.projectPath();
    const bool battle = toolButton("tbEditTS")->isEnabled();
    const bool battleFs = toolButton("tbEditFS")->isEnabled();
    const auto line = [](bool included, std::string_view file) {
        return std::string(included ? file : rv2::kNotIncluded);
    };
    const rv2::ProjectLines lines = {
        line(battle, rv2::kBattleFile), line(battleFs, rv2::kBattleFsFile),
        std::string(rv2::kNotIncluded), std::string(rv2::kNotIncluded)};

    // The workspace copies to carry over; a copy onto itself is no copy.
    QList<std::pair<QString, QString>> copies;
    for (const std::string& name : {lines[0], lines[1]}) {
        if (name == rv2::kNotIncluded) {
            continue;
        }
        const QString from = workspaceCopy(current, name);
        const QString to = workspaceCopy(path, name);
        if (!sameFile(from, to)) {
            copies.append({from, to});
        }
    }
    // The open project's own file is rewritten, not replaced.
    QStringList targets;
    if (!sameFile(path, current)) {
        targets.append(path);
    }
    for (const auto& copy : copies) {
        targets.append(copy.second);
    }
    if (!confirmReplacing(targets)) {
        return {};
    }

    if (rv2::Status written = rv2::writeProjectFile(fs_, path.toStdString(), lines); !written) {
        return written;
    }
    QStringList copyFailures;
    for (const auto& [from, to] : copies) {
        if (const rv2::IoStatus copied = rv2::lockedCopy(fs_, from.toStdString(), to.toStdString());
            !copied.ok()) {
            copyFailures.append(QStringLiteral("Cannot copy \"%1\" to \"%2\". %3")
                                    .arg(from, to, QString::fromStdString(copied.text)));
        }
    }
    form_.showProjectCaption(path);
    form_.setProjectPath(path);
    return failures(copyFailures);
}

rv2::Status ProjectCommands::closeProject() {
    form_.showProjectCaption(QString());
    menuItem("Saveprojectas1")->setEnabled(false);
    menuItem("Closeproject1")->setEnabled(false);
    if (QToolButton* editTS = toolButton("tbEditTS"); editTS->isEnabled()) {
        if (rv2::Status closed =
                closePanel(*form_.battlePanel(), *editTS, &BattlePanel::saveBtnClick);
            !closed) {
            return closed;
        }
    }
    if (QToolButton* editFS = toolButton("tbEditFS"); editFS->isEnabled()) {
        return closePanel(*form_.battlefsPanel(), *editFS, &BattleFsPanel::saveFsBtnClick);
    }
    return {};
}

rv2::Status ProjectCommands::saveNamedPanels() {
    if (toolButton("tbEditTS")->isEnabled()) {
        if (rv2::Status saved = saveIfNamed(*form_.battlePanel(), &BattlePanel::saveBtnClick);
            !saved) {
            return saved;
        }
    }
    if (toolButton("tbEditFS")->isEnabled()) {
        return saveIfNamed(*form_.battlefsPanel(), &BattleFsPanel::saveFsBtnClick);
    }
    return {};
}

rv2::Status ProjectCommands::autosaveTick() {
    // An earlier tick still waits for its message or error box to be closed.
    if (autosaving_) {
        return {};
    }
    auto* timer = form_.findChild<QTimer*>(QStringLiteral("autosaveTimer"));
    const Trv2sets& settings = *windows_.rv2sets();
    const int minutes = settings.autosaveMinutes();
    if (minutes == 0) {
        timer->stop();
    }
    // Negative minutes keep the timer ticking at its last interval, saving nothing.
    if (minutes <= 0) {
        return {};
    }
    timer->setInterval(settings.autosaveIntervalMs());
    const QScopedValueRollback guard(autosaving_, true);
    // The error box is shown here, so that it holds off the next tick too.
    runCommand(dialogs_, [this] { return saveNamedPanels(); });
    return {};
}
