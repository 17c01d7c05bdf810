#include "core/project_file.h"

#include "core/text_file.h"

namespace rv2 {

namespace {

// The first two lines; CR LF, a lone CR and a lone LF each end a line.
std::array<std::string_view, 2> firstTwoLines(std::string_view bytes) {
    std::array<std::string_view, 2> lines;
    for (std::string_view& line : lines) {
        const auto end = bytes.find_first_of("\r\n");
        line = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            bytes = {};
            break;
        }
        const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        bytes.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

}  // namespace

ProjectIncludes parseProjectFile(std::string_view bytes) {
    const auto lines = firstTwoLines(bytes);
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

Result<ProjectIncludes> readProjectFile(FileSystem& fs, const std::string& path) {
    FileBytes bytes;
    if (const IoStatus status = fs.read(path, bytes); !status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    return parseProjectFile(bytes.view());
}

Status writeProjectFile(FileSystem& fs, const std::string& path, const ProjectLines& lines) {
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
    const std::string beside = folderPart(executablePath, style) + "ini" + separator;
    if (fs.isFile(beside + std::string(kBattleFile))) {
        return beside;
    }
    const std::string installed = folderPart(executablePath, style) + ".." + separator + "share" +
                                  separator + "ravelin2" + separator + "ini" + separator;
    return fs.isFile(installed + std::string(kBattleFile)) ? installed : beside;
}

Status copyTemplate(FileSystem& fs, std::string_view templateFolder, std::string_view name,
                    std::string_view projectPath, PathStyle style) {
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
