// Every write path, with each write step of the POSIX file services failing in
// turn: the operation reports its own message, the old file stays whole and no
// temporary file remains.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/campaigns.h"
#include "core/game_files.h"
#include "core/project_file.h"
#include "core/settings_file.h"
#include "core/settings_store.h"
#include "platform/posix_filesystem.h"
#include "platform/xdg_settings_store.h"
#include "test_files.h"

namespace rv2 {
namespace {

// Counts the steps of a write (creating a file, writing, flushing or closing
// it, renaming, deleting, locking) and makes the chosen one fail.
class FailingCalls final : public PosixCalls {
public:
    // Index of the step that fails, counted from 0. The default -1 matches no step, so such a run
    // just records the steps.
    int failAt = -1;
    int error = 0;
    int steps = 0;
    // The names in call order, the failing step included; the position in this list is the number
    // that failAt takes.
    std::vector<std::string> stepNames;

    int open(const char* path, int flags, mode_t mode) override {
        // Opens without O_CREAT, such as those for reading, are not write steps. They pass through
        // uncounted, and their descriptors stay out of writing_.
        if ((flags & O_CREAT) == 0) {
            return PosixCalls::open(path, flags, mode);
        }
        if (fails("open")) {
            return -1;
        }
        const int fd = PosixCalls::open(path, flags, mode);
        writing_.insert(fd);
        return fd;
    }
    ssize_t writev(int fd, const iovec* pieces, int count) override {
        // The order of the conditions matters: fails() counts a step whenever it is called, so the
        // descriptor is checked first. On a failure nothing reaches the file, and errno is already
        // set.
        return writing_.count(fd) != 0 && fails("write") ? -1
                                                         : PosixCalls::writev(fd, pieces, count);
    }
    int fsync(int fd) override {
        return writing_.count(fd) != 0 && fails("fsync") ? -1 : PosixCalls::fsync(fd);
    }
    int close(int fd) override {
        // A failing close still releases the descriptor, as Linux does.
        const bool failed = writing_.erase(fd) != 0 && fails("close");
        const int result = PosixCalls::close(fd);
        if (failed) {
            // The real close ran after fails() set errno and may have changed it, so it is set
            // again.
            errno = error;
            return -1;
        }
        return result;
    }
    int rename(const char* from, const char* to) override {
        return fails("rename") ? -1 : PosixCalls::rename(from, to);
    }
    int unlink(const char* path) override {
        return fails("unlink") ? -1 : PosixCalls::unlink(path);
    }
    int flock(int fd, int operation) override {
        return fails("flock") ? -1 : PosixCalls::flock(fd, operation);
    }

private:
    // Records the step and tells whether it is the chosen one. The counter moves on even when the
    // step fails, so exactly one step can fail in a run: with failAt = 2 the third call fails, and
    // the clean-up calls after it are real again.
    bool fails(const char* name) {
        stepNames.emplace_back(name);
        if (steps++ != failAt) {
            return false;
        }
        errno = error;
        return true;
    }
    // The descriptors opened with O_CREAT and not yet closed. close() takes its number out before
    // the real close, as the system may hand the same number to a later open for reading.
    std::set<int> writing_;
};

// Every file and folder under the folder, with the bytes of each file.
std::map<std::string, std::string> folderContent(const TempDir& dir) {
    // Paths are relative to the folder, so contents of different temporary folders can be
    // compared. Names with a leading dot are included, which makes a leftover temporary file show
    // up as a difference.
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string relative = std::filesystem::relative(entry.path(), dir.path()).string();
        content[relative] = entry.is_regular_file() ? dir.read(relative) : "/";
    }
    return content;
}

// A write path: it sets up its files in the folder, and its operation gives
// the status and the message it must give when write step `step` fails with
// `reason`. A path of several files may leave each of them as it was or as a
// run without faults leaves it; one of a single file leaves everything as it was.
struct WritePath {
    std::string name;
    std::function<void(const TempDir&)> setUp;
    std::function<Status(FileSystem&, const TempDir&)> run;
    // Gets the folder because the messages name full paths, and the step because some operations
    // word their message by the phase that failed.
    std::function<std::string(const TempDir&, const std::string& reason, int step)> message;
    bool severalFiles = false;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the bytes of the object.
void PrintTo(const WritePath& path, std::ostream* out) {
    *out << path.name;
}

// Apply and Remove report a failed step as a sentence ending with a full stop.
std::string sentence(const std::string& text, const std::string& reason) {
    return text + " " + reason + ".";
}
std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}
// The message functions below divide step numbers by these two counts. A change in the order or
// number of calls of a replacement, for example a second write call, shifts their ranges and needs
// a change here.
constexpr int kReplaceSteps = 5;  // open, write, fsync, close, rename
constexpr int kLockSteps = 1;     // flock: Apply and Remove hold each game file's lock

// What Remove says when the note that marks battle.ini as ours cannot go.
std::string takeOut(const TempDir& dir, const std::string& reason) {
    return sentence(
        "Cannot take \"battle.ini\" out of the game folder " + quoted(dir.file("game/")) + ".",
        reason);
}

// GDI2 is not in the list, so saving it adds a campaign. Saving NOD1 changes one, and removing
// GDI1 leaves the other behind.
constexpr std::string_view kList =
    "; campaigns\r\n[Battles]\r\n1=GDI1\r\n2=NOD1\r\n\r\n[GDI1]\r\nCD=0\r\nScenario=G1.MAP\r\n"
    "\r\n[NOD1]\r\nCD=1\r\nScenario=N1.MAP\r\n";

CampaignValues someValues() {
    return {1, "NEW.MAP", "MOVIE", false, "A new one"};
}

// Builds the table of cases for the parameterized test. The helper lambdas are captured by value
// because the stored functions run after this function has returned.
std::vector<WritePath> writePaths() {
    const auto listFile = [](const TempDir& dir) { return dir.file("battle.ini"); };
    // The step is ignored: whichever call fails, these operations give the same text followed by
    // the system's reason.
    const auto unable = [=](const TempDir& dir, const std::string& reason, int) {
        return unableToWrite(listFile(dir)) + ". " + reason;
    };
    const auto writeList = [](const TempDir& dir) { dir.write("battle.ini", std::string(kList)); };
    const auto settings = [](const TempDir& dir) {
        std::filesystem::create_directories(dir.path() / "config/Ravelin2");
        // The file already holds TSExe but no autosave, so the text case replaces a value and the
        // number case adds one.
        dir.write("config/Ravelin2/settings.reg",
                  std::string(kSettingsFileHeader) + "\"TSExe\"=\"/games/SUN.EXE\"\r\n");
    };
    const auto templates = [](const TempDir& dir) {
        std::filesystem::create_directories(dir.path() / "ini");
        std::filesystem::create_directories(dir.path() / "project");
        dir.write("ini/battle.ini", "[Battles]\r\n");
        // The workspace copy differs from the template, so a copy that went through despite the
        // fault would be noticed.
        dir.write("project/battle.ini", "[Battles]\r\n1=OLD\r\n");
        dir.write("project/mod.rv", "battle.ini\r\nnull\r\nnull\r\nnull\r\n");
    };
    // Gives a set-up for either kind of game folder. With the game's own battle.ini, Apply has to
    // keep it as battle.ini.orig; without one there is nothing to keep. No mod.rv is written, as
    // Apply must succeed here with just its path.
    const auto applySetUp = [](bool gameHasFile) {
        return [=](const TempDir& dir) {
            std::filesystem::create_directories(dir.path() / "game");
            std::filesystem::create_directories(dir.path() / "project");
            dir.write("game/SUN.EXE", "");
            if (gameHasFile) {
                dir.write("game/battle.ini", "[Battles]\r\n1=GAME\r\n");
            }
            dir.write("project/battle.ini", "[Battles]\r\n1=OURS\r\n");
        };
    };
    const auto apply = [](FileSystem& fs, const TempDir& dir) {
        return applyToGame(fs, dir.file("project/mod.rv"), dir.file("game/SUN.EXE"), {true, false},
                           PathStyle::Posix);
    };
    return {
        {"campaign save into an existing file", writeList,
         [=](FileSystem& fs, const TempDir& dir) {
             return saveCampaign(fs, CampaignKind::TiberianSun, listFile(dir), "GDI2",
                                 someValues());
         },
         unable},
        {"campaign save that changes a value", writeList,
         [=](FileSystem& fs, const TempDir& dir) {
             return saveCampaign(fs, CampaignKind::TiberianSun, listFile(dir), "NOD1",
                                 someValues());
         },
         unable},
        {"campaign save that creates the file", [](const TempDir&) {},
         [=](FileSystem& fs, const TempDir& dir) {
             // The folder starts empty, so after a fault it must be empty again: neither a partial
             // battlefs.ini nor a temporary file may stay.
             return saveCampaign(fs, CampaignKind::Firestorm, dir.file("battlefs.ini"), "FS1",
                                 someValues());
         },
         [](const TempDir& dir, const std::string& reason, int) {
             return unableToWrite(dir.file("battlefs.ini")) + ". " + reason;
         }},
        {"campaign remove", writeList,
         [=](FileSystem& fs, const TempDir& dir) {
             return removeCampaign(fs, listFile(dir), "GDI1");
         },
         unable},
        {"project file over an old one",
         [](const TempDir& dir) { dir.write("mod.rv", "null\r\nnull\r\nnull\r\nnull\r\n"); },
         [](FileSystem& fs, const TempDir& dir) {
             return writeProjectFile(fs, dir.file("mod.rv"),
                                     {"battle.ini", "battlefs.ini", "null", "null"});
         },
         [](const TempDir& dir, const std::string& reason, int) {
             return cannotCreateFile(dir.file("mod.rv"), reason);
         }},
        {"settings store text", settings,
         [](FileSystem& fs, const TempDir& dir) {
             XdgSettingsStore store(fs, dir.file("config"));
             store.openExisting();
             // The status is taken from the write itself, before end(). All write steps must
             // therefore happen inside writeText, or a fault in a later one would go unreported
             // and fail the test.
             Status status = store.writeText("TSExe", "/other/SUN.EXE");
             store.end();
             return status;
         },
         [](const TempDir&, const std::string&, int) { return failedToSetData("TSExe"); }},
        {"settings store number", settings,
         [](FileSystem& fs, const TempDir& dir) {
             XdgSettingsStore store(fs, dir.file("config"));
             store.openExisting();
             // As in the text case, the message names the value but leaves out the system's
             // reason.
             Status status = store.writeNumber("autosave", -3);
             store.end();
             return status;
         },
         [](const TempDir&, const std::string&, int) { return failedToSetData("autosave"); }},
        {"template copy over the workspace copy", templates,
         [](FileSystem& fs, const TempDir& dir) {
             return copyTemplate(fs, dir.file("ini") + "/", "battle.ini",
                                 dir.file("project/mod.rv"), PathStyle::Posix);
         },
         [](const TempDir& dir, const std::string& reason, int) {
             return "Cannot copy the template \"" + dir.file("ini") + "/battle.ini\" to \"" +
                    dir.file("project/battle.ini") + "\". " + reason;
         }},
        {"Apply over a game file", applySetUp(true), apply,
         [](const TempDir& dir, const std::string& reason, int step) {
             const std::string target = dir.file("game/battle.ini");
             // Step 0 is the lock and gives the copy message. Steps 1 to 5 write the .orig file,
             // and from step 6 on the copy itself fails. This case does not set severalFiles, so a
             // copy that fails after .orig was written must also take .orig away again.
             return step >= kLockSteps && step < kLockSteps + kReplaceSteps
                        ? sentence("Cannot keep file " + quoted(target) + " as " +
                                       quoted(target + ".orig") + ".",
                                   reason)
                        : sentence("Cannot copy file " + quoted(dir.file("project/battle.ini")) +
                                       " to " + quoted(target) + ".",
                                   reason);
         }},
        {"Apply where the game has no file", applySetUp(false), apply,
         [](const TempDir& dir, const std::string& reason, int step) {
             const std::string target = dir.file("game/battle.ini");
             // The same ranges as above: steps 1 to 5 have their own message, while the lock and
             // the steps from 6 on report the copy. The game folder must end without a battle.ini,
             // as it began.
             return step >= kLockSteps && step < kLockSteps + kReplaceSteps
                        ? sentence("Cannot put \"battle.ini\" into the game folder " +
                                       quoted(dir.file("game/")) + ".",
                                   reason)
                        : sentence("Cannot copy file " + quoted(dir.file("project/battle.ini")) +
                                       " to " + quoted(target) + ".",
                                   reason);
         }},
        {"Remove that puts the game file back",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir.path() / "game");
             dir.write("game/SUN.EXE", "");
             // The two files differ in their entry, OURS against GAME, so the test can tell which
             // of them lies under which name.
             dir.write("game/battle.ini", "[Battles]\r\n1=OURS\r\n");
             dir.write("game/battle.ini.orig", "[Battles]\r\n1=GAME\r\n");
         },
         [](FileSystem& fs, const TempDir& dir) {
             return removeFromGame(fs, dir.file("game/SUN.EXE"), PathStyle::Posix);
         },
         [](const TempDir& dir, const std::string& reason, int step) {
             const std::string target = dir.file("game/battle.ini");
             if (step < kLockSteps) {
                 return sentence("Cannot change file " + quoted(target) + ".", reason);
             }
             // From here the steps count from the end of the lock. Step 3 of the run becomes 2 and
             // falls in the replacement; step 6 becomes 5 and is the deletion of .orig; later ones
             // concern the note.
             step -= kLockSteps;
             if (step < kReplaceSteps) {
                 return sentence("Cannot put file " + quoted(target + ".orig") + " back as " +
                                     quoted(target) + ".",
                                 reason);
             }
             // The game's file is already back when this deletion fails, so battle.ini is as after
             // a full run while .orig is as before it. That mix is why this case sets
             // severalFiles.
             if (step == kReplaceSteps) {
                 return sentence("Cannot delete file " + quoted(target + ".orig") + ".", reason);
             }
             return takeOut(dir, reason);
         },
         true},
        {"Remove of a file the game did not have",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir.path() / "game");
             dir.write("game/SUN.EXE", "");
             dir.write("game/battle.ini", "[Battles]\r\n1=OURS\r\n");
             // The note beside battle.ini marks it as added, so Remove deletes the file instead of
             // looking for an .orig to put back.
             dir.write("game/battle.ini.added", "note\r\n");
         },
         [](FileSystem& fs, const TempDir& dir) {
             return removeFromGame(fs, dir.file("game/SUN.EXE"), PathStyle::Posix);
         },
         [](const TempDir& dir, const std::string& reason, int step) {
             const std::string target = dir.file("game/battle.ini");
             if (step < kLockSteps) {
                 return sentence("Cannot change file " + quoted(target) + ".", reason);
             }
             // Step 0 is the lock, step 1 deletes battle.ini, and what follows removes the note.
             // If that last part fails, the file is gone while the note remains, which
             // severalFiles allows.
             if (step == kLockSteps) {
                 return sentence("Cannot delete file " + quoted(target) + ".", reason);
             }
             return takeOut(dir, reason);
         },
         true},
    };
}

