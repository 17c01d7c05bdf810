/*
 * Carries out the commands that create, load, save, close and autosave a project, acting on the
 * editors through the host. Commands that bring in another project first close the open one, which
 * saves its named campaigns, and stop if that fails. Creating and saving under a new name collect
 * every file they would write and ask about replacing them once, before the first write. Results
 * travel back as a status, where a cancelled dialog counts as success. An autosave tick that
 * arrives while a box is open is held and run after the box closes.
 */
#include "project/project_commands.h"

#include <QFileInfo>
#include <QTimer>
#include <utility>

#include "core/paths.h"
#include "core/project_file.h"
#include "core/text_file.h"
#include "project/newform.h"
#include "ui/command.h"

namespace {

const QString kProjectFilter = QStringLiteral("Ravelin project (*.rv)");

// A name typed without an extension gets the project extension.
QString withProjectExtension(const QString& path) {
    // Any extension counts, not just the project's own: "map.txt" is kept as typed, while "map"
    // gets kProjectExtension.
    if (!QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path + QString::fromLatin1(rv2::kProjectExtension);
}

QString workspaceCopy(const QString& projectPath, std::string_view name) {
    return QString::fromStdString(rv2::workspaceCopy(projectPath.toStdString(), name));
}

// The order of the arguments matters: if the first file does not exist the answer is false, even
// for two equal paths.
bool sameFile(const QString& first, const QString& second) {
    return QFileInfo::exists(first) && QFileInfo(first) == QFileInfo(second);
}

// Joins the messages into one error, a line for each, so that several failed copies are told
// together. An empty list is success.
rv2::Status failures(const QStringList& messages) {
    if (messages.isEmpty()) {
        return {};
    }
    return rv2::Error{messages.join(QChar('\n')).toStdString()};
}

using Editor = ProjectHost::Editor;

constexpr Editor kEditors[] = {Editor::TiberianSun, Editor::Firestorm};

// A save with an empty name box would list an empty campaign, so it is skipped.
rv2::Status saveIfNamed(ProjectHost& host, Editor editor) {
    if (host.campaignName(editor).isEmpty()) {
        return {};
    }
    return host.saveCampaign(editor);
}

}  // namespace

ProjectCommands::ProjectCommands(ProjectHost& host, Dialogs& dialogs, rv2::SettingsStore& store,
                                 rv2::FileSystem& fs, QString executablePath, QObject* parent)
    : QObject(parent),
      host_(host),
      dialogs_(dialogs),
      store_(store),
      fs_(fs),
      executablePath_(std::move(executablePath)) {
    connect(&dialogs_, &Dialogs::modalClosed, this, [this] {
        if (tickHeld_) {
            // Queued: the command that opened the box finishes first.
            QTimer::singleShot(0, this, &ProjectCommands::runHeldTick);
        }
    });
}

void ProjectCommands::enableProjectCommands() {
    host_.enableApplyAndRemove();
    host_.setSaveAsAndCloseEnabled(true);
}

// Asks a single question that names only the targets already on disk, and returns true without
// asking when there are none. Callers must ask before they write, and on false they return success
// with nothing written.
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

// With no project to close this is a success, so callers can run it unconditionally and stop only
// on a real failure.
rv2::Status ProjectCommands::closeIfEnabled() {
    if (!host_.closeProjectEnabled()) {
        return {};
    }
    return closeProject();
}

// The open project is closed before the settings are looked at, so it stays closed even when no
// new scenario window follows.
rv2::Status ProjectCommands::newProject() {
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }
    if (!store_.keyExists()) {
        dialogs_.message(QStringLiteral("Please check your settings."),
                         QStringLiteral("Settings not found"), Dialogs::Icon::Information);
        host_.showEditorSettings();
    }
    // Tested again: the settings may have been saved while the message was open.
    if (store_.keyExists()) {
        host_.showNewScenario();
    }
    return {};
}

