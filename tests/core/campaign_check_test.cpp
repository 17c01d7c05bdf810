#include "core/campaign_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"

namespace rv2 {
namespace {

using Lines = std::vector<std::string>;

// Each finding as "LINE SEVERITY CODE", in the order the check gives them.
Lines summary(const std::vector<Finding>& findings) {
    Lines lines;
    for (const Finding& finding : findings) {
        lines.push_back(std::to_string(finding.line) + " " +
                        std::string(severityName(finding.severity)) + " " + finding.code);
    }
    return lines;
}

Lines check(std::string_view bytes, CampaignKind kind = CampaignKind::TiberianSun) {
    return summary(checkCampaignFile(bytes, kind));
}

constexpr CampaignKind TS = CampaignKind::TiberianSun;
constexpr CampaignKind FS = CampaignKind::Firestorm;

// A listed campaign "A" with nothing to find, as lines 1 to 6.
const std::string kCleanA = "[Battles]\n1=A\n[A]\nCD=0\nScenario=A.MAP\nDescription=A\n";

TEST(CampaignCheck, FindsEachProblemOnItsLine) {
    struct Case {
        const char* label;
        CampaignKind kind;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"clean, names matched without regard to case, CR LF",
         TS,
         "; list\r\n[Battles]\r\n1=gdi1\r\n[GDI1]\r\nCD=-1\r\nScenario=maps\\gdi1a.map\r\n"
         "FinalMovie=\r\nDescription=GDI\r\n",
         {}},
        {"clean battlefs.ini",
         FS,
         "[Battles]\n1=A\n[A]\nDescription=A\nScenario=A.MAP\nCD=2\nRequiredAddon=0\n",
         {}},
        {"no Battles section",
         TS,
         "[A]\nCD=0\nScenario=A.MAP\n",
         {"0 warning missing-battles", "1 warning unlisted-campaign"}},
        {"entry names no section", TS, "[Battles]\n1=GDI1\n", {"2 error missing-section"}},
        {"section no entry lists",
         TS,
         kCleanA + "[B]\nCD=1\nScenario=B.MAP\n",
         {"7 warning unlisted-campaign"}},
        {"section of client keys only is not a campaign", TS, kCleanA + "[Other]\nSide=1\n", {}},
        {"listed twice",
         TS,
         "[Battles]\n1=A\n2=a\n[A]\nCD=0\nScenario=A.MAP\n",
         {"3 warning duplicate-entry"}},
        {"gap and a key above the count",
         TS,
         "[Battles]\n1=A\n3=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 error numbering-gap", "3 error key-out-of-range", "3 warning duplicate-entry"}},
        {"key 0 of a 0-based list",
         TS,
         "[Battles]\n0=A\n1=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 error numbering-gap", "2 error key-out-of-range", "3 warning duplicate-entry"}},
        {"label key",
         TS,
         "[Battles]\nX=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 error numbering-gap", "2 error key-not-number"}},
        {"empty key",
         TS,
         "[Battles]\n=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 error numbering-gap", "2 error key-not-number"}},
        {"leading zero",
         TS,
         "[Battles]\n01=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 error numbering-gap", "2 error leading-zero"}},
        {"repeated number",
         TS,
         "[Battles]\n1=A\n1=B\n[A]\nCD=0\nScenario=A.MAP\n[B]\nCD=0\nScenario=B.MAP\n",
         {"1 error numbering-gap", "3 error duplicate-key"}},
        {"empty name, also in quotes",
         TS,
         "[Battles]\n1=\n2=\"\"\n",
         {"2 error empty-name", "3 warning quoted-value", "3 error empty-name"}},
        {"comments and keys without = are no entries",
         TS,
         "[Battles]\n;2=B\nbare\n1=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {}},
        {"CD 3", TS, "[Battles]\n1=A\n[A]\nCD=3\nScenario=A.MAP\n", {"4 error bad-cd"}},
        {"CD empty", TS, "[Battles]\n1=A\n[A]\nCD=\nScenario=A.MAP\n", {"4 error bad-cd"}},
        {"CD in quotes reads as its code",
         TS,
         "[Battles]\n1=A\n[A]\nCD=\"1\"\nScenario=A.MAP\n",
         {"4 warning quoted-value"}},
        {"RequiredAddon 2 in battlefs.ini",
         FS,
         "[Battles]\n1=A\n[A]\nScenario=A.MAP\nCD=2\nRequiredAddon=2\n",
         {"6 error bad-addon"}},
        {"RequiredAddon in battle.ini",
         TS,
         kCleanA + "RequiredAddon=1\n",
         {"7 warning other-kind-key"}},
        {"FinalMovie in battlefs.ini",
         FS,
         "[Battles]\n1=A\n[A]\nScenario=A.MAP\nCD=2\nFinalMovie=\nRequiredAddon=1\n",
         {"6 warning other-kind-key"}},
        {"no Scenario", TS, "[Battles]\n1=A\n[A]\nCD=0\n", {"3 error missing-scenario"}},
        {"empty Scenario",
         TS,
         "[Battles]\n1=A\n[A]\nCD=0\nScenario=\n",
         {"5 error missing-scenario"}},
        {"heading with only a Description",
         TS,
         "[Battles]\n1=H\n[H]\nDescription=- Campaigns -\n",
         {"3 warning missing-scenario"}},
        {"spacer with an empty Scenario",
         TS,
         "[Battles]\n1=S\n[S]\nScenario=\nDescription=x\n",
         {"4 warning missing-scenario"}},
        {"listed section without keys",
         TS,
         "[Battles]\n1=S\n[S]\n",
         {"3 warning missing-scenario"}},
        {"Scenario without .map",
         TS,
         "[Battles]\n1=A\n[A]\nCD=0\nScenario=GDI1A\n",
         {"5 warning scenario-extension"}},
        {"blank before a value", TS, kCleanA + "LongDescription= x\n", {"7 warning value-blanks"}},
        {"blank after a campaign name",
         TS,
         "[Battles]\n1=A \n" + kCleanA.substr(14),
         {"2 warning value-blanks"}},
        {"value of one blank", TS, kCleanA + "Side= \n", {"7 warning value-blanks"}},
        {"quoted value", TS, kCleanA + "Side='1'\n", {"7 warning quoted-value"}},
        {"mismatched quotes stay", TS, kCleanA + "Side=\"1'\n", {}},
        {"repeated key", TS, kCleanA + "cd=1\n", {"7 warning duplicate-key"}},
        {"key without = hides a later one",
         TS,
         "[Battles]\n1=A\n[A]\nCD\nCD=0\nScenario=A.MAP\n",
         {"5 warning duplicate-key"}},
        {"repeated section", TS, kCleanA + "[a]\nCD=1\n\n;x\n", {"8 warning duplicate-section"}},
        {"repeated Battles section",
         TS,
         kCleanA + "[Battles]\n2=B\n",
         {"8 error duplicate-section"}},
        {"UTF-8 and Windows-1252 lines",
         TS,
         kCleanA + "Side=\xC3\xA9\nSideName=\xE9\n",
         {"8 error mixed-encoding"}},
        {"UTF-8 byte-order mark over a Windows-1252 line",
         TS,
         "\xEF\xBB\xBF" + kCleanA + "Side=\xE9\n",
         {"7 error mixed-encoding"}},
        {"UTF-8 alone", TS, kCleanA + "Side=\xC3\xA9\n", {}},
        {"Windows-1252 alone", TS, kCleanA + "Side=\xE9\n", {}},
        {"NUL bytes",
         TS,
         kCleanA + std::string("Side=1\0\n", 8),
         {"7 error undetectable-encoding"}},
        {"UTF-16", TS, std::string("\xFF\xFE[\0B\0]\0", 8), {"0 error utf16"}},
        {"empty file", TS, "", {"0 warning missing-battles"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(check(c.bytes, c.kind), c.expected);
    }
}

TEST(CampaignCheck, MessagesNameWhatTheyFind) {
    const auto findings = checkCampaignFile(
        "[Battles]\n0=Intro\n1=GDI1\n2=GDI1\n[GDI1]\nCD=4\nScenario=GDI1A.MAP\n", TS);
    ASSERT_EQ(findings.size(), 5u);
    EXPECT_EQ(findings[0].message,
              "[Battles] has 3 entries, so the editor reads the keys 1 to 3; it finds no key 3 "
              "and shows \"values\" in its place.");
    EXPECT_EQ(findings[1].message,
              "Key \"0\" is outside the numbering; for 3 entries the editor reads only the keys 1 "
              "to 3, so it does not show this entry.");
    EXPECT_EQ(findings[2].message,
              "Campaign \"Intro\" is listed but has no [Intro] section, so it has no map, CD or "
              "description.");
    EXPECT_EQ(findings[3].message,
              "Campaign \"GDI1\" is listed again (first at line 3), so the list shows it twice.");
    EXPECT_EQ(findings[4].message,
              "CD is \"4\"; it must be -1 (any CD), 0 (GDI), 1 (Nod) or 2 (Firestorm).");
}

TEST(CampaignCheck, QuotesFileTextAsUtf8WithControlsEscaped) {
    const auto findings = checkCampaignFile("[Battles]\n1=Caf\xE9\x1B\n", TS);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message,
              "Campaign \"Caf\xC3\xA9\\x1B\" is listed but has no [Caf\xC3\xA9\\x1B] section, so "
              "it has no map, CD or description.");
}

