/*
 * Covers the project file, whose first two lines tell whether battle.ini and battlefs.ini belong
 * to the project, and the templates those two are copied from. Project files are written and read
 * back in a temporary folder, so the tests see real bytes and real system errors. A file system
 * with a fault switched on is used where a failed replace is needed. The template tests first look
 * up the template folder and then copy from such a folder to the project's.
 */
#include "core/project_file.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace rv2 {
namespace {

TEST(ProjectFile, ReadsOnlyTheFirstTwoLinesExactly) {
    struct Case {
        std::string bytes;
        bool battle;
        bool battleFs;
    };
    const Case cases[] = {
        {"battle.ini\r\nbattlefs.ini\r\nnull\r\nnull\r\n", true, true},
        {"battle.ini\nbattlefs.ini\nnull\nnull\n", true, true},
        {"battle.ini\rbattlefs.ini\rnull\rnull\r", true, true},
        {"battle.ini", true, false},
        {"null\r\nbattlefs.ini\r\n", false, true},
        {"Battle.ini\r\nbattlefs.ini\r\n", false, true},
        {"battle.ini \r\nBATTLEFS.INI\r\n", false, false},
        {"\r\nbattlefs.ini", false, true},
        {"", false, false},
        {"null\r\nnull\r\nbattle.ini\r\nbattlefs.ini\r\nx\r\ny\r\n", false, false},
        {"battle.ini\r\n\r\nbattlefs.ini\r\n", true, false},
        // A byte-order mark before line 1 is not part of it; a second one is.
        {"\xEF\xBB\xBF"
         "battle.ini\r\nbattlefs.ini\r\n",
         true, true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "battle.ini\r\n",
         false, false},
        {"null\r\n\xEF\xBB\xBF"
         "battlefs.ini\r\n",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ProjectIncludes includes = parseProjectFile(c.bytes);
        EXPECT_EQ(includes.battle, c.battle);
        EXPECT_EQ(includes.battleFs, c.battleFs);
    }
}

TEST(ProjectFile, WritesFourCrLfLinesOverAnyOldFile) {
    TempDir dir;
    // The old file is longer than the 38 new bytes, so a rest of it left behind would show.
    const std::string path = dir.write("proj.rv", std::string(500, 'x'));
    ASSERT_TRUE(
        writeProjectFile(systemFileSystem(), path, {"battle.ini", "battlefs.ini", "null", "null"}));
    EXPECT_EQ(dir.read("proj.rv"), "battle.ini\r\nbattlefs.ini\r\nnull\r\nnull\r\n");
    // 10 + 12 + 4 + 4 characters and four line ends of 2 bytes make 38.
    EXPECT_EQ(dir.read("proj.rv").size(), 38u);
    // Four times "null" with its line end: 4 * 6 = 24.
    EXPECT_EQ(formatProjectFile({"null", "null", "null", "null"}).size(), 24u);
    const auto includes = readProjectFile(systemFileSystem(), path);
    ASSERT_TRUE(includes.ok());
    EXPECT_TRUE(includes->battle && includes->battleFs);
}

TEST(ProjectFile, ReportsFilesThatCannotBeCreatedOrOpened) {
    TempDir dir;
    // "file" is a regular file, so nothing can be created below it.
    const std::string blocked = dir.write("file", "x") + "/proj.rv";
    const Status created =
        writeProjectFile(systemFileSystem(), blocked, {"null", "null", "null", "null"});
    // With position 0, rfind matches at the start or not at all. The system's reason follows this
    // prefix, and the next check asks just that there is one.
    EXPECT_EQ(created.message().rfind("Cannot create file \"" + blocked + "\". ", 0), 0u);
    EXPECT_GT(created.message().size(), ("Cannot create file \"" + blocked + "\". ").size());

    const std::string missing = dir.file("missing.rv");
    const auto opened = readProjectFile(systemFileSystem(), missing);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), "Cannot open file \"" + missing + "\". No such file or directory");

    FaultyFileSystem fs;
    // The old project must outlive a failure at the replace step, so the new contents may not
    // touch it earlier.
    fs.failReplace = true;
    const std::string kept = dir.write("kept.rv", "old");
    EXPECT_FALSE(writeProjectFile(fs, kept, {"null", "null", "null", "null"}));
    EXPECT_EQ(dir.read("kept.rv"), "old");
}

TEST(Templates, AreFoundBesideTheProgramOrInTheInstalledLayout) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "bin");
    std::filesystem::create_directories(dir.path() / "share/ravelin2/ini");
    dir.write("share/ravelin2/ini/battle.ini", "[Battles]\r\n");
    // The program itself is not created: its path alone gives the folder to search from.
    const std::string exe = dir.file("bin/ravelin2");
    EXPECT_EQ(templateFolder(systemFileSystem(), exe, PathStyle::Posix),
              dir.file("bin/../share/ravelin2/ini/"));
    // Now both layouts exist, and the folder beside the program wins.
    std::filesystem::create_directories(dir.path() / "bin/ini");
    dir.write("bin/ini/battle.ini", "[Battles]\r\n");
    EXPECT_EQ(templateFolder(systemFileSystem(), exe, PathStyle::Posix), dir.file("bin/ini/"));
}

TEST(Templates, CopyReplacesTheCopyAndReportsFailures) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "ini");
    std::filesystem::create_directories(dir.path() / "work");
    dir.write("ini/battle.ini", "[Battles]\r\n");
    dir.write("work/battle.ini", "old campaigns");
    const std::string templates = dir.file("ini/");
    // The copy needs just the folder of this path; proj.rv itself is not there.
    const std::string project = dir.file("work/proj.rv");

    ASSERT_TRUE(copyTemplate(systemFileSystem(), templates, "battle.ini", project));
    EXPECT_EQ(dir.read("work/battle.ini"), "[Battles]\r\n");

    const Status missing = copyTemplate(systemFileSystem(), templates, "battlefs.ini", project);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.message().find(templates + "battlefs.ini"), std::string::npos);

    // A project inside the template folder copies each template onto itself.
    ASSERT_TRUE(copyTemplate(systemFileSystem(), templates, "battle.ini", dir.file("ini/p.rv")));
    // Emptying the target before the source is read would lose the template here.
    EXPECT_EQ(dir.read("ini/battle.ini"), "[Battles]\r\n");

    // The template can be read, so this failure comes from the target, whose folder is a regular
    // file.
    const Status blocked = copyTemplate(systemFileSystem(), templates, "battle.ini",
                                        dir.write("file", "x") + "/proj.rv");
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.message().find("Cannot copy the template"), std::string::npos);
}

}  // namespace
}  // namespace rv2
