#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "core/result.h"

namespace rv2 {

// How the game is started: a program with its arguments, never a command line.
struct LaunchPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder;
    // Variables set on top of the program's own environment.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The program that runs Windows programs on a POSIX system.
inline constexpr std::string_view kWineProgram = "wine";

// The start of the game at the game path, in its game folder. On Windows the game
// itself; elsewhere "wine" with the game's file name, and WINEPREFIX set to the Wine
// prefix (the folder holding "drive_c") that the game path lies in, if any.
// An empty, relative or folder-only game path is refused.
Result<LaunchPlan> launchPlan(std::string_view gamePath, PathStyle style = kNativePathStyle);

}  // namespace rv2
