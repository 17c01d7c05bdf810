/*
 * Checks behaviour that the commands share: help, version and usage errors, running out of memory,
 * and text that is not valid UTF-8. Each test writes small INI files into its own folder, runs
 * command lines through run(), and compares the status and the output. The first two also read
 * files back to show that their bytes are unchanged; the memory test swaps in a file system whose
 * reads throw.
 */
#include <gtest/gtest.h>

#include "cli_test_support.h"

namespace rv2::cli {
namespace {

using testing::run;
using testing::TempDir;

// An empty part is found in any text, so an empty out or err in the table below asks for nothing
// by itself; the checks on status 0 and 2 in the loop add the strict part.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Cli, HelpVersionAndUsageErrors) {
    TempDir dir;
    const std::string ts = dir.write("battle.ini", "[Battles]\n1=GDI1\n\n[GDI1]\nCD=0\n");
    const std::string fs = dir.write("battlefs.ini", "[GDIFS]\nCD=2\n");
    // The name tells no kind, so show refuses this file until --kind is given, while list accepts
    // it as it is.
    const std::string other = dir.write("mod.ini", "[GDI1]\nCD=0\n");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out;  // part of stdout
        std::string err;  // part of stderr
    };
    // Status 2 stands for a command line that is refused, 1 for a well-formed one that cannot be
    // carried out, as with Side and side given as two keys. Keys are matched without the blanks
    // around them and without regard to case: " cd =1" gives the key cd, which belongs to --cd. A
    // --help after other words wins, so that save writes nothing.
    const Case cases[] = {
        {{"--help"}, 0, "usage: ravelin2-cli campaigns|ini", ""},
        {{"-h"}, 0, "ravelin2-cli ini set FILE SECTION KEY VALUE", ""},
        {{"--version"}, 0, "ravelin2-cli 0.", ""},
        {{"--version", "extra"}, 2, "", "unexpected argument \"extra\"\nusage: ravelin2-cli"},
        {{"campaigns", "--help"}, 0, "--cd any|gdi|nod|firestorm", ""},
        {{"campaigns", "-h"}, 0, "--addon on|off", ""},
        {{"campaigns", "save", ts, "X", "--help"}, 0, "--set KEY=VALUE", ""},
        {{"ini", "--help"}, 0, "--default TEXT", ""},
        {{"ini", "get", "-h"}, 0, "--default TEXT", ""},
        {{}, 2, "", "ravelin2-cli: a command is needed\nusage: ravelin2-cli"},
        {{"edit"}, 2, "", "ravelin2-cli: unknown command \"edit\""},
        {{"campaigns"}, 2, "", "usage: ravelin2-cli campaigns list|show|save|remove|check|fix"},
        {{"campaigns", "rename"}, 2, "", "Try \"ravelin2-cli campaigns --help\""},
        {{"ini"}, 2, "", "usage: ravelin2-cli ini get|keys|sections|set|delete"},
        {{"ini", "get", ts, "Battles"}, 2, "", "missing arguments"},
        {{"ini", "get", ts, "Battles", "1", "2"}, 2, "", "unexpected argument \"2\""},
        {{"ini", "sections", ts, "--json"}, 2, "", "unknown option --json"},
        {{"campaigns", "list", ts, "--json", "--json"}, 2, "", "--json is given twice"},
        {{"campaigns", "list", ts, "--raw", "--json"}, 2, "", "--raw and --json"},
        {{"campaigns", "show", ts, "GDI1", "--kind", "ra2"}, 2, "", "--kind must be ts or fs"},
        {{"campaigns", "show", other, "GDI1"}, 2, "", "give --kind ts|fs"},
        {{"campaigns", "save", ts, "GDI1", "--map"}, 2, "", "--map needs a value"},
        {{"campaigns", "save", ts, "GDI1", "--cd", "allied"}, 2, "", "--cd must be any"},
        {{"campaigns", "save", ts, "GDI1", "--addon", "on"}, 2, "", "--addon is for Firestorm"},
        {{"campaigns", "save", fs, "GDIFS", "--movie", "x"}, 2, "", "--movie is for Tiberian"},
        {{"campaigns", "save", fs, "GDIFS", "--addon", "yes"}, 2, "", "--addon must be on or off"},
        {{"campaigns", "save", ts, "GDI1", "--set", "Side"}, 2, "", "--set takes KEY=VALUE"},
        // A key of the record has its own option; another kind's key is just another key.
        {{"campaigns", "save", ts, "GDI1", "--set", " cd =1"}, 2, "", "use --cd"},
        {{"campaigns", "save", ts, "GDI1", "--set", "FinalMovie="}, 2, "", "use --movie"},
        {{"campaigns", "save", fs, "GDIFS", "--set", "requiredaddon=1"}, 2, "", "use --addon"},
        {{"campaigns", "save", fs, "GDIFS", "--set", "Description=x"}, 2, "", "use --description"},
        {{"campaigns", "save", ts, "GDI1", "--set", "Side=1", "--set", "side=2"},
         1,
         "",
         "ravelin2-cli: The key \"side\" is given twice."},
        {{"campaigns", "remove", ts}, 2, "", "usage: ravelin2-cli campaigns remove FILE NAME"},
        // The kind is needed only by show and save.
        {{"campaigns", "list", other}, 0, "", ""},
        {{"campaigns", "show", other, "GDI1", "--kind", "TS"}, 0, "CD:            0 (GDI)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto result = run(c.words);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(contains(result.out, c.out)) << result.out;
        EXPECT_TRUE(contains(result.err, c.err)) << result.err;
        // A refused command line must leave stdout empty, so that usage text does not end up in
        // piped output.
        if (c.status == 2) {
            EXPECT_EQ(result.out, "");
        }
        if (c.status == 0) {
            EXPECT_EQ(result.err, "");
        }
    }
    // None of these changed a file.
    EXPECT_EQ(testing::readBytes(ts), "[Battles]\n1=GDI1\n\n[GDI1]\nCD=0\n");
    EXPECT_EQ(testing::readBytes(fs), "[GDIFS]\nCD=2\n");
}

// Running out of memory is a failure that says so, not an abort; the file stays as it was.
TEST(Cli, OutOfMemoryIsReportedAsAFailure) {
    TempDir dir;
    const std::string bytes = "[Battles]\n0=GDI1\n\n[GDI1]\nCD=0\n";
    const std::string path = dir.write("battle.ini", bytes);
    testing::WatchedFileSystem fs;
    // Makes read and readPieces throw std::bad_alloc. readToLook calls read too, since afterLook
    // is unset, so each way of reading the file runs into it.
    fs.outOfMemory = true;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"campaigns", "list", path},
          std::vector<std::string>{"campaigns", "check", path},
          std::vector<std::string>{"campaigns", "fix", path}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const auto result = run(words, fs);
        // Getting here at all shows that the exception did not leave runCli; the failure is 1, not
        // the 2 of a usage error.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "ravelin2-cli: there was not enough memory to finish. Each file "
                  "is as it was or written whole.\n");
    }
    EXPECT_EQ(testing::readBytes(path), bytes);
}

