/*
 * Turns the game path into a plan for starting the game, without starting anything. gameFolder
 * checks the path and gives the working folder; the Windows style then runs the path itself, while
 * the other style hands the bare file name to Wine.
 */
#include "core/game_launch.h"

#include "core/game_files.h"

namespace rv2 {

namespace {

constexpr std::string_view kPrefixFolder = "/drive_c/";

// The Wine prefix that holds the folder, or empty: the folder before the last
// "drive_c" among its parts.
std::string winePrefix(std::string_view folder) {
    const auto at = folder.rfind(kPrefixFolder);
    if (at == std::string_view::npos) {
        return {};
    }
    // "/w/drive_c/game/" gives "/w". A match at 0 would give an empty text, which the caller takes
    // as no prefix, so the root is named outright.
    return at == 0 ? std::string("/") : std::string(folder.substr(0, at));
}

}  // namespace

Result<LaunchPlan> launchPlan(std::string_view gamePath, PathStyle style) {
    Result<std::string> folder = gameFolder(gamePath, style);
    if (!folder) {
        return folder.error();
    }
    const std::string program = fileNamePart(gamePath, style);
    if (program.empty()) {
        return Error{"The game path \"" + std::string(gamePath) +
                     "\" names a folder, not the game. Set the path to SUN.EXE in Settings, "
                     "\"Editor\"."};
    }
    LaunchPlan plan;
    plan.workingFolder = std::move(*folder);
    if (style == PathStyle::Windows) {
        plan.program = std::string(gamePath);
        return plan;
    }
    plan.program = std::string(kWineProgram);
    plan.arguments = {program};
    if (std::string prefix = winePrefix(plan.workingFolder); !prefix.empty()) {
        plan.environment.emplace_back("WINEPREFIX", std::move(prefix));
    }
    return plan;
}

}  // namespace rv2
