// Inputs that the fuzz targets found, as table cases: each edit, the bytes
// it gives and what a read gives afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "core/campaigns.h"
#include "core/ini.h"
#include "memory_filesystem.h"

namespace rv2 {
namespace {

struct EditCase {
    std::string title;
    std::string before;
    std::function<void(ini::Document&)> edit;
    std::string after;
    std::string section;  // read afterwards
    std::string key;
    std::string read;
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.title;
}

class FuzzFindingsTest : public testing::TestWithParam<EditCase> {};

TEST_P(FuzzFindingsTest, EditGivesTheBytesAndReadsBack) {
    const EditCase& c = GetParam();
    ini::Document document(c.before);
    c.edit(document);
    EXPECT_EQ(document.bytes(), c.after);
    EXPECT_EQ(ini::readString(document.bytes(), c.section, c.key, "(missing)"), c.read);
}

const auto setValue = [](std::string section, std::string key, std::string value) {
    return [=](ini::Document& d) { d.setValue(section, key, value); };
};
const auto removeKey = [](std::string section, std::string key) {
    return [=](ini::Document& d) { d.removeKey(section, key); };
};

INSTANTIATE_TEST_SUITE_P(
    Ini, FuzzFindingsTest,
    testing::Values(
        // A byte-order mark inside the file is part of the line's text for
        // edits; reads must agree, or a write adds a second key that reads
        // never reach.
        EditCase{"ByteOrderMarkBeginningASectionsFirstLine", "[S]\r\n\xef\xbb\xbfkd=l\r\n",
                 setValue("S", "kd", "new"), "[S]\r\n\xef\xbb\xbfkd=l\r\nkd=new\r\n", "S", "kd",
                 "new"},
        // A file without a final line end keeps that shape: the line before
        // a removed last line gives up its line end.
        EditCase{"RemovedLastLineWithoutLineEnd", "[Sec]\nlast=1", removeKey("Sec", "last"),
                 "[Sec]", "Sec", "last", "(missing)"},
        // ... and a blank line that gives it up goes with it.
        EditCase{"RemovedLastLineAfterABlankLine", "[S]\n\rr=", removeKey("S", "r"), "[S]\n", "S",
                 "r", "(missing)"},
        // Between a lone CR and a LF the removed line's end stays, so that
        // the lines around it do not read as one CR LF.
        EditCase{"RemovedLineBetweenLoneCrAndLf", "[G]\ra=\n\n", removeKey("G", "a"), "[G]\r\n\n",
                 "G", "a", "(missing)"},
        // A first key without "=" reads as missing, so an empty value is a change.
        EditCase{"KeyWithoutValueBeforeTheSameKeyWithOne", "[B]\re\ne=", setValue("B", "e", ""),
                 "[B]\re=\ne=", "B", "e", ""},
        // A marked header pasted below itself is a key with the mark in its
        // name; removing it takes that one line and keeps the header.
        EditCase{"RemovedPastedCopyOfAMarkedHeader",
                 "\xef\xbb\xbf[v=1S ]\r\xef\xbb\xbf[v=1S ]\r\r;\r",
                 removeKey("v=1S", "\xef\xbb\xbf[v"), "\xef\xbb\xbf[v=1S ]\r\r;\r", "v=1S",
                 "\xef\xbb\xbf[v", "(missing)"}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.title; });

// A campaign that an entry under a non-number key names is listed already: a
// save changes its values and adds no second entry.
TEST(CampaignFuzzFindings, NameUnderANonNumberKeyIsNotListedAgain) {
    MemoryFileSystem fs;
    const std::string path = "/f/battle.ini";
    fs.files[path] = "[Battles]\r\nX=X\r\n\r\n[X]\r\nScenario=\r\n";
    ASSERT_TRUE(
        saveCampaign(fs, CampaignKind::TiberianSun, path, "X", {0, "X.MAP", "", false, "D"}).ok());
    EXPECT_EQ(fs.files[path],
              "[Battles]\r\nX=X\r\n\r\n[X]\r\nScenario=X.MAP\r\nCD=-1\r\nFinalMovie=\r\n"
              "Description=D\r\n");
    EXPECT_EQ(listCampaigns(fs, path).value(), std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace rv2
