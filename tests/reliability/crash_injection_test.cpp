// A writer killed at random moments: the campaign file always holds the state
// before or after the operation in progress, and temporary files do not pile up.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "core/campaigns.h"
#include "memory_filesystem.h"
#include "test_files.h"

namespace rv2 {
namespace {

// Kills a helper process at random moments and works out from its log which contents the campaign
// file may have. The helper logs each operation before and after it; readLog turns that text into
// operations, and replay repeats them on a copy in memory. The real file must equal the copy
// either before or after the unfinished operation. What it holds then becomes the starting state
// of the next round, so the rounds build on each other. A second test checks which leftover
// temporary files a write clears.
constexpr int kCampaigns = 3000;
constexpr int kKills = 1000;

// The list lines and the sections grow in one loop but are joined at the end, so the whole of
// [Battles] comes before the first section. For i = 4 it adds "4=C4" and a section [C4] with CD=1
// and Scenario=C4.MAP.
std::string generatedList() {
    std::string list = "; generated\r\n[Battles]\r\n";
    std::string sections;
    for (int i = 1; i <= kCampaigns; ++i) {
        const std::string name = "C" + std::to_string(i);
        list += std::to_string(i) + "=" + name + "\r\n";
        sections += "\r\n[" + name + "]\r\nCD=" + std::to_string(i % 3) + "\r\nScenario=" + name +
                    ".MAP\r\nFinalMovie=\r\nDescription=Campaign number " + std::to_string(i) +
                    "\r\n";
    }
    return list + sections;
}

struct Operation {
    std::vector<std::string> fields;  // "save", name, scenario, description / "remove", name
    bool done = false;
};

// The operations of the log, a cut last record left out.
std::vector<Operation> readLog(const std::string& text) {
    std::vector<Operation> operations;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line == "done") {
            // A "done" belongs to the operation begun last. The log must therefore open with a
            // "begin" record, as back() needs a non-empty vector.
            operations.back().done = true;
            continue;
        }
        Operation operation;
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, '\t');  // "begin"
        while (std::getline(fields, field, '\t')) {
            operation.fields.push_back(field);
        }
        operations.push_back(operation);
    }
    return operations;
}

// The fixed values, CD 0 and an empty movie, must match those that churn in the helper saves. The
// log does not carry them, and a difference would make the bytes compared later disagree.
Status replay(FileSystem& fs, const std::string& path, const Operation& operation) {
    const auto& f = operation.fields;
    if (f[0] == "remove") {
        return removeCampaign(fs, path, f[1]);
    }
    return saveCampaign(fs, CampaignKind::TiberianSun, path, f[1], {0, f[2], "", false, f[3]});
}

std::size_t temporaryFiles(const TempDir& dir) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        count += name.starts_with(".battle.ini.") && name.ends_with(".tmp") ? 1 : 0;
    }
    return count;
}

TEST(CrashInjection, AKilledWriterLeavesTheStateBeforeOrAfterItsOperation) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", generatedList());
    const std::string logPath = dir.file("writer.log");
    std::string state = dir.read("battle.ini");
    // The fixed seed repeats the same waits in each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 random(20261222);
    int midOperation = 0;
    int landedAfter = 0;
    int operations = 0;
    std::size_t mostTemporaries = 0;

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // The helper appends to its log, so an old one would bring back operations already
        // contained in the state.
        std::filesystem::remove(logPath);
        // The round number is the helper's seed and part of its new names: round 12 starts with
        // tokens such as 12x0, which no other round uses.
        const pid_t child = startCampaignWriter({"churn", path, logPath, std::to_string(kill)});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        // Waiting also makes sure that the writer is dead before its files are read. It loops
        // until an operation fails, so a normal exit is an error here.
        const int status = waitFor(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        // The state before the operation in progress, and after it.
        MemoryFileSystem memory;
        memory.files[path] = state;
        const std::vector<Operation> log = readLog(dir.read("writer.log"));
        for (const Operation& operation : log) {
            if (operation.done) {
                ASSERT_TRUE(replay(memory, path, operation).ok());
                ++operations;
            }
        }
        const std::string before = memory.files[path];
        // When the log is empty or ends with "done", both states are the same and the file has one
        // allowed content.
        std::string after = before;
        if (!log.empty() && !log.back().done) {
            ++midOperation;
            ASSERT_TRUE(replay(memory, path, log.back()).ok());
            after = memory.files[path];
        }

        const std::string actual = dir.read("battle.ini");
        // A plain comparison keeps a failure from printing two files of 3000 campaigns.
        ASSERT_TRUE(actual == before || actual == after)
            << "the file is neither the state before nor after the operation";
        ASSERT_TRUE(listCampaigns(systemFileSystem(), path).ok());
        landedAfter += actual != before ? 1 : 0;
        state = actual;
        mostTemporaries = std::max(mostTemporaries, temporaryFiles(dir));
        // This holds if a write clears older temporary files before it creates its own; otherwise
        // a kill between the two steps could leave two.
        ASSERT_LE(temporaryFiles(dir), 1u);
    }

    // The next write clears what the last killed writer left.
    ASSERT_TRUE(saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, "LAST", {}).ok());
    EXPECT_EQ(temporaryFiles(dir), 0u);
    std::cout << "crash injection: " << kKills << " kills, " << operations
              << " completed operations, " << midOperation << " kills inside an operation ("
              << landedAfter << " of them after its rename), at most " << mostTemporaries
              << " temporary file left\n";
}

TEST(CrashInjection, AWriteRemovesOnlyTheTemporaryFilesOfWritersThatAreGone) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", "[Battles]\r\n");
    const pid_t gone = startCampaignWriter({});  // without arguments it only prints its usage
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child still occupies its process id and could pass for a
    // live writer.
    waitFor(gone);
    const std::string ofGone = ".battle.ini." + std::to_string(gone) + "-aaaaaaaa.tmp";
    // The parent process is alive during the test and is not the writer itself, so its file must
    // stay.
    const std::string ofLive = ".battle.ini." + std::to_string(::getppid()) + "-bbbbbbbb.tmp";
    // The owner is gone here too, but the name belongs to another target file, which a write to
    // battle.ini must leave alone.
    const std::string ofOtherFile = ".battlefs.ini." + std::to_string(gone) + "-cccccccc.tmp";
    for (const std::string& name : {ofGone, ofLive, ofOtherFile}) {
        dir.write(name, "partial");
    }

    ASSERT_TRUE(saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, "A", {}).ok());

    EXPECT_FALSE(std::filesystem::exists(dir.file(ofGone)));
    EXPECT_TRUE(std::filesystem::exists(dir.file(ofLive)));
    EXPECT_TRUE(std::filesystem::exists(dir.file(ofOtherFile)));
}

}  // namespace
}  // namespace rv2
