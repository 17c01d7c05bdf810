/*
 * Runs the CLI's write commands with --dry-run on files in a temporary folder and checks that the
 * printed diff, the exit status and the error text are right while the files keep their bytes. The
 * usual path is dir.write for the input, a word list that gets the file's path as its third word,
 * run, and then a comparison with literal text, with unifiedDiff or with a run of the real
 * command. Tests about the lifetime of file bytes pass a WatchedFileSystem, whose hooks overwrite
 * released copies or change the file in mid-run. Several loops write battle.ini anew for each
 * case, so that a case starts from known bytes.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/dry_run.h"
#include "cli/json.h"
#include "cli_test_support.h"
#include "core/encoding.h"
#include "core/text_codec.h"
#include "core/text_diff.h"
#ifndef _WIN32
#include "platform/posix_filesystem.h"
#endif

namespace rv2::cli::testing {
namespace {

// Fifteen lines, the last one open. Adding text after it, or deleting the section it belongs to,
// also changes which line ends the file, so diffs that reach the end carry the "No newline"
// marker.
const std::string kList =
    "; campaigns\r\n"
    "[Battles]\r\n"
    "1=GDI1\r\n"
    "2=NOD1\r\n"
    "3=GDI2\r\n"
    "\r\n"
    "[GDI1]\r\n"
    "CD=0\r\n"
    "Scenario=GDI1A.MAP\r\n"
    "[NOD1]\r\n"
    "CD=1\r\n"
    "Scenario=NOD1A.MAP\r\n"
    "[GDI2]\r\n"
    "CD=0\r\n"
    "Scenario=GDI2A.MAP";  // no final line end

#ifndef _WIN32
// Counts by walking from the folder's iterator to a default-made one, which is the end. Subfolders
// count as one entry each and are not entered; "." and ".." are skipped by the iterator.
std::size_t entriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}
#endif

// Each write command with --dry-run prints its diff, exits 0 and leaves the
// file, its folder and its lock as they were.
TEST(DryRun, PrintsTheDiffOfEachWriteCommandAndWritesNothing) {
    struct Case {
        const char* label;
        std::vector<std::string> words;  // FILE is inserted third
        std::string diff;                // without the two header lines
    };
    const Case cases[] = {
        {"save of a new campaign",
         {"campaigns", "save", "NOD2", "--cd", "nod", "--map", "NOD2A.MAP"},
         "@@ -3,6 +3,7 @@\n"
         " 1=GDI1\r\n 2=NOD1\r\n 3=GDI2\r\n+4=NOD2\r\n \r\n [GDI1]\r\n CD=0\r\n"
         "@@ -12,4 +13,10 @@\n"
         " Scenario=NOD1A.MAP\r\n [GDI2]\r\n CD=0\r\n-Scenario=GDI2A.MAP\n\\ No newline at end of "
         "file\n"
         "+Scenario=GDI2A.MAP\r\n+\r\n+[NOD2]\r\n+CD=1\r\n+Scenario=NOD2A.MAP\r\n"
         "+FinalMovie=\r\n+Description=\n\\ No newline at end of file\n"},
        {"remove with renumbering",
         {"campaigns", "remove", "GDI1"},
         "@@ -1,12 +1,8 @@\n"
         " ; campaigns\r\n [Battles]\r\n-1=GDI1\r\n-2=NOD1\r\n-3=GDI2\r\n+1=NOD1\r\n+2=GDI2\r\n"
         " \r\n-[GDI1]\r\n-CD=0\r\n-Scenario=GDI1A.MAP\r\n [NOD1]\r\n CD=1\r\n "
         "Scenario=NOD1A.MAP\r\n"},
        {"fix of a clean file", {"campaigns", "fix", "--normalise-values"}, ""},
        {"ini set",
         {"ini", "set", "NOD1", "CD", "-1"},
         "@@ -8,7 +8,7 @@\n"
         " CD=0\r\n Scenario=GDI1A.MAP\r\n [NOD1]\r\n-CD=1\r\n+CD=-1\r\n Scenario=NOD1A.MAP\r\n"
         " [GDI2]\r\n CD=0\r\n"},
        {"ini delete",
         {"ini", "delete", "GDI2"},
         "@@ -9,7 +9,4 @@\n"
         " Scenario=GDI1A.MAP\r\n [NOD1]\r\n "
         "CD=1\r\n-Scenario=NOD1A.MAP\r\n-[GDI2]\r\n-CD=0\r\n-Scenario=GDI2A.MAP\n"
         "\\ No newline at end of file\n+Scenario=NOD1A.MAP\n\\ No newline at end of file\n"},
        {"a change that changes nothing", {"ini", "set", "GDI1", "CD", "0"}, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battle.ini", kList);
#ifndef _WIN32
        // Counted after battle.ini is written, so a difference later can only come from the run
        // itself.
        const std::size_t entries = entriesIn(dir.file(""));
#endif
        std::vector<std::string> words = c.words;
        words.insert(words.begin() + 2, path);
        words.push_back("--dry-run");
        const auto result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // A run that changes nothing prints nothing at all, not even the two header lines.
        EXPECT_EQ(result.out,
                  c.diff.empty() ? "" : "--- " + path + "\n+++ " + path + "\n" + c.diff);
        EXPECT_EQ(readBytes(path), kList);
#ifndef _WIN32
        // No file is added (the Windows form keeps a lock file in the folder, as
        // every writer there does), and no lock is left on the folder, which the
        // POSIX form locks.
        EXPECT_EQ(entriesIn(dir.file("")), entries);
        const int folder = ::open(dir.file("").c_str(), O_RDONLY | O_DIRECTORY);
        // LOCK_NB makes this fail at once instead of waiting. A flock belongs to the open file
        // description, so this new descriptor would clash even with a lock left by this same
        // process. Closing it gives the lock back before the next case.
        EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
        ::close(folder);
#endif
    }
}

TEST(DryRun, FixShowsItsMendsAsADiff) {
    TempDir dir;
    // A is listed twice, under 0 and 1. The entry with key 0 is dropped, which leaves 1=A and 2=B
    // numbered correctly, so neither of them appears as changed.
    const std::string path = dir.write(
        "battle.ini", "[Battles]\n0=A\n1=A\n2=B\n\n[A]\nScenario= A.MAP\n[B]\nScenario=B.MAP\n");
    const auto result = run({"campaigns", "fix", path, "--normalise-values", "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "--- " + path + "\n+++ " + path +
                              "\n"
                              "@@ -1,9 +1,8 @@\n"
                              " [Battles]\n-0=A\n 1=A\n 2=B\n \n [A]\n"
                              "-Scenario= A.MAP\n+Scenario=A.MAP\n [B]\n Scenario=B.MAP\n");
}

TEST(DryRun, JsonGivesTheChangedLineRanges) {
    TempDir dir;
    // The lone E9 byte makes this a Windows-1252 file, which the later checks on shown and raw
    // text depend on.
    const std::string path = dir.write("battle.ini", "[Battles]\n0=A\n[A]\nScenario=Caf\xE9\n");
    const auto result = run({"campaigns", "fix", path, "--dry-run", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "[\n  {\"file\": " + jsonString(path) +
                              ", \"changes\": [\n"
                              "    {\"oldStart\": 2, \"oldLines\": 1, \"newStart\": 2, "
                              "\"newLines\": 1, \"old\": \"0=A\\n\", \"new\": \"1=A\\n\"}\n"
                              "  ]}\n]\n");
    // The argument is UTF-8 and becomes the single byte E9 in this file's encoding. That is the
    // value already there, so the list of changes is empty. The earlier dry run left the file as
    // it was, so 0=A is still in it.
    EXPECT_EQ(run({"ini", "set", path, "A", "Scenario", "Caf\xC3\xA9", "--dry-run", "--json"}).out,
              "[]\n");
    // With --raw the diff holds the file's own byte E9; without it the same line is shown as
    // UTF-8, C3 A9.
    const auto raw = run({"ini", "set", path, "A", "Scenario", "M", "--dry-run", "--raw"});
    EXPECT_NE(raw.out.find("-Scenario=Caf\xE9\n"), std::string::npos) << raw.out;
    const auto text = run({"ini", "set", path, "A", "Scenario", "M", "--dry-run"});
    EXPECT_NE(text.out.find("-Scenario=Caf\xC3\xA9\n"), std::string::npos) << text.out;
}

// A change far longer than the blocks it is converted and written in shows as
// it would whole, in each encoding a file may have, with each kind of line end.
TEST(DryRun, ALongChangeShowsAsItWouldWhole) {
    struct Case {
        const char* label;
        std::string head;
        std::string name;
        std::string eol;
    };
    // The names hold characters whose length differs between file and output, or take two or three
    // bytes in the file. The UTF-8 name ends in a lead byte with nothing to follow it, so one
    // invalid byte stands before each line end.
    const Case cases[] = {
        {"Windows-1252", "", "Caf\xE9\xE9\xE9", "\r\n"},
        {"UTF-8 with a byte that is not", "\xEF\xBB\xBF",
         "Caf\xC3\xA9\xE2\x82\xAC\xC3\xA9\xE2\x82\xAC\xC3\xA9\xE2\x82\xAC\xC3", "\n"},
        {"CR only", "", "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9", "\r"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string list;
        std::string fixed;
        // Keys run from 0 to 5999 and must run from 1 to 6000, so each line of the list changes:
        // 0=C0... becomes 1=C0.... The growing numbers also vary the line lengths, which moves the
        // multi-byte characters to different offsets.
        for (int i = 0; i < 6000; ++i) {
            const std::string name = "C" + std::to_string(i) + c.name;
            list += std::to_string(i) + "=" + name + c.eol;
            fixed += std::to_string(i + 1) + "=" + name + c.eol;
        }
        const std::string head = c.head + "[Battles]" + c.eol;
        const std::string path = dir.write("battle.ini", head + list);
        // The encoding is detected from the whole file, byte order mark included, and not from the
        // list alone.
        const TextCodec codec(detectEncoding(head + list));
        EXPECT_EQ(
            run({"campaigns", "fix", path, "--kind", "ts", "--dry-run", "--json"}).out,
            "[\n  {\"file\": " + jsonString(path) +
                ", \"changes\": [\n    {\"oldStart\": 2, \"oldLines\": 6000, \"newStart\": 2, "
                "\"newLines\": 6000, \"old\": " +
                jsonString(codec.shown(list)) + ", \"new\": " + jsonString(codec.shown(fixed)) +
                "}\n  ]}\n]\n");
        // The expected text comes from unifiedDiff over the whole strings, so the command's output
        // in pieces must equal it byte for byte.
        EXPECT_EQ(run({"campaigns", "fix", path, "--kind", "ts", "--dry-run"}).out,
                  unifiedDiff(path, head + list, head + fixed, codec));
    }
}

// Where the real command fails, so does the dry run, with the same message,
// after the diff of what it would have written.
TEST(DryRun, FailsWhereTheRealCommandFails) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kList);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    struct Case {
        std::vector<std::string> words;  // FILE is inserted third
        std::string err;
        bool diff;
    };
    // The first two cases get as far as the write, so the dry run still prints a diff before it
    // fails. The name "A]B" is refused before there is any new content, so no diff comes out.
    const Case cases[] = {
        {{"campaigns", "save", "NOD2"},
         "ravelin2-cli: Unable to write to " + path + ". " + systemSays("Permission denied"),
         true},
        {{"ini", "set", "GDI1", "CD", "1"},
         "ravelin2-cli: Unable to write to " + path + ". " + systemSays("Permission denied"),
         true},
        {{"campaigns", "save", "A]B"},
         "ravelin2-cli: The campaign name \"A]B\" contains \"]\"; a campaign list file cannot "
         "hold it.\n",
         false},
    };
    for (const Case& c : cases) {
        // The leading :: is needed, as the tests' own rv2::cli::testing hides GoogleTest's
        // namespace here.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        std::vector<std::string> words = c.words;
        words.insert(words.begin() + 2, path);
        // The real command may run first because its write is refused; the dry run then sees the
        // same bytes.
        const auto real = run(words);
        EXPECT_EQ(real.status, 1);
        EXPECT_TRUE(real.err.starts_with(c.err)) << real.err;
        words.push_back("--dry-run");
        const auto dry = run(words);
        EXPECT_EQ(dry.status, 1);
        EXPECT_EQ(dry.err, real.err);
        // Compares two booleans, so a case without a diff also fails if a header is printed.
        EXPECT_EQ(dry.out.starts_with("--- " + path + "\n+++ "), c.diff) << dry.out;
    }
    EXPECT_EQ(readBytes(path), kList);
    // perm_options::add gives the owner write permission back and leaves the read bits as they
    // are.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// A file named twice is fixed twice; where the first write fails, the second
// fails as well, as the file stays as it was.
TEST(DryRun, AFileThatCannotBeWrittenStaysAsItWas) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", "[Battles]\n0=A\n[A]\nScenario=A.MAP\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    const std::string refused = "ravelin2-cli: Unable to write to " + path + ". ";
    const auto real = run({"campaigns", "fix", path, path});
    const auto dry = run({"campaigns", "fix", path, path, "--dry-run"});
    EXPECT_EQ(real.status, 1);
    // Each refusal is one line, so the second message starts just after the first line end. The
    // two must be equal, as both attempts name the same path and fail for the same reason.
    const std::size_t second = real.err.find('\n') + 1;
    EXPECT_TRUE(real.err.starts_with(refused)) << real.err;
    EXPECT_EQ(real.err.substr(second), real.err.substr(0, second));
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.out.find("-0=A\n+1=A\n"), std::string::npos) << dry.out;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// A file named twice whose write is refused is read and fixed again; the
// second fix's change stays as it was when other files are read after it.
TEST(DryRun, AChangeMadeAgainStaysWholeWhenLaterFilesAreRead) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> options;
    };
    // The inputs differ in line ends (LF, a mix, CR only) and in the kind of edit, as a fix may
    // renumber keys, rewrite values or add a list entry.
    const Case cases[] = {
        {"a renumbered list", "[Battles]\n0=A\n1=B\n[A]\nScenario=A.MAP\n[B]\nCD=0\n", {}},
        {"values mended",
         "[Battles]\n1=A\n[A]\nScenario= A.MAP\r\nCD=\"0\"\r\n",
         {"--normalise-values"}},
        {"an unlisted section listed",
         "[Battles]\r1=A\r[A]\rCD=0\r[B]\rCD=1\r",
         {"--list-unlisted"}},
    };
    TempDir dir;
    const std::string other = dir.write("other.ini", "[Battles]\n1=A\n[A]\nCD=0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battle.ini", c.bytes);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        // The kind is given because the name other.ini does not tell which game the list is for.
        std::vector<std::string> once = {"campaigns", "fix", path, "--dry-run", "--kind", "ts"};
        once.insert(once.end(), c.options.begin(), c.options.end());
        std::vector<std::string> again = once;
        // Turns "fix FILE" into "fix FILE FILE other.ini", with the options still at the end.
        again.insert(again.begin() + 3, {path, other});
        WatchedFileSystem files;
        // Overwrites copies once they are released, so a diff that still points into one prints
        // filler in place of the file's text.
        files.scribbleLetGo = true;
        const auto first = run(once, files);
        // Makes sure there is a diff, since two empty outputs would compare equal below.
        EXPECT_NE(first.out.find("\n+"), std::string::npos) << first.out;
        const auto second = run(again, files);
        // The second fix of the file repeats the first one's change and other.ini needs no mend,
        // so the diff is the same as when the file is named once.
        EXPECT_EQ(second.out, first.out);
        EXPECT_EQ(second.status, 1);
        // The next case writes battle.ini again, which needs write permission.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

#ifndef _WIN32
// A list large enough that a dry run looks at the file's own pages: another
// program that cuts it or writes it over meanwhile fails the dry run, with
// no crash, whatever the diff showed.
TEST(DryRun, AFileChangedWhileItIsReadFailsTheDryRun) {
    std::string list = "[Battles]\n";
    std::string sections;
    for (int n = 1; n <= 3000; ++n) {
        const std::string name = "C" + std::to_string(n);
        list += std::to_string(n) + "=" + name + "\n";
        sections += "[" + name + "]\nCD=0\nScenario=" + name + ".MAP\n";
    }
    list += sections;
    // The list comes to 124,582 bytes. Should kLeastMapped grow beyond that, the test stops here
    // instead of passing without reaching the path it is about.
    ASSERT_GE(list.size(), PosixFileSystem::kLeastMapped);
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> change;
        int status;
    };
    // The first case is the control: the same commands on an untouched file must succeed, so a
    // failure in the others comes from the change.
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, 0},
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 1000); }, 1},
        {"cut to nothing", [](const std::string& path) { std::filesystem::resize_file(path, 0); },
         1},
        {"written over in place",
         [](const std::string& path) {
             // Opening for both in and out keeps the file from being truncated. Three bytes
             // replace "[Ba" and the size stays the same, so a check of the size alone would not
             // notice. The temporary stream is closed, and so flushed, at the end of the
             // statement.
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).write("[X]", 3);
         },
         1},
    };
    // The fix finds nothing to mend in this list, so a command without any change to show must
    // notice the altered file as well.
    const std::vector<std::vector<std::string>> commands = {
        {"campaigns", "save", "FILE", "NEW", "--map", "NEW.MAP", "--dry-run"},
        {"campaigns", "remove", "FILE", "C1", "--dry-run"},
        {"campaigns", "fix", "FILE", "--dry-run", "--json"},
        {"ini", "set", "FILE", "C3000", "CD", "1", "--dry-run"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Taken by copy, because the word FILE is replaced by the real path below.
        for (std::vector<std::string> words : commands) {
            SCOPED_TRACE(std::string(c.label) + ": " + words[1]);
            const std::string path = dir.write("battle.ini", list);
            // Sets access and modification time far back. A change made right after dir.write
            // could otherwise fall within the same tick of the file clock and leave the
            // modification time equal.
            const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
            words[2] = path;
            WatchedFileSystem files;
            files.afterLook = c.change;
            const auto result = run(words, files);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.err, c.status == 0 ? ""
                                                : "ravelin2-cli: The file \"" + path +
                                                      "\" changed while it was read; nothing was "
                                                      "written, run it again\n");
        }
    }
}
#endif

// Copies never change, so a dry run keeps none past the command's use of it
// (besides the file read last, which a write may change): a run over many
// files holds one or two at a time, and a view kept past its bytes shows.
TEST(DryRun, KeepsNoCopyOfAFileThatTheCommandLetGo) {
    TempDir dir;
    WatchedFileSystem files;
    files.scribbleLetGo = true;
    // Reads directly through the dry run's file system, with the watched one beneath it to record
    // the copies. It is declared after files and so destroyed first, while the object it refers to
    // still exists.
    DryRunFileSystem dry(files);
    for (const char* name : {"a.ini", "b.ini", "c.ini"}) {
        // Goes out of scope at the end of each pass, which is how a command lets go of a file.
        FileBytes bytes;
        ASSERT_TRUE(dry.read(dir.write(name, kList), bytes).ok());
    }
    const std::string letGo(kList.size(), '#');
    // Stops the test before the indexing below if the number of copies is not three.
    ASSERT_EQ(files.readCopies.size(), 3u);
    EXPECT_EQ(files.readCopies[0], letGo);
    EXPECT_EQ(files.readCopies[1], letGo);
    // The copy read last is still held, so its bytes are intact, while the two before it are
    // filled with '#'.
    EXPECT_EQ(files.readCopies[2], kList);
}

TEST(DryRun, JsonAndRawGoWithIt) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kList);
    // Status 2 marks wrong usage, as opposed to 1 for a command that failed. For save, remove and
    // the ini commands --json needs --dry-run, --raw needs it everywhere, and the two exclude each
    // other. A fix takes --json alone, as it has a report of its own.
    const std::vector<std::vector<std::string>> wrong = {
        {"campaigns", "save", path, "X", "--json"},
        {"campaigns", "remove", path, "X", "--dry-run", "--json", "--raw"},
        {"ini", "delete", path, "X", "--json"},
        {"campaigns", "fix", path, "--raw"},
    };
    for (const auto& words : wrong) {
        SCOPED_TRACE(::testing::PrintToString(words));
        EXPECT_EQ(run(words).status, 2);
    }
}

}  // namespace
}  // namespace rv2::cli::testing