TEST(CampaignCheck, NumberingGapsAreReportedAsRuns) {
    const auto findings =
        checkCampaignFile("[Battles]\n1=A\n2=A\n6=A\n7=A\n8=A\n[A]\nCD=0\nScenario=A.MAP\n", TS);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].code, "numbering-gap");
    EXPECT_NE(
        findings[0].message.find("it finds no keys 3 to 5 and shows \"values\" in their places"),
        std::string::npos)
        << findings[0].message;
}

CampaignKind fixtureKind(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("battlefs") != std::string::npos ? FS : TS;
}

TEST(CampaignCheck, RetailFilesAreClean) {
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const Fixture& fixture : realFixtures()) {
        if (fixture.name.starts_with("vinifera-ts-inis-")) {
            SCOPED_TRACE(fixture.name);
            EXPECT_EQ(check(fixture.bytes, fixtureKind(fixture.name)), Lines{});
        }
    }
}

TEST(CampaignCheck, RealFilesGivePlausibleFindings) {
    SKIP_WITHOUT_REAL_FIXTURES();
    const auto fixtures = realFixtures();
    ASSERT_EQ(fixtures.size(), 15u);
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const auto findings = checkCampaignFile(fixture.bytes, fixtureKind(fixture.name));
        const auto lineCount = static_cast<std::size_t>(
            std::count(fixture.bytes.begin(), fixture.bytes.end(), '\n') + 1);
        for (const Finding& finding : findings) {
            EXPECT_LE(finding.line, lineCount);
            EXPECT_FALSE(finding.message.empty());
            // No real file has these faults; their UTF-8 is consistent.
            for (const char* absent :
                 {"utf16", "mixed-encoding", "undetectable-encoding", "bad-cd", "bad-addon",
                  "duplicate-section", "empty-name", "scenario-extension"}) {
                EXPECT_NE(finding.code, absent) << finding.message;
            }
            // Every real campaign has a CD and a map; only headings and spacers lack them.
            if (finding.code == "missing-scenario") {
                EXPECT_EQ(finding.severity, Severity::Warning) << finding.message;
            }
        }
    }
}

