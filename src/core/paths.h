#pragma once

#include <string>
#include <string_view>

namespace rv2 {

// How a platform separates folders: Windows ends a folder part at its last
// "\" or ":", POSIX at its last "/".
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Everything up to and including the last separator; empty when there is none.
std::string folderPart(std::string_view path, PathStyle style = kNativePathStyle);

// Everything after the last separator; the whole path when there is none.
std::string fileNamePart(std::string_view path, PathStyle style = kNativePathStyle);

// A file beside the project file: the project path's folder part followed by
// the name, with no separator inserted.
std::string workspaceCopy(std::string_view projectPath, std::string_view name,
                          PathStyle style = kNativePathStyle);

}  // namespace rv2