// Both questions come before the open project is closed, so backing out of either leaves that
// project and the form untouched.
rv2::Status ProjectCommands::accept(TnewForm& newForm) {
    const QString chosen = dialogs_.saveFileName(&newForm, QStringLiteral("Saving your project..."),
                                                 lastNewProjectName_, kProjectFilter);
    if (chosen.isEmpty()) {
        return {};
    }
    const QString path = withProjectExtension(chosen);
    // Remembered before the replace question, so after a refusal the next dialog starts from the
    // same name.
    lastNewProjectName_ = path;

    const rv2::ProjectLines lines = newForm.projectLines();
    // The project file comes first, then the workspace copy of each included file: with only the
    // battle box checked there are two targets.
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
        host_.setPanelVisible(Editor::TiberianSun, true);
    }
    // A failure returns before templates are copied or the host is given the new path. The earlier
    // project is already closed by then.
    if (rv2::Status written = rv2::writeProjectFile(fs_, path.toStdString(), lines); !written) {
        return written;
    }
    const std::string templates = rv2::templateFolder(fs_, executablePath_.toStdString());
    // A failed copy does not stop the others. The messages are kept until the project is open and
    // returned at the very end.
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

    host_.setProjectPath(path);
    host_.showProjectCaption(path);
    for (const auto& [included, editor] :
         {std::pair(battle, Editor::TiberianSun), std::pair(battleFs, Editor::Firestorm)}) {
        if (!included) {
            continue;
        }
        if (rv2::Status opened = host_.openEditor(editor); !opened) {
            return opened;
        }
        host_.setEditorEnabled(editor, true);
    }
    // Starting a QTimer that already runs would restart its interval and put off the next save, so
    // a running timer is left alone.
    if (host_.autosaveMinutes() > 0 && !host_.autosaveTimer().isActive()) {
        host_.autosaveTimer().start();
    }
    enableProjectCommands();
    // Hides the form and clears its boxes for the next use; the choice is already held in lines.
    if (rv2::Status cancelled = newForm.cancelBtnClick(); !cancelled) {
        return cancelled;
    }
    // The project is open; what it lacks is told now.
    return failures(copyFailures);
}

// The open project is saved and closed before the dialog shows. closeProject does not set the
// host's project path, so that path can still serve as the dialog's starting point and as the
// fallback on cancel.
rv2::Status ProjectCommands::loadProject() {
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }
    const QString chosen = dialogs_.openFileName(host_.hostWindow(), QStringLiteral("Load project"),
                                                 host_.projectPath(), kProjectFilter);
    // A cancelled dialog loads the current project again.
    const QString path = chosen.isEmpty() ? host_.projectPath() : chosen;
    if (path.isEmpty()) {
        return {};
    }
    return openProject(path);
}

rv2::Status ProjectCommands::loadProjectFile(const QString& path) {
    if (rv2::Status closed = closeIfEnabled(); !closed) {
        return closed;
    }
    return openProject(path);
}

// This only switches editors on, never off, so callers must close the earlier project first.
// Otherwise an editor that the new project does not include would stay enabled.
rv2::Status ProjectCommands::openProject(const QString& path) {
    host_.setProjectPath(path);
    host_.showProjectCaption(path);
    const rv2::Result<rv2::ProjectIncludes> includes =
        rv2::readProjectFile(fs_, path.toStdString());
    if (!includes) {
        return includes.error();
    }
    for (const auto& [included, editor] : {std::pair(includes->battle, Editor::TiberianSun),
                                           std::pair(includes->battleFs, Editor::Firestorm)}) {
        if (!included) {
            continue;
        }
        host_.setEditorEnabled(editor, true);
        if (rv2::Status opened = host_.openEditor(editor); !opened) {
            return opened;
        }
    }
    enableProjectCommands();
    return {};
}

