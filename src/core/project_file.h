#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/filesystem.h"
#include "core/paths.h"
#include "core/result.h"

namespace rv2 {

inline constexpr std::string_view kProjectExtension = ".rv";
inline constexpr std::string_view kBattleFile = "battle.ini";
inline constexpr std::string_view kBattleFsFile = "battlefs.ini";
inline constexpr std::string_view kMissionFile = "mission.ini";
inline constexpr std::string_view kMission1File = "mission1.ini";
inline constexpr std::string_view kNotIncluded = "null";

// The four lines of a project file: each the file name of a scenario file
// the project includes, or "null".
using ProjectLines = std::array<std::string, 4>;

// Which campaign list files a project includes. Lines 1 and 2 are compared
// exactly: case-sensitive, without trimming.
struct ProjectIncludes {
    bool battle = false;
    bool battleFs = false;
};

ProjectIncludes parseProjectFile(std::string_view bytes);
std::string formatProjectFile(const ProjectLines& lines);

// "Cannot open file "%s". %s" on failure.
Result<ProjectIncludes> readProjectFile(FileSystem& fs, const std::string& path);
// Creates or replaces the file; "Cannot create file "%s". %s" on failure.
Status writeProjectFile(FileSystem& fs, const std::string& path, const ProjectLines& lines);

std::string cannotOpenFile(std::string_view path, std::string_view reason);
std::string cannotCreateFile(std::string_view path, std::string_view reason);
// For a reader that looked at a file's own pages (FileSystem::readToLook)
// while another program changed them.
std::string changedWhileRead(std::string_view path);

// The folder of the blank templates: "ini" beside the executable, else the
// installed layout "../share/ravelin2/ini" relative to it. Ends with a separator.
std::string templateFolder(FileSystem& fs, std::string_view executablePath,
                           PathStyle style = kNativePathStyle);

// Copies the template of that name into the project's folder, replacing the
// copy there. A missing template or a failed copy is an error.
Status copyTemplate(FileSystem& fs, std::string_view templateFolder, std::string_view name,
                    std::string_view projectPath, PathStyle style = kNativePathStyle);

}  // namespace rv2