TEST(CampaignCheck, RealFilesShowTheirKnownOddities) {
    SKIP_WITHOUT_REAL_FIXTURES();
    struct Known {
        const char* fixture;
        const char* finding;
    };
    const Known known[] = {
        // Campaign "GTC" is listed without a section.
        {"twisted-insurrection-client-Battle.ini", "error missing-section"},
        // "X=X" ten times: labels, and the same spacer listed again.
        {"twisted-insurrection-client-Battle.ini", "error key-not-number"},
        {"twisted-insurrection-client-Battle.ini", "warning duplicate-entry"},
        // [SCORPION1] is listed only in a comment.
        {"southfar-cnc-battle.ini", "warning unlisted-campaign"},
        // A 0-based list: key 0 is never read, the last number is missing.
        {"cncnet-ts-client-Battle.ini", "error key-out-of-range"},
        {"cncnet-ts-client-Battle.ini", "error numbering-gap"},
        // Firestorm campaigns kept in a Tiberian Sun client list.
        {"cncnet-ts-client-Battle.ini", "warning other-kind-key"},
        // "Description= " and a last line "LongDescription= " without a newline.
        {"tse-client-BattleE.ini", "warning value-blanks"},
        {"dta-client-Battle.ini", "error key-not-number"},
    };
    const auto fixtures = realFixtures();
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.fixture) + ": " + k.finding);
        const auto at = std::find_if(fixtures.begin(), fixtures.end(),
                                     [&](const Fixture& f) { return f.name == k.fixture; });
        ASSERT_NE(at, fixtures.end());
        const Lines found = check(at->bytes, fixtureKind(at->name));
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& line) {
            return line.ends_with(std::string(" ") + k.finding);
        }));
    }
}

}  // namespace
}  // namespace rv2
