/*
 * Checks how a path is cut into a folder part and a file name under Windows and POSIX rules, and
 * how a workspace file is placed beside the project file.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

namespace rv2 {
namespace {

// The folder part keeps its last separator, so folder plus file name gives the path back:
// "D:proj.rv" becomes "D:" and "proj.rv".
TEST(Paths, SplitAtTheLastSeparatorOfEachStyle) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* folder;
        const char* file;
    };
    // Under POSIX rules a backslash and a colon are ordinary characters, so a whole Windows path
    // is one file name with an empty folder.
    const Case cases[] = {
        {PathStyle::Windows, "C:\\Work\\proj.rv", "C:\\Work\\", "proj.rv"},
        {PathStyle::Windows, "D:proj.rv", "D:", "proj.rv"},
        {PathStyle::Windows, "proj.rv", "", "proj.rv"},
        {PathStyle::Windows, "C:\\Games\\TS\\", "C:\\Games\\TS\\", ""},
        {PathStyle::Windows, "a/b\\c", "a/b\\", "c"},
        {PathStyle::Windows, "\\\\server\\share\\SUN.EXE", "\\\\server\\share\\", "SUN.EXE"},
        {PathStyle::Posix, "/home/mod/proj.rv", "/home/mod/", "proj.rv"},
        {PathStyle::Posix, "proj.rv", "", "proj.rv"},
        {PathStyle::Posix, "/", "/", ""},
        {PathStyle::Posix, "C:\\Work\\proj.rv", "", "C:\\Work\\proj.rv"},
        {PathStyle::Posix, " /a b/ c ", " /a b/", " c "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderPart(c.path, c.style), c.folder);
        EXPECT_EQ(fileNamePart(c.path, c.style), c.file);
    }
}

TEST(Paths, WorkspaceCopiesStandBesideTheProjectFile) {
    EXPECT_EQ(workspaceCopy("C:\\Work\\proj.rv", "battle.ini", PathStyle::Windows),
              "C:\\Work\\battle.ini");
    EXPECT_EQ(workspaceCopy("C:\\Work\\proj.rv", "battlefs.ini", PathStyle::Windows),
              "C:\\Work\\battlefs.ini");
    // No backslash is put after the colon: "D:\battle.ini" would name the drive's root, not its
    // current folder.
    EXPECT_EQ(workspaceCopy("D:proj.rv", "battle.ini", PathStyle::Windows), "D:battle.ini");
    EXPECT_EQ(workspaceCopy("proj.rv", "battle.ini", PathStyle::Windows), "battle.ini");
    EXPECT_EQ(workspaceCopy("/home/mod/proj.rv", "battle.ini", PathStyle::Posix),
              "/home/mod/battle.ini");
}

}  // namespace
}  // namespace rv2
