/*
 * Reads and writes the project file, and finds and copies the templates, with all disk access
 * through the FileSystem passed in. A failed IoStatus becomes an Error whose text names the path
 * and ends with the status text.
 */
#include "core/project_file.h"

#include "core/ini.h"
#include "core/text_file.h"

namespace rv2 {

// A UTF-8 byte-order mark that an editor put before line 1 is not part of it.
ProjectIncludes parseProjectFile(std::string_view bytes) {
    // Both views start empty, so a line that the file lacks matches neither name and its flag
    // stays false.
    std::array<std::string_view, 2> lines;
    ini::forEachLine(bytes, [&](const ini::RawLine& line) {
        lines[line.number] = line.text;
        // False at line number 1 (1 + 1 < 2 fails) ends the loop, which keeps the index above
        // inside the array.
        return line.number + 1 < lines.size();
    });
    return {lines[0] == kBattleFile, lines[1] == kBattleFsFile};
}

std::string formatProjectFile(const ProjectLines& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

std::string cannotOpenFile(std::string_view path, std::string_view reason) {
    return "Cannot open file \"" + std::string(path) + "\". " + std::string(reason);
}

std::string cannotCreateFile(std::string_view path, std::string_view reason) {
    return "Cannot create file \"" + std::string(path) + "\". " + std::string(reason);
}

std::string changedWhileRead(std::string_view path) {
    return "The file \"" + std::string(path) +
           "\" changed while it was read; nothing was written, run it again";
}

Result<ProjectIncludes> readProjectFile(FileSystem& fs, const std::string& path) {
    FileBytes bytes;
    if (const IoStatus status = fs.read(path, bytes); !status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    // The result holds two bools and no view, so `bytes` may go when this returns.
    return parseProjectFile(bytes.view());
}

Status writeProjectFile(FileSystem& fs, const std::string& path, const ProjectLines& lines) {
    // Declared outside the branch so that the lock is still held while the file is replaced. When
    // locking fails, nothing is written and the error has the same form.
    std::unique_ptr<FileLock> held;
    IoStatus status = fs.lock(path, held);
    if (status.ok()) {
        status = fs.replace(path, {formatProjectFile(lines)});
    }
    if (!status.ok()) {
        return Error{cannotCreateFile(path, status.text)};
    }
    return {};
}

std::string templateFolder(FileSystem& fs, std::string_view executablePath, PathStyle style) {
    const std::string separator = style == PathStyle::Windows ? "\\" : "/";
    // The folder part is empty or ends with its separator: "/opt/bin/tool" gives "/opt/bin/ini/".
    const std::string beside = folderPart(executablePath, style) + "ini" + separator;
    if (fs.isFile(beside + std::string(kBattleFile))) {
        return beside;
    }
    const std::string installed = folderPart(executablePath, style) + ".." + separator + "share" +
                                  separator + "ravelin2" + separator + "ini" + separator;
    // With battle.ini in neither folder the answer is still `beside`, so a caller must expect
    // templates to be missing.
    return fs.isFile(installed + std::string(kBattleFile)) ? installed : beside;
}

Status copyTemplate(FileSystem& fs, std::string_view templateFolder, std::string_view name,
                    std::string_view projectPath, PathStyle style) {
    // Nothing is inserted between the two, so the folder must end with a separator, as the one
    // from templateFolder() does.
    const std::string source = std::string(templateFolder) + std::string(name);
    const std::string target = workspaceCopy(projectPath, name, style);
    if (!fs.isFile(source)) {
        return Error{"The template \"" + source + "\" is missing, so \"" + target +
                     "\" was not created. Reinstall Ravelin 2."};
    }
    if (const IoStatus status = lockedCopy(fs, source, target); !status.ok()) {
        return Error{"Cannot copy the template \"" + source + "\" to \"" + target + "\". " +
                     status.text};
    }
    return {};
}

}  // namespace rv2
