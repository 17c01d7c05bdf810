/*
 * Splits paths as plain text, without asking the disk. Both halves rest on one search, so the
 * folder part followed by the file name part gives the path back.
 */
#include "core/paths.h"

namespace rv2 {

namespace {

std::string_view::size_type lastSeparator(std::string_view path, PathStyle style) {
    // For Windows "C:battle.ini" splits into "C:" and "battle.ini"; "/" does not split there.
    return path.find_last_of(style == PathStyle::Windows ? std::string_view("\\:")
                                                         : std::string_view("/"));
}

}  // namespace

std::string folderPart(std::string_view path, PathStyle style) {
    const auto at = lastSeparator(path, style);
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string fileNamePart(std::string_view path, PathStyle style) {
    const auto at = lastSeparator(path, style);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string workspaceCopy(std::string_view projectPath, std::string_view name, PathStyle style) {
    return folderPart(projectPath, style) + std::string(name);
}

}  // namespace rv2
