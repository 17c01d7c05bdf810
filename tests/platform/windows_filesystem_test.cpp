/*
 * Runs the system file operations against real files on Windows and checks both the status they
 * return and what they leave on disk. Each test works in its own TempDir, calls the shared file
 * system through fs(), then looks at the result by a second route, TempDir or std::filesystem.
 * Failures that carry a message go through expectPlainText. The last test passes the same file
 * system to templateFolder, so the lookup runs against real folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/paths.h"
#include "core/project_file.h"
#include "platform/system_filesystem.h"
#include "test_files.h"

namespace rv2 {
namespace {

FileSystem& fs() {
    return systemFileSystem();
}

// System texts come without the line break and full stop that FormatMessage adds.
void expectPlainText(const IoStatus& status) {
    // back() on an empty string is undefined, so an empty text ends the helper here. ASSERT
    // returns from this function only; the calling test goes on.
    ASSERT_FALSE(status.text.empty());
    EXPECT_NE(status.text.back(), '.');
    EXPECT_EQ(status.text.find_first_of("\r\n"), std::string::npos) << status.text;
}

TEST(WindowsFileSystem, ReplaceWritesWholeFilesUnderUtf8NamesAndLeavesNoTemporary) {
    TempDir dir;
    // The second name holds é (C3 A9) and € (E2 82 AC) as UTF-8 bytes.
    for (const std::string name : {"battle.ini", "Caf\xc3\xa9 \xe2\x82\xac.ini"}) {
        SCOPED_TRACE(name);
        // Joined by hand: std::filesystem would take the bytes in the ANSI code page.
        const std::string path = dir.file("") + name;
        ASSERT_TRUE(fs().replace(path, {"first"}).ok());
        // The length is given because a plain literal would end at the NUL: 6 letters, NUL, CR and
        // LF make 9 bytes. Being the second replace of this path, it also covers overwriting.
        ASSERT_TRUE(fs().replace(path, {std::string("second\0\r\n", 9)}).ok());
        FileBytes bytes;
        ASSERT_TRUE(fs().read(path, bytes).ok());
        EXPECT_EQ(bytes.view(), std::string("second\0\r\n", 9));
        EXPECT_TRUE(fs().isFile(path));
        // The name is the UTF-8 text, not its bytes taken as the ANSI code page.
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::u8string utf8 = entry.path().filename().u8string();
            // The "|" closes each name and can't occur in a Windows file name, so "battle.ini|"
            // doesn't match a longer name such as "battle.ini.tmp".
            names += std::string(utf8.begin(), utf8.end()) + "|";
        }
        EXPECT_NE(names.find(name + "|"), std::string::npos) << names;
    }
    // Four replaces under two names must leave two entries; a leftover temporary would raise the
    // count.
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(WindowsFileSystem, MissingFilesAreNotFoundAndFoldersAreRefused) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    const std::string folder = dir.file("folder");
    FileBytes bytes;

    // Windows has separate error codes for a missing file and a missing parent folder; both must
    // come out as notFound().
    for (const std::string& missing : {dir.file("missing.ini"), dir.file("none\\missing.ini")}) {
        SCOPED_TRACE(missing);
        const IoStatus read = fs().read(missing, bytes);
        EXPECT_TRUE(read.notFound());
        expectPlainText(read);
        EXPECT_TRUE(fs().remove(missing).notFound());
        EXPECT_FALSE(fs().isFile(missing));
    }

    EXPECT_FALSE(fs().isFile(folder));
    // The braced list makes all three calls, in this order, before the loop body first runs.
    for (const IoStatus& status :
         {fs().read(folder, bytes), fs().replace(folder, {"x"}), fs().remove(folder)}) {
        EXPECT_FALSE(status.ok());
        // The folder does exist, so the refusal must not look like a missing file.
        EXPECT_FALSE(status.notFound());
        expectPlainText(status);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(WindowsFileSystem, AFailedReplaceLeavesNoTemporary) {
    TempDir dir;
    const std::string file = dir.write("file", "x");
    // A regular file stands where the parent folder should be, so nothing can be created at this
    // path.
    const IoStatus status = fs().replace(file + "\\battle.ini", {"[Battles]\r\n"});
    EXPECT_FALSE(status.ok());
    expectPlainText(status);
    EXPECT_EQ(dir.entryCount(), 1u);
    EXPECT_EQ(dir.read("file"), "x");
}

TEST(WindowsFileSystem, CopyReplacesTheTargetAndOntoItselfKeepsTheFile) {
    TempDir dir;
    const std::string source = dir.write("a.ini", "[Battles]\r\n1=GDI1\r\n");
    ASSERT_TRUE(fs().copy(source, dir.write("b.ini", "old")).ok());
    EXPECT_EQ(dir.read("b.ini"), "[Battles]\r\n1=GDI1\r\n");

    // The same file however it is spelt: the other separator, another case.
    for (const std::string& same : {source, dir.path().string() + "/a.ini", dir.file("A.INI")}) {
        SCOPED_TRACE(same);
        ASSERT_TRUE(fs().copy(source, same).ok());
        // Opening the target for writing would empty the source when both are one file, so the
        // contents are checked after each spelling.
        EXPECT_EQ(dir.read("a.ini"), "[Battles]\r\n1=GDI1\r\n");
    }
    EXPECT_TRUE(fs().copy(dir.file("missing.ini"), dir.file("c.ini")).notFound());
    // Just a.ini and b.ini: the copy from a missing source must not have created c.ini.
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(WindowsFileSystem, MakeFolderCreatesParentsAndRefusesFiles) {
    TempDir dir;
    // The second path names the folder the first one made, so an existing folder and a trailing
    // backslash must both succeed.
    for (const std::string& folder :
         {dir.file("a\\b\\c"), dir.file("a\\b\\c\\"), dir.file("d/e")}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(fs().makeFolder(folder).ok());
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    const std::string file = dir.write("file", "x");
    for (const std::string& blocked : {file, file + "\\sub"}) {
        SCOPED_TRACE(blocked);
        const IoStatus status = fs().makeFolder(blocked);
        EXPECT_FALSE(status.ok());
        expectPlainText(status);
    }
    EXPECT_EQ(dir.read("file"), "x");
}

TEST(WindowsFileSystem, TemplatesAreFoundBesideTheProgramOrInTheInstalledLayout) {
    TempDir dir;
    // Only a path; the program file is never created.
    const std::string program = dir.file("bin\\ravelin2.exe");
    std::filesystem::create_directories(dir.path() / "share\\ravelin2\\ini");
    dir.write("share\\ravelin2\\ini\\battle.ini", "[Battles]\r\n");
    // bin doesn't exist yet, but Windows resolves ".." in the path text, so the lookup still
    // reaches share. The result keeps the ".." and ends in a backslash.
    EXPECT_EQ(templateFolder(fs(), program), dir.file("bin\\..\\share\\ravelin2\\ini\\"));

    std::filesystem::create_directories(dir.path() / "bin\\ini");
    dir.write("bin\\ini\\battle.ini", "[Battles]\r\n");
    // Both folders now hold battle.ini, and the one beside the program wins.
    EXPECT_EQ(templateFolder(fs(), program), dir.file("bin\\ini\\"));
}

}  // namespace
}  // namespace rv2
