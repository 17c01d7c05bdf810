// Every command on every kind of path a user may hand it: what it says, its
// exit status, and what the path is and holds afterwards.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "cli_test_support.h"
#include "core/encoding.h"
#include "platform/posix_filesystem.h"

namespace rv2::cli {
namespace {

using testing::readBytes;
using testing::run;
using testing::TempDir;

// One complete campaign, so that the reading commands, the removal of GDI1 and the deletion of its
// Scenario all have something to find.
const std::string kList =
    "[Battles]\n1=GDI1\n\n[GDI1]\nCD=0\nScenario=gdi1a.map\nFinalMovie=\nDescription=Act 1\n";

// What a path is and holds: its kind, a link's target, a file's bytes and mode.
std::string snapshot(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link that a write replaced with a regular file shows up as
    // a change.
    if (::lstat(path.c_str(), &info) != 0) {
        return "absent";
    }
    if (S_ISLNK(info.st_mode)) {
        std::string target(4096, '\0');
        // readlink adds no terminating NUL and returns the length, so the buffer is cut to that.
        target.resize(static_cast<std::size_t>(::readlink(path.c_str(), target.data(), 4096)));
        // A relative target counts from the link's own folder, not the working directory:
        // "../mod/battle.ini" under "game/" is looked up as "game/../mod/battle.ini". The
        // recursion then describes what the link leads to, "absent" for a dangling one.
        const std::string resolved =
            target.starts_with('/') ? target : path.substr(0, path.rfind('/') + 1) + target;
        return "link to " + target + ": " + snapshot(resolved);
    }
    if (S_ISREG(info.st_mode)) {
        // The mode is printed in decimal: 0644 reads "420" and 0444 reads "292".
        return "file " + std::to_string(info.st_mode & 07777) + ": " + readBytes(path);
    }
    // Pipes, devices and folders are described by type and device number without being opened,
    // since opening a pipe that has no writer would block.
    return "node " + std::to_string(info.st_mode & S_IFMT) + " " + std::to_string(info.st_rdev);
}

struct Kind {
    std::string name;
    // Makes the path in the folder; gives what reads and writes must say
    // (empty: they succeed), each with "%s" for the path.
    std::function<std::string(const TempDir&)> make;
    std::string readError;
    std::string writeError;
    // Writes that fail only for a user who is not root.
    bool writeFailsForUsersOnly = false;
    // What the writes that create a missing file say, when not writeError.
    std::string createError;
};

// Fills in the first "%s" and no other; a text without one, such as "GDI1", comes back unchanged.
std::string replaced(std::string text, const std::string& path) {
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, path);
}

std::vector<Kind> kinds() {
    // The read-only row captures this lambda by value, because its maker runs after kinds() has
    // returned and a reference to this local would dangle.
    const auto regular = [](const TempDir& dir) { return dir.write("battle.ini", kList); };
    return {
        {"regular file", regular, "", "", false, ""},
        {"symbolic link",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir.file("mod"));
             std::filesystem::create_directories(dir.file("game"));
             dir.write("mod/battle.ini", kList);
             std::filesystem::create_symlink("../mod/battle.ini", dir.file("game/battle.ini"));
             return dir.file("game/battle.ini");
         },
         "", "", false, ""},
        {"dangling link",
         [](const TempDir& dir) {
             // The folder "gone" does not exist either, so following the link fails for readers,
             // and also for writers that need an existing file. Commands that may create a file
             // must instead report the link itself.
             std::filesystem::create_symlink("gone/battle.ini", dir.file("battle.ini"));
             return dir.file("battle.ini");
         },
         "Cannot open file \"%s\". No such file or directory",
         "Cannot open file \"%s\". No such file or directory", false,
         "Unable to write to %s. It is a symbolic link to \""},
        {"FIFO",
         [](const TempDir& dir) {
             ::mkfifo(dir.file("battle.ini").c_str(), 0644);
             // Nothing holds the other end, so a command that simply opened the pipe and waited
             // would hang the test.
             return dir.file("battle.ini");
         },
         "Cannot open file \"%s\". It is a named pipe (FIFO), not a regular file",
         "Cannot open file \"%s\". It is a named pipe (FIFO), not a regular file", false, ""},
        {"device node",
         [](const TempDir& dir) {
             ::mknod(dir.file("battle.ini").c_str(), S_IFCHR | 0666, makedev(1, 3));
             return dir.file("battle.ini");
         },
         "Cannot open file \"%s\". It is a character device, not a regular file",
         "Cannot open file \"%s\". It is a character device, not a regular file", false, ""},
        {"folder",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir.file("battle.ini"));
             return dir.file("battle.ini");
         },
         "Cannot open file \"%s\". It is a folder, not a regular file",
         "Cannot open file \"%s\". It is a folder, not a regular file", false, ""},
        {"read-only file",
         [=](const TempDir& dir) {
             // The refusal is expected of root too, although the system lets root write past mode
             // bits, so it cannot rest on a failed open alone.
             const std::string path = regular(dir);
             ::chmod(path.c_str(), 0444);
             return path;
         },
         "", "Unable to write to %s. Permission denied", false, ""},
        {"read-only folder",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir.file("locked"));
             // The file goes in before the folder loses its write permission; afterwards a user
             // who is not root could not create it. The file's own mode is left alone, so a
             // refusal here comes from the folder.
             const std::string path = dir.write("locked/battle.ini", kList);
             ::chmod(dir.file("locked").c_str(), 0555);
             return path;
         },
         "", "Unable to write to %s. Permission denied", true, ""},
        {"UTF-16 with a byte-order mark",
         [](const TempDir& dir) {
             return dir.write("battle.ini", std::string("\xFF\xFE[\0B\0]\0\n\0", 10));
         },
         utf16Refused("%s"), utf16Refused("%s"), false, ""},
        {"UTF-16 without a byte-order mark",
         [](const TempDir& dir) {
             return dir.write("battle.ini", std::string("[\0B\0a\0t\0]\0\r\0\n\0", 14));
         },
         utf16Refused("%s"), utf16Refused("%s"), false, ""},
    };
}

