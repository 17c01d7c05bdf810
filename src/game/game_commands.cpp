/*
 * Turns the Apply, Remove and Run commands into calls of the core, converting between Qt strings
 * and the core's UTF-8 ones. Apply and Remove check first that a project is open, then show a
 * message on success; failures go back to the caller as a status, with no dialog here. Run plans
 * the launch, checks the game folder, finds the program and starts it detached. The replaceable
 * program lookup is the one state kept between calls.
 */
#include "game/game_commands.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include "core/game_files.h"
#include "core/game_launch.h"

namespace {

ProgramLookup& programLookup() {
    static ProgramLookup lookup;
    return lookup;
}

// An empty std::function tests false, so without a replacement the PATH is searched; either way an
// empty result means not found.
QString findProgram(const QString& name) {
    return programLookup() ? programLookup()(name) : QStandardPaths::findExecutable(name);
}

// Passes the status through unchanged, so a caller can return the result directly and an error
// still reaches whoever shows it.
rv2::Status saySuccess(Dialogs& dialogs, const rv2::Status& status) {
    if (status) {
        dialogs.message(QStringLiteral("Success!"), QStringLiteral("Ravelin 2"),
                        Dialogs::Icon::Information);
    }
    return status;
}

constexpr const char* kNoProject =
    "No project is open. Create a project or load one with the File menu first.";

QString fromCore(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void setProgramLookup(ProgramLookup lookup) {
    programLookup() = std::move(lookup);
}

rv2::Status applyChanges(Dialogs& dialogs, rv2::FileSystem& fs, const OpenProject& project,
                         const QString& gamePath) {
    if (!project.open) {
        return rv2::Error{kNoProject};
    }
    // Nothing to apply counts as success, but returns before saySuccess so that "Success!" is not
    // shown as well.
    if (!project.includes.battle && !project.includes.battleFs) {
        dialogs.message(QStringLiteral("The project includes neither battle.ini nor battlefs.ini, "
                                       "so there is nothing to apply."),
                        QStringLiteral("Ravelin 2"), Dialogs::Icon::Information);
        return {};
    }
    return saySuccess(dialogs, rv2::applyToGame(fs, project.path.toStdString(),
                                                gamePath.toStdString(), project.includes));
}

// Needs only whether a project is open: what to take out is worked out from the game path, not
// from the project's includes.
rv2::Status removeChanges(Dialogs& dialogs, rv2::FileSystem& fs, bool projectOpen,
                          const QString& gamePath) {
    if (!projectOpen) {
        return rv2::Error{kNoProject};
    }
    return saySuccess(dialogs, rv2::removeFromGame(fs, gamePath.toStdString()));
}

rv2::Status runGame(rv2::FileSystem& fs, const QString& gamePath) {
    const rv2::Result<rv2::LaunchPlan> plan = rv2::launchPlan(gamePath.toStdString());
    if (!plan) {
        return plan.error();
    }
    // A detached start cannot tell that Wine found no game; say so before starting.
    if (const rv2::Result<std::string> folder = rv2::existingGameFolder(fs, gamePath.toStdString());
        !folder) {
        return folder.error();
    }
    QString program = fromCore(plan->program);
    // A program named without its folder, Wine, comes from the search path.
    if (QFileInfo(program).isRelative()) {
        // A bare "wine" becomes a full path here, while an absolute program path skips the search.
        program = findProgram(program);
        if (program.isEmpty()) {
            return rv2::Error{
                "Tiberian Sun is a Windows program and needs Wine to run here, but "
                "the program \"" +
                plan->program + "\" was not found. Install Wine and try again."};
        }
    }
    QStringList arguments;
    for (const std::string& argument : plan->arguments) {
        arguments << fromCore(argument);
    }
    // Setting a process environment replaces the inherited one, so the plan's variables are added
    // to a copy of it, overriding those of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : plan->environment) {
        environment.insert(fromCore(name), fromCore(value));
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(fromCore(plan->workingFolder));
    process.setProcessEnvironment(environment);
    // The detached game outlives the local QProcess; success means only that the program started.
    if (!process.startDetached()) {
        return rv2::Error{"Cannot start \"" + gamePath.toStdString() + "\" with \"" +
                          program.toStdString() + "\". " + process.errorString().toStdString()};
    }
    return {};
}
