/*
 * Puts a project's campaign list files into the game folder and takes them out again. What was
 * done is recorded only on disk, by a backup or a note beside the target, so a removal needs
 * nothing from the run that applied. Both operations resolve the game folder first and stop there
 * on an error; then each file is tried on its own, and the failures are joined into one error.
 * Applying writes the marker before the target, and removing settles the target before it drops
 * the marker, so a run cut short can still be undone.
 */
#include "core/game_files.h"

#include <cctype>
#include <memory>
#include <vector>

namespace rv2 {

namespace {

constexpr std::string_view kSetThePath = "in Settings, \"Editor\".";

bool isFullPath(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) {
        return path.starts_with('/');
    }
    // "C:\SUN.EXE" passes, as does a path that starts with two backslashes. "C:SUN.EXE" and
    // "\SUN.EXE" are refused because they depend on the current folder or drive, and "C:/SUN.EXE"
    // is refused too. The size test comes first so that the three indexed characters exist.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                       path[1] == ':' && path[2] == '\\';
    return drive || path.starts_with("\\\\");
}

// One failure of a file step, as a sentence of the report.
std::string failure(std::string text, const IoStatus& status) {
    // Callers pass a finished sentence and the system's text follows as a second one: "Access
    // denied" becomes "Access denied.", while a text that brings its own full stop gets no other.
    text += " " + status.text;
    if (!text.ends_with('.')) {
        text += '.';
    }
    return text;
}

std::string quoted(std::string_view path) {
    return "\"" + std::string(path) + "\"";
}

Status report(const std::vector<std::string>& failures) {
    if (failures.empty()) {
        return {};
    }
    std::string message;
    for (const std::string& line : failures) {
        message += (message.empty() ? "" : "\n") + line;
    }
    return Error{message};
}

// Keeps what the game folder holds under the target's name before the first
// replacement. A backup or note that exists says the target is already ours.
// Gives the file it created, for undoing, or an empty name.
Result<std::string> keepGameFile(FileSystem& fs, const std::string& target) {
    const std::string backup = target + std::string(kBackupSuffix);
    const std::string added = target + std::string(kAddedSuffix);
    // On a second Apply the target already holds the project's copy; backing that up would
    // overwrite the kept game file with it.
    if (fs.isFile(backup) || fs.isFile(added)) {
        return std::string();
    }
    if (fs.isFile(target)) {
        if (IoStatus status = fs.copy(target, backup); !status.ok()) {
            return Error{failure(
                "Cannot keep file " + quoted(target) + " as " + quoted(backup) + ".", status)};
        }
        return backup;
    }
    constexpr std::string_view kNote =
        "Marks the campaign list file of the same name, without \".added\", as put here by "
        "Ravelin 2 in a game folder that had none. Remove changes deletes both.\r\n";
    // The note is written before the target exists: if the run stops in between, a removal finds
    // the note and accepts the absent target.
    if (IoStatus status = fs.replace(added, {kNote}); !status.ok()) {
        return Error{failure("Cannot put " + quoted(fileNamePart(target)) +
                                 " into the game folder " + quoted(folderPart(target)) + ".",
                             status)};
    }
    return added;
}

void applyFile(FileSystem& fs, const std::string& source, const std::string& target,
               std::vector<std::string>& failures) {
    // A project kept in the game folder is already in place.
    if (source == target) {
        return;
    }
    // The game's file is kept and replaced under its lock, and only once it may be written.
    std::unique_ptr<FileLock> held;
    IoStatus ready = fs.lock(target, held);
    if (ready.ok()) {
        // Checked before anything is kept, so a target that may not be written gets no backup or
        // note.
        ready = fs.checkWritable(target);
    }
    if (!ready.ok()) {
        failures.push_back(
            failure("Cannot copy file " + quoted(source) + " to " + quoted(target) + ".", ready));
        return;
    }
    const Result<std::string> kept = keepGameFile(fs, target);
    if (!kept) {
        failures.push_back(kept.message());
        return;
    }
    if (IoStatus status = fs.copy(source, target); !status.ok()) {
        failures.push_back(
            failure("Cannot copy file " + quoted(source) + " to " + quoted(target) + ".", status));
        // The target is unchanged, so what was just kept goes again; were it left, it
        // would still describe the folder correctly.
        if (!kept->empty()) {
            // An empty name means the marker came from an earlier Apply. That one must stay, as
            // the backup may be the only copy of the game's own file.
            [[maybe_unused]] const IoStatus undone = fs.remove(*kept);
        }
    }
}

// Only what Apply put there is taken away: a file without a backup or note beside
// it is the game's own, or someone else's, and stays.
void removeFile(FileSystem& fs, const std::string& target, std::vector<std::string>& failures) {
    const std::string backup = target + std::string(kBackupSuffix);
    const std::string added = target + std::string(kAddedSuffix);
    if (!fs.isFile(backup) && !fs.isFile(added)) {
        return;
    }
    std::unique_ptr<FileLock> held;
    if (IoStatus status = fs.lock(target, held); !status.ok()) {
        failures.push_back(failure("Cannot change file " + quoted(target) + ".", status));
        return;
    }
    if (fs.isFile(backup)) {
        // The backup is deleted only after it was copied back, so a failed copy leaves it for
        // another try.
        if (IoStatus status = fs.copy(backup, target); !status.ok()) {
            failures.push_back(failure(
                "Cannot put file " + quoted(backup) + " back as " + quoted(target) + ".", status));
            return;
        }
        if (IoStatus status = fs.remove(backup); !status.ok() && !status.notFound()) {
            failures.push_back(failure("Cannot delete file " + quoted(backup) + ".", status));
        }
    } else if (!fs.isFile(added)) {
        // The markers are looked at again because the first look was made without the lock. If
        // another process restored the game's file and dropped the backup during the wait, going
        // on would delete that restored file.
        return;
    } else if (IoStatus status = fs.remove(target); !status.ok() && !status.notFound()) {
        failures.push_back(failure("Cannot delete file " + quoted(target) + ".", status));
        return;
    }
    // Reached after a restore as well, where there may be no note, so NotFound is accepted. A
    // failed deletion of the target has returned before this, and the note still marks the file
    // for the next try.
    if (IoStatus status = fs.remove(added); !status.ok() && !status.notFound()) {
        failures.push_back(failure("Cannot take " + quoted(fileNamePart(target)) +
                                       " out of the game folder " + quoted(folderPart(target)) +
                                       ".",
                                   status));
    }
}

}  // namespace

