/*
 * Runs the campaigns commands (list, show, save, remove) as a user would, with words in and
 * status, output and error text out, and compares the campaign file byte for byte afterwards.
 * Small files made in a temporary folder pin down single rules; the real files, where present,
 * check that the same rules hold on text nobody wrote for a test. A file system that watches,
 * fails or interferes on request covers what ordinary files cannot show. Many expected files are
 * derived from the two sample lists below, so a change to those samples reaches many cases.
 */
#include "cli/campaign_commands.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli_test_support.h"
#include "core/campaigns.h"
#include "core/ini.h"

namespace rv2::cli {
namespace {

using testing::fixture;
using testing::fixtureNames;
using testing::inside;
using testing::readBytes;
using testing::run;
using testing::systemSays;
using testing::TempDir;

// The Tiberian Sun sample, with CRLF line ends, a leading comment and a blank line between
// sections, all of which a save must keep. NOD1 is the last section, so keys added to it land at
// the end of the file; keys added to GDI1 must go before the blank line. Its empty FinalMovie is a
// key that exists without a value.
constexpr const char* kTs =
    "; campaigns\r\n"
    "[Battles]\r\n"
    "1=GDI1\r\n"
    "2=NOD1\r\n"
    "\r\n"
    "[GDI1]\r\n"
    "CD=0\r\n"
    "Scenario=gdi1a.map\r\n"
    "FinalMovie=gdiend\r\n"
    "Description=GDI \"Evolutionary\" Response\r\n"
    "\r\n"
    "[NOD1]\r\n"
    "CD=1\r\n"
    "Scenario=nod1a.map\r\n"
    "FinalMovie=\r\n"
    "Description=Nod\r\n";

// The Firestorm sample differs on purpose-relevant points: LF line ends, Description before
// Scenario, and a section BARE that has no keys and no entry in the list. A save of BARE therefore
// shows both how missing keys are written and how an unlisted section gets its entry.
constexpr const char* kFs =
    "[Battles]\n"
    "1=GDIFS\n"
    "\n"
    "[GDIFS]\n"
    "Description=Act 1\n"
    "Scenario=FSGDI01.MAP\n"
    "CD=2\n"
    "RequiredAddon=1\n"
    "\n"
    "[BARE]\n";

TEST(CampaignsList, PrintsTheListInOrder) {
    TempDir dir;
    struct Case {
        const char* label;
        const char* fileName;
        std::string bytes;
        std::vector<std::string> options;
        std::string out;
    };
    // Numbers order the names and may have gaps: 1=A, 3=C lists both. Keys that are not numbers
    // keep file order, with repeats. The encoding is decided by the whole file: a lone \xE9 in the
    // last section makes it Windows-1252, so an earlier \xC3\xA9, which alone would pass as one
    // UTF-8 character, is two characters and comes out as \xC3\x83\xC2\xA9. That is why names
    // beyond ASCII cannot be printed before the end is known.
    const Case cases[] = {
        {"text", "battle.ini", kTs, {}, "GDI1\nNOD1\n"},
        {"json", "battle.ini", kTs, {"--json"}, "[\n  \"GDI1\",\n  \"NOD1\"\n]\n"},
        {"empty list in json", "battle.ini", "[GDI1]\n", {"--json"}, "[]\n"},
        {"gap keeps the last", "battle.ini", "[Battles]\n1=A\n3=C\n", {}, "A\nC\n"},
        {"names as keys", "battle.ini", "[Battles]\nX=X\nGDIC=GDIC\nX=X\n", {}, "X\nGDIC\nX\n"},
        {"Windows-1252 to UTF-8", "battle.ini", "[Battles]\n1=Caf\xE9\n", {}, "Caf\xC3\xA9\n"},
        {"Windows-1252 in json",
         "battle.ini",
         "[Battles]\n1=\x80\"\n",
         {"--json"},
         "[\n  \"\xE2\x82\xAC\\\"\"\n]\n"},
        {"raw keeps bytes", "battle.ini", "[Battles]\n1=Caf\xE9\n", {"--raw"}, "Caf\xE9\n"},
        {"UTF-8 stays",
         "battle.ini",
         "[Battles]\n1=\xD0\x93\xD0\x94\xD0\x98\n",
         {},
         "\xD0\x93\xD0\x94\xD0\x98\n"},
        {"UTF-8 BOM", "battle.ini", "\xEF\xBB\xBF[Battles]\n1=A\n", {}, "A\n"},
        // A name that is not ASCII waits for the encoding, and the names after it wait too.
        {"out of order with a Windows-1252 name",
         "battle.ini",
         "[Battles]\n2=B\n1=Caf\xE9\n3=C\n",
         {},
         "Caf\xC3\xA9\nB\nC\n"},
        {"UTF-8 at first, Windows-1252 at the end",
         "battle.ini",
         "[Battles]\n1=A\n2=\xC3\xA9\n3=C\n[X]\nk=\xE9\n",
         {"--json"},
         "[\n  \"A\",\n  \"\xC3\x83\xC2\xA9\",\n  \"C\"\n]\n"},
        {"Firestorm", "BATTLEFS.INI", kFs, {}, "GDIFS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The file name matters as well as the bytes, as the commands take the kind of list from
        // it; dir.write gives back the path that the command is to read.
        std::vector<std::string> words = {"campaigns", "list", dir.write(c.fileName, c.bytes)};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const auto result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// A list longer than one piece of the read, in order up to its end, where
// two names swap places and one is not ASCII: it is still listed by number.
TEST(CampaignsList, ListsALongListByNumber) {
    TempDir dir;
    // Enough entries for about 2.8 MB of text.
    constexpr int kCount = 200000;
    std::string bytes = "[Battles]\n";
    std::string expected;
    for (int i = 1; i <= kCount - 2; ++i) {
        bytes += std::to_string(i) + "=C" + std::to_string(i) + "\n";
        expected += "C" + std::to_string(i) + "\n";
    }
    // Entry 200000 stands before entry 199999, so Z must be held back until the name after it is
    // read. The single \xE9 before the line break is not valid UTF-8 and settles the encoding only
    // here, after all the other names.
    bytes += std::to_string(kCount) + "=Z\n" + std::to_string(kCount - 1) + "=Caf\xE9\n";
    expected += "Caf\xC3\xA9\nZ\n";
    const auto result = run({"campaigns", "list", dir.write("battle.ini", bytes)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
}

TEST(CampaignsList, ListsEveryRealFile) {
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const std::string& name : fixtureNames()) {
        SCOPED_TRACE(name);
        // The library's own list gives the expected count, so that the text and JSON output are
        // both measured against one source.
        const auto names = listCampaigns(systemFileSystem(), fixture(name));
        ASSERT_TRUE(names.ok());
        const auto text = run({"campaigns", "list", fixture(name)});
        const auto json = run({"campaigns", "list", fixture(name), "--json"});
        ASSERT_EQ(text.status, 0) << text.err;
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), names->size());
        EXPECT_EQ(json.out.front(), '[');
        // Each JSON name has a line of its own, and so has each bracket: three names make five
        // line ends. An empty list is "[]" on a single line.
        EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'),
                  names->empty() ? 1 : names->size() + 2);
    }
}

TEST(CampaignsShow, PrintsTheRecord) {
    TempDir dir;
    const std::string ts = dir.write("battle.ini", kTs);
    const std::string fs = dir.write("battlefs.ini", kFs);
    // One section with the awkward cases together: a commented key, a line without "=", a second
    // Description, and Side twice in different case. The first Description is the one shown and
    // the second is not listed among the other keys; the comment and the bare line are left out,
    // while both Side and side are printed.
    const std::string client =
        dir.write("client.ini",
                  "[GDIC]\r\nCD=0\r\nSide=0\r\nScenario=Maps\\Missions\\G0.MAP\r\nFinalMovie=\r\n"
                  "LongDescription=Caf\xE9@@\"Two\"\r\n;Side=2\r\nbare\r\nDescription=GDI\r\n"
                  "Description=later\r\nRequiredAddon=0\r\nside=1\r\n");
    struct Case {
        const char* label;
        std::vector<std::string> words;
        std::string out;
    };
    // Names match without regard to case, and the output repeats the name as it was typed: "gdi1"
    // finds [GDI1] and prints gdi1. Labels are padded so that values start in column 16; a longer
    // label such as "LongDescription:" gets one space instead. The kind decides which keys belong
    // to the record: the same section shows RequiredAddon among the other keys as "ts" and
    // FinalMovie among them as "fs".
    const Case cases[] = {
        {"Tiberian Sun text",
         {ts, "gdi1"},
         "Campaign:      gdi1\n"
         "CD:            0 (GDI)\n"
         "Scenario:      gdi1a.map\n"
         "FinalMovie:    gdiend\n"
         "Description:   GDI \"Evolutionary\" Response\n"},
        {"Tiberian Sun json",
         {ts, "GDI1", "--json"},
         "{\n"
         "  \"name\": \"GDI1\",\n"
         "  \"kind\": \"ts\",\n"
         "  \"cd\": \"0\",\n"
         "  \"cdOption\": \"gdi\",\n"
         "  \"scenario\": \"gdi1a.map\",\n"
         "  \"finalMovie\": \"gdiend\",\n"
         "  \"description\": \"GDI \\\"Evolutionary\\\" Response\",\n"
         "  \"otherKeys\": []\n"
         "}\n"},
        {"Firestorm json",
         {fs, "GDIFS", "--json"},
         "{\n"
         "  \"name\": \"GDIFS\",\n"
         "  \"kind\": \"fs\",\n"
         "  \"cd\": \"2\",\n"
         "  \"cdOption\": \"firestorm\",\n"
         "  \"scenario\": \"FSGDI01.MAP\",\n"
         "  \"requiredAddon\": \"1\",\n"
         "  \"addon\": true,\n"
         "  \"description\": \"Act 1\",\n"
         "  \"otherKeys\": []\n"
         "}\n"},
        // Missing keys read as the Firestorm defaults, which are no CD and no add-on value.
        {"Firestorm defaults",
         {fs, "BARE", "--json"},
         "{\n"
         "  \"name\": \"BARE\",\n"
         "  \"kind\": \"fs\",\n"
         "  \"cd\": \"disc\",\n"
         "  \"cdOption\": null,\n"
         "  \"scenario\": \"map\",\n"
         "  \"requiredAddon\": \"addon\",\n"
         "  \"addon\": null,\n"
         "  \"description\": \"desc\",\n"
         "  \"otherKeys\": []\n"
         "}\n"},
        {"Firestorm text",
         {fs, "BARE"},
         "Campaign:      BARE\n"
         "CD:            disc\n"
         "Scenario:      map\n"
         "RequiredAddon: addon\n"
         "Description:   desc\n"},
        // Keys beyond the record's follow it, in file order, repeats included.
        {"other keys in text",
         {client, "GDIC", "--kind", "ts"},
         "Campaign:      GDIC\n"
         "CD:            0 (GDI)\n"
         "Scenario:      Maps\\Missions\\G0.MAP\n"
         "FinalMovie:    \n"
         "Description:   GDI\n"
         "Side:          0\n"
         "LongDescription: Caf\xC3\xA9@@\"Two\"\n"
         "RequiredAddon: 0\n"
         "side:          1\n"},
        {"other keys in json",
         {client, "GDIC", "--kind", "ts", "--json"},
         "{\n"
         "  \"name\": \"GDIC\",\n"
         "  \"kind\": \"ts\",\n"
         "  \"cd\": \"0\",\n"
         "  \"cdOption\": \"gdi\",\n"
         "  \"scenario\": \"Maps\\\\Missions\\\\G0.MAP\",\n"
         "  \"finalMovie\": \"\",\n"
         "  \"description\": \"GDI\",\n"
         "  \"otherKeys\": [\n"
         "    {\"key\": \"Side\", \"value\": \"0\"},\n"
         "    {\"key\": \"LongDescription\", \"value\": \"Caf\xC3\xA9@@\\\"Two\\\"\"},\n"
         "    {\"key\": \"RequiredAddon\", \"value\": \"0\"},\n"
         "    {\"key\": \"side\", \"value\": \"1\"}\n"
         "  ]\n"
         "}\n"},
        {"a Firestorm record's keys are its own",
         {client, "GDIC", "--kind", "fs"},
         "Campaign:      GDIC\n"
         "CD:            0 (GDI)\n"
         "Scenario:      Maps\\Missions\\G0.MAP\n"
         "RequiredAddon: 0 (off)\n"
         "Description:   GDI\n"
         "Side:          0\n"
         "FinalMovie:    \n"
         "LongDescription: Caf\xC3\xA9@@\"Two\"\n"
         "side:          1\n"},
        {"kind given for another name",
         {dir.write("mod.ini", "[X]\nRequiredAddon=0\n"), "X", "--kind", "fs"},
         "Campaign:      X\n"
         "CD:            disc\n"
         "Scenario:      map\n"
         "RequiredAddon: 0 (off)\n"
         "Description:   desc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> words = {"campaigns", "show"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    // A section that does not exist is an error for show, unlike for remove, which succeeds when
    // there is nothing to erase.
    const auto missing = run({"campaigns", "show", ts, "GDI2"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "ravelin2-cli: There is no campaign \"GDI2\" in " + ts + ".\n");
}

// Saves with the given options on a copy of kTs; the bytes after the save.
TEST(CampaignsSave, ChangesOnlyWhatIsGiven) {
    struct Case {
        const char* label;
        std::string name;
        std::vector<std::string> options;
        std::string bytes;
    };
    const std::string ts = kTs;
    // Builds the expected file from the sample by changing the first match alone. The searched
    // text must occur in the sample: otherwise find gives npos and replace throws
    // std::out_of_range, which fails the test instead of comparing against an unchanged file.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string bytes = ts;
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    // A new campaign takes the number after the highest one in the sample, 3 after 2, and its
    // section follows a blank line. Its map, movie and description are written even when empty,
    // but a CD line only when --cd was given. With --set the key ends at the first "=", so
    // "LongDescription=Two=2" stores "Two=2"; the keys go to the end of the section in the order
    // given, after changes to the existing lines. RequiredAddon is just another key in a Tiberian
    // Sun list.
    const Case cases[] = {
        {"nothing given", "GDI1", {}, ts},
        {"description only",
         "GDI1",
         {"--description", "New text"},
         replaced("GDI \"Evolutionary\" Response", "New text")},
        {"a value that looks like an option",
         "GDI1",
         {"--description", "-h"},
         replaced("GDI \"Evolutionary\" Response", "-h")},
        {"cd", "gdi1", {"--cd", "Nod"}, replaced("CD=0", "CD=1")},
        {"cd any", "GDI1", {"--cd=any"}, replaced("CD=0", "CD=-1")},
        {"map and movie",
         "NOD1",
         {"--map", "nod9.map", "--movie", "nodend"},
         replaced("nod1a.map\r\nFinalMovie=", "nod9.map\r\nFinalMovie=nodend")},
        {"empty map", "NOD1", {"--map", ""}, replaced("Scenario=nod1a.map", "Scenario=")},
        {"new campaign is listed under the next number",
         "GDI2",
         {"--cd", "gdi", "--map", "gdi2a.map", "--description", "Two"},
         replaced("2=NOD1\r\n", "2=NOD1\r\n3=GDI2\r\n") +
             "\r\n[GDI2]\r\nCD=0\r\nScenario=gdi2a.map\r\nFinalMovie=\r\nDescription=Two\r\n"},
        {"--set adds a key at the end of the section",
         "GDI1",
         {"--set", "Side=1"},
         replaced("Response\r\n", "Response\r\nSide=1\r\n")},
        {"--set keys in the order given, beside other values",
         "nod1",
         {"--set", "LongDescription=Two=2@@\"q\"", "--map", "n.map", "--set=IntroMovie="},
         replaced("nod1a.map", "n.map") + "LongDescription=Two=2@@\"q\"\r\nIntroMovie=\r\n"},
        {"--set of another kind's key",
         "GDI1",
         {"--set", "RequiredAddon=1"},
         replaced("Response\r\n", "Response\r\nRequiredAddon=1\r\n")},
        {"--set on a new campaign",
         "GDI2",
         {"--set", "Side=0"},
         replaced("2=NOD1\r\n", "2=NOD1\r\n3=GDI2\r\n") +
             "\r\n[GDI2]\r\nScenario=\r\nFinalMovie=\r\nDescription=\r\nSide=0\r\n"},
        {"new campaign without a CD writes none",
         "GDI2",
         {},
         replaced("2=NOD1\r\n", "2=NOD1\r\n3=GDI2\r\n") +
             "\r\n[GDI2]\r\nScenario=\r\nFinalMovie=\r\nDescription=\r\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written afresh for each case, since the save before has changed it.
        const std::string path = dir.write("battle.ini", ts);
        std::vector<std::string> words = {"campaigns", "save", path, c.name};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const auto result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readBytes(path), c.bytes);
    }
}

TEST(CampaignsSave, KeepsFirestormValues) {
    struct Case {
        const char* label;
        std::string name;
        std::vector<std::string> options;
        std::string bytes;
    };
    const std::string fs = kFs;
    // Works on the Firestorm sample; "Act 1" and the other searched texts stand there once, so the
    // first match is the intended one.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string bytes = fs;
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    // BARE already has a section, so its save adds the entry 2=BARE and puts the keys under the
    // existing header. It gets RequiredAddon=0 although only --cd was given, whereas the new
    // NODFS, saved without --cd, gets no CD line.
    const Case cases[] = {
        {"nothing given", "GDIFS", {}, fs},
        {"add-on off", "GDIFS", {"--addon", "off"}, replaced("RequiredAddon=1", "RequiredAddon=0")},
        {"description keeps the add-on",
         "GDIFS",
         {"--description", "Act 1b"},
         replaced("Act 1", "Act 1b")},
        // Missing keys are not filled with the read defaults "desc" and "map".
        {"bare campaign",
         "BARE",
         {"--cd", "firestorm"},
         replaced("1=GDIFS\n", "1=GDIFS\n2=BARE\n") +
             "Description=\nScenario=\nCD=2\nRequiredAddon=0\n"},
        {"new campaign with the add-on",
         "NODFS",
         {"--addon", "on", "--map", "FSNOD01.MAP"},
         replaced("1=GDIFS\n", "1=GDIFS\n2=NODFS\n") +
             "\n[NODFS]\nDescription=\nScenario=FSNOD01.MAP\nRequiredAddon=1\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battlefs.ini", fs);
        std::vector<std::string> words = {"campaigns", "save", path, c.name};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const auto result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readBytes(path), c.bytes);
    }
}

// Splits a text into lines with their line ends kept, so that a change from CRLF to LF counts as a
// difference too. Returning true keeps the walk going to the end of the text.
std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> result;
    ini::forEachLine(bytes, [&](const ini::RawLine& line) {
        result.emplace_back(std::string(line.text) + std::string(line.eol));
        return true;
    });
    return result;
}

// Counts the lines that differ between two texts of as many lines; each of
// them must now hold `value`.
void countLinesChangedTo(const std::string& before, const std::string& after,
                         std::string_view value, int& differing) {
    const auto was = lines(before);
    const auto is = lines(after);
    // A failed ASSERT leaves this helper alone, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE. ASSERT also requires a function that returns void, hence
    // the count goes out through a reference. Equal sizes are needed before the loop may index
    // both lists.
    ASSERT_EQ(is.size(), was.size());
    differing = 0;
    for (std::size_t i = 0; i < was.size(); ++i) {
        if (was[i] != is[i]) {
            ++differing;
            EXPECT_EQ(ini::classifyLine(is[i]).value, value);
        }
    }
}

// On every real file: a save that gives no value leaves a listed campaign
// that has all its keys byte for byte; a new description changes that one line only.
TEST(CampaignsSave, PreservesTheBytesOfRealFiles) {
    SKIP_WITHOUT_REAL_FIXTURES();
    TempDir dir;
    // Counts the campaigns that were really compared. The loop below skips many, and the check at
    // the end keeps the test from passing when it has skipped nearly all of them.
    int complete = 0;
    for (const std::string& name : fixtureNames()) {
        SCOPED_TRACE(name);
        const std::string original = readBytes(fixture(name));
        // The kind is read from the part after the last "-", so "x-battlefs.ini" is judged as
        // "battlefs.ini". Without a "-", rfind gives npos, adding 1 wraps to 0, and the whole name
        // is used.
        const bool firestorm =
            kindFromFileName(name.substr(name.rfind('-') + 1)) == CampaignKind::Firestorm;
        // The copy gets the plain file name because the saves below pass no --kind and must find
        // the right kind by themselves.
        const std::string path = dir.write(firestorm ? "battlefs.ini" : "battle.ini", original);
        const std::vector<std::string> keys =
            firestorm ? std::vector<std::string>{"CD", "Scenario", "RequiredAddon", "Description"}
                      : std::vector<std::string>{"CD", "Scenario", "FinalMovie", "Description"};
        for (const std::string& campaign : ini::sectionNames(original)) {
            // A save writes the record's missing keys, so a campaign that lacks one could not keep
            // its bytes.
            const bool hasAllKeys = std::all_of(keys.begin(), keys.end(), [&](const auto& key) {
                return ini::findValue(original, campaign, key).has_value();
            });
            const auto addon = ini::readString(original, campaign, "RequiredAddon", "");
            const auto list = ini::sectionEntries(original, "Battles");
            // A save also adds a list entry for a campaign that has none, which would change the
            // file. Entry values may be quoted, and the names may differ in case from the section
            // header.
            const bool listed =
                list && std::any_of(list->begin(), list->end(), [&](auto& e) {
                    return e.hasValue && ini::sameName(ini::unquote(e.rawValue), campaign);
                });
            if (!hasAllKeys || !listed || (firestorm && addon != "0" && addon != "1")) {
                continue;
            }
            SCOPED_TRACE(campaign);
            ++complete;
            // The name comes straight from the file's bytes, so --raw hands it over without
            // conversion from UTF-8.
            const auto same = run({"campaigns", "save", path, campaign, "--raw"});
            ASSERT_EQ(same.status, 0) << same.err;
            EXPECT_EQ(readBytes(path), original);

            const auto changed =
                run({"campaigns", "save", path, campaign, "--description", "Changed"});
            ASSERT_EQ(changed.status, 0) << changed.err;
            int differing = 0;
            ASSERT_NO_FATAL_FAILURE(
                countLinesChangedTo(original, readBytes(path), "Changed", differing));
            // At most one, not exactly one: a description that already reads "Changed" leaves no
            // line different.
            EXPECT_LE(differing, 1);
            // Each campaign starts from the original again; otherwise the next comparison would
            // find the line changed here.
            dir.write(firestorm ? "battlefs.ini" : "battle.ini", original);
        }
    }
    EXPECT_GT(complete, 20);
}

// On every real file: the other keys that show prints, saved back with --set,
// leave the file byte for byte as a save without them leaves it (that one
// may add a missing key of the record); a new value changes that one line only.
TEST(CampaignsSave, OtherKeysRoundTripOnRealFiles) {
    if (!std::filesystem::is_directory(FIXTURES_DIR)) {
        GTEST_SKIP() << "the real campaign list files are not in " << FIXTURES_DIR;
    }
    TempDir dir;
    // Counts the campaigns that have keys beyond the record, for the check at the end that the
    // loop did real work.
    int withOtherKeys = 0;
    int untouched = 0;  // of those, campaigns whose record the save left as it was
    for (const std::string& name : fixtureNames()) {
        SCOPED_TRACE(name);
        const std::string original = readBytes(fixture(name));
        const std::string kind =
            kindFromFileName(name.substr(name.rfind('-') + 1)) == CampaignKind::Firestorm ? "fs"
                                                                                          : "ts";
        // The name "list.ini" does not carry the kind, so show and save both get it through
        // --kind.
        const std::string path = dir.write("list.ini", original);
        for (const std::string& campaign : ini::sectionNames(original)) {
            // The list itself is a section too, but it is no campaign and save refuses its name.
            if (ini::sameName(campaign, "Battles")) {
                continue;
            }
            SCOPED_TRACE(campaign);
            // With --raw the keys and values come out as the file's own bytes and can go back
            // through --set unchanged.
            const auto shown = run({"campaigns", "show", path, campaign, "--kind", kind, "--raw"});
            ASSERT_EQ(shown.status, 0) << shown.err;
            // The save without other keys is the base for the two below: once as it is, once with
            // all the keys that show printed, once with a single new value.
            const std::vector<std::string> save = {"campaigns", "save", path,   campaign,
                                                   "--kind",    kind,   "--raw"};
            std::vector<std::string> words = save;
            std::vector<std::string> keys;
            // The lines after "Description:" are the other keys, "KEY: VALUE".
            const std::size_t others = shown.out.find('\n', shown.out.find("\nDescription:") + 1);
            std::istringstream rest(shown.out.substr(others + 1));
            for (std::string line; std::getline(rest, line);) {
                const std::size_t colon = line.find(':');
                const std::string key = line.substr(0, colon);
                // Show prints repeated keys, but just the first of each name is given back. A
                // section with Side=0 and side=1 yields one "--set Side=0", which matches the
                // value already there; sending the second as well would ask for a different value
                // under the same name.
                if (std::none_of(keys.begin(), keys.end(),
                                 [&](const std::string& k) { return ini::sameName(k, key); })) {
                    keys.push_back(key);
                    // The padding after the colon belongs to the output, not to the value, so it
                    // is trimmed off before the pair is put together.
                    words.insert(
                        words.end(),
                        {"--set", key + "=" + std::string(ini::trim(line.substr(colon + 1)))});
                }
            }
            if (keys.empty()) {
                continue;
            }
            ++withOtherKeys;
            // This save comes first because it may add missing record keys or a list entry. The
            // later comparisons use its result, not the original, and so show the effect of --set
            // alone.
            ASSERT_EQ(run(save).status, 0);
            const std::string base = readBytes(path);
            untouched += base == original ? 1 : 0;
            const auto same = run(words);
            ASSERT_EQ(same.status, 0) << same.err;
            ASSERT_EQ(readBytes(path), base);

            std::vector<std::string> change = save;
            // Just the first key is changed, and the count below must be exactly one, which also
            // proves that --set replaced the line instead of adding another.
            change.insert(change.end(), {"--set", keys.front() + "=Changed"});
            const auto changed = run(change);
            ASSERT_EQ(changed.status, 0) << changed.err;
            int differing = 0;
            ASSERT_NO_FATAL_FAILURE(
                countLinesChangedTo(base, readBytes(path), "Changed", differing));
            EXPECT_EQ(differing, 1);
            dir.write("list.ini", original);
        }
    }
    // Both limits guard against a run that compares too little: the first against too few
    // campaigns with other keys, the second against a base that differs from the original nearly
    // everywhere.
    EXPECT_GT(withOtherKeys, 100);
    EXPECT_GT(untouched, 100);
}

TEST(CampaignsRemove, ErasesTheCampaignAndItsEntry) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kTs);
    const auto removed = run({"campaigns", "remove", path, "gdi1"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // The section goes together with its blank line, and the entries left are numbered again from
    // 1, so 2=NOD1 becomes 1=NOD1. The leading comment stays.
    EXPECT_EQ(readBytes(path),
              "; campaigns\r\n[Battles]\r\n1=NOD1\r\n\r\n[NOD1]\r\nCD=1\r\nScenario=nod1a.map\r\n"
              "FinalMovie=\r\nDescription=Nod\r\n");

    testing::WatchedFileSystem watched;
    const auto absent = run({"campaigns", "remove", path, "GDI1"}, watched);
    EXPECT_EQ(absent.status, 0) << absent.err;
    // Removing a campaign that is already gone is a success, and the file is not even written
    // again.
    EXPECT_EQ(watched.replaceCalls, 0);
}

TEST(CampaignsCommands, ConvertTextToAndFromTheFileEncoding) {
    TempDir dir;
    // The literal is split after \xAB because a hex escape takes in every hex digit that follows;
    // joined, the "a" would become part of the number.
    const std::string latin =
        "[Battles]\n1=Caf\xE9\n\n[Caf\xE9]\nDescription=\xAB"
        "a\xBB\n";
    const std::string utf8 = "[Battles]\n1=\xD0\x93\n\n[\xD0\x93]\nDescription=\xD0\x94\n";
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> words;  // after "campaigns"; FILE is inserted third
        int status;
        std::string out;
        std::string err;
        std::string bytesAfter;  // empty: unchanged
    };
    // Without --raw the words are UTF-8 and are converted to the file's encoding: the euro sign
    // and U+00DC are saved as \x80 and \xDC in a Windows-1252 file. A character that this encoding
    // lacks, such as U+03A9, is refused with the place where it stood, while the UTF-8 file takes
    // it. With --raw the bytes pass both ways unconverted. Messages show a key as it was typed,
    // not in its converted form.
    const Case cases[] = {
        {"show converts to UTF-8",
         latin,
         {"show", "Caf\xC3\xA9"},
         0,
         "Campaign:      Caf\xC3\xA9\nCD:            \nScenario:      \nFinalMovie:    \n"
         "Description:   \xC2\xAB"
         "a\xC2\xBB\n",
         "",
         ""},
        {"show --raw takes and gives bytes",
         latin,
         {"show", "Caf\xE9", "--raw"},
         0,
         "Campaign:      Caf\xE9\nCD:            \nScenario:      \nFinalMovie:    \n"
         "Description:   \xAB"
         "a\xBB\n",
         "",
         ""},
        {"save converts to Windows-1252",
         latin,
         {"save", "Caf\xC3\xA9", "--description", "\xE2\x82\xAC \xC3\x9C"},
         0,
         "",
         "",
         "[Battles]\n1=Caf\xE9\n\n[Caf\xE9]\nDescription=\x80 \xDC\nScenario=\nFinalMovie=\n"},
        {"save refuses what Windows-1252 cannot hold",
         latin,
         {"save", "Caf\xC3\xA9", "--description", "Omega \xCE\xA9"},
         1,
         "",
         "ravelin2-cli: The --description text holds \"\xCE\xA9\" (U+03A9), which a "
         "Windows-1252 file cannot hold.\n",
         ""},
        {"a name Windows-1252 cannot hold",
         latin,
         {"save", "\xE4\xB8\xAD", "--map", "x"},
         1,
         "",
         "ravelin2-cli: The campaign name holds \"\xE4\xB8\xAD\" (U+4E2D)",
         ""},
        {"text that is not UTF-8",
         latin,
         {"save", "Caf\xC3\xA9", "--map", "a\xE9"},
         1,
         "",
         "ravelin2-cli: The --map text is not valid UTF-8; give --raw",
         ""},
        {"--raw passes the bytes",
         latin,
         {"save", "Caf\xE9", "--map", "a\xE9", "--raw"},
         0,
         "",
         "",
         "[Battles]\n1=Caf\xE9\n\n[Caf\xE9]\nDescription=\xAB"
         "a\xBB\nScenario=a\xE9\n"
         "FinalMovie=\n"},
        {"a UTF-8 file takes any character",
         utf8,
         {"save", "\xD0\x93", "--description", "\xCE\xA9"},
         0,
         "",
         "",
         "[Battles]\n1=\xD0\x93\n\n[\xD0\x93]\nDescription=\xCE\xA9\nScenario=\nFinalMovie=\n"},
        {"--set converts key and value",
         latin,
         {"save", "Caf\xC3\xA9", "--set", "\xC3\x9C=\xE2\x82\xAC"},
         0,
         "",
         "",
         latin + "Scenario=\nFinalMovie=\n\xDC=\x80\n"},
        {"--set refuses what Windows-1252 cannot hold",
         latin,
         {"save", "Caf\xC3\xA9", "--set", "Side=\xCE\xA9"},
         1,
         "",
         "ravelin2-cli: The --set value holds \"\xCE\xA9\" (U+03A9)",
         ""},
        {"--set names the key as typed",
         latin,
         {"save", "Caf\xC3\xA9", "--set", "\xC3\x9C\r=1"},
         1,
         "",
         "ravelin2-cli: The key name \"\xC3\x9C\r\" contains a line break",
         ""},
        {"remove converts the name", latin, {"remove", "Caf\xC3\xA9"}, 0, "", "", "[Battles]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("battle.ini", c.bytes);
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "campaigns");
        // The path goes after the subcommand: "show", "Caf\xC3\xA9" becomes "campaigns", "show",
        // the path, then the name.
        words.insert(words.begin() + 2, path);
        const auto result = run(words);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        // Just the start of the message is compared, so a case may leave out the wording that
        // follows.
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
        // A refused save must leave the file as it was, which an empty bytesAfter stands for.
        EXPECT_EQ(readBytes(path), c.bytesAfter.empty() ? c.bytes : c.bytesAfter);
    }
}

TEST(CampaignsCommands, ReportFileErrorsAndRefusedNames) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kTs);
    const std::string folder = dir.file("battle.ini.d");
    std::filesystem::create_directory(folder);
    // The length is given because the text holds zero bytes; built from the bare literal, the
    // string would end after "[". The six bytes are a UTF-16 byte order mark and "[B".
    const std::string utf16 = dir.write("battlefs.ini", std::string("\xFF\xFE[\0B\0", 6));
    // A path that goes through a regular file as if it were a folder, which the system reports
    // differently from a missing folder.
    const std::string underFile = inside(path, "battle.ini");
    const std::string missing = dir.file("missing/battle.ini");
    struct Case {
        std::vector<std::string> words;  // after "campaigns"
        std::string err;                 // start of stderr
    };
    // Reading reports "Cannot open file"; a save to a place that cannot exist reports "Unable to
    // write to", since a missing file alone is no error for it. The refused names and values are
    // those that would change the structure of the file: "]" inside a section header, a line break
    // that would let "Side=0\n[X]" start a new section, or a key beginning with ";" that would
    // read back as a comment.
    const Case cases[] = {
        {{"list", missing},
         "ravelin2-cli: Cannot open file \"" + missing + "\". " + systemSays("No such file")},
        {{"show", missing, "GDI1"}, "ravelin2-cli: Cannot open file \"" + missing + "\"."},
        {{"remove", missing, "GDI1"}, "ravelin2-cli: Cannot open file \"" + missing + "\"."},
        {{"list", folder},
         "ravelin2-cli: Cannot open file \"" + folder + "\". It is a folder, not a regular file"},
        {{"save", folder, "GDI1", "--kind", "ts"}, "ravelin2-cli: Cannot open file \"" + folder},
        {{"list", underFile},
         "ravelin2-cli: Cannot open file \"" + underFile + "\". " + systemSays("Not a dir")},
        {{"save", underFile, "GDI1"}, "ravelin2-cli: Unable to write to " + underFile},
        {{"save", missing, "GDI1"}, "ravelin2-cli: Unable to write to " + missing},
        {{"list", utf16}, "ravelin2-cli: \"" + utf16 + "\" is UTF-16 text"},
        {{"save", utf16, "GDIFS"}, "ravelin2-cli: \"" + utf16 + "\" is UTF-16 text"},
        {{"save", path, "A]B"}, "ravelin2-cli: The campaign name \"A]B\" contains \"]\""},
        {{"save", path, " GDI1"}, "ravelin2-cli: The campaign name \" GDI1\" begins or ends"},
        {{"save", path, ""}, "ravelin2-cli: A campaign name is needed."},
        {{"save", path, "Battles"}, "ravelin2-cli: \"Battles\" names the campaign list"},
        {{"remove", path, "Battles"}, "ravelin2-cli: \"Battles\" names the campaign list"},
        {{"save", path, "GDI1", "--map", "a\nb"},
         "ravelin2-cli: The --map text contains a line break"},
        {{"save", path, "GDI1", "--set", "Side=0\n[X]"},
         "ravelin2-cli: The value of \"Side\" contains a line break"},
        {{"save", path, "GDI1", "--set", ";Side=0"}, "ravelin2-cli: The key name \";Side\" begins"},
        {{"save", path, "GDI1", "--set", "=0"}, "ravelin2-cli: The key name \"\" is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "campaigns");
        const auto result = run(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
    }
    // The cases share this file, so one comparison after the loop shows that none of the refused
    // saves and removes touched it.
    EXPECT_EQ(readBytes(path), kTs);
    EXPECT_FALSE(std::filesystem::exists(missing));

    testing::WatchedFileSystem full;
    // Makes the last step of the save fail, when the new text is ready to take the file's place.
    // The old contents must survive that, and the system's reason must reach the message.
    full.failReplace = true;
    const auto failed = run({"campaigns", "save", path, "GDI1", "--map", "x"}, full);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "ravelin2-cli: Unable to write to " + path + ". No space left on device\n");
    EXPECT_EQ(readBytes(path), kTs);
}

TEST(CampaignsSave, KeepsWhatAnotherWriterChangedBeforeTheLock) {
    TempDir dir;
    const std::string path = dir.write("battle.ini", kTs);
    // Another writer changes the file just before the save takes its lock.
    testing::WatchedFileSystem fs;
    // The hook runs inside the save, right before the lock is taken. The command in it is given no
    // file system of its own choice, so it works on the real file and does not come back to this
    // hook.
    fs.beforeLock = [&] {
        ASSERT_EQ(run({"ini", "set", path, "GDI1", "Description", "Changed meanwhile"}).status, 0);
        fs.beforeLock = nullptr;
    };

    ASSERT_EQ(run({"campaigns", "save", path, "GDI1", "--map", "new.map"}, fs).status, 0);

    // The save must build its result from the text it reads under the lock. Had it used what it
    // read earlier, the other writer's description would be lost; with --map alone given, the save
    // has no business with any other key.
    EXPECT_EQ(run({"ini", "get", path, "GDI1", "Description"}).out, "Changed meanwhile\n");
    EXPECT_EQ(run({"ini", "get", path, "GDI1", "Scenario"}).out, "new.map\n");
    EXPECT_EQ(run({"ini", "get", path, "GDI1", "CD"}).out, "0\n");
}

TEST(CampaignsSave, ASaveAndARemoveOfTheSameNewCampaignGiveTheFileBack) {
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const std::string& name : testing::fixtureNames()) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string original = readBytes(testing::fixture(name));
        const std::string path = dir.write("battle.ini", original);
        // The kind is given as "ts" for the Firestorm files as well, since the round trip concerns
        // the entry, the section and the blank line, whatever the list holds.
        ASSERT_EQ(run({"campaigns", "save", path, "RV2TEST", "--kind", "ts", "--map", "t.map",
                       "--description", "Test"})
                      .status,
                  0);
        // Proves that the save did change the file; without this, a save and a remove that both
        // did nothing would pass the comparison below.
        ASSERT_NE(readBytes(path), original);
        ASSERT_EQ(run({"campaigns", "remove", path, "RV2TEST"}).status, 0);
        EXPECT_EQ(readBytes(path), original);
    }
}

}  // namespace
}  // namespace rv2::cli