// Each step is tried with each of these errors. The texts serve the trace output; the expected
// message takes its reason from strerror.
const std::pair<int, const char*> kErrors[] = {
    {ENOSPC, "disk full"},
    {EFBIG, "file-size limit"},
    {EIO, "input/output error"},
};

class FaultInjectionTest : public testing::TestWithParam<WritePath> {};

// Runs the operation once without a fault to learn its steps and its final files, then once for
// each pair of step and error in a new folder. An operation of 6 steps thus runs 1 + 6 x 3 = 19
// times. This relies on the operation making the same calls in the same order each time, so that
// an index found in the first run means the same step later.
TEST_P(FaultInjectionTest, EachFailingStepReportsAndKeepsTheOldFileWhole) {
    const WritePath& path = GetParam();

    FailingCalls counting;
    std::vector<std::string> steps;
    std::map<std::string, std::string> done;
    {
        TempDir dir;
        path.setUp(dir);
        PosixFileSystem fs(counting);
        ASSERT_TRUE(path.run(fs, dir).ok()) << "the operation succeeds without a fault";
        steps = counting.stepNames;
        // Kept for the cases with several files, where a file may also look as it does after a
        // full run.
        done = folderContent(dir);
    }
    // With no steps the loop below would do nothing and the test would pass without checking a
    // fault.
    ASSERT_FALSE(steps.empty());

    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        for (const auto& [error, errorName] : kErrors) {
            SCOPED_TRACE("step " + std::to_string(step) + " (" + steps[step] + ") fails with " +
                         errorName);
            TempDir dir;
            path.setUp(dir);
            // Taken after the set-up and before the run, so it holds the old files that a fault
            // must not touch.
            const auto before = folderContent(dir);
            FailingCalls calls;
            calls.failAt = step;
            calls.error = error;
            PosixFileSystem fs(calls);

            const Status status = path.run(fs, dir);

            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.message(), path.message(dir, std::strerror(error), step));
            const auto after = folderContent(dir);
            if (!path.severalFiles) {
                // Comparing the whole maps covers changed bytes, missing files and leftover
                // temporary files at once.
                EXPECT_EQ(after, before);
                continue;
            }
            for (const auto& [name, bytes] : after) {
                SCOPED_TRACE(name);
                const auto was = before.find(name);
                const auto ends = done.find(name);
                // Each file is judged alone: its bytes must be those from before or those of the
                // full run. A half-written file matches neither, and a leftover temporary file has
                // no entry in either map.
                EXPECT_TRUE((was != before.end() && was->second == bytes) ||
                            (ends != done.end() && ends->second == bytes));
            }
        }
    }
    std::cout << "fault injection: " << path.name << ": " << steps.size() << " steps x "
              << std::size(kErrors) << " errors\n";
}

INSTANTIATE_TEST_SUITE_P(WritePaths, FaultInjectionTest, testing::ValuesIn(writePaths()),
                         [](const testing::TestParamInfo<WritePath>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "campaign remove" becomes "campaign_remove". The names must stay
                             // distinct after this change.
                             std::string name;
                             for (char c : info.param.name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace rv2
