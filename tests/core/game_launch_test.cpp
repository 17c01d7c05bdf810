/*
 * Holds launchPlan to the plan it must give for a game path in either path style, and to the exact
 * words of its refusals. In the Posix style the plan runs wine with the file name alone as
 * argument; in the Windows style the path itself is the program and there are no arguments. Both
 * tests walk a table whose rows name the style, so neither depends on the platform that runs them.
 */
#include "core/game_launch.h"

#include <gtest/gtest.h>

namespace rv2 {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

TEST(LaunchPlan, StartsTheGameInItsFolder) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* program;
        std::vector<std::string> arguments;
        const char* folder;
        Environment environment;
    };
    // The wine prefix is what stands before the last folder named exactly drive_c:
    // "/p/drive_c/inner/drive_c/TS/Sun.exe" gives "/p/drive_c/inner". The folders "drive_cx" and
    // "my drive_c" only contain that name, so their row expects an empty environment.
    const Case cases[] = {
        {PathStyle::Posix,
         "/home/u/.wine/drive_c/Games/TS/SUN.EXE",
         "wine",
         {"SUN.EXE"},
         "/home/u/.wine/drive_c/Games/TS/",
         {{"WINEPREFIX", "/home/u/.wine"}}},
        {PathStyle::Posix,
         "/home/u/games/drive_c/SUN.EXE",
         "wine",
         {"SUN.EXE"},
         "/home/u/games/drive_c/",
         {{"WINEPREFIX", "/home/u/games"}}},
        {PathStyle::Posix,
         "/p/drive_c/inner/drive_c/TS/Sun.exe",
         "wine",
         {"Sun.exe"},
         "/p/drive_c/inner/drive_c/TS/",
         {{"WINEPREFIX", "/p/drive_c/inner"}}},
        {PathStyle::Posix,
         "/opt/Tiberian Sun/SUN.EXE",
         "wine",
         {"SUN.EXE"},
         "/opt/Tiberian Sun/",
         {}},
        {PathStyle::Posix,
         "/home/u/drive_cx/my drive_c/SUN.EXE",
         "wine",
         {"SUN.EXE"},
         "/home/u/drive_cx/my drive_c/",
         {}},
        {PathStyle::Windows,
         "C:\\Games\\TS\\SUN.EXE",
         "C:\\Games\\TS\\SUN.EXE",
         {},
         "C:\\Games\\TS\\",
         {}},
        {PathStyle::Windows, "C:\\Games\\TS", "C:\\Games\\TS", {}, "C:\\Games\\", {}},
        {PathStyle::Windows,
         "C:\\wine\\drive_c\\SUN.EXE",
         "C:\\wine\\drive_c\\SUN.EXE",
         {},
         "C:\\wine\\drive_c\\",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<LaunchPlan> plan = launchPlan(c.path, c.style);
        // The checks below read through plan->, so a refusal has to end the test here, with its
        // message.
        ASSERT_TRUE(plan.ok()) << plan.message();
        EXPECT_EQ(plan->program, c.program);
        EXPECT_EQ(plan->arguments, c.arguments);
        EXPECT_EQ(plan->workingFolder, c.folder);
        EXPECT_EQ(plan->environment, c.environment);
    }
}

TEST(LaunchPlan, RefusesPathsWithNothingToStart) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* message;
    };
    // "D:SUN.EXE" names a drive but no folder after it, so it counts as not full, like the bare
    // "SUN.EXE". A path that ends in a separator names a folder; "C:\\Games\\TS" in the test above
    // has none at its end and is taken for a file.
    const Case cases[] = {
        {PathStyle::Posix, "",
         "The game path is empty. Set the path to SUN.EXE in Settings, "
         "\"Editor\"."},
        {PathStyle::Posix, "SUN.EXE",
         "The game path \"SUN.EXE\" is not a full path. Set the "
         "full path to SUN.EXE in Settings, \"Editor\"."},
        {PathStyle::Windows, "D:SUN.EXE",
         "The game path \"D:SUN.EXE\" is not a full path. Set "
         "the full path to SUN.EXE in Settings, \"Editor\"."},
        {PathStyle::Posix, "/games/TS/",
         "The game path \"/games/TS/\" names a folder, not the "
         "game. Set the path to SUN.EXE in Settings, \"Editor\"."},
        {PathStyle::Windows, "C:\\Games\\",
         "The game path \"C:\\Games\\\" names a folder, not "
         "the game. Set the path to SUN.EXE in Settings, "
         "\"Editor\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(launchPlan(c.path, c.style).message(), c.message);
    }
}

}  // namespace
}  // namespace rv2
