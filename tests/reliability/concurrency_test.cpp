// Other programs working on the same campaign file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "child_process.h"
#include "core/campaigns.h"
#include "core/ini.h"
#include "test_files.h"

namespace rv2 {
namespace {

// Changes one campaign file from more than one place and checks that no change is lost. The first
// test plays the other program itself by rewriting the file between calls. The other two start
// campaign_writer processes that share nothing but the file, and read the result after waitFor has
// returned for each of them, since an earlier read could miss updates still to come.
TEST(Concurrency, TheNextOperationSeesAnotherProgramsChange) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", "[Battles]\r\n1=A\r\n\r\n[A]\r\nCD=0\r\n");
    FileSystem& fs = systemFileSystem();
    ASSERT_EQ(listCampaigns(fs, path).value(), std::vector<std::string>{"A"});

    dir.write("battle.ini", "[Battles]\r\n1=A\r\n2=B\r\n\r\n[A]\r\nCD=0\r\n\r\n[B]\r\nCD=2\r\n");
    EXPECT_EQ(listCampaigns(fs, path).value(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(readCampaign(fs, CampaignKind::TiberianSun, path, "B")->cd, "2");

    // A save works on the changed file, so it keeps the other program's campaign.
    ASSERT_TRUE(saveCampaign(fs, CampaignKind::TiberianSun, path, "C", {}).ok());
    // [D] gets a section but no line in [Battles], so the list below shows B and C without it.
    // Reading D's CD afterwards proves that the removal of A worked on the changed text.
    dir.write("battle.ini", dir.read("battle.ini") + "\r\n[D]\r\nCD=1\r\n");
    ASSERT_TRUE(removeCampaign(fs, path, "A").ok());
    EXPECT_EQ(listCampaigns(fs, path).value(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(readCampaign(fs, CampaignKind::TiberianSun, path, "D")->cd, "1");
}

TEST(Concurrency, TwoProcessesSavingIntoOneFileBothLand) {
    constexpr int kEach = 200;
    TempDir dir;
    const std::string path = dir.write("battle.ini", "[Battles]\r\n");

    // The prefixes keep the names apart: P1 to P200 and Q1 to Q200 never meet, so a missing name
    // means a lost update, not an overwritten campaign.
    const pid_t first = startCampaignWriter({"save-many", path, "P", std::to_string(kEach)});
    const pid_t second = startCampaignWriter({"save-many", path, "Q", std::to_string(kEach)});
    // A failed start gives -1, and waitpid would take that as "wait for any child".
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitFor(first), 0);
    EXPECT_EQ(waitFor(second), 0);

    const Result<std::vector<std::string>> names = listCampaigns(systemFileSystem(), path);
    ASSERT_TRUE(names.ok());
    ASSERT_EQ(names->size(), 2u * kEach);
    // The set drops repeated names, so 400 entries here as well as in the list mean that no
    // campaign is listed twice.
    const std::set<std::string> unique(names->begin(), names->end());
    EXPECT_EQ(unique.size(), 2u * kEach);
    for (const char* prefix : {"P", "Q"}) {
        for (int i = 1; i <= kEach; ++i) {
            const std::string name = prefix + std::to_string(i);
            SCOPED_TRACE(name);
            EXPECT_EQ(unique.count(name), 1u);
            const Result<CampaignRecord> record =
                readCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, name);
            EXPECT_EQ(record->scenario, name + ".MAP");
            EXPECT_EQ(record->description, "Campaign " + name);
        }
    }
    EXPECT_EQ(dir.entryCount(), 1u) << "no temporary file remains";
}

// Command lines run as separate processes at once on one file, each a
// read-modify-write under the file's lock: every update lands.
TEST(Concurrency, IniSetsAndCampaignSavesRacingOnOneFileAllLand) {
    constexpr int kEach = 200;
    TempDir dir;
    const std::string path = dir.write("battle.ini", "[Battles]\r\n");
    const std::string count = std::to_string(kEach);

    const pid_t saves =
        startCampaignWriter({"cli", count, "campaigns", "save", path, "S#", "--map", "S#.MAP"});
    // Run 7 of this writer sets A7=7 in [Keys], while the third writer sets B7=7 in the same
    // section.
    const pid_t sets = startCampaignWriter({"cli", count, "ini", "set", path, "Keys", "A#", "#"});
    const pid_t moreSets =
        startCampaignWriter({"cli", count, "ini", "set", path, "Keys", "B#", "#"});
    // All three are already running, so the order of the waits does not matter.
    for (const pid_t writer : {saves, sets, moreSets}) {
        ASSERT_GT(writer, 0);
        EXPECT_EQ(waitFor(writer), 0);
    }

    FileBytes bytes;
    ASSERT_TRUE(systemFileSystem().read(path, bytes).ok());
    EXPECT_EQ(listCampaigns(bytes.view()).size(), static_cast<std::size_t>(kEach));
    const std::vector<std::string> keys = ini::keyNames(bytes.view(), "Keys");
    EXPECT_EQ(keys.size(), 2u * kEach);
    for (int i = 1; i <= kEach; ++i) {
        const std::string n = std::to_string(i);
        // The fallback "?" differs from each expected value, so a missing key fails the check.
        EXPECT_EQ(ini::readString(bytes.view(), "S" + n, "Scenario", "?"), "S" + n + ".MAP");
        EXPECT_EQ(ini::readString(bytes.view(), "Keys", "A" + n, "?"), n);
        EXPECT_EQ(ini::readString(bytes.view(), "Keys", "B" + n, "?"), n);
    }
    EXPECT_EQ(dir.entryCount(), 1u) << "no temporary file remains";
}

}  // namespace
}  // namespace rv2
