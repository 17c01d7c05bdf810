/*
 * Checks the settings store that keeps its values as lines of a text file below the config home.
 * Tests open the store with openExisting or openCreating, read or write values, call end, and then
 * compare the raw bytes of the file. FaultyFileSystem sits between the store and the disk,
 * counting replace calls and failing them on request. Results are compared as text from describe,
 * in which an error is its message after a "!".
 */
#include "platform/xdg_settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/settings_file.h"
#include "result_text.h"
#include "test_files.h"

namespace rv2 {
namespace {

// An absolute XDG_CONFIG_HOME is taken as it is. When it is unset, empty or relative, the result
// is ".config" under an absolute home, so "cfg" with "/home/u" gives "/home/u/.config". With no
// absolute home either, the result is empty.
TEST(ConfigHome, FollowsTheXdgRules) {
    struct Case {
        const char* label;
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", "/cfg", "/home/u", "/cfg"},
        {"XDG_CONFIG_HOME unset", nullptr, "/home/u", "/home/u/.config"},
        {"XDG_CONFIG_HOME empty", "", "/home/u", "/home/u/.config"},
        {"XDG_CONFIG_HOME relative", "cfg", "/home/u", "/home/u/.config"},
        {"no usable home", "cfg", "relative", ""},
        {"nothing set", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(configHomeFrom(c.xdgConfigHome, c.home), c.expected);
    }
}

class XdgSettingsStoreTest : public testing::Test {
protected:
    std::string settingsFile() const { return dir.file("config/Ravelin2/settings.reg"); }
    // Puts raw bytes in place without going through the store, so a test can start from contents
    // the store would not write itself, and replaceCalls stays untouched.
    void writeSettingsFile(const std::string& bytes) const {
        std::filesystem::create_directories(dir.path() / "config/Ravelin2");
        dir.write("config/Ravelin2/settings.reg", bytes);
    }
    std::string readSettingsFile() const { return dir.read("config/Ravelin2/settings.reg"); }

    TempDir dir;
    FaultyFileSystem fs;
    // Members are initialised in the order they are declared, so dir and fs must stay above store,
    // which uses both. The config folder is not created here: a test begins without a key.
    XdgSettingsStore store{fs, dir.file("config")};
};

TEST_F(XdgSettingsStoreTest, TheFileLivesUnderTheConfigHome) {
    EXPECT_EQ(store.path(), settingsFile());
}

TEST_F(XdgSettingsStoreTest, AMissingKeyIsNeitherOpenedNorCreatedByOpenExisting) {
    EXPECT_FALSE(store.keyExists());
    store.openExisting();
    EXPECT_EQ(describe(store.writeFlag(kShortcutBarValue, true)),
              "!Failed to set data for 'shortcutBar'");
    // Without a key a text reads as empty, while a number is an error.
    EXPECT_EQ(describe(store.readText(kGamePathValue)), "");
    EXPECT_EQ(describe(store.readNumber(kAutosaveValue)), "!Failed to get data for 'autosave'");
    store.end();
    // Not even the folder may appear.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config"));
}

TEST_F(XdgSettingsStoreTest, FirstSaveCreatesAnOwnerOnlyFile) {
    store.openCreating();
    EXPECT_TRUE(store.keyExists());
    // The header is written on opening, before there is any value.
    EXPECT_EQ(readSettingsFile(), kSettingsFileHeader);
    EXPECT_EQ(describe(store.writeText(kGamePathValue, "")), "ok");
    EXPECT_EQ(describe(store.writeText(kLanguageValue, "English")), "ok");
    // Stored as its 32-bit pattern, so -1 becomes dword:ffffffff below.
    EXPECT_EQ(describe(store.writeNumber(kAutosaveValue, -1)), "ok");
    EXPECT_EQ(describe(store.writeFlag(kShortcutBarValue, true)), "ok");
    EXPECT_EQ(describe(store.writeFlag(kHintBarValue, false)), "ok");
    store.end();

    // Values stand in the order they were first written, each line ending in CR LF.
    EXPECT_EQ(readSettingsFile(), std::string(kSettingsFileHeader) +
                                      "\"TSExe\"=\"\"\r\n"
                                      "\"Lang\"=\"English\"\r\n"
                                      "\"autosave\"=dword:ffffffff\r\n"
                                      "\"shortcutBar\"=dword:00000001\r\n"
                                      "\"hintBar\"=dword:00000000\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(settingsFile().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.entryCount(), 1u);  // no temporary file left beside "config"

    store.openExisting();
    EXPECT_EQ(describe(store.readText(kGamePathValue)), "");
    EXPECT_EQ(describe(store.readText(kLanguageValue)), "English");
    EXPECT_EQ(describe(store.readNumber(kAutosaveValue)), "-1");
    EXPECT_EQ(describe(store.readFlag(kShortcutBarValue)), "1");
    EXPECT_EQ(describe(store.readFlag(kHintBarValue)), "0");
    store.end();
}

TEST_F(XdgSettingsStoreTest, StoredValuesOfTheWrongKind) {
    struct Case {
        const char* label;
        const char* line;
        bool number;  // read as a number, else as text
        const char* name;
        const char* expected;
    };
    // A text read as a number fails in two ways, depending on its size with the closing NUL. "5"
    // takes 2 bytes, fits the 4 bytes of a number and is reported as the wrong type; "12345678901"
    // takes 12, doesn't fit and is reported as data that could not be got.
    const Case cases[] = {
        {"game path stored as a number", "\"TSExe\"=dword:00000001", false, "TSExe",
         "!Invalid data type for 'TSExe'"},
        {"autosave as a 2-byte text", "\"autosave\"=\"5\"", true, "autosave",
         "!Invalid data type for 'autosave'"},
        {"autosave as a 12-byte text", "\"autosave\"=\"12345678901\"", true, "autosave",
         "!Failed to get data for 'autosave'"},
        {"flag stored as 2", "\"hintBar\"=dword:00000002", true, "hintBar", "2"},
        {"garbled number", "\"autosave\"=dword:-3", true, "autosave",
         "!Failed to get data for 'autosave'"},
        {"garbled text", "\"TSExe\"=\"C:\\\\SUN.EXE", false, "TSExe",
         "!Invalid data type for 'TSExe'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = std::string(kSettingsFileHeader) + c.line + "\r\n";
        writeSettingsFile(bytes);
        store.openExisting();
        EXPECT_EQ(c.number ? describe(store.readNumber(c.name)) : describe(store.readText(c.name)),
                  c.expected);
        store.end();
        // Reading a bad value must neither repair nor drop it. The replace count runs over all
        // cases, so zero here covers the earlier ones too.
        EXPECT_EQ(readSettingsFile(), bytes);
        EXPECT_EQ(fs.replaceCalls, 0);
    }
}

TEST_F(XdgSettingsStoreTest, AFlagStoredAsTwoReadsTrueAndIsSavedAsOne) {
    writeSettingsFile(std::string(kSettingsFileHeader) + "\"hintBar\"=dword:00000002\r\n");
    store.openExisting();
    const Result<bool> flag = store.readFlag(kHintBarValue);
    ASSERT_TRUE(flag);
    EXPECT_TRUE(*flag);
    // The bool no longer carries the 2, so saving an unchanged flag turns dword:00000002 into
    // dword:00000001.
    EXPECT_TRUE(store.writeFlag(kHintBarValue, *flag));
    store.end();
    EXPECT_EQ(readSettingsFile(),
              std::string(kSettingsFileHeader) + "\"hintBar\"=dword:00000001\r\n");
}

TEST_F(XdgSettingsStoreTest, AKeyThatCannotBeCreatedWritesNothing) {
    const std::string blocker = dir.write("blocker", "a regular file");
    // The config home would lie below a regular file, so its folders can't be made.
    XdgSettingsStore blocked(fs, blocker + "/config");
    blocked.openCreating();
    EXPECT_EQ(describe(blocked.writeText(kGamePathValue, "C:\\SUN.EXE")),
              "!Failed to set data for 'TSExe'");
    blocked.end();
    EXPECT_FALSE(blocked.keyExists());
    EXPECT_EQ(dir.read("blocker"), "a regular file");
    // Opening gives up before it tries to write a file, and the later write has no key to work on.
    EXPECT_EQ(fs.replaceCalls, 0);
}

TEST_F(XdgSettingsStoreTest, AFolderInPlaceOfTheFileIsNoKey) {
    // Creates a folder named settings.reg, so the path exists but is not a file.
    std::filesystem::create_directories(settingsFile());
    EXPECT_FALSE(store.keyExists());
    store.openCreating();
    EXPECT_EQ(describe(store.writeNumber(kAutosaveValue, 5)), "!Failed to set data for 'autosave'");
    EXPECT_TRUE(std::filesystem::is_directory(settingsFile()));
}

TEST_F(XdgSettingsStoreTest, OpeningAndReadingNeverRewriteAGarbledFile) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the embedded NULs. The text mixes a byte order mark,
    // junk, LF and CR LF line ends, an unclosed quote, a dword without digits and stray bytes at
    // the end; only "Lang" is well formed.
    const std::string garbled =
        "\xEF\xBB\xBFREGEDIT4\r\n\0\0junk\r\n[HKEY_CURRENT_USER\\Software\\Ravelin2]\n"
        "\"TSExe\"=\"unterminated\r\n\"autosave\"=dword:\r\n\"Lang\"=\"English\"\n\xFF\xFE"s;
    writeSettingsFile(garbled);
    EXPECT_TRUE(store.keyExists());
    // The file already exists, so openCreating must leave it alone instead of starting it again
    // with a header.
    store.openCreating();
    EXPECT_EQ(describe(store.readText(kGamePathValue)), "!Invalid data type for 'TSExe'");
    EXPECT_EQ(describe(store.readNumber(kAutosaveValue)), "!Failed to get data for 'autosave'");
    EXPECT_EQ(describe(store.readText(kLanguageValue)), "English");
    EXPECT_EQ(describe(store.readFlag(kHintBarValue)), "!Failed to get data for 'hintBar'");
    store.end();
    EXPECT_EQ(readSettingsFile(), garbled);
    EXPECT_EQ(fs.replaceCalls, 0);

    // A write changes its own line only.
    store.openExisting();
    EXPECT_TRUE(store.writeText(kLanguageValue, "Deutsch"));
    store.end();
    std::string expected = garbled;
    // "English" occurs once and is 7 characters long, so this swaps the one value and leaves every
    // other byte, garbled ones included, as it was.
    expected.replace(expected.find("English"), 7, "Deutsch");
    EXPECT_EQ(readSettingsFile(), expected);
}

TEST_F(XdgSettingsStoreTest, AFailedReplaceLeavesTheOldFileWhole) {
    const std::string before = std::string(kSettingsFileHeader) + "\"Lang\"=\"English\"\r\n";
    writeSettingsFile(before);
    // Opening an existing file needs no replace, so the fault first shows at the write.
    fs.failReplace = true;
    store.openCreating();
    EXPECT_EQ(describe(store.writeText(kLanguageValue, "Deutsch")),
              "!Failed to set data for 'Lang'");
    store.end();
    EXPECT_EQ(readSettingsFile(), before);
}

TEST_F(XdgSettingsStoreTest, AFailedCreationLeavesNoKeyOpen) {
    // There is no file yet, so here it is the creation itself that fails; the store must then act
    // as if no key were open.
    fs.failReplace = true;
    store.openCreating();
    EXPECT_EQ(describe(store.writeText(kGamePathValue, "x")), "!Failed to set data for 'TSExe'");
    EXPECT_FALSE(store.keyExists());
}

TEST_F(XdgSettingsStoreTest, EndedUseHasNoOpenKey) {
    store.openCreating();
    store.end();
    EXPECT_EQ(describe(store.writeText(kGamePathValue, "x")), "!Failed to set data for 'TSExe'");
    EXPECT_EQ(describe(store.readNumber(kAutosaveValue)), "!Failed to get data for 'autosave'");
    // The write after end must not reach the file, which still holds the header alone.
    EXPECT_EQ(readSettingsFile(), kSettingsFileHeader);
}

TEST_F(XdgSettingsStoreTest, NoConfigHomeMeansNoKey) {
    XdgSettingsStore homeless(fs, "");
    // An empty config home gives an empty path, not one that starts at the root folder.
    EXPECT_EQ(homeless.path(), "");
    homeless.openCreating();
    EXPECT_FALSE(homeless.keyExists());
    EXPECT_EQ(describe(homeless.writeText(kGamePathValue, "x")), "!Failed to set data for 'TSExe'");
    EXPECT_EQ(fs.replaceCalls, 0);
}

}  // namespace
}  // namespace rv2
