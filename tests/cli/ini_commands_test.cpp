/*
 * Drives the ini commands get, keys, sections, set and delete through run and checks output,
 * status, messages and the resulting file bytes. The read tests cover which section and key a name
 * selects and how much of the file is read for it. The write tests compare whole files, so that
 * comments, blank lines, line ends and encoding around an edit are checked along with the edit.
 * The last test gathers refusals, after which the files must hold their original bytes.
 */
#include "cli/ini_commands.h"

#include <gtest/gtest.h>

#include "cli_test_support.h"

namespace rv2::cli {
namespace {

using testing::inside;
using testing::readBytes;
using testing::run;
using testing::systemSays;
using testing::TempDir;

// Holds the cases the lookup must tell apart: blanks and quotes around a value, an empty value, a
// line without "=", a key repeated in another case, and a section repeated in another case with a
// key of its own.
constexpr const char* kFile =
    "; settings\r\n"
    "[General]\r\n"
    "Name = \"Quoted value\"\r\n"
    "Empty=\r\n"
    "bare\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "\r\n"
    "[Other]\r\n"
    "A=1\r\n"
    "[general]\r\n"
    "Hidden=1\r\n";

// A read stops once the rest of the file cannot change what it prints; text
// that the encoding of the whole file decides is read to the end.
TEST(IniRead, ReadsOnlyAsFarAsTheAnswerNeeds) {
    TempDir dir;
    std::string filler;
    // Grows to at least 3 MiB, so that the file takes more than one piece to read. The current
    // size serves as section name, which gives each section a different one.
    while (filler.size() < (std::size_t{3} << 20)) {
        filler += "[S" + std::to_string(filler.size()) + "]\nk=v\n";
    }
    // Valid UTF-8 at the top, a Windows-1252 byte at the end: the file is Windows-1252.
    const std::string path =
        dir.write("mod.ini", "[A]\nk=v\n[U]\ncaf\xC3\xA9=caf\xC3\xA9\n" + filler + "[Z]\nz=\xE9\n");
    const std::string shown = "caf\xC3\x83\xC2\xA9";  // C3 A9 as Windows-1252 text
    struct Case {
        std::vector<std::string> words;
        std::string out;
        bool early;
    };
    // Plain ASCII answers from [A] read the same in either encoding, so the first piece is enough.
    // The text in [U] depends on the E9 byte at the very end, so it needs the whole file, unless
    // --raw asks for bytes and no decoding takes place. [Z] is last, and a listing of sections has
    // to see them all.
    const Case cases[] = {
        {{"ini", "get", path, "A", "k"}, "v\n", true},
        {{"ini", "keys", path, "A"}, "k\n", true},
        {{"ini", "get", path, "U", shown}, shown + "\n", false},
        {{"ini", "get", path, "U", "caf\xC3\xA9", "--raw"}, "caf\xC3\xA9\n", true},
        {{"ini", "keys", path, "U"}, shown + "\n", false},
        {{"ini", "get", path, "Z", "z"}, "\xC3\xA9\n", false},
        {{"ini", "sections", path, "--raw"}, "", false},
    };
    for (const Case& c : cases) {
        // The leading :: is needed, as rv2::cli::testing hides GoogleTest's namespace inside
        // rv2::cli.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        testing::WatchedFileSystem fs;
        const auto result = run(c.words, fs);
        EXPECT_EQ(result.status, 0);
        // An empty expectation means the output is not compared; the section listing would be too
        // long to spell out.
        if (!c.out.empty()) {
            EXPECT_EQ(result.out, c.out);
        }
        // Checked both ways: an early answer must take one piece, and a late one must not.
        EXPECT_EQ(fs.piecesRead == 1, c.early);
    }
}

TEST(IniRead, GetKeysAndSections) {
    TempDir dir;
    const std::string path = dir.write("mod.ini", kFile);
    struct Case {
        std::vector<std::string> words;  // after "ini"; FILE is inserted second
        int status;
        std::string out;
        std::string err;
    };
    // Names match without regard to case, and blanks around the section name are ignored. Of
    // repeated sections or keys the first wins, so "Hidden", which is only in the second
    // [general], is not found. A default stands in for a missing key but not for an empty value,
    // and is printed with its blanks. The line "bare" counts as no key, neither for get nor in the
    // listing.
    const Case cases[] = {
        {{"get", "General", "Name"}, 0, "Quoted value\n", ""},
        {{"get", " GENERAL ", "name"}, 0, "Quoted value\n", ""},
        {{"get", "General", "Empty"}, 0, "\n", ""},
        {{"get", "General", "Dup"}, 0, "first\n", ""},
        {{"get", "General", "Missing", "--default", " fallback "}, 0, " fallback \n", ""},
        {{"get", "General", "Empty", "--default", "x"}, 0, "\n", ""},
        {{"get", "General", "Missing"},
         1,
         "",
         "ravelin2-cli: There is no key \"Missing\" in the section \"General\" of " + path + ".\n"},
        {{"get", "General", "bare"}, 1, "", "ravelin2-cli: There is no key \"bare\""},
        {{"get", "General", "Hidden"}, 1, "", "ravelin2-cli: There is no key \"Hidden\""},
        {{"get", "None", "A"},
         1,
         "",
         "ravelin2-cli: There is no section \"None\" in " + path + ".\n"},
        // Listings hold what the file holds: repeats too, in file order.
        {{"keys", "general"}, 0, "Name\nEmpty\nDup\ndup\n", ""},
        {{"keys", "None"}, 1, "", "ravelin2-cli: There is no section \"None\" in " + path + ".\n"},
        {{"sections"}, 0, "General\nOther\ngeneral\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        std::vector<std::string> words = c.words;
        // The order of the two insertions matters: with "ini" in front, index 2 is the place after
        // the command word, so get General Name becomes ini get FILE General Name.
        words.insert(words.begin(), "ini");
        words.insert(words.begin() + 2, path);
        const auto result = run(words);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
    }
}

// File bytes in, a set or delete, file bytes out; a file is replaced only when its bytes change.
TEST(IniWrite, SetAndDeleteEditInPlace) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> words;  // after "ini"; FILE is inserted second
        std::string bytesAfter;          // equal to bytes: no write at all
    };
    // Has a comment before a key, blanks around one "=" and a blank line between sections, so an
    // edit that disturbs its surroundings shows in the bytes.
    const std::string lf = "; head\n[A]\nx=1\n; note\ny = 2\n\n[B]\nz=3\n";
    // A new key goes before the blank line that ends its section, and a new section gets a blank
    // line in front, which goes again when the last section is deleted. Setting y to 2 keeps "y =
    // 2" with its blanks, since the value is already equal. Added lines take the file's line end.
    // Text is converted to the file's encoding: the euro sign becomes the byte 80 in a
    // Windows-1252 file, while --raw writes the argument's bytes as they are.
    const Case cases[] = {
        {"replace a value",
         lf,
         {"set", "a", "X", "10"},
         "; head\n[A]\nx=10\n; note\ny = 2\n\n[B]\nz=3\n"},
        {"same value writes nothing", lf, {"set", "A", "y", "2"}, lf},
        {"outer blanks are not written",
         lf,
         {"set", "B", "w", "  v  "},
         "; head\n[A]\nx=1\n; note\ny = 2\n\n[B]\nz=3\nw=v\n"},
        {"new key at the end of its section",
         lf,
         {"set", "A", "n", "new"},
         "; head\n[A]\nx=1\n; note\ny = 2\nn=new\n\n[B]\nz=3\n"},
        {"new section at the end", lf, {"set", "C", "k", "v"}, lf + "\n[C]\nk=v\n"},
        {"CR LF file gets CR LF lines",
         "[A]\r\nx=1\r\n",
         {"set", "A", "y", "2"},
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"value may begin with a dash",
         lf,
         {"set", "B", "z", "-1"},
         "; head\n[A]\nx=1\n; note\ny = 2\n\n[B]\nz=-1\n"},
        {"delete a key", lf, {"delete", "A", "Y"}, "; head\n[A]\nx=1\n; note\n\n[B]\nz=3\n"},
        {"delete every repeat of a key",
         "[A]\nk=1\nK=2\nj=3\n",
         {"delete", "A", "k"},
         "[A]\nj=3\n"},
        {"delete a missing key writes nothing", lf, {"delete", "A", "q"}, lf},
        {"delete a section", lf, {"delete", "B"}, "; head\n[A]\nx=1\n; note\ny = 2\n"},
        {"delete every repeat of a section",
         "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n",
         {"delete", "A"},
         "[B]\ny=2\n"},
        {"delete a missing section writes nothing", lf, {"delete", "Q"}, lf},
        {"UTF-8 BOM stays",
         "\xEF\xBB\xBF[A]\nx=1\n",
         {"set", "A", "x", "\xCE\xA9"},
         "\xEF\xBB\xBF[A]\nx=\xCE\xA9\n"},
        {"Windows-1252 file",
         "[A]\nx=caf\xE9\n",
         {"set", "A", "y", "\xE2\x82\xAC"},
         "[A]\nx=caf\xE9\ny=\x80\n"},
        {"an ASCII file counts as Windows-1252",
         "[A]\n",
         {"set", "A", "y", "\xC3\xA9"},
         "[A]\ny=\xE9\n"},
        {"a section named with brackets that the file holds",
         "[[A]]\nx=1\n",
         {"set", "[a]", "x", "2"},
         "[[A]]\nx=2\n"},
        {"a key beginning with a bracket that the file holds",
         "[A]\n[k=1\n",
         {"set", "A", "[k", "2"},
         "[A]\n[k=2\n"},
        {"delete a section named with brackets", "[[A]]\nx=1\n[B]\n", {"delete", "[A]"}, "[B]\n"},
        {"delete a key beginning with a bracket",
         "[A]\n[k=1\ny=2\n",
         {"delete", "A", "[k"},
         "[A]\ny=2\n"},
        {"--raw writes the bytes",
         "[A]\n",
         {"set", "A", "y", "\xC3\xA9", "--raw"},
         "[A]\ny=\xC3\xA9\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("mod.ini", c.bytes);
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "ini");
        words.insert(words.begin() + 2, path);
        testing::WatchedFileSystem fs;
        const auto result = run(words, fs);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readBytes(path), c.bytesAfter);
        // Equal bytes alone would not show a needless rewrite, so the calls are counted too: none
        // for an unchanged file, exactly one otherwise.
        EXPECT_EQ(fs.replaceCalls, c.bytesAfter == c.bytes ? 0 : 1);
    }
}

