/*
 * Checks the campaign functions against INI text held in memory. Nearly each test writes bytes
 * into a temporary folder, calls one function on that path and compares the names, the record or
 * the exact bytes of the file afterwards. Listing and reading are covered first, then the codes
 * and the key counter they lean on, then saving and removing, whose expected results are whole
 * file texts, so a stray change to a line end or blank line fails too. File systems that refuse to
 * write, and allocations that fail, show that an unsuccessful change leaves the old file in place.
 * The fixture tests at the end join list, read, save and remove on real files, if those are
 * present.
 */
#include "core/campaigns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "core/ini.h"
#include "failing_allocations.h"
#include "fixtures.h"
#include "test_files.h"

namespace rv2 {
namespace {

using Names = std::vector<std::string>;

// Lists through the real file system. A failed listing is recorded as a test failure and gives no
// names, so a loop over a table goes on to its next case.
Names list(const std::string& path) {
    auto names = listCampaigns(systemFileSystem(), path);
    EXPECT_TRUE(names.ok()) << names.message();
    // EXPECT_TRUE does not leave the function, so the value must be taken only after asking ok()
    // again.
    return names.ok() ? *names : Names{};
}

TEST(ListCampaigns, ListsEveryEntryOfTheList) {
    struct Case {
        const char* label;
        std::string bytes;
        Names expected;
    };
    // Number order applies only where the keys, as a set, are exactly 1 to n with each used once:
    // 1, 2, 4, 3 gives A, B, C, D. A gap, a repeat, a zero, a label or an empty key puts the whole
    // list back in file order: 1=A, 3=C, 2=B, 5=E stays A, C, B, E, since 4 is not there. Repeated
    // entries are kept, not merged.
    const Case cases[] = {
        {"no Battles section", "[GDI1]\nCD=0\n", {}},
        {"empty Battles section", "[Battles]\n\n[GDI1]\n", {}},
        {"retail form", "[Battles]\n1=GDI1\n2=NOD1\n", {"GDI1", "NOD1"}},
        {"1..n in number order", "[Battles]\n2=B\n3=C\n1=A\n", {"A", "B", "C"}},
        {"zero-based in file order", "[Battles]\n0=A\n1=B\n", {"A", "B"}},
        {"gap keeps the last", "[Battles]\n1=A\n2=B\n4=D\n", {"A", "B", "D"}},
        {"gaps in file order, not number order", "[Battles]\n10=J\n2=B\n", {"J", "B"}},
        {"label keys", "[Battles]\n1=A\n2=B\nx=X\n", {"A", "B", "X"}},
        {"label differing from its value", "[Battles]\nTTD=TTE\n.=.\n", {"TTE", "."}},
        {"repeated key lists each entry", "[Battles]\nX=X\nA=A\nX=X\n", {"X", "A", "X"}},
        {"repeated number", "[Battles]\n1=A\n1=B\n", {"A", "B"}},
        {"leading zero", "[Battles]\n01=A\n", {"A"}},
        {"listed twice", "[Battles]\n1=A\n2=A\n", {"A", "A"}},
        {"empty value", "[Battles]\n1=\n", {""}},
        {"comments and lines without = list nothing",
         "[Battles]\n;1=X\n1\nbare\n1=A\n2=B\n",
         {"A", "B"}},
        {"only the first Battles section", "[Battles]\n1=A\n[battles]\n1=B\n", {"A"}},
        {"quotes are stripped", "[Battles]\n1=\"A\"\n", {"A"}},
        // Names in order go out before the rest is known; the rest must still sort.
        {"in order, then out of order", "[Battles]\n1=A\n2=B\n4=D\n3=C\n", {"A", "B", "C", "D"}},
        {"in order, then a repeat", "[Battles]\n1=A\n2=B\n2=C\n", {"A", "B", "C"}},
        {"in order, then past the end", "[Battles]\n1=A\n3=C\n2=B\n5=E\n", {"A", "C", "B", "E"}},
        {"out of order, then a label", "[Battles]\n2=B\n1=A\nx=X\n3=C\n", {"B", "A", "X", "C"}},
        {"a label first", "[Battles]\nx=X\n2=B\n1=A\n", {"X", "B", "A"}},
        {"an empty key is no number", "[Battles]\n1=A\n=B\n3=C\n2=D\n", {"A", "B", "C", "D"}},
        {"in order past a carry, then out of order",
         "[Battles]\n1=A\n2=B\n3=C\n4=D\n5=E\n6=F\n7=G\n8=H\n9=I\n10=J\n12=L\n11=K\n",
         {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(list(dir.write("battle.ini", c.bytes)), c.expected);
    }
    // A file that does not exist counts as an empty list, not as an error; the helper would record
    // a failure otherwise.
    EXPECT_EQ(list(dir.file("missing.ini")), Names{});
}

// What the real files list, 0-based, with gaps and under names included.
TEST(ListCampaigns, ListsTheCampaignsOfRealFiles) {
    // GTEST_SKIP returns from the test, so without the folder no case below is tried and the test
    // shows as skipped, not as passed.
    if (!std::filesystem::is_directory(FIXTURES_DIR)) {
        GTEST_SKIP() << "the real campaign list files are not in " << FIXTURES_DIR;
    }
    const std::pair<const char*, const char*> cases[] = {
        {"cncnet-ts-client-Battle.ini",
         "TSCMPGNS GDI1 NOD1 EMPTY FSCMPGNS GDIFS NODFS EMPTY TUTORIALS TSDEMO1 TSDEMO2"},
        {"cncnet-ts-client-v3.59-battle.ini", "GDI1 NOD1"},
        {"cncnet-ts-client-v5.30-battlefs.ini", "FSCMPGNS GDIFS NODFS"},
        {"dta-client-Battle.ini",
         "CC TTE . CM GDIm1 SARIN1_RA_CS SARIN2_RA_CS , - .. EC TUTORIALCMPGN ICFRA RSOVCMPGN ,, "
         "EM MAYDAY EASTERMISSION1 REUNIFIC SI ERADRED SANDTRAPSP FRSTBITE RIVER_RAID ASIA RPARADS "
         "STOMP A_BRIDGE_TOO_FEW"},
        {"dta-ru-client-Battle.ini",
         "CC TTE . CM GDIm1 SARIN1_RA_CS SARIN2_RA_CS , - .. EC TUTORIALCMPGN ICFRA RSOVCMPGN ,, "
         "EM MAYDAY EASTERMISSION1 REUNIFIC SI ERADRED SANDTRAPSP FRSTBITE RIVER_RAID ASIA RPARADS "
         "STOMP A_BRIDGE_TOO_FEW"},
        {"southfar-cnc-battle.ini", "GDI1 NOD1"},
        {"ts-fractions-client-battle.ini", "TSCMPGNS GDI1 NOD1 EMPTY"},
        {"ts-fractions-client-battlefs.ini", "FSCMPGNS GDIFS NODFS"},
        {"ts-rubicon-client-battle2.ini",
         "X1 TITLE_DEMO X2 TSDEMO1 TSDEMO2 X3 X4 TITLE_GDI X5 SUBTITLE_GDI_ACT1 X6 GDI1A GDI2A "
         "GDI3A GDI3B GDI4A X7 X14 TITLE_NOD X15 SUBTITLE_NOD_ACT1 X16 NOD1A NOD2A NOD3A NOD3B "
         "X17"},
        {"tse-client-BattleE.ini", "X"},
        {"tstw-client-battle.ini",
         "TSTW SPACE CHAPTER1 Cinematic1 Mission1 Mission2 Mission3 SPACE CHAPTER2 Mission4 "
         "Mission5 SPACE CHAPTER3 Cinematic2 Mission6 SPACE CHAPTER4 Mission7 Mission8 Mission9 "
         "Mission10 SPACE CHAPTER5 Cinematic3 Mission11 Mission12 SPACE CHAPTER6 Mission13 "
         "Mission14 SPACE CHAPTER7 Cinematic4 Mission15 Mission16 SPACE CHAPTER8 Mission17 "
         "Mission18 Cinematic5 SPACE CHAPTER9 Mission19g Mission19n SPACE Cinematic6 TSTW2 SPACE"},
        {"twisted-insurrection-client-Battle.ini",
         "X XTIC X GDIC NODC GTC X XTDC X GDITDC NODTDC X XBONUS X GDIC1 GDIC2 GDIC3 X NODC1 NODC2 "
         "NODC3 X NCO1 X GT1 X U1"},
        {"twisted-insurrection-ru-client-BattleE.ini",
         "XGDIC X G0 X G1 G2 G3A G4 G5 G6 G7 G9 G10 G11 G12 G13 G14 G15 G16 X XNODC X N0 X N1 N2 "
         "N3 N4A N4B N5 N6 N7 N8 N9 N10 N11 N12 N13 N14 N15 N16 X XGDITDC X GTD1 GTD2 GTD3A GTD3B "
         "GTD4 GTD5 X XNODTDC X NTD1 NTD2 NTD3 NTD4 NTD4B NTD4C NTD5 NTD6 X"},
        {"vinifera-ts-inis-BATTLE.INI", "GDI1 NOD1"},
        {"vinifera-ts-inis-BATTLEFS.INI", "GDIFS NODFS"},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        Names names;
        // The expected names are split at blanks, which keeps the table short but means that it
        // cannot express an empty name or one with a blank in it.
        std::istringstream words(expected);
        for (std::string name; words >> name;) {
            names.push_back(name);
        }
        EXPECT_EQ(list(std::string(FIXTURES_DIR) + "/" + file), names);
    }
}

// Covers keys of one to four digits in one list. The last name also shows that keys are compared
// as numbers: sorted as text, "999" would come after "5000" and the list would end with
// Campaign999.
TEST(ListCampaigns, ReadsEveryKeyOfALongList) {
    std::string bytes = "[Battles]\n";
    for (int i = 1; i <= 5000; ++i) {
        bytes += std::to_string(i) + "=Campaign" + std::to_string(i) + "\n";
    }
    TempDir dir;
    const Names names = list(dir.write("battle.ini", bytes));
    // Must stop the test when the count is wrong, because back() on an empty vector is undefined.
    ASSERT_EQ(names.size(), 5000u);
    EXPECT_EQ(names.back(), "Campaign5000");
}

TEST(ListCampaigns, ReportsAFileThatCannotBeRead) {
    TempDir dir;
    // A folder exists but cannot be read as a file, so it must give an error, unlike a missing
    // path, which lists nothing.
    const auto folder = listCampaigns(systemFileSystem(), dir.path().string());
    ASSERT_FALSE(folder.ok());
    // rfind with position 0 matches only at the start of the text. The system's own reason follows
    // the prefix and differs between platforms, so it is left out of the comparison.
    EXPECT_EQ(folder.message().rfind("Cannot open file \"" + dir.path().string() + "\". ", 0), 0u);

    // The bytes FF FE are the byte-order mark of little-endian UTF-16. Such a file is refused with
    // a message that names the encoding; a UTF-8 mark, in contrast, is accepted.
    const auto utf16 = listCampaigns(systemFileSystem(), dir.write("battle.ini", "\xFF\xFE[\0"));
    ASSERT_FALSE(utf16.ok());
    EXPECT_NE(utf16.message().find("UTF-16"), std::string::npos);
}

TEST(ReadCampaign, GivesEachKindsDefaults) {
    TempDir dir;
    const std::string path = dir.write("battle.ini",
                                       "[Battles]\n1=GDI1\n[GDI1]\nCD=0\nScenario=GDI1A.MAP\n"
                                       "FinalMovie=\nDescription= GDI \n[FS]\nScenario=\n");
    struct Case {
        CampaignKind kind;
        const char* name;
        CampaignRecord expected;
    };
    // A default stands in for a missing key only. [FS] has "Scenario=" and so reads as an empty
    // scenario, while its absent CD reads as "disc". For TiberianSun the missing keys read as
    // empty. A section that is not there is no error: "none" gives the defaults alone. Section
    // names match in any case, and " GDI " loses its outer blanks.
    const Case cases[] = {
        {CampaignKind::TiberianSun, "gdi1", {"0", "GDI1A.MAP", "", "", "GDI"}},
        {CampaignKind::TiberianSun, "none", {"", "", "", "", ""}},
        {CampaignKind::Firestorm, "none", {"disc", "map", "", "addon", "desc"}},
        {CampaignKind::Firestorm, "FS", {"disc", "", "", "addon", "desc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = readCampaign(systemFileSystem(), c.kind, path, c.name);
        ASSERT_TRUE(record.ok());
        EXPECT_EQ(record->cd, c.expected.cd);
        EXPECT_EQ(record->scenario, c.expected.scenario);
        EXPECT_EQ(record->finalMovie, c.expected.finalMovie);
        EXPECT_EQ(record->requiredAddon, c.expected.requiredAddon);
        EXPECT_EQ(record->description, c.expected.description);
    }
}

// Conversions between the text in the file and the values used in a save. Text that fits no code
// must give no value instead of a nearby one, as a save relies on that difference to leave an
// unknown CD code alone.
TEST(CampaignCodes, MapExactly) {
    for (std::size_t position = 0; position < kCdCodes.size(); ++position) {
        // The position is the index into kCdCodes. The save tests show the pairs: position 0 is
        // written as -1, 1 as 0, 2 as 1 and 3 as 2.
        EXPECT_EQ(cdPositionFromCode(kCdCodes[position]), static_cast<int>(position));
    }
    // The text must match a code whole and untrimmed: " 0", "00" and "-1 " are refused though they
    // look like the numbers 0 and -1. "/" and "3" are the characters just before "0" and just
    // after "2", which a range check that is off by one would let through.
    for (const char* other : {"", "3", " 0", "00", "disc", "-", "-2", "1-", "-1 ", "/"}) {
        EXPECT_EQ(cdPositionFromCode(other), std::nullopt) << other;
    }
    EXPECT_EQ(addonFromText("1"), true);
    EXPECT_EQ(addonFromText("0"), false);
    // The Firestorm default for a missing flag is neither on nor off. Callers can so tell an
    // absent flag from one that is 0.
    EXPECT_EQ(addonFromText("addon"), std::nullopt);
    EXPECT_EQ(kindFromFileName("BATTLEFS.INI"), CampaignKind::Firestorm);
    EXPECT_EQ(kindFromFileName("Battle.ini"), CampaignKind::TiberianSun);
    // No value means that the name does not decide the kind; the fixture test then falls back to
    // TiberianSun.
    EXPECT_EQ(kindFromFileName("battle2.ini"), std::nullopt);
}

// The next key in order is told from the start of a line, a word at a
// time where the line and the number allow: it says so exactly where the
// line reads as an entry of that key that begins with it and its "=", and
// gives the value that classifying the line gives.
TEST(KeyCounter, TellsAnEntryOfItsNumberAsClassifyingTheLine) {
    KeyCounter counter;
    for (std::size_t number = 1; number <= 10'000'010; ++number) {
        // Must run for every number, also those skipped below, because the counter moves one step
        // at a time and has to stay equal to number. The first call takes it to 1.
        counter.next();
        // Checks 1 to 1,100, which holds the carries 9 to 10, 99 to 100 and 999 to 1,000, and then
        // the numbers around 10,000,000, where the key grows from seven digits to eight. Eight
        // digits and their "=" take nine bytes, one more than fits in an eight-byte word. The
        // millions between are counted but not compared, which keeps the test quick.
        if (number > 1'100 && (number < 9'999'990 || number == 10'000'001)) {
            continue;
        }
        const std::string key = std::to_string(number);
        ASSERT_EQ(counter.size(), key.size());
        ASSERT_TRUE(counter.matches(key));
        // Made at the number, it is the same counter, and counts on the same.
        KeyCounter made(number);
        ASSERT_TRUE(made.matches(key));
        ASSERT_TRUE(made.beginsEntry(key + "=CAMPAIGN" + key));
        // A counter made at a number must carry like one that got there by steps: made at 999, one
        // step has to give 1000, with one digit more.
        made.next();
        ASSERT_TRUE(made.matches(std::to_string(number + 1)));
        ASSERT_TRUE(made.beginsEntry(std::to_string(number + 1) + "=v"));
        // Near misses of the plain form. " 12=v" and "12 =v" are entries with key 12, yet the
        // counter must say no, as they do not begin with "12=". "120=v", "012=v", "112=v" and
        // "1=v" share digits with 12 but are other keys.
        const std::string lines[] = {key + "=CAMPAIGN" + key,
                                     key + "=",
                                     key + "==",
                                     key + "= v ",
                                     key + "=\"A\"",
                                     key + " =v",
                                     " " + key + "=v",
                                     "\t" + key + "=v",
                                     key,
                                     key + "x=v",
                                     key + "0=v",
                                     "0" + key + "=v",
                                     "1" + key + "=v",
                                     key.substr(0, key.size() - 1) + "=v",
                                     std::to_string(number + 1) + "=v",
                                     ";" + key + "=v",
                                     "[" + key + "]",
                                     key + "=value of more than eight bytes"};
        for (const std::string& full : lines) {
            // Cuts each line at every length, from empty to whole, so the end falls before, inside
            // and after the key and its "=".
            for (std::size_t size = 0; size <= full.size(); ++size) {
                // The view ends early, but the rest of the text still lies behind it in memory.
                // For "12=v" cut to "12" the next byte is "=", so a check that looked past size()
                // would wrongly see an entry.
                const std::string_view line = std::string_view(full).substr(0, size);
                const ini::LineInfo info = ini::classifyLine(line);
                // The expected answer needs both halves: the classifier must read the line as an
                // entry with this key, and the line must begin with the key and "=" with nothing
                // between. The second half rules out the forms with blanks.
                const bool expected = info.kind == ini::LineKind::Entry && info.name == key &&
                                      line.starts_with(key + "=");
                ASSERT_EQ(counter.beginsEntry(line), expected) << line;
                if (expected) {
                    // Once the counter says yes, trimming what follows the "=" is enough to get
                    // the value: "12= v " leaves "v". A caller may so skip the classifier for such
                    // lines.
                    ASSERT_EQ(info.value, ini::trim(line.substr(key.size() + 1))) << line;
                }
            }
        }
    }
}

struct SaveCase {
    const char* label;
    CampaignKind kind;
    // Empty text means that there is no file at all, not a file of zero bytes; the loop writes the
    // file only when this has content.
    std::string before;
    const char* name;
    CampaignValues values;
    std::string after;
};

TEST(SaveCampaign, WritesTheSectionAndListsNewCampaigns) {
    // CD positions, not codes: 1 in ts comes out as CD=0 and 3 in fs as CD=2. With no position, as
    // in noCd, a new section gets no CD line and an existing one keeps the line it has.
    const CampaignValues ts{1, "GDI1A.MAP", "", false, "Act 1"};
    const CampaignValues noCd{std::nullopt, "M.MAP", "", false, "D"};
    const CampaignValues fs{3, "FS.MAP", "", true, "Fire"};
    // A new campaign gets the lowest unused number from 1 up, and its entry goes at the end of the
    // list even when that number fills a gap. With keys 3, 1, 1, x, 2, 5 and 007, the numbers 1, 2
    // and 3 are taken, so it gets 4. No entry is added if one already names the campaign, compared
    // without case, quotes or outer blanks: 2=' new ' counts as NEW. New lines take the file's
    // line ends, and a file made from nothing gets CR LF.
    const SaveCase cases[] = {
        {"new campaign into a missing file", CampaignKind::TiberianSun, "", "GDI1", ts,
         "[Battles]\r\n1=GDI1\r\n\r\n[GDI1]\r\nCD=0\r\nScenario=GDI1A.MAP\r\nFinalMovie=\r\n"
         "Description=Act 1\r\n"},
        {"new campaign under the next number", CampaignKind::TiberianSun,
         "[Battles]\n1=A\n\n[A]\nCD=0\n", "B", ts,
         "[Battles]\n1=A\n2=B\n\n[A]\nCD=0\n\n[B]\nCD=0\nScenario=GDI1A.MAP\nFinalMovie=\n"
         "Description=Act 1\n"},
        {"lowest free number fills a gap", CampaignKind::TiberianSun, "[Battles]\n1=A\n3=C\n", "B",
         noCd, "[Battles]\n1=A\n3=C\n2=B\n\n[B]\nScenario=M.MAP\nFinalMovie=\nDescription=D\n"},
        {"zero-based list gets number 2", CampaignKind::TiberianSun, "[Battles]\n0=A\n1=B\n", "C",
         noCd, "[Battles]\n0=A\n1=B\n2=C\n\n[C]\nScenario=M.MAP\nFinalMovie=\nDescription=D\n"},
        {"lowest free number among keys out of order, repeated and under names",
         CampaignKind::TiberianSun, "[Battles]\n3=A\n1=B\n1=C\nx=D\n2=E\n5=F\n007=G\n", "H", noCd,
         "[Battles]\n3=A\n1=B\n1=C\nx=D\n2=E\n5=F\n007=G\n4=H\n\n[H]\nScenario=M.MAP\n"
         "FinalMovie=\nDescription=D\n"},
        {"a gap that a later key fills", CampaignKind::TiberianSun, "[Battles]\n1=A\n3=C\n2=B\n",
         "D", noCd,
         "[Battles]\n1=A\n3=C\n2=B\n4=D\n\n[D]\nScenario=M.MAP\nFinalMovie=\nDescription=D\n"},
        {"listed campaign is not listed again, any case", CampaignKind::TiberianSun,
         "[Battles]\n1=gdi1\n[GDI1]\nCD=0\nScenario=GDI1A.MAP\nFinalMovie=\nDescription=Old\n",
         "GDI1", ts,
         "[Battles]\n1=gdi1\n[GDI1]\nCD=0\nScenario=GDI1A.MAP\nFinalMovie=\nDescription=Act 1\n"},
        {"no CD position keeps the code", CampaignKind::TiberianSun,
         "[Battles]\n1=A\n[A]\nCD=-1\nScenario=M.MAP\nFinalMovie=\nDescription=D\n", "A", noCd,
         "[Battles]\n1=A\n[A]\nCD=-1\nScenario=M.MAP\nFinalMovie=\nDescription=D\n"},
        {"firestorm order, flag and list entry", CampaignKind::Firestorm, "[Battles]\n1=GDIFS\n",
         "NODFS", fs,
         "[Battles]\n1=GDIFS\n2=NODFS\n\n[NODFS]\nDescription=Fire\nScenario=FS.MAP\nCD=2\n"
         "RequiredAddon=1\n"},
        {"other keys after the record's, in the order given; a present one in place",
         CampaignKind::TiberianSun,
         "[Battles]\n1=A\n[A]\nCD=-1\nSide=0\nScenario=M.MAP\nFinalMovie=\nDescription=D\n",
         "A",
         {std::nullopt,
          "M.MAP",
          "",
          false,
          "D",
          {{"LongDescription", "Long@@text"}, {"side", "1"}, {"RequiredAddon", "1"}}},
         "[Battles]\n1=A\n[A]\nCD=-1\nSide=1\nScenario=M.MAP\nFinalMovie=\nDescription=D\n"
         "LongDescription=Long@@text\nRequiredAddon=1\n"},
        {"keys in order with blanks, quotes, short lines and a key past eight digits",
         CampaignKind::TiberianSun,
         "[Battles]\r\n1=A\r\n2 =B\r\n 3=C\r\n4=\"D\"\r\n5= E \r\n6\r\n6=\r\n;7=X\r\n7=new\r\n"
         "99999999=F\r\n",
         "NEW", noCd,
         "[Battles]\r\n1=A\r\n2 =B\r\n 3=C\r\n4=\"D\"\r\n5= E \r\n6\r\n6=\r\n;7=X\r\n7=new\r\n"
         "99999999=F\r\n\r\n[NEW]\r\nScenario=M.MAP\r\nFinalMovie=\r\nDescription=D\r\n"},
        {"a quoted entry in order lists the campaign", CampaignKind::TiberianSun,
         "[Battles]\n1=A\n2=' new '\n", "NEW", noCd,
         "[Battles]\n1=A\n2=' new '\n\n[NEW]\nScenario=M.MAP\nFinalMovie=\nDescription=D\n"},
        {"keys in order after the list leaves its order", CampaignKind::TiberianSun,
         "[Battles]\n1=A\n5=B\n2=C\n3=D\n", "E", noCd,
         "[Battles]\n1=A\n5=B\n2=C\n3=D\n4=E\n\n[E]\nScenario=M.MAP\nFinalMovie=\n"
         "Description=D\n"},
        {"firestorm flag off is 0",
         CampaignKind::Firestorm,
         "[Battles]\n1=X\n[X]\nDescription=Fire\nScenario=FS.MAP\nCD=2\nRequiredAddon=1\n",
         "x",
         {3, "FS.MAP", "", false, "Fire"},
         "[Battles]\n1=X\n[X]\nDescription=Fire\nScenario=FS.MAP\nCD=2\nRequiredAddon=0\n"},
    };
    TempDir dir;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.file("battle.ini");
        // The case before leaves its file behind. Without this, a case that expects a missing file
        // would start from the last result. Removing a path that is not there is no error, so the
        // first round works too.
        std::filesystem::remove(path);
        if (!c.before.empty()) {
            dir.write("battle.ini", c.before);
        }
        const Status status = saveCampaign(systemFileSystem(), c.kind, path, c.name, c.values);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(dir.read("battle.ini"), c.after);
    }
}

TEST(SaveCampaign, RefusesWhatTheFileCannotHold) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", "[Battles]\n1=A\n");
    const CampaignValues fine{0, "M.MAP", "", false, "D"};
    CampaignValues brokenDescription = fine;
    brokenDescription.description = "two\nlines";
    // Starts from a copy of the valid values each time, so the extra keys are the only thing in a
    // case that can be refused.
    const auto withOther = [&](std::vector<KeyValue> otherKeys) {
        CampaignValues values = fine;
        values.otherKeys = std::move(otherKeys);
        return values;
    };
    struct Case {
        std::string name;
        CampaignValues values;
        const char* messagePart;
    };
    // The first eight cases pair a bad name with good values, the others the good name "B" with
    // one bad value or key, so each message can have only one cause. A line break is refused
    // because the rest would become lines of its own: "0\r\n[X]" would open a section. Key names
    // are compared without case, both with the record's own keys and with each other, so
    // "scenario" and "SIDE" are refused.
    const Case cases[] = {
        {"", fine, "A campaign name is needed."},
        {"a]b", fine, "\"]\""},
        {" A", fine, "blank"},
        {"A\r", fine, "line break"},
        {std::string("A\0B", 3), fine, "NUL"},
        {"battles", fine, "campaign list itself"},
        {"\"\"\"", fine, "double quotes"},
        {"\"GDI1\"", fine, "double quotes"},
        {"B", brokenDescription, "The Description value"},
        {"B", withOther({{"", "1"}}), "The key name \"\" is empty"},
        {"B", withOther({{"[Side]", "1"}}), "begins with \";\" or \"[\""},
        {"B", withOther({{"Side ", "1"}}), "blank"},
        {"B", withOther({{"Side", "0\r\n[X]"}}), "The value of \"Side\" contains a line break"},
        {"B", withOther({{"scenario", "X.MAP"}}), "\"scenario\" is one of the campaign's own"},
        {"B", withOther({{"Side", "0"}, {"SIDE", "1"}}), "\"SIDE\" is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status status =
            saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, c.name, c.values);
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.message().find(c.messagePart), std::string::npos) << status.message();
        // The file is written once, before the loop, so this has to hold after every case; a
        // refused save must fail before it touches the file.
        EXPECT_EQ(dir.read("battle.ini"), "[Battles]\n1=A\n");
    }
}

TEST(SaveCampaign, AFailedWriteChangesNothing) {
    TempDir dir;
    const std::string before = "[Battles]\n1=A\n";
    const std::string path = dir.write("battle.ini", before);
    FaultyFileSystem fs;
    fs.failReplace = true;
    const Status status =
        saveCampaign(fs, CampaignKind::TiberianSun, path, "B", {0, "M.MAP", "", false, "D"});
    ASSERT_FALSE(status.ok());
    // The whole message can be compared here, as the reason comes from the test's file system and
    // not from the platform.
    EXPECT_EQ(status.message(), "Unable to write to " + path + ". No space left on device");
    EXPECT_EQ(dir.read("battle.ini"), before);

    // A folder that is really a file fails for root too.
    const std::string blocked = dir.file("battle.ini") + "/battle.ini";
    // The path runs through battle.ini, a regular file, so no folder can exist there. Missing
    // permissions would not do for this test, since root is not held back by them.
    const Status missingFolder = saveCampaign(systemFileSystem(), CampaignKind::TiberianSun,
                                              blocked, "B", {0, "M.MAP", "", false, "D"});
    EXPECT_EQ(missingFolder.message().rfind("Unable to write to " + blocked + ". ", 0), 0u);
}

TEST(SaveCampaign, UnchangedValuesLeaveTheFileUntouched) {
    TempDir dir;
    // CD=1 is position 2, and "D " reads as "D", so the values passed in match the file. The blank
    // after D shows that values are compared as they are read, not as raw text; rewriting the line
    // would drop it.
    const std::string bytes =
        "[Battles]\r\n1=A\r\n[A]\r\nCD=1\r\nScenario=M.MAP\r\n"
        "FinalMovie=\r\nDescription=D \r\n";
    const std::string path = dir.write("battle.ini", bytes);
    FaultyFileSystem fs;
    ASSERT_TRUE(
        saveCampaign(fs, CampaignKind::TiberianSun, path, "A", {2, "M.MAP", "", false, "D"}));
    // Comparing the bytes alone could not tell a skipped write from one that wrote the same text
    // again, so the calls are counted too.
    EXPECT_EQ(fs.replaceCalls, 0);
    EXPECT_EQ(dir.read("battle.ini"), bytes);
}

struct RemoveCase {
    const char* label;
    std::string before;
    const char* name;
    // Exact bytes. Blank lines around the removed section go with it: the one between [B] and [C],
    // and also the one before [B] when it is the last section, so that repeated saving and
    // removing does not pile up blank lines.
    std::string after;
};

// Keys are renumbered only if they were 1 to n, each once, before the remove. Each remaining key
// then drops by the number of removed keys below it, and the lines stay where they are: from 3=A,
// 1=B, 4=C, 2=b, removing B takes keys 1 and 2, so 3 becomes 1 and 4 becomes 2. A gap, a repeat, a
// zero, a label or a form such as 02 leaves all other keys as they were.
TEST(RemoveCampaign, ErasesTheSectionAndItsEntries) {
    // Line ends need care at two places. If the last entry has none, the line end before it goes
    // instead, so the file still ends without one. In "1=A\r2=B\r\n\n", taking out all of
    // "2=B\r\n" would put the lone CR next to the following LF, and the two would read as a single
    // CR LF; the entry's own line end therefore stays.
    const RemoveCase cases[] = {
        {"one-based list closes the gap", "[Battles]\n1=A\n2=B\n3=C\n[A]\nCD=0\n[B]\nCD=1\n[C]\n",
         "B", "[Battles]\n1=A\n2=C\n[A]\nCD=0\n[C]\n"},
        {"every entry that names it, any order",
         "[Battles]\n3=A\n1=B\n4=C\n2=b\n[B]\nCD=1\n\n[C]\nCD=2\n", "B",
         "[Battles]\n1=A\n2=C\n[C]\nCD=2\n"},
        {"a list in order at first, then 1..n out of order, closes the gap",
         "[Battles]\n1=A\n2=B\n4=C\n3=D\n5=E\n", "B", "[Battles]\n1=A\n3=C\n2=D\n4=E\n"},
        {"a list in order at first with a repeated number keeps its keys",
         "[Battles]\n1=A\n2=B\n2=C\n3=D\n", "A", "[Battles]\n2=B\n2=C\n3=D\n"},
        {"list with gaps keeps its keys", "[Battles]\n0=A\n6=B\n10=C\n[B]\nCD=1\n", "B",
         "[Battles]\n0=A\n10=C\n"},
        {"label keys are kept", "[Battles]\nXTIC=XTIC\n.=.\nX=X\nX=X\n[X]\nDescription=\n", "X",
         "[Battles]\nXTIC=XTIC\n.=.\n"},
        {"a campaign named like a number removes only its own entry",
         "[Battles]\n1=A\n2=B\n3=2\n[2]\nCD=0\n[B]\nCD=1\n", "2",
         "[Battles]\n1=A\n2=B\n[B]\nCD=1\n"},
        {"comments between entries stay", "[Battles]\n1=A\n;2=OLD\n2=B\n3=C\n", "A",
         "[Battles]\n;2=OLD\n1=B\n2=C\n"},
        {"a repeated section goes too", "[Battles]\n1=A\n[A]\nCD=0\n[A]\nCD=1\n", "a",
         "[Battles]\n"},
        {"section without an entry", "[Battles]\n1=A\n[B]\nCD=1\n", "B", "[Battles]\n1=A\n"},
        {"unknown campaign changes nothing", "[Battles]\n1=A\n", "Z", "[Battles]\n1=A\n"},
        {"a list that ends the file without a line end", "[A]\nCD=0\n[Battles]\n1=A\n2=B", "A",
         "[Battles]\n1=B"},
        {"the last entry of a list without a final line end", "[Battles]\r\n1=A\r\n2=B", "B",
         "[Battles]\r\n1=A"},
        {"lone CR line ends", "[Battles]\r1=A\r2=B\r3=C\r[B]\rCD=1\r", "B",
         "[Battles]\r1=A\r2=C\r"},
        {"an entry between a lone CR and a LF leaves its line end, keeping the lines apart",
         "[Battles]\r1=A\r2=B\r\n\n3=C\n", "B", "[Battles]\r1=A\r\r\n\n2=C\n"},
        {"the last section of a file without a final line end keeps what is before it",
         "[Battles]\n1=A\n2=B\n[A]\nCD=0\n[B]\nCD=1", "B", "[Battles]\n1=A\n[A]\nCD=0"},
        {"a list in order keeps the lines before the first entry that goes",
         "[Battles]\r\n;c\r\n1=A\r\n 2 = B \r\n3=C\r\n\r\n[B]\r\nCD=1\r\n", "B",
         "[Battles]\r\n;c\r\n1=A\r\n2=C\r\n"},
        {"a list in order that names the campaign twice", "[Battles]\n1=A\n2=B\n3=C\n4=b\n5=D\n",
         "B", "[Battles]\n1=A\n2=C\n3=D\n"},
        {"entries in order with blanks and quotes close the gap",
         "[Battles]\n1=A\n2 = B\n 3=\"b\"\n4=C\n5= b \n6=D\n", "B", "[Battles]\n1=A\n2=C\n3=D\n"},
        {"a list in order up to a key past eight digits keeps its keys",
         "[Battles]\n1=A\n2=B\n3=C\n99999999=D\n", "B", "[Battles]\n1=A\n3=C\n99999999=D\n"},
        {"a byte-order mark and non-ASCII names",
         "\xEF\xBB\xBF[Battles]\n1=\xC4\n2=B\xE9\n[\xC4]\nCD=0\n", "\xC4",
         "\xEF\xBB\xBF[Battles]\n1=B\xE9\n"},
        {"a gap near the end keeps the keys", "[Battles]\n1=A\n2=B\n3=C\n4=D\n5=E\n7=F\n", "B",
         "[Battles]\n1=A\n3=C\n4=D\n5=E\n7=F\n"},
        {"a number repeated near the end keeps the keys", "[Battles]\n1=A\n2=B\n3=C\n2=D\n", "C",
         "[Battles]\n1=A\n2=B\n2=D\n"},
        {"a leading zero keeps the keys", "[Battles]\n1=A\n02=B\n3=C\n", "A",
         "[Battles]\n02=B\n3=C\n"},
        {"listed twice far apart", "[Battles]\n1=A\n2=B\n3=C\n4=D\n5=E\n6=F\n7=b\n8=G\n", "B",
         "[Battles]\n1=A\n2=C\n3=D\n4=E\n5=F\n6=G\n"},
        {"1..n out of order from the first entry", "[Battles]\n2=B\n1=A\n3=C\n4=D\n", "A",
         "[Battles]\n1=B\n2=C\n3=D\n"},
        {"NUL bytes and a line without \"=\"",
         "[Battles]\n1=A\nno equals\n2=B" + std::string(1, '\0') + "x\n3=C\n", "A",
         "[Battles]\nno equals\n1=B" + std::string(1, '\0') + "x\n2=C\n"},
    };
    TempDir dir;
    for (const RemoveCase& c : cases) {
        // A list read and rewritten in parts of a few bytes, cut anywhere: the same.
        for (const std::size_t piece : {ini::kRewritePieceSize, std::size_t{1}, std::size_t{2},
                                        std::size_t{3}, std::size_t{5}, std::size_t{13}}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            // Written anew for each piece size, because the remove before it has already changed
            // the file.
            const std::string path = dir.write("battle.ini", c.before);
            const Status status = removeCampaign(systemFileSystem(), path, c.name, piece);
            ASSERT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(dir.read("battle.ini"), c.after);
        }
    }
    FaultyFileSystem fs;
    // Nothing to remove is a success, and it must not create the file as a side effect: there is
    // no write call and no file afterwards.
    EXPECT_TRUE(removeCampaign(fs, dir.file("missing.ini"), "A"));
    EXPECT_EQ(fs.replaceCalls, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.ini")));
}

// Memory that runs out on a worker that reads a part of the list, or on the
// calling thread, fails the remove and leaves the file as it was, or removes
// as without it.
TEST(RemoveCampaign, MemoryThatRunsOutInPartsLeavesTheFile) {
    std::string before = "[Battles]\n";
    std::string after = before;
    for (int i = 1; i <= 2'000; ++i) {
        before += std::to_string(i) + "=C" + std::to_string(i) + "\n";
        // The expected text leaves out entry 1,000 and moves the later keys down by one, so
        // 1001=C1001 becomes 1000=C1001. Half of the lines thus need a new key, and a file written
        // only in part would match neither text.
        if (i != 1'000) {
            after += std::to_string(i < 1'000 ? i : i - 1) + "=C" + std::to_string(i) + "\n";
        }
    }
    TempDir dir;
    const auto failsOrRemoves = [&](FailingAllocations::Where where, std::size_t allowed) {
        const std::string path = dir.write("battle.ini", before);
        bool failed = false;
        {
            // Lives in a block of its own so that allocations work again before the file is read
            // back and compared; those steps need memory themselves.
            const FailingAllocations failing(where, allowed);
            try {
                // The list is close to 20,000 bytes, so pieces of 1,024 divide it into about
                // twenty. Running out of memory may come back as a failed status or as bad_alloc,
                // and both count as a failure.
                failed = !removeCampaign(systemFileSystem(), path, "C1000", 1024).ok();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        // Either outcome is accepted, but it has to agree with the file: a reported failure goes
        // with the old bytes, a success with the complete new ones. A mixture fails the test.
        EXPECT_EQ(dir.read("battle.ini"), failed ? before : after) << allowed;
    };
    // How work falls to threads can differ from run to run, so one round might miss an order that
    // another one hits.
    for (int round = 0; round < 5; ++round) {
        failsOrRemoves(FailingAllocations::Where::OtherThreads, 0);
    }
    // Larger allowances move the failure from the start of the call to later steps, and the
    // largest may let the remove finish.
    for (const std::size_t allowed : {0, 1, 10, 100, 1'000}) {
        failsOrRemoves(FailingAllocations::Where::ThisThread, allowed);
    }
}

// Remove asks first, so that it can say when there is nothing to remove.
TEST(HoldsCampaign, ByListEntryOrSection) {
    struct Case {
        const char* bytes;
        const char* name;
        bool held;
    };
    // One of the two is enough: an entry without a section, or a section without an entry. An
    // entry counts only under [Battles], so "1=A" under [Other] does not hold A.
    const Case cases[] = {
        {"[Battles]\n1=A\n", "a", true},       {"[Battles]\n1=\"A\"\n", "A", true},
        {"[Battles]\n[B]\nCD=0\n", "B", true}, {"[Battles]\n1=A\n[B]\n", "C", false},
        {"[Other]\n1=A\n", "A", false},        {"", "A", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Result<bool> held =
            holdsCampaign(systemFileSystem(), dir.write("battle.ini", c.bytes), c.name);
        ASSERT_TRUE(held.ok()) << held.message();
        EXPECT_EQ(*held, c.held);
    }
    // A missing file holds nothing and is no error, which agrees with removing from a missing
    // file.
    EXPECT_FALSE(*holdsCampaign(systemFileSystem(), dir.file("missing.ini"), "A"));
}

TEST(RemoveCampaign, AFailedWriteChangesNothing) {
    TempDir dir;
    const std::string before = "[Battles]\n1=A\n[A]\nCD=0\n";
    const std::string path = dir.write("battle.ini", before);
    FaultyFileSystem fs;
    fs.failReplace = true;
    EXPECT_EQ(removeCampaign(fs, path, "A").message(),
              "Unable to write to " + path + ". No space left on device");
    EXPECT_EQ(dir.read("battle.ini"), before);
    // battle.ini must be the only thing in the folder, so a failed write may not leave a partly
    // written file next to it.
    EXPECT_EQ(dir.entryCount(), 1u);
}

// Saving one campaign into a real file changes only that campaign's lines and
// its list entry; removing it again gives the original bytes back where the
// list is numbered 1..n.
TEST(CampaignFixtures, SaveAndRemoveTouchOnlyTheirLines) {
    SKIP_WITHOUT_REAL_FIXTURES();
    TempDir dir;
    for (const Fixture& fixture : realFixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = dir.write("battle.ini", fixture.bytes);
        const auto before = listCampaigns(systemFileSystem(), path);
        ASSERT_TRUE(before.ok());

        // Re-saving every listed campaign with the values it has changes nothing.
        for (const std::string& name : *before) {
            // Passes over listed names that a save would refuse, and those with no section of
            // their own, such as plain headings in a list, for which a save would add one and
            // change the file.
            if (campaignNameProblem(name) || !ini::sectionEntries(fixture.bytes, name)) {
                continue;
            }
            // Taken from the fixture's own name, because the copy is called battle.ini whatever
            // the original was, and that name would make each one TiberianSun.
            const auto kind = kindFromFileName(fixture.name).value_or(CampaignKind::TiberianSun);
            const auto record = readCampaign(systemFileSystem(), kind, path, name);
            ASSERT_TRUE(record.ok());
            if (kind == CampaignKind::Firestorm &&
                (record->scenario == "map" || record->description == "desc")) {
                continue;  // defaults of missing keys would be written
            }
            // Turns the text that was read back into values for a save. A CD code that is not
            // known gives no position, and a save without a position leaves the CD line as it is,
            // so odd codes survive.
            CampaignValues same{cdPositionFromCode(record->cd), record->scenario,
                                record->finalMovie, addonFromText(record->requiredAddon) == true,
                                record->description};
            if (kind == CampaignKind::Firestorm && !addonFromText(record->requiredAddon)) {
                continue;  // an absent flag would be written as 0
            }
            if (kind == CampaignKind::TiberianSun &&
                !ini::findValue(fixture.bytes, name, "FinalMovie")) {
                continue;  // an absent FinalMovie would be written empty
            }
            ASSERT_TRUE(saveCampaign(systemFileSystem(), kind, path, name, same));
            // Checked after each save and not once at the end, so the trace names the campaign
            // that caused a change, and a later save cannot hide an earlier one.
            EXPECT_EQ(dir.read("battle.ini"), fixture.bytes) << name;
        }

        // Saved as TiberianSun even into Firestorm files, so the keys and their order expected
        // below are the same for each fixture. Position 0 gives CD=-1.
        ASSERT_TRUE(saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, "RV2TEST",
                                 {0, "RV2.MAP", "", false, "Added"}));
        const std::string saved = dir.read("battle.ini");
        // The saved text is the old text plus the new lines, each old line in place.
        std::vector<std::string> original;
        // Returning true goes on to the next line. The text comes without its line end, so this
        // comparison is by content only.
        ini::forEachLine(fixture.bytes, [&](const ini::RawLine& line) {
            original.emplace_back(line.text);
            return true;
        });
        std::vector<std::string> kept;
        ini::forEachLine(saved, [&](const ini::RawLine& line) {
            kept.emplace_back(line.text);
            return true;
        });
        const auto section = std::find(kept.begin(), kept.end(), "[RV2TEST]");
        // Compares up to the end of the file, which also requires the new section to be the last
        // one.
        ASSERT_EQ(std::vector<std::string>(section, kept.end()),
                  (std::vector<std::string>{"[RV2TEST]", "CD=-1", "Scenario=RV2.MAP",
                                            "FinalMovie=", "Description=Added"}));
        // A blank line sets the new section off.
        kept.erase(section - (original.empty() ? 0 : 1), kept.end());
        // Found by its value, because the number depends on which ones the fixture's list leaves
        // free.
        const auto entry = std::find_if(kept.begin(), kept.end(), [](const std::string& text) {
            return text.ends_with("=RV2TEST");
        });
        ASSERT_NE(entry, kept.end());
        kept.erase(entry);
        // With the new section, its blank line and the one entry taken out, the old lines must
        // remain, all of them and in the same order.
        EXPECT_EQ(kept, original);

        const auto after = listCampaigns(systemFileSystem(), path);
        ASSERT_TRUE(after.ok());
        EXPECT_EQ(std::count(after->begin(), after->end(), "RV2TEST"), 1)
            << "a new campaign is listed exactly once";
        const auto record =
            readCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, "RV2TEST");
        EXPECT_EQ(record->scenario, "RV2.MAP");

        // Removing it again gives back the old bytes.
        ASSERT_TRUE(removeCampaign(systemFileSystem(), path, "RV2TEST"));
        // Compares all bytes and so covers the line ends too, which the comparison by lines above
        // cannot see.
        EXPECT_EQ(dir.read("battle.ini"), fixture.bytes);
    }
}

}  // namespace
}  // namespace rv2

namespace rv2 {
namespace {

TEST(CampaignFiles, OddFilesReadWholeAndKeepTheirBytes) {
    // 3 MiB, so that one value is far longer than ordinary lines and a limit on line length would
    // cut it short and show up in the description.
    const std::string longDescription(3 * 1024 * 1024, 'x');
    // The length is given because a string made from a plain literal would stop at the NUL. The 33
    // bytes are 10 for the list header, 4 for the entry, 4 for [A], 12 for "Description=" and 3
    // for the value, so the text ends right after the b.
    const std::string withNul("[Battles]\n1=A\n[A]\nDescription=a\0b\n", 33);
    TempDir dir;
    struct Case {
        const char* label;
        std::string bytes;
        const char* name;
        std::string description;
    };
    const Case cases[] = {
        {"a line of megabytes", "[Battles]\n1=A\n[A]\nDescription=" + longDescription + "\n", "A",
         longDescription},
        {"NUL bytes", withNul, "A", std::string("a\0b", 3)},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[Battles]\r\n1=A\r\n[A]\r\nDescription=d", "A", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battle.ini", c.bytes);
        EXPECT_EQ(list(path), Names{c.name});
        const auto record =
            readCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, c.name);
        ASSERT_TRUE(record.ok());
        EXPECT_EQ(record->description, c.description);
        ASSERT_TRUE(saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, "B",
                                 {0, "B.MAP", "", false, "new"}));
        const std::string saved = dir.read("battle.ini");
        // Adding B puts a line into the list, so only the part from [A] on can be looked for
        // unchanged. It must be found whole, with the long value or the NUL in it.
        EXPECT_NE(saved.find(c.bytes.substr(c.bytes.find("[A]"))), std::string::npos);
        // True on both sides or false on both: a byte-order mark that was there is kept, and none
        // is added to a file without one.
        EXPECT_EQ(saved.substr(0, 3) == "\xEF\xBB\xBF", c.bytes.substr(0, 3) == "\xEF\xBB\xBF");
        EXPECT_EQ(list(path), (Names{c.name, "B"}));
    }
}

}  // namespace
}  // namespace rv2
