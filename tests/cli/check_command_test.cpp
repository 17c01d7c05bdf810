/*
 * Runs the campaigns check command in process through run() and compares its exit status and its
 * text or JSON output with expected values. Three small INI texts feed the status and output
 * tests. The later tests pass a WatchedFileSystem instead of the system's own, to count
 * replacements, to compare a copied read with a look at the file in place, and to change a large
 * file right after the look. The two large-file tests are built only outside Windows.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

#include "cli/json.h"
#include "cli_test_support.h"

namespace rv2::cli::testing {
namespace {

const std::string kClean = "[Battles]\n1=A\n[A]\nCD=0\nScenario=A.MAP\nDescription=A\n";
const std::string kWarning = kClean + "Side= \n";                          // value-blanks at line 7
const std::string kError = "[Battles]\n1=A\n[A]\nCD=3\nScenario=A.MAP\n";  // bad-cd at line 4

TEST(CampaignsCheck, ExitStatusFollowsTheWorstFinding) {
    TempDir dir;
    const std::string clean = dir.write("battle.ini", kClean);
    const std::string warning = dir.write("BATTLEFS.INI", kWarning);
    // Its own folder: the file systems of Windows do not tell battle.ini from Battle.ini.
    TempDir errorDir;
    const std::string error = errorDir.write("Battle.ini", kError);
    // The same bytes as the clean file, so the 1 without --kind and the 0 with it come from the
    // name alone.
    const std::string other = dir.write("battle2.ini", kClean);
    struct Case {
        const char* label;
        std::vector<std::string> words;
        int status;
    };
    // In the mixed case the error stands between files without one, so a status taken from just
    // the first or last file would be 0.
    const Case cases[] = {
        {"clean", {clean}, 0},
        {"warnings alone", {warning}, 0},
        {"warnings with --strict", {warning, "--strict"}, 1},
        {"an error among clean files", {clean, error, warning}, 1},
        {"missing file", {dir.file("missing.ini")}, 1},
        {"name that tells no kind", {other}, 1},
        {"kind given", {"--kind", "ts", other}, 0},
        {"kind given with =, any case", {"--kind=FS", other}, 0},
        {"no file", {}, 2},
        {"unknown option", {clean, "--fix"}, 2},
        {"unknown kind", {"--kind", "ra2", clean}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> words = {"campaigns", "check"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto result = run(words);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // Stderr has text exactly when the status is 2; a missing file leaves it empty, and its
        // error goes to stdout as the next test shows.
        EXPECT_EQ(result.err.empty(), c.status != 2) << result.err;
    }
}

TEST(CampaignsCheck, PrintsOneLinePerFindingAndASummaryPerFile) {
    TempDir dir;
    const std::string error = dir.write("battle.ini", kError);
    const std::string clean = dir.write("battlefs.ini", kClean);
    const std::string missing = dir.file("missing.ini");
    rv2::FileBytes bytes;
    // Takes the reason from the system itself, since its wording differs between platforms.
    const std::string why = systemFileSystem().read(missing, bytes).text;
    // The unreadable file is in the middle to show that the check goes on to the file after it and
    // keeps the order of the arguments.
    const auto result = run({"campaigns", "check", error, missing, clean});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              error +
                  ":4: error: CD is \"3\"; it must be -1 (any CD), 0 (GDI), 1 (Nod) or 2 "
                  "(Firestorm). [bad-cd]\n" +
                  error + ": 1 error, 0 warnings\n" + missing + ": error: Cannot open file \"" +
                  missing + "\". " + why + " [unreadable]\n" + missing + ": 1 error, 0 warnings\n" +
                  clean + ": no problems found\n");
}

TEST(CampaignsCheck, JsonIsOneDocumentOfFilesWithTheirFindings) {
    TempDir dir;
    const std::string warning = dir.write("battle.ini", kWarning);
    const std::string clean = dir.write("battlefs.ini", kClean);
    const auto result = run({"campaigns", "check", "--json", warning, clean});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "[\n  {\"file\": " + jsonString(warning) +
                              ", \"errors\": 0, \"warnings\": 1, \"findings\": [\n"
                              "    {\"line\": 7, \"severity\": \"warning\", \"code\": "
                              "\"value-blanks\", \"message\": \"The value of \\\"Side\\\" is only "
                              "blanks, which readers drop, so it reads as empty.\"}\n  ]},\n"
                              "  {\"file\": " +
                              jsonString(clean) +
                              ", \"errors\": 0, \"warnings\": 0, \"findings\": []}\n]\n");
}

TEST(CampaignsCheck, AWholeFileFindingHasNoLine) {
    TempDir dir;
    const std::string empty = dir.write("battle.ini", "");
    const std::string message = "The file has no [Battles] section, so it lists no campaign.";
    // With no line to give, the severity follows the path directly, and the summary still counts
    // the finding.
    EXPECT_EQ(run({"campaigns", "check", empty}).out, empty + ": warning: " + message +
                                                          " [missing-battles]\n" + empty +
                                                          ": 0 errors, 1 warning\n");
    EXPECT_EQ(run({"campaigns", "check", "--json", empty}).out,
              "[\n  {\"file\": " + jsonString(empty) +
                  ", \"errors\": 0, \"warnings\": 1, \"findings\": [\n"
                  "    {\"line\": null, \"severity\": \"warning\", \"code\": \"missing-battles\", "
                  "\"message\": \"" +
                  message + "\"}\n  ]}\n]\n");
}

TEST(CampaignsCheck, ReadsTheRealFilesWithoutWriting) {
    SKIP_WITHOUT_REAL_FIXTURES();
    WatchedFileSystem fs;
    for (const std::string& name : fixtureNames()) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const std::string before = readBytes(path);
        const bool firestorm = name.find("battlefs") != std::string::npos ||
                               name.find("BATTLEFS") != std::string::npos;
        const auto result =
            run({"campaigns", "check", "--kind", firestorm ? "fs" : "ts", path}, fs);
        // Real files may have findings, so 0 and 1 both pass; 2 would mean the command line was
        // refused.
        EXPECT_NE(result.status, 2) << result.err;
        EXPECT_NE(result.out.find(path + ": "), std::string::npos);
        EXPECT_EQ(readBytes(path), before);
    }
    // One fs serves the whole loop, so this covers all fixtures, and it would catch a replacement
    // by identical bytes that the comparison above cannot see.
    EXPECT_EQ(fs.replaceCalls, 0);
}

#ifndef _WIN32
// A list large enough that the check looks at the file's own pages in
// threads (on four cores or more), letting go of each piece once taken, with
// findings all through it (names listed again, quoted long after the list,
// sections out of list order): the findings of a copy of its bytes, text and JSON.
TEST(CampaignsCheck, AFileLookedAtInTurnGivesTheFindingsOfACopy) {
    std::string list = "[Battles]\n";
    std::string sections;
    // Multiples of 40,000 reuse the name before them, so entry 40000 is C39999 again. They are
    // multiples of 20,000 too, so that second [C39999] section goes to the front, ahead of the
    // first. A blank follows the name at multiples of 25,000, and CD is 5 at multiples of 30,000.
    for (int n = 1; n <= 280'000; ++n) {
        const std::string name = "C" + std::to_string(n % 40'000 == 0 ? n - 1 : n);
        list += std::to_string(n) + "=" + name + (n % 25'000 == 0 ? " \n" : "\n");
        const std::string section = "[" + name + "]\nCD=" + (n % 30'000 == 0 ? "5" : "0") +
                                    "\nScenario=" + name + ".MAP\nDescription=" + name + "\n";
        sections.insert(n % 20'000 == 0 ? 0 : sections.size(), section);
    }
    list += sections + "[Side]\nA=\x9D\n";
    ASSERT_GE(list.size(), std::size_t{16} << 20);
    TempDir dir;
    const std::string path = dir.write("battle.ini", list);
    WatchedFileSystem copies;  // reads a copy
    WatchedFileSystem looks;   // looks at the file's own pages
    // The hook does nothing, but setting it sends readToLook to the system's own look; left unset,
    // as in copies, it falls back to read.
    looks.afterLook = [](const std::string&) {};
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"campaigns", "check", path},
          std::vector<std::string>{"campaigns", "check", "--json", path}}) {
        const auto copied = run(words, copies);
        EXPECT_EQ(copied.status, 1);
        // Keeps two outputs from passing as equal when they hold almost nothing.
        EXPECT_GE(std::count(copied.out.begin(), copied.out.end(), '\n'), 8);
        const auto looked = run(words, looks);
        EXPECT_EQ(looked.status, copied.status);
        EXPECT_EQ(looked.out, copied.out);
    }
}

// A list large enough that the check looks at the file's own pages:
// another program that cuts it or writes it over meanwhile gives
// one whole-file error instead of the findings of the changed bytes.
TEST(CampaignsCheck, AFileChangedWhileItIsCheckedIsUnreadable) {
    std::string list = "[Battles]\n";
    std::string sections;
    for (int n = 1; n <= 70'000; ++n) {
        const std::string name = "C" + std::to_string(n);
        list += std::to_string(n) + "=" + name + "\n";
        sections += "[" + name + "]\nCD=0\nScenario=" + name + ".MAP\nDescription=" + name + "\n";
    }
    list += sections;
    ASSERT_GE(list.size(), std::size_t{4} << 20);
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"left alone", nullptr},
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 1000); }},
        {"cut to nothing", [](const std::string& path) { std::filesystem::resize_file(path, 0); }},
        {"written over in place",
         [](const std::string& path) {
             // Opening without truncation keeps the length: the first bytes [Ba become [X], so the
             // size alone cannot show this change.
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).write("[X]", 3);
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battle.ini", list);
        // A time far back makes a later write give a clearly different one, even on a coarse
        // clock. It is set after the write above, which would renew it.
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        WatchedFileSystem files;
        // Runs once the system's look has returned and before the command gets the bytes. It is
        // set for the untouched case too, whose 0 shows that looking alone is not taken for a
        // change.
        files.afterLook = [&](const std::string& looked) {
            if (c.change) {
                c.change(looked);
            }
        };
        const auto result = run({"campaigns", "check", path}, files);
        EXPECT_EQ(result.status, c.change ? 1 : 0);
        EXPECT_EQ(result.out, c.change ? path + ": error: The file \"" + path +
                                             "\" changed while it was read; nothing was written, "
                                             "run it again [unreadable]\n" +
                                             path + ": 1 error, 0 warnings\n"
                                       : path + ": no problems found\n");
    }
}
#endif

}  // namespace
}  // namespace rv2::cli::testing