Result<std::string> gameFolder(std::string_view gamePath, PathStyle style) {
    if (gamePath.empty()) {
        return Error{"The game path is empty. Set the path to SUN.EXE " + std::string(kSetThePath)};
    }
    if (!isFullPath(gamePath, style)) {
        return Error{"The game path " + quoted(gamePath) +
                     " is not a full path. Set the full path to SUN.EXE " +
                     std::string(kSetThePath)};
    }
    return folderPart(gamePath, style);
}

Result<std::string> existingGameFolder(FileSystem& fs, std::string_view gamePath, PathStyle style) {
    Result<std::string> folder = gameFolder(gamePath, style);
    if (folder && !fs.isFile(std::string(gamePath))) {
        return Error{"The game " + quoted(gamePath) + " was not found. Set the path to SUN.EXE " +
                     std::string(kSetThePath)};
    }
    return folder;
}

Status applyToGame(FileSystem& fs, std::string_view projectPath, std::string_view gamePath,
                   ProjectIncludes includes, PathStyle style) {
    const Result<std::string> folder = existingGameFolder(fs, gamePath, style);
    if (!folder) {
        return folder.error();
    }
    // With neither file included the project path is not used, so it is not checked and the call
    // succeeds without copying.
    if ((includes.battle || includes.battleFs) && !isFullPath(projectPath, style)) {
        return Error{"The project path " + quoted(projectPath) + " is not a full path."};
    }
    std::vector<std::string> failures;
    for (const auto& [included, name] :
         {std::pair(includes.battle, kBattleFile), std::pair(includes.battleFs, kBattleFsFile)}) {
        if (included) {
            // The name is appended as it is, so the folder has to end in its separator.
            applyFile(fs, workspaceCopy(projectPath, name, style), *folder + std::string(name),
                      failures);
        }
    }
    return report(failures);
}

Status removeFromGame(FileSystem& fs, std::string_view gamePath, PathStyle style) {
    const Result<std::string> folder = existingGameFolder(fs, gamePath, style);
    if (!folder) {
        return folder.error();
    }
    std::vector<std::string> failures;
    for (std::string_view name : {kBattleFile, kBattleFsFile}) {
        removeFile(fs, *folder + std::string(name), failures);
    }
    return report(failures);
}

}  // namespace rv2