TEST(IniWrite, SetCreatesAMissingFile) {
    TempDir dir;
    const std::string path = dir.file("new.ini");
    EXPECT_EQ(run({"ini", "set", path, "A", "k", "caf\xC3\xA9"}).status, 0);
    // A file that set creates gets CR LF line ends and Windows-1252 text, so the two bytes C3 A9
    // of the argument are stored as the single byte E9. Reading it back gives UTF-8 again, or the
    // stored byte with --raw.
    EXPECT_EQ(readBytes(path), "[A]\r\nk=caf\xE9\r\n");
    const auto get = run({"ini", "get", path, "a", "K"});
    EXPECT_EQ(get.out, "caf\xC3\xA9\n");
    EXPECT_EQ(run({"ini", "get", path, "a", "K", "--raw"}).out, "caf\xE9\n");
}

TEST(IniCommands, RefuseWhatTheFileCannotHoldAndReportFileErrors) {
    TempDir dir;
    const std::string original = "[A]\nx=caf\xE9\n";
    const std::string path = dir.write("mod.ini", original);
    const std::string folder = dir.file("folder.ini");
    std::filesystem::create_directory(folder);
    // A path below a regular file, so opening it fails for a reason other than a missing name.
    const std::string underFile = inside(path, "x.ini");
    const std::string missing = dir.file("missing.ini");
    // The length is given because the text holds zero bytes, at which a plain literal would end: a
    // big-endian byte order mark, then "[" and "A" in two bytes each.
    const std::string utf16 = dir.write("wide.ini", std::string("\xFE\xFF\0[\0A", 6));
    const std::string bracketed = dir.write("brackets.ini", "[A]\n[k=1\n");
    struct Case {
        std::vector<std::string> words;  // after "ini"
        std::string err;                 // start of stderr
    };
    // A name that would not read back as itself is refused, for delete as well. The one exception
    // is a name the file already holds, such as "[k" in brackets.ini, but there the value "x]" is
    // refused, because the line [k=x] would then read as a section header. The Windows-1252
    // content of mod.ini is why the Greek letter cannot be stored or looked up. A default does not
    // cover a file that cannot be opened, and set creates a missing file but no missing folder.
    const Case cases[] = {
        {{"set", path, "A]", "k", "v"}, "ravelin2-cli: The section name \"A]\" contains \"]\""},
        {{"set", path, "A", "[k", "v"}, "ravelin2-cli: The key name \"[k\" begins with"},
        {{"delete", path, "B]"}, "ravelin2-cli: The section name \"B]\" contains \"]\""},
        {{"set", path, "", "k", "v"}, "ravelin2-cli: The section name \"\" is empty"},
        {{"set", path, "A", "k=1", "v"}, "ravelin2-cli: The key name \"k=1\" contains \"=\""},
        {{"set", path, "A", ";k", "v"}, "ravelin2-cli: The key name \";k\" begins with"},
        {{"set", path, "A", " k", "v"}, "ravelin2-cli: The key name \" k\" begins or ends"},
        {{"set", path, "A", "k", "a\r\nb"}, "ravelin2-cli: The value \"a\r\nb\" contains a line"},
        {{"set", path, "A", "k", std::string("a\0b", 3)}, "ravelin2-cli: The value"},
        {{"delete", path, "A", "k=1"}, "ravelin2-cli: The key name \"k=1\" contains"},
        {{"set", path, "A", "k", "\xCE\xA9"},
         "ravelin2-cli: The value holds \"\xCE\xA9\" (U+03A9), which a Windows-1252 file"},
        {{"set", path, "\xCE\xA9", "k", "v"}, "ravelin2-cli: The section name holds"},
        {{"get", path, "A", "\xCE\xA9"}, "ravelin2-cli: The key name holds"},
        {{"set", path, "A", "k", "\xE9"}, "ravelin2-cli: The value is not valid UTF-8"},
        {{"get", missing, "A", "x"},
         "ravelin2-cli: Cannot open file \"" + missing + "\". " + systemSays("No ")},
        {{"get", missing, "A", "x", "--default", "d"}, "ravelin2-cli: Cannot open file"},
        {{"keys", missing, "A"}, "ravelin2-cli: Cannot open file"},
        {{"sections", missing}, "ravelin2-cli: Cannot open file"},
        {{"delete", missing, "A"}, "ravelin2-cli: Cannot open file"},
        {{"sections", folder}, "ravelin2-cli: Cannot open file \"" + folder + "\". It is a folder"},
        {{"set", folder, "A", "k", "v"}, "ravelin2-cli: Cannot open file \"" + folder + "\"."},
        {{"get", underFile, "A", "x"}, "ravelin2-cli: Cannot open file \"" + underFile},
        {{"set", underFile, "A", "k", "v"},
         "ravelin2-cli: Unable to write to " + underFile + ". " + systemSays("Not a directory")},
        {{"set", dir.file("no/such/x.ini"), "A", "k", "v"},
         "ravelin2-cli: Unable to write to " + dir.file("no/such/x.ini") + ". " +
             systemSays("No such file")},
        {{"sections", utf16}, "ravelin2-cli: \"" + utf16 + "\" is UTF-16 text"},
        {{"set", utf16, "A", "k", "v"}, "ravelin2-cli: \"" + utf16 + "\" is UTF-16 text"},
        {{"set", bracketed, "A", "[k", "x]"},
         "ravelin2-cli: The value \"x]\" contains \"]\", which would make the line of the key "
         "\"[k\" a section header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "ini");
        const auto result = run(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
    }
    // Checked once after all cases, so a single refused command that wrote anyway would show here.
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(readBytes(bracketed), "[A]\n[k=1\n");
    // Only set may create a file; get, keys, sections and delete must not leave an empty one
    // behind.
    EXPECT_FALSE(std::filesystem::exists(missing));

    testing::WatchedFileSystem full;
    // Makes the replacing step itself fail, after the new content has been accepted. The message
    // is compared in full, and the old file must survive the failed write.
    full.failReplace = true;
    const auto failed = run({"ini", "set", path, "A", "x", "new"}, full);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "ravelin2-cli: Unable to write to " + path + ". No space left on device\n");
    EXPECT_EQ(readBytes(path), original);
}

}  // namespace
}  // namespace rv2::cli