// A byte that is not valid in a UTF-8 file shows as U+FFFD, as in JSON; --raw gives the byte.
TEST(Cli, InvalidTextShowsTheReplacementCharacter) {
    TempDir dir;
    // The byte order mark at the start marks the file as UTF-8, where FF is never a valid byte.
    // Each hex escape is followed by a character that is not a hex digit, as such a digit would
    // become part of the escape.
    const std::string path =
        dir.write("battle.ini", "\xEF\xBB\xBF[Battles]\n1=A\xFF\n[A\xFF]\nScenario=M\xFF.MAP\n");
    struct Case {
        std::vector<std::string> words;
        std::string out;
    };
    // The single byte FF comes out as the three bytes EF BF BD, which are U+FFFD in UTF-8; JSON
    // holds them as they are and not as an escape. With --raw the FF passes through.
    const Case cases[] = {
        {{"campaigns", "list", path}, "A\xEF\xBF\xBD\n"},
        {{"campaigns", "list", path, "--raw"}, "A\xFF\n"},
        {{"campaigns", "list", path, "--json"}, "[\n  \"A\xEF\xBF\xBD\"\n]\n"},
        {{"ini", "get", path, "Battles", "1"}, "A\xEF\xBF\xBD\n"},
        {{"ini", "get", path, "Battles", "1", "--raw"}, "A\xFF\n"},
        {{"ini", "sections", path}, "Battles\nA\xEF\xBF\xBD\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto result = run(c.words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

}  // namespace
}  // namespace rv2::cli
