/*
 * Runs campaigns fix on small and large campaign lists and checks the exit status, the bytes left
 * in the file and the report as text and as JSON. The inputs are built from one pair of sound
 * sections under differing [Battles] lists, so what a test finds comes from the list. Mends are
 * reported before the problems that remain, and only remaining errors, not warnings, make an
 * otherwise successful run return 1.
 */
#include <gtest/gtest.h>

#include "cli/json.h"
#include "cli_test_support.h"

namespace rv2::cli::testing {
namespace {

// Complete sections with nothing to report. The constants below are built from this one, so it
// must stay above them: within a file, globals are initialised in order of definition.
const std::string kSections = "[A]\nCD=0\nScenario=A.MAP\n[B]\nCD=1\nScenario=B.MAP\n";
const std::string kMendable = "[Battles]\n0=A\n1=B\n" + kSections;  // clean once renumbered
const std::string kMended = "[Battles]\n1=A\n2=B\n" + kSections;
// GONE has no section, which is an error. B has a section but no entry, which is only a warning.
const std::string kDangling = "[Battles]\n1=A\n2=GONE\n" + kSections;  // an error fix leaves

TEST(CampaignsFix, ExitStatusSaysWhetherErrorsAreLeft) {
    TempDir dir;
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> options;
        int status;
        std::string after;
    };
    // Dropping the dangling entry gives 0 although [B] is still unlisted. The dry run gives 0 even
    // with the error left, because its status tells whether the run worked and not whether the
    // list is sound. Wrong usage gives 2 and must leave even a mendable file alone.
    const Case cases[] = {
        {"mended clean", kMendable, {}, 0, kMended},
        {"already clean", kMended, {}, 0, kMended},
        {"an error left", kDangling, {}, 1, kDangling},
        {"the error mended by an option",
         kDangling,
         {"--drop-dangling"},
         0,
         "[Battles]\n1=A\n" + kSections},
        {"dry run with an error left", kDangling, {"--dry-run"}, 0, kDangling},
        {"unknown kind", kMendable, {"--kind", "ra2"}, 2, kMendable},
        {"unknown option", kMendable, {"--strict"}, 2, kMendable},
        {"--raw without --dry-run", kMendable, {"--raw"}, 2, kMendable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battle.ini", c.bytes);
        std::vector<std::string> words = {"campaigns", "fix", path};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const auto result = run(words);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // Checked for refused runs too, where the bytes must be the ones written above.
        EXPECT_EQ(readBytes(path), c.after);
    }
}

TEST(CampaignsFix, ReportsMendsThenWhatIsLeft) {
    TempDir dir;
    const std::string mended = dir.write("battle.ini", "[Battles]\n0=A\n1=GONE\n" + kSections);
    const std::string clean = dir.write("battlefs.ini", kMended);
    const std::string other = dir.write("list.ini", kMended);
    // The name battle.ini tells the kind, so this file fails on opening and not on the question of
    // its kind, as list.ini does.
    const std::string missing = dir.file("gone/battle.ini");
    const auto result = run({"campaigns", "fix", mended, clean, other, missing});
    EXPECT_EQ(result.status, 1);
    // Reports go to the standard output in the order the files are named, and the files that could
    // not be handled appear on the error output only. One bad file does not keep the others from
    // being fixed.
    EXPECT_EQ(result.out, mended + ":2: fixed: Key \"0\" of campaign \"A\" is renumbered 1. " +
                              "[key-out-of-range]\n" + mended +
                              ":3: fixed: Key \"1\" of campaign \"GONE\" is renumbered 2. "
                              "[numbering-gap]\n" +
                              mended +
                              ":3: error: Campaign \"GONE\" is listed but has no [GONE] "
                              "section, so it has no map, CD or description. [missing-section]\n" +
                              mended +
                              ":7: warning: Campaign section [B] is not listed in [Battles], so "
                              "neither the game nor the editor offers it. [unlisted-campaign]\n" +
                              mended + ": 2 mends; 1 error, 1 warning left\n" + clean +
                              ": nothing to fix; no problems found\n");
    EXPECT_TRUE(result.err.starts_with(
        "ravelin2-cli: cannot tell from the name \"list.ini\" whether it is a Tiberian Sun or a "
        "Firestorm file; give --kind ts|fs\n"
        "ravelin2-cli: Cannot open file \"" +
        missing + "\". " + systemSays("No such file or directory\n")))
        << result.err;
}

TEST(CampaignsFix, JsonGivesMendsAndFindingsPerFile) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kMendable);
    const auto result = run({"campaigns", "fix", path, "--json"});
    EXPECT_EQ(result.status, 0);
    // Key 0 lies below the first valid number and gets its own code. Key 1 is valid in itself but
    // follows an entry that now has that number, so it is reported under the numbering code.
    // Quotes inside the messages are escaped for JSON.
    EXPECT_EQ(result.out, "[\n  {\"file\": " + jsonString(path) +
                              ", \"changed\": true, \"fixed\": [\n"
                              "    {\"line\": 2, \"code\": \"key-out-of-range\", \"message\": "
                              "\"Key \\\"0\\\" of campaign \\\"A\\\" is renumbered 1.\"},\n"
                              "    {\"line\": 3, \"code\": \"numbering-gap\", \"message\": "
                              "\"Key \\\"1\\\" of campaign \\\"B\\\" is renumbered 2.\"}\n"
                              "  ], \"errors\": 0, \"warnings\": 0, \"findings\": []}\n]\n");
}

TEST(CampaignsFix, ALongReportKeepsTheOrderOfItsLines) {
    // Enough mends for the lines to be worded in several runs.
    constexpr int kCampaigns = 20000;
    std::string list = "[Battles]\n";
    std::string sections;
    std::string expected;
    TempDir dir;
    // The path is needed for the expected lines before the file exists; dir.write below creates it
    // under the same name.
    const std::string path = dir.file("battle.ini");
    for (int i = 0; i < kCampaigns; ++i) {
        const std::string name = "C" + std::to_string(i);
        list += std::to_string(i) + "=" + name + "\n";
        sections += "[" + name + "]\nCD=0\nScenario=" + name + ".MAP\n";
        expected += path + ":" + std::to_string(i + 2) + ": fixed: Key \"" + std::to_string(i) +
                    "\" of campaign \"" + name + "\" is renumbered " + std::to_string(i + 1) +
                    ". [" + (i == 0 ? "key-out-of-range" : "numbering-gap") + "]\n";
    }
    dir.write("battle.ini", list + sections);
    const auto result = run({"campaigns", "fix", path});
    EXPECT_EQ(result.status, 0);
    // One comparison of the whole output catches a line that is lost, doubled or out of place. The
    // 20000 in the text must follow kCampaigns.
    EXPECT_EQ(result.out, expected + path + ": 20000 mends; no problems found\n");
}

}  // namespace
}  // namespace rv2::cli::testing
