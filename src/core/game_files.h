#pragma once

#include <string>
#include <string_view>

#include "core/filesystem.h"
#include "core/paths.h"
#include "core/project_file.h"
#include "core/result.h"

namespace rv2 {

// What Apply leaves beside a campaign list file it puts into the game folder:
// the game's own file kept under "<name>.orig", or, where the game had none,
// a "<name>.added" note saying the file there is ours. Remove undoes either.
inline constexpr std::string_view kBackupSuffix = ".orig";
inline constexpr std::string_view kAddedSuffix = ".added";

// The game folder of a game path (the path to SUN.EXE): its folder part. An empty
// path, or one that is not a full path and so would be resolved against the
// current folder, is refused with a message that leads to the settings.
Result<std::string> gameFolder(std::string_view gamePath, PathStyle style = kNativePathStyle);

// The game folder of a game path that names an existing file; a folder or a
// missing file is refused like an empty path.
Result<std::string> existingGameFolder(FileSystem& fs, std::string_view gamePath,
                                       PathStyle style = kNativePathStyle);

// Copies the workspace copies of the included files into the game folder, each
// over the file of its name there. Before a game file is first replaced it is
// kept as its backup, which is never overwritten. Every file is tried; the error
// names each one that failed and why.
Status applyToGame(FileSystem& fs, std::string_view projectPath, std::string_view gamePath,
                   ProjectIncludes includes, PathStyle style = kNativePathStyle);

// Takes out of the game folder the battle.ini and battlefs.ini that Apply put
// there, whatever the project includes: a kept backup goes back in place of the
// file, else the file is deleted (an absent file counts as removed). A file that
// Apply did not put there stays. Errors as applyToGame.
Status removeFromGame(FileSystem& fs, std::string_view gamePath,
                      PathStyle style = kNativePathStyle);

}  // namespace rv2
