/*
 * Tests a settings store kept as the text of a registry export file. A SettingsFile is built from
 * the file's bytes, looks values up by name, changes one line for each write and hands the whole
 * file back through bytes(). Most tests run a table of cases, with describe() turning values and
 * errors into strings that one column can hold. The later tests feed it mixed encodings, huge
 * lines and random bytes, and check that what was not written stays byte for byte.
 */
#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "result_text.h"

namespace rv2 {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// A file holding the header and then `lines`.
std::string keyFile(const std::string& lines) {
    // The header ends inside the settings key's own section, so lines put after it are values of
    // that key until another section starts.
    return std::string(kSettingsFileHeader) + lines;
}

// Shared by the text and the number reads, which differ just in the method called on the file.
struct ReadCase {
    const char* label;
    // A std::string, not a char pointer, since a case may hold a zero byte in the middle.
    std::string file;
    const char* name;
    // What describe() gives: the value, or "!" and the error message.
    std::string expected;
};

// A missing value reads as empty text and is no error, unlike a missing number. A value that is
// there but is garbled or of another type is an error, except that one of zero bytes reads as
// empty whatever its type.
TEST(SettingsFileRead, TextReads) {
    // The hex lists spell out the stored bytes with their closing zero: 25,48,25,00 is "%H%", and
    // 41,00,42,00 stops after "A". In the encoding rows the single byte E7 is not valid UTF-8, so
    // the file is taken as Windows-1252 and the text comes back with C3 A7. The "a" after it is
    // written \x61 because a plain "a" would be read as one more digit of the escape.
    const ReadCase cases[] = {
        {"escaped backslashes", keyFile("\"TSExe\"=\"C:\\\\Games\\\\SUN.EXE\"\r\n"), "TSExe",
         "C:\\Games\\SUN.EXE"},
        {"escaped quote", keyFile("\"Lang\"=\"a\\\"b\"\r\n"), "Lang", "a\"b"},
        {"missing value", keyFile("\"Lang\"=\"English\"\r\n"), "TSExe", ""},
        {"empty text", keyFile("\"TSExe\"=\"\"\r\n"), "TSExe", ""},
        {"stored as a number", keyFile("\"TSExe\"=dword:00000001\r\n"), "TSExe",
         "!Invalid data type for 'TSExe'"},
        {"expandable text taken literally", keyFile("\"TSExe\"=hex(2):25,48,25,00\r\n"), "TSExe",
         "%H%"},
        {"text stops at the first zero byte", keyFile("\"Lang\"=hex(1):41,00,42,00\r\n"), "Lang",
         "A"},
        {"zero-byte value of another type", keyFile("\"Lang\"=hex:\r\n"), "Lang", ""},
        {"binary", keyFile("\"Lang\"=hex:41,00\r\n"), "Lang", "!Invalid data type for 'Lang'"},
        {"truncated line", keyFile("\"TSExe\"=\"C:\\\\Ga"), "TSExe",
         "!Invalid data type for 'TSExe'"},
        {"unknown escape", keyFile("\"TSExe\"=\"C:\\Games\"\r\n"), "TSExe",
         "!Invalid data type for 'TSExe'"},
        {"text after the closing quote", keyFile("\"TSExe\"=\"a\" b\r\n"), "TSExe",
         "!Invalid data type for 'TSExe'"},
        {"no data", keyFile("\"TSExe\"=\r\n"), "TSExe", "!Invalid data type for 'TSExe'"},
        {"name ignores ASCII case", keyFile("\"tsexe\"=\"x\"\r\n"), "TSExe", "x"},
        {"last duplicate counts", keyFile("\"Lang\"=\"a\"\r\n\"Lang\"=\"b\"\r\n"), "Lang", "b"},
        {"blanks around = and at the end", keyFile("\t\"Lang\" = \"x\"  \r\n"), "Lang", "x"},
        {"section header ignores ASCII case",
         "[hkey_current_user\\software\\RAVELIN2]\n\"Lang\"=\"x\"\n", "Lang", "x"},
        {"value before any section", "\"Lang\"=\"x\"\r\n"s + std::string(kSettingsFileHeader),
         "Lang", ""},
        {"value of another key", keyFile("[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Lang\"=\"x\""),
         "Lang", ""},
        {"quote without =", keyFile("\"Lang\" \"x\"\r\n"), "Lang", ""},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + keyFile("\"Lang\"=\"x\"\r\n"), "Lang", "x"},
        {"NUL inside the quotes", keyFile("\"Lang\"=\"a\0b\"\r\n"s), "Lang", "a"},
        {"lone CR line ends",
         "REGEDIT4\r\r[HKEY_CURRENT_USER\\Software\\Ravelin2]\r\"Lang\"=\"x\"\r", "Lang", "x"},
        {"Windows-1252 text as UTF-8", keyFile("\"Lang\"=\"Fran\xE7\x61is\"\r\n"), "Lang",
         "Fran\xC3\xA7\x61is"},
        {"UTF-8 text", keyFile("\"Lang\"=\"Fran\xC3\xA7\x61is\"\r\n"), "Lang",
         "Fran\xC3\xA7\x61is"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(describe(SettingsFile(c.file).readText(c.name)), c.expected);
    }
}

// The 32 stored bits are read as a signed number: fffffffd is 4294967293, and less 4294967296 that
// is -3. A flag is not reduced to 0 or 1 on reading, so 2 stays 2.
TEST(SettingsFileRead, NumberReads) {
    // Given when there is no value, when its data cannot be parsed, or when it has more than 4
    // bytes.
    const std::string missing = "!Failed to get data for 'autosave'";
    // Given when the data fits in 4 bytes but is of another type or too short.
    const std::string invalid = "!Invalid data type for 'autosave'";
    // The size of a text includes its closing zero byte. "123" takes 4 bytes and fits, so its type
    // is what is wrong; "1234" takes 5 and fails for its size before the type matters. The bytes
    // of hex(4) run from the lowest up, so 05,00,00,00 is 5.
    const ReadCase cases[] = {
        {"positive", keyFile("\"autosave\"=dword:00000005\r\n"), "autosave", "5"},
        {"negative", keyFile("\"autosave\"=dword:fffffffd\r\n"), "autosave", "-3"},
        {"minus one", keyFile("\"autosave\"=dword:ffffffff\r\n"), "autosave", "-1"},
        {"largest", keyFile("\"autosave\"=dword:7fffffff\r\n"), "autosave", "2147483647"},
        {"upper case", keyFile("\"autosave\"=DWORD:0000000A\r\n"), "autosave", "10"},
        {"fewer digits", keyFile("\"autosave\"=dword:5\r\n"), "autosave", "5"},
        {"missing value", kSettingsFileHeader.data(), "autosave", missing},
        {"missing file content", "", "autosave", missing},
        {"text of 2 bytes", keyFile("\"autosave\"=\"5\"\r\n"), "autosave", invalid},
        {"text of 4 bytes", keyFile("\"autosave\"=\"123\"\r\n"), "autosave", invalid},
        {"text of 5 bytes", keyFile("\"autosave\"=\"1234\"\r\n"), "autosave", missing},
        {"text of 12 bytes", keyFile("\"autosave\"=\"12345678901\"\r\n"), "autosave", missing},
        {"empty text", keyFile("\"autosave\"=\"\"\r\n"), "autosave", invalid},
        {"nine digits", keyFile("\"autosave\"=dword:000000005\r\n"), "autosave", missing},
        {"not hex", keyFile("\"autosave\"=dword:0000000g\r\n"), "autosave", missing},
        {"no digits", keyFile("\"autosave\"=dword:\r\n"), "autosave", missing},
        {"truncated line", keyFile("\"autosave\"=dwo"), "autosave", missing},
        {"number as hex bytes", keyFile("\"autosave\"=hex(4):05,00,00,00\r\n"), "autosave", "5"},
        {"short number", keyFile("\"autosave\"=hex(4):05,00\r\n"), "autosave", invalid},
        {"big-endian number", keyFile("\"autosave\"=hex(5):00,00,00,05\r\n"), "autosave", invalid},
        {"binary of 5 bytes", keyFile("\"autosave\"=hex:01,02,03,04,05\r\n"), "autosave", missing},
        {"bad hex list", keyFile("\"autosave\"=hex(4):05,,00,00\r\n"), "autosave", missing},
        {"flag stored as 2", keyFile("\"hintBar\"=dword:00000002\r\n"), "hintBar", "2"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(describe(SettingsFile(c.file).readNumber(c.name)), c.expected);
    }
}

// One write into a file: the bytes before, the value to store, and the exact bytes expected after.
struct WriteCase {
    const char* label;
    std::string before;
    const char* name;
    std::string text;  // written as text unless `number` is set
    // Tested for being set, not for being nonzero, so {} in a row means a text write.
    std::optional<std::int32_t> number;
    std::string after;
};

// An existing value is changed where it stands, and a new one goes after the last line of the
// key's section. With duplicates the last one is changed, because that is the one a read returns.
TEST(SettingsFileWrite, ReplacesOrAddsOnlyTheValuesLine) {
    const std::string header(kSettingsFileHeader);
    // In the row with a second section, the new "TSExe" goes after "Lang" and before the blank
    // line, and the "TSExe" of the other key is left alone. Added lines take the file's own line
    // end, LF there and CR LF after the standard header. A text with a line break or a zero byte
    // is stored as hex(1): "a", LF, "b", zero, "c" gives 61,0a,62,00,63 and then 00 to close it.
    const WriteCase cases[] = {
        {"into an empty file",
         "",
         "TSExe",
         "C:\\SUN.EXE",
         {},
         header + "\"TSExe\"=\"C:\\\\SUN.EXE\"\r\n"},
        {"after the header", header, "autosave", "", -3,
         header + "\"autosave\"=dword:fffffffd\r\n"},
        {"quote escaped", header, "Lang", "a\"b", {}, header + "\"Lang\"=\"a\\\"b\"\r\n"},
        {"empty path", header, "TSExe", "", {}, header + "\"TSExe\"=\"\"\r\n"},
        {"replaced in place",
         header + "\"TSExe\"=\"old\"\r\n\"Lang\"=\"English\"\r\n\"autosave\"=dword:00000005\r\n",
         "Lang",
         "Deutsch",
         {},
         header + "\"TSExe\"=\"old\"\r\n\"Lang\"=\"Deutsch\"\r\n\"autosave\"=dword:00000005\r\n"},
        {"flag stored as 2 saved as 1", header + "\"hintBar\"=dword:00000002\r\n", "hintBar", "", 1,
         header + "\"hintBar\"=dword:00000001\r\n"},
        {"a garbled line of the value is replaced", header + "\"autosave\"=dword:zz\r\n",
         "autosave", "", 7, header + "\"autosave\"=dword:00000007\r\n"},
        {"the stored name's spelling is kept",
         header + "\"TSEXE\"=\"a\"\r\n",
         "TSExe",
         "b",
         {},
         header + "\"TSEXE\"=\"b\"\r\n"},
        {"the last duplicate is replaced",
         header + "\"Lang\"=\"a\"\r\n\"Lang\"=\"b\"\r\n",
         "Lang",
         "c",
         {},
         header + "\"Lang\"=\"a\"\r\n\"Lang\"=\"c\"\r\n"},
        {"other lines kept byte for byte",
         "REGEDIT4\n; note\n[HKEY_CURRENT_USER\\Software\\Ravelin2]\n\"x\"=junk \x01\xFF\n"
         "garbage line\n\"Lang\"=\"a\"\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"TSExe\"=\"o\"\n",
         "TSExe",
         "new",
         {},
         "REGEDIT4\n; note\n[HKEY_CURRENT_USER\\Software\\Ravelin2]\n\"x\"=junk \x01\xFF\n"
         "garbage line\n\"Lang\"=\"a\"\n\"TSExe\"=\"new\"\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
         "\"TSExe\"=\"o\"\n"},
        {"last line without a line end",
         header + "\"Lang\"=\"a\"",
         "TSExe",
         "b",
         {},
         header + "\"Lang\"=\"a\"\r\n\"TSExe\"=\"b\"\r\n"},
        {"junk without the section",
         "junk\n",
         "TSExe",
         "b",
         {},
         "junk\n[HKEY_CURRENT_USER\\Software\\Ravelin2]\n\"TSExe\"=\"b\"\n"},
        {"a byte-order mark stays",
         "\xEF\xBB\xBF" + header,
         "Lang",
         "x",
         {},
         "\xEF\xBB\xBF" + header + "\"Lang\"=\"x\"\r\n"},
        {"text no line can hold",
         header,
         "TSExe",
         "a\nb\0c"s,
         {},
         header + "\"TSExe\"=hex(1):61,0a,62,00,63,00\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh file for each row, so no write can lean on an earlier one.
        SettingsFile file(c.before);
        const Status status =
            c.number ? file.writeNumber(c.name, *c.number) : file.writeText(c.name, c.text);
        ASSERT_TRUE(status) << status.message();
        EXPECT_EQ(file.bytes(), c.after);
    }
}

TEST(SettingsFileWrite, WrittenValuesReadBack) {
    // Starting from nothing, the first write also has to add the header, or the later lines would
    // belong to no section.
    SettingsFile file("");
    // Quotes and backslashes need escapes, and the line break rules out a quoted line altogether,
    // so this takes the hex form and has to come back unchanged.
    const std::string odd = "\"q\" \\b\\ \t\xC3\xA9 \r\n\x01";
    ASSERT_TRUE(file.writeText("TSExe", odd));
    ASSERT_TRUE(file.writeNumber("autosave", -1));
    // The lowest number has just the top bit set, 80000000 in hex, which checks that the sign
    // survives both ways.
    ASSERT_TRUE(file.writeNumber("shortcutBar", INT32_MIN));
    // Read through a second object, so the values come from the bytes and not from anything the
    // first one remembers.
    const SettingsFile reread(file.bytes());
    EXPECT_EQ(describe(reread.readText("TSExe")), odd);
    EXPECT_EQ(describe(reread.readNumber("autosave")), "-1");
    EXPECT_EQ(describe(reread.readNumber("shortcutBar")), std::to_string(INT32_MIN));
}

// What Save settings writes back: values it did not change keep their bytes,
// whatever encoding the file has.
TEST(SettingsFileWrite, TextKeepsTheFileEncoding) {
    struct Case {
        const char* label;
        std::string lang;      // the bytes of "Lang" in the file
        std::string written;   // UTF-8 text written to "TSExe"
        std::string tsExe;     // the bytes of "TSExe" after the write
        std::string langThen;  // the bytes of "Lang" after the write
    };
    // A file of ASCII alone fits both encodings, so the new text decides. C3 A9 is stored as the
    // single byte E9, but C5 81 has no Windows-1252 character and stays UTF-8. The last row has
    // the two characters C3 and A9 of Windows-1252: stored as those two bytes they would read back
    // as one UTF-8 character, so UTF-8 is used there too.
    const Case cases[] = {
        {"Windows-1252 kept", "Fran\xE7\x61is", "C:\\Jeux\\\xC3\xA9t\xC3\xA9",
         "C:\\\\Jeux\\\\\xE9t\xE9", "Fran\xE7\x61is"},
        {"UTF-8 kept", "Fran\xC3\xA7\x61is", "\xC3\xA9", "\xC3\xA9", "Fran\xC3\xA7\x61is"},
        {"ASCII takes Windows-1252", "English", "\xC3\xA9", "\xE9", "English"},
        {"ASCII takes UTF-8 for a character Windows-1252 lacks", "English",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "English"},
        {"bytes that would read as UTF-8", "English", "\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9",
         "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsFile file(keyFile("\"Lang\"=\"" + c.lang + "\"\r\n\"TSExe\"=\"x\"\r\n"));
        // Read before the first write, as a program would load its settings, and written back
        // below without a change.
        const std::string lang = *file.readText("Lang");
        ASSERT_TRUE(file.writeText("TSExe", c.written));
        // Writing the same text again must give the same bytes, even after the write above may
        // have settled the file's encoding.
        ASSERT_TRUE(file.writeText("Lang", lang));
        EXPECT_EQ(file.bytes(),
                  keyFile("\"Lang\"=\"" + c.langThen + "\"\r\n\"TSExe\"=\"" + c.tsExe + "\"\r\n"));
        // The encoding is not stored anywhere but has to be found again from the bytes, so both
        // texts are checked on a new object.
        const SettingsFile reread(file.bytes());
        EXPECT_EQ(describe(reread.readText("TSExe")), c.written);
        EXPECT_EQ(describe(reread.readText("Lang")), lang);
    }
    // Text that a file of other Windows-1252 text cannot hold is refused, the
    // file unchanged.
    const std::string ansiFile = keyFile("\"Lang\"=\"Fran\xE7\x61is\"\r\n");
    // The byte E7 makes this file Windows-1252. Storing C5 81 as UTF-8 beside it would leave a
    // file that is still not valid UTF-8, and the new text would read back as two wrong
    // characters.
    SettingsFile ansi(ansiFile);
    EXPECT_EQ(ansi.writeText("TSExe", "\xC5\x81").message(), "Failed to set data for 'TSExe'");
    EXPECT_EQ(ansi.bytes(), ansiFile);

    // So is a name that would make a UTF-8 file read as Windows-1252.
    const std::string utf8File = keyFile("\"Lang\"=\"Fran\xC3\xA7\x61is\"\r\n");
    // A lone byte 80 is not valid UTF-8. Once in the file it would turn the reading of the whole
    // file, and the C3 A7 in "Lang" would come back as two characters.
    SettingsFile named(utf8File);
    EXPECT_EQ(named.writeNumber("\x80", 1).message(), "Failed to set data for '\x80'");
    EXPECT_EQ(named.writeText("\x80", "x").message(), "Failed to set data for '\x80'");
    EXPECT_EQ(named.bytes(), utf8File);

    // And text that is not UTF-8.
    SettingsFile file(kSettingsFileHeader);
    // E9 starts a UTF-8 sequence of three bytes, and the other two are not there.
    EXPECT_EQ(file.writeText("Lang", "\xE9").message(), "Failed to set data for 'Lang'");
    EXPECT_EQ(file.bytes(), kSettingsFileHeader);
}

// Inputs the fuzz target found: a file is kept byte for byte, and a text that
// was written can be written again, leaving the file as it is.
TEST(SettingsFileWrite, FuzzFindings) {
    // A marked UTF-8 file whose zero bytes look like UTF-16 stays UTF-8 once written.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF\xEF\xBB\xBF"s, "Eme"},
        {"E\0 "s, "Eme"},
        {"\xEF\xBB\xBF\0-\0\xF2"s,
         "D\xFD"
         "EK"},
    };
    // The s suffix on the cases keeps their zero bytes; a plain literal would end the string at
    // the first one.
    for (const auto& [before, name] : cases) {
        SCOPED_TRACE(testing::PrintToString(before));
        SettingsFile file(before);
        // Before any write, so parsing alone must not drop or change a byte.
        EXPECT_EQ(file.bytes(), before);
        // A refusal is allowed here. What is checked is that a write that succeeded can be
        // repeated on its own result.
        if (file.writeText(name, "C:\\Games\\SUN.EXE")) {
            const std::string after = file.bytes();
            SettingsFile again(after);
            EXPECT_TRUE(again.writeText(name, "C:\\Games\\SUN.EXE"));
            // The second write has to find the line of the first and put the same bytes there; a
            // failed lookup would add a second line.
            EXPECT_EQ(again.bytes(), after);
        }
    }
    // A file that looks like UTF-16 is taken as Windows-1252: text not UTF-8 is refused.
    SettingsFile nul("E\0 "s);
    EXPECT_EQ(nul.writeText("Eme", " \xFF").message(), "Failed to set data for 'Eme'");
}

// A text with such characters can fall back on the hex form, but a name has no other form: a line
// break in it would split the line in two.
TEST(SettingsFileWrite, ANameNoLineCanHoldIsRefused) {
    for (const std::string& name : {"a\nb"s, "a\rb"s, "a\0b"s}) {
        SettingsFile file(kSettingsFileHeader);
        // The message carries the whole name, including what follows a zero byte.
        EXPECT_EQ(file.writeNumber(name, 1).message(), "Failed to set data for '" + name + "'");
        EXPECT_EQ(file.bytes(), kSettingsFileHeader);
    }
}

TEST(SettingsFileGarbled, HugeLinesAreReadAndKept) {
    // One line of 8 MiB that is no value at all, followed by a value of 1 MiB.
    const std::string hugeJunk(8 << 20, 'x');
    const std::string hugeText(1 << 20, 'p');
    const std::string before = keyFile(hugeJunk + "\r\n\"TSExe\"=\"" + hugeText + "\"\r\n");
    SettingsFile file(before);
    EXPECT_EQ(describe(file.readText("TSExe")), hugeText);
    // With its closing zero the text has 1048577 bytes, more than the 4 a number may have, so the
    // size is reported and not the type.
    EXPECT_EQ(describe(file.readNumber("TSExe")), "!Failed to get data for 'TSExe'");
    ASSERT_TRUE(file.writeNumber("autosave", 1));
    // The value's line was the last of the section, so the new one simply follows the old bytes.
    EXPECT_EQ(file.bytes(), before + "\"autosave\"=dword:00000001\r\n");
}

// Random bytes drawn mostly from the format's own characters: parsing keeps
// every byte, reads give values or messages, and a write only adds its line.
TEST(SettingsFileGarbled, RandomBytesNeverBreakTheReader) {
    // Characters listed twice are drawn more often. The zero byte is appended on its own as a
    // character. There is no "m" here in either case, so junk cannot spell "unusedName" below.
    const std::string alphabet =
        "\"\\=[]:,()\r\n\t 0123456789abcdefhxwordDWORDHEX\xEF\xBB\xBF\xFF"s + '\0' +
        "TSExeLangautosave";
    // A fixed seed, and the standard defines what mt19937 returns, so a failing round fails again
    // in the next run.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        // 0 to 199 bytes, so an empty file can come up as well.
        std::string junk(random() % 200, ' ');
        for (char& c : junk) {
            c = alphabet[random() % alphabet.size()];
        }
        // Half the rounds put the junk inside the settings key's section.
        const std::string before = round % 2 ? keyFile(junk) : junk;
        SCOPED_TRACE(testing::PrintToString(before));

        SettingsFile file(before);
        EXPECT_EQ(file.bytes(), before);
        // The junk may happen to spell some of these, so the results are dropped: the calls just
        // have to return.
        for (const char* name : {"TSExe", "Lang", "autosave", "shortcutBar", "hintBar"}) {
            (void)file.readText(name);
            (void)file.readNumber(name);
        }
        // The name is plain ASCII and a number has no encoding, so no file contents may make this
        // write fail.
        ASSERT_TRUE(file.writeNumber("unusedName", 7));
        const std::string after = file.bytes();
        // Junk before the new line, such as an open quote or an unfinished line, must not hide it
        // from the next read.
        EXPECT_EQ(describe(SettingsFile(after).readNumber("unusedName")), "7");

        // Without the new line the file is the old one, at most with a line
        // end and the section header added at its end.
        const std::string added = "\"unusedName\"=dword:00000007";
        std::string rest = after;
        // Finds the added line and not one from the junk, as the name cannot occur there.
        const std::size_t at = rest.find(added);
        ASSERT_NE(at, std::string::npos);
        // Takes the line end too: 2 bytes for CR LF, otherwise 1 for a lone CR or LF.
        rest.erase(at, added.size() + (rest.compare(at + added.size(), 2, "\r\n") == 0 ? 2 : 1));
        // Cutting the line out joins what stood before and after it, so this holds wherever in the
        // file the line went.
        ASSERT_EQ(rest.substr(0, before.size()), before);
        std::string tail = rest.substr(before.size());
        for (const std::string_view line :
             {"REGEDIT4"sv, "[HKEY_CURRENT_USER\\Software\\Ravelin2]"sv}) {
            // Each header line is there just if the file lacked it, so finding neither is fine.
            // One copy of each is removed; a second would be left over and fail the check below.
            if (const std::size_t found = tail.find(line); found != std::string::npos) {
                tail.erase(found, line.size());
            }
        }
        // An empty tail passes as well, which is the case when the section was there and the last
        // line had its end.
        EXPECT_EQ(tail.find_first_not_of("\r\n"), std::string::npos) << tail;
    }
}

}  // namespace
}  // namespace rv2
