// Campaign operations on any bytes: a save lists the campaign exactly once and
// reads back, other keys included; a repeated save changes nothing, a remove
// leaves no trace.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/campaigns.h"
#include "core/ini.h"
#include "fuzz_support.h"
#include "memory_filesystem.h"

namespace {

using namespace rv2;

const std::string kPath = "/fuzz/battle.ini";

// Counts repeated listings one by one, comparing with ini::sameName, not byte by byte.
std::size_t timesListed(MemoryFileSystem& fs, std::string_view name) {
    const Result<std::vector<std::string>> names = listCampaigns(fs, kPath);
    FUZZ_CHECK(names.ok());
    std::size_t count = 0;
    for (const std::string& listed : *names) {
        count += ini::sameName(listed, name) ? 1 : 0;
    }
    return count;
}

// Whether an entry of "Battles" names the campaign.
bool named(std::string_view bytes, std::string_view name) {
    // A file without the section is treated like one with an empty list.
    for (const ini::Entry& entry :
         ini::sectionEntries(bytes, kBattlesSection).value_or(std::vector<ini::Entry>{})) {
        if (entry.hasValue && ini::sameName(ini::unquote(entry.rawValue), name)) {
            return true;
        }
    }
    return false;
}

// True when neither trim nor unquote would alter the value. Only such values are compared exactly
// after a save.
bool readsBack(std::string_view value) {
    return ini::trim(value) == value && ini::unquote(value) == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitInput(data, size);
    MemoryFileSystem fs;
    fs.files[kPath] = std::string(input.file);
    const Result<std::vector<std::string>> names = listCampaigns(fs, kPath);
    if (!names) {
        return 0;  // UTF-16 text is refused
    }
    // Using a name from the file's own list lets inputs reach the saving of a campaign that is
    // already there, not only of new ones.
    const std::string name(input.field(0, names->empty() ? "FUZZ" : names->front()));
    CampaignValues values;
    // The length of the field picks the position: 4 bytes give none, 5 give 1 and 7 give 3, so the
    // result is none or 0 to 3.
    values.cdPosition = input.field(1, "1").size() % 5 == 4
                            ? std::nullopt
                            : std::optional<int>(static_cast<int>(input.field(1, "1").size() % 4));
    values.scenario = std::string(input.field(2, "FUZZ.MAP"));
    values.finalMovie = std::string(input.field(3, ""));
    values.description = std::string(input.field(4, "Fuzzed campaign"));
    values.otherKeys = {{std::string(input.field(5, "Side")), std::string(input.field(6, "0"))}};
    // A refused key is replaced instead of ending the run, so the rest of the input is still
    // tried.
    if (otherKeysProblem(CampaignKind::TiberianSun, values.otherKeys)) {
        values.otherKeys.front() = {"Side", "0"};
    }
    // The checks below demand that the save succeeds, so names and values that the core refuses
    // end the run here.
    if (campaignNameProblem(name) || campaignValuesProblem(values)) {
        return 0;
    }

    // A campaign that no entry names gets listed once; the listing of one that
    // an entry names already stays as it was.
    const std::size_t listedBefore = timesListed(fs, name);
    const bool namedBefore = named(input.file, name);
    FUZZ_CHECK(saveCampaign(fs, CampaignKind::TiberianSun, kPath, name, values).ok());
    const std::string saved = fs.files[kPath];
    // With an entry naming the campaign the count must not move, even if it was 2; without one it
    // must be exactly 1.
    FUZZ_CHECK(timesListed(fs, name) == (namedBefore ? listedBefore : 1));
    const Result<CampaignRecord> record = readCampaign(fs, CampaignKind::TiberianSun, kPath, name);
    FUZZ_CHECK(record.ok());
    if (readsBack(*values.scenario) && readsBack(*values.description)) {
        FUZZ_CHECK(record->scenario == *values.scenario);
        FUZZ_CHECK(record->description == *values.description);
    }
    // References into values, which must stay unchanged until the second save below.
    const auto& [otherKey, otherValue] = values.otherKeys.front();
    if (readsBack(otherValue)) {
        FUZZ_CHECK(ini::readString(saved, name, otherKey, "(missing)") == otherValue);
    }
    FUZZ_CHECK(saveCampaign(fs, CampaignKind::TiberianSun, kPath, name, values).ok());
    // The repeated save must leave the file the same byte for byte, not merely equal in meaning.
    FUZZ_CHECK(fs.files[kPath] == saved);

    FUZZ_CHECK(removeCampaign(fs, kPath, name).ok());
    FUZZ_CHECK(timesListed(fs, name) == 0);
    // A section left behind without keys would still fail this, since an empty entry list counts
    // as found.
    FUZZ_CHECK(!ini::sectionEntries(fs.files[kPath], name));
    return 0;
}