struct Command {
    std::vector<std::string> words;  // "%s" stands for the path
    // Selects writeError over readError, and on success requires that the path's content has
    // changed.
    bool writes;
    bool creates = false;  // creates a missing file
};

// Removing and deleting need something to remove, so they are not marked as creating; on a
// dangling link they expect the plain "No such file" message.
const Command kCommands[] = {
    {{"campaigns", "list", "%s"}, false},
    {{"campaigns", "show", "%s", "GDI1", "--kind", "ts"}, false},
    {{"ini", "get", "%s", "GDI1", "Scenario"}, false},
    {{"campaigns", "save", "%s", "NEWC", "--kind", "ts", "--map", "n.map"}, true, true},
    {{"campaigns", "remove", "%s", "GDI1"}, true},
    {{"ini", "set", "%s", "GDI1", "Scenario", "x.map"}, true, true},
    {{"ini", "delete", "%s", "GDI1", "Scenario"}, true},
};

// Pairs the kinds with the commands. A pair either succeeds silently, or fails with status 1, the
// expected message and an untouched path. The folder "locked" is made writable again at the end,
// because a user who is not root cannot delete its entries while it is 0555.
TEST(PathKinds, EveryCommandOpensWhatIsThereAndWritesOnlyWhatMayBeWritten) {
    // Permission checks go by the effective user, so that is the one asked for.
    const bool root = ::geteuid() == 0;
    for (const Kind& kind : kinds()) {
        for (const Command& command : kCommands) {
            // A new folder for each pair, so that one command's write is not the next one's
            // starting point.
            TempDir dir;
            const std::string path = kind.make(dir);
            std::vector<std::string> words;
            for (const std::string& word : command.words) {
                words.push_back(replaced(word, path));
            }
            SCOPED_TRACE(kind.name + ": " + command.words[0] + " " + command.words[1]);
            const std::string before = snapshot(path);

            const testing::Run result = run(words);

            // For the dangling link, "ini get" takes readError, "ini set" takes createError and
            // "ini delete" takes writeError. Where createError is empty, creating commands fall
            // back to writeError.
            std::string error = !command.writes                                ? kind.readError
                                : command.creates && !kind.createError.empty() ? kind.createError
                                                                               : kind.writeError;
            if (kind.writeFailsForUsersOnly && root) {
                error.clear();
            }
            if (error.empty()) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(result.err, "");
                if (command.writes) {
                    EXPECT_NE(snapshot(path), before);
                    // Eight characters hold "link to " or, for mode 0644, "file 420", so this
                    // compares the kind and the mode but not the content.
                    EXPECT_EQ(snapshot(path).substr(0, 8), before.substr(0, 8))
                        << "the path stays what it was (a link stays a link)";
                }
            } else {
                EXPECT_EQ(result.status, 1);
                // A search, not an equality, because the expected text may be a part of the
                // message: the dangling link's createError stops at the quote that opens the
                // target.
                EXPECT_NE(result.err.find(replaced(error, path)), std::string::npos) << result.err;
                EXPECT_EQ(snapshot(path), before);
            }
            ::chmod(dir.file("locked").c_str(), 0755);
        }
    }
}

// The test process itself holds the lock while the command runs inside it, so the lock must
// conflict between two holders in one process, and the holder named is this process.
TEST(PathKinds, AWriterWaitsForTheLockOnlySoLongThenNamesItsHolder) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kList);
    PosixFileSystem quick(systemCalls(), 200);
    std::unique_ptr<FileLock> held;
    ASSERT_TRUE(systemFileSystem().lock(path, held).ok());

    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"ini", "set", path, "GDI1", "Scenario", "x.map"},
          std::vector<std::string>{"campaigns", "save", path, "NEWC", "--map", "n.map"}}) {
        const testing::Run result = run(words, quick);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ravelin2-cli: Unable to write to " + path +
                                  ". Another program is writing it: cli_tests (process " +
                                  std::to_string(::getpid()) +
                                  "). Nothing was written; try again once it is done\n");
    }
    EXPECT_EQ(readBytes(path), kList);
    // The same command now succeeds, which shows that the held lock was the reason for the
    // refusals.
    held.reset();
    EXPECT_EQ(run({"ini", "set", path, "GDI1", "Scenario", "x.map"}, quick).status, 0);
}

}  // namespace
}  // namespace rv2::cli