// What the new project includes follows from the editors enabled now, not from the old project
// file. The briefing lines are always kNotIncluded.
rv2::Status ProjectCommands::saveProjectAs() {
    const QString chosen = dialogs_.saveFileName(
        host_.hostWindow(), QStringLiteral("Save project as"), lastSaveAsName_, kProjectFilter);
    if (chosen.isEmpty()) {
        return {};
    }
    const QString path = withProjectExtension(chosen);
    lastSaveAsName_ = path;

    const QString current = host_.projectPath();
    const auto line = [this](Editor editor, std::string_view file) {
        return std::string(host_.editorEnabled(editor) ? file : rv2::kNotIncluded);
    };
    const rv2::ProjectLines lines = {
        line(Editor::TiberianSun, rv2::kBattleFile), line(Editor::Firestorm, rv2::kBattleFsFile),
        std::string(rv2::kNotIncluded), std::string(rv2::kNotIncluded)};

    // The workspace copies to carry over; a copy onto itself is no copy.
    QList<std::pair<QString, QString>> copies;
    for (const std::string& name : {lines[0], lines[1]}) {
        if (name == rv2::kNotIncluded) {
            continue;
        }
        const QString from = workspaceCopy(current, name);
        const QString to = workspaceCopy(path, name);
        // Saving over the current project gives the same path on both sides, so nothing is copied
        // and no replace question is asked.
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

    // Written before the copies, so a failure here leaves the workspace copies alone and the host
    // on its current project.
    if (rv2::Status written = rv2::writeProjectFile(fs_, path.toStdString(), lines); !written) {
        return written;
    }
    QStringList copyFailures;
    for (const auto& [from, to] : copies) {
        // As in accept, one failed copy does not stop the next, and the host still moves to the
        // new path afterwards.
        if (const rv2::IoStatus copied = rv2::lockedCopy(fs_, from.toStdString(), to.toStdString());
            !copied.ok()) {
            copyFailures.append(QStringLiteral("Cannot copy \"%1\" to \"%2\". %3")
                                    .arg(from, to, QString::fromStdString(copied.text)));
        }
    }
    host_.showProjectCaption(path);
    host_.setProjectPath(path);
    return failures(copyFailures);
}

rv2::Status ProjectCommands::closeProject() {
    host_.showProjectCaption(QString());
    host_.setSaveAsAndCloseEnabled(false);
    for (Editor editor : kEditors) {
        if (!host_.editorEnabled(editor)) {
            continue;
        }
        // Saves the panel's campaign, then empties, disables and hides the editor.
        host_.setPanelVisible(editor, false);
        // The save has to come before clearPanelForClose, which empties the panel. If it fails,
        // the return skips the clearing, and editors later in kEditors are not reached.
        if (rv2::Status saved = saveIfNamed(host_, editor); !saved) {
            return saved;
        }
        host_.clearPanelForClose(editor);
        host_.setEditorEnabled(editor, false);
    }
    return {};
}

// Saves as closeProject does but leaves the panels open and filled. The first failure ends the
// loop, so a later editor is not saved in that round.
rv2::Status ProjectCommands::saveNamedPanels() {
    for (Editor editor : kEditors) {
        if (!host_.editorEnabled(editor)) {
            continue;
        }
        if (rv2::Status saved = saveIfNamed(host_, editor); !saved) {
            return saved;
        }
    }
    return {};
}

// Saves on a timer. With 5 minutes set, a tick renews the interval and saves; with 0 it stops the
// timer; with -1 it does neither. While a box is open the tick is only noted in tickHeld_, and
// several such ticks become one.
rv2::Status ProjectCommands::autosaveTick() {
    if (dialogs_.modalOpen()) {
        tickHeld_ = true;
        return {};
    }
    tickHeld_ = false;
    QTimer& timer = host_.autosaveTimer();
    const int minutes = host_.autosaveMinutes();
    if (minutes == 0) {
        timer.stop();
    }
    // Negative minutes keep the timer ticking at its last interval, saving nothing.
    if (minutes <= 0) {
        return {};
    }
    // Set again on each saving tick, so a changed setting is picked up without a restart, and set
    // before the save so that a failed save does not prevent it.
    timer.setInterval(host_.autosaveIntervalMs());
    return saveNamedPanels();
}

void ProjectCommands::runHeldTick() {
    // Tested again because an ordinary tick, or an earlier queued call, may have run since the box
    // closed and cleared the flag. If another box is open by now, autosaveTick holds the tick once
    // more.
    if (tickHeld_) {
        runCommand(dialogs_, [this] { return autosaveTick(); });
    }
}
