#include "core/campaigns.h"

#include <algorithm>
#include <charconv>

#include "core/encoding.h"
#include "core/ini.h"
#include "core/parts.h"
#include "core/project_file.h"

namespace rv2 {

namespace {

// The file's bytes; a missing file reads as empty.
Result<TextFile> readListFile(FileSystem& fs, const std::string& path) {
    return readTextFile(fs, path, MissingFile::ReadsEmpty);
}

bool hasKey(ini::Document& document, std::string_view section, std::string_view key) {
    const auto range = document.findSection(section);
    if (!range) {
        return false;
    }
    for (std::size_t line = range->header + 1; line < range->end; ++line) {
        const ini::LineInfo info = document.info(line);
        if (info.kind == ini::LineKind::Entry && ini::sameName(info.name, key)) {
            return true;
        }
    }
    return false;
}

// The lines of a list as runs (Document::visitRuns) cut at line starts into
// up to eight parts of about `pieceSize` bytes; a single line is never cut.
using LineRuns = std::vector<std::pair<std::string_view, bool>>;
std::vector<LineRuns> cutRuns(const LineRuns& runs, std::size_t pieceSize) {
    std::size_t total = 0;
    for (const auto& run : runs) {
        total += run.first.size();
    }
    const std::size_t parts = std::clamp<std::size_t>(total / std::max<std::size_t>(1, pieceSize),
                                                      1, ini::kMostLineParts);
    const std::size_t each = (total + parts - 1) / parts;
    std::vector<LineRuns> cut(1);
    std::size_t inPart = 0;
    for (auto [text, folded] : runs) {
        while (folded && cut.size() < parts && inPart + text.size() > each) {
            const std::size_t at = ini::lineStartFrom(text, each - inPart);
            if (at > 0) {
                cut.back().emplace_back(text.substr(0, at), true);
            }
            text.remove_prefix(at);
            cut.emplace_back();
            inPart = 0;
        }
        if (!folded || !text.empty()) {
            cut.back().emplace_back(text, folded);
            inPart += text.size();
        }
        if (!folded && cut.size() < parts && inPart >= each) {
            cut.emplace_back();
            inPart = 0;
        }
    }
    return cut;
}

// The number of each entry of the list, in file order (0 for a key that is
// no number), and the entries that go. While the keys are 1..n in file
// order, the usual list, they are matched as text and no number is kept. A
// long list is read in parts at once, each part counting its keys on from
// its first one; the parts are then put together in order.
class ListNumbers {
public:
    template <class Removed>
    ListNumbers(ini::Document& document, const Removed& removed, std::size_t pieceSize) {
        LineRuns runs;
        document.visitRuns(kBattlesSection, [&](std::string_view text, bool folded) {
            runs.emplace_back(text, folded);
        });
        const std::vector<LineRuns> cut = cutRuns(runs, pieceSize);
        std::vector<Part> parts(cut.size());
        forEachPart(cut.size(), [&](std::size_t k) { parts[k].read(cut[k], removed); });
        std::size_t expected = 1;
        for (const Part& part : parts) {
            inOrder_ = inOrder_ && (part.count == 0 || (part.inOrder && part.start == expected));
            expected += part.count;
        }
        for (Part& part : parts) {
            if (!inOrder_) {
                if (part.inOrder) {
                    for (std::size_t k = 0; k < part.count; ++k) {
                        numbers_.push_back(part.start + k);
                    }
                } else {
                    numbers_.insert(numbers_.end(), part.numbers.begin(), part.numbers.end());
                }
            }
            if (firstRemoved_ == nullptr) {
                firstRemoved_ = part.firstRemoved;
            }
            removedNumbers_.insert(removedNumbers_.end(), part.removedNumbers.begin(),
                                   part.removedNumbers.end());
        }
        std::sort(removedNumbers_.begin(), removedNumbers_.end());
    }
    // Numbered 1..n in file order.
    bool inOrder() const { return inOrder_; }
    // Numbered 1..n without gaps or repeats, in any order.
    bool oneToN() const {
        if (inOrder_) {
            return true;
        }
        std::vector<bool> seen(numbers_.size() + 1, false);
        for (const std::size_t number : numbers_) {
            if (number == 0 || number > numbers_.size() || seen[number]) {
                return false;
            }
            seen[number] = true;
        }
        return true;
    }
    // The key of the first entry that goes, or null.
    const char* firstRemoved() const { return firstRemoved_; }
    // The numbers of the entries that go, sorted.
    const std::vector<std::size_t>& removedNumbers() const { return removedNumbers_; }

private:
    // On cache lines of its own: a part updates its count for every line.
    struct alignas(64) Part {
        std::size_t count = 0;
        std::size_t start = 0;             // the number of its first entry (0: none)
        bool inOrder = true;               // its keys are start, start + 1, ... in file order
        std::vector<std::size_t> numbers;  // once not inOrder
        const char* firstRemoved = nullptr;
        std::vector<std::size_t> removedNumbers;

        // Flattened, so that the visit of each line runs inline in the loop
        // that splits the lines.
        template <class Removed>
        [[gnu::flatten]] void read(const LineRuns& runs, const Removed& removed) {
            KeyCounter next;
            const auto add = [&](const ini::LineInfo& entry) {
                if (removed(entry)) {
                    if (firstRemoved == nullptr) {
                        firstRemoved = entry.name.data();
                    }
                    if (const auto number = ini::keyNumber(entry.name)) {
                        removedNumbers.push_back(*number);
                    }
                }
                ++count;
            };
            const auto line = [&](std::string_view text) {
                if (ini::LineInfo entry; inOrder && count > 0 && next.takeEntry(text, entry)) {
                    add(entry);
                    return;
                }
                const ini::LineInfo info = ini::classifyLine(text);
                if (info.kind != ini::LineKind::Entry) {
                    return;
                }
                if (count == 0) {
                    start = ini::keyNumber(info.name).value_or(0);
                    next = KeyCounter(start);
                    next.next();
                    inOrder = start != 0;
                    if (!inOrder) {
                        numbers.push_back(0);
                    }
                } else if (inOrder && next.matches(info.name)) {
                    next.next();
                } else {
                    if (inOrder) {
                        inOrder = false;
                        for (std::size_t k = 0; k < count; ++k) {
                            numbers.push_back(start + k);
                        }
                    }
                    numbers.push_back(ini::keyNumber(info.name).value_or(0));
                }
                add(info);
            };
            for (const auto& [text, folded] : runs) {
                if (!folded) {
                    line(text);
                    continue;
                }
                ini::forEachLineOf(text, [&](const ini::RawLine& raw) {
                    line(raw.text);
                    return true;
                });
            }
        }
    };

    bool inOrder_ = true;
    std::vector<std::size_t> numbers_;  // once not inOrder_
    const char* firstRemoved_ = nullptr;
    std::vector<std::size_t> removedNumbers_;
};

// The lowest positive number that no key of the list uses, from the keys one
// at a time. A list numbered 1..n in file order, the usual one, is only
// counted; the numbers of other keys are kept.
class FreeNumber {
public:
    FreeNumber() { next_.next(); }
    // Takes a line of the list; where it is an entry, gives true and its value.
    bool add(std::string_view line, std::string_view& value) {
        if (ini::LineInfo entry; next_.takeEntry(line, entry)) {
            value = entry.value;
            ++counted_;
            return true;
        }
        const ini::LineInfo info = ini::classifyLine(line);
        if (info.kind != ini::LineKind::Entry) {
            return false;
        }
        value = info.value;
        if (next_.matches(info.name)) {
            ++counted_;
            next_.next();
        } else if (const std::size_t number = ini::keyNumber(info.name).value_or(0);
                   number > counted_) {
            others_.push_back(number);
        }
        return true;
    }
    // The numbers used are 1..counted_ and the others.
    std::size_t lowest() {
        std::sort(others_.begin(), others_.end());
        std::size_t free = counted_ + 1;
        for (const std::size_t number : others_) {
            if (number > free) {
                break;
            }
            free += number == free ? 1 : 0;
        }
        return free;
    }

private:
    std::size_t counted_ = 0;
    KeyCounter next_;  // counted_ + 1
    std::vector<std::size_t> others_;
};

// The list as a save needs it.
struct ListFacts {
    bool exists = false;
    bool listed = false;         // an entry names the campaign
    std::size_t freeNumber = 1;  // the lowest positive number that no key uses
};

// One pass over the lines of the list. Flattened, so that the visit of each
// line runs inline in the loop that splits the lines.
[[gnu::flatten]] ListFacts listFacts(ini::Document& document, std::string_view name) {
    ListFacts facts;
    FreeNumber free;
    facts.exists = document.visitLines(kBattlesSection, [&](std::string_view line) {
        std::string_view value;
        if (free.add(line, value)) {
            // The name has no outer blanks; sameName, inline.
            facts.listed = facts.listed || ini::equalFolded(ini::trim(ini::unquote(value)), name);
        }
    });
    facts.freeNumber = free.lowest();
    return facts;
}

}  // namespace

std::optional<CampaignKind> kindFromFileName(std::string_view fileName) {
    if (ini::sameName(fileName, "battle.ini")) {
        return CampaignKind::TiberianSun;
    }
    if (ini::sameName(fileName, "battlefs.ini")) {
        return CampaignKind::Firestorm;
    }
    return std::nullopt;
}

std::optional<bool> addonFromText(std::string_view text) {
    if (text == "1") {
        return true;
    }
    if (text == "0") {
        return false;
    }
    return std::nullopt;
}

std::span<const std::string_view> campaignFieldKeys(CampaignKind kind) {
    static constexpr std::string_view kTiberianSun[] = {"CD", "Scenario", "FinalMovie",
                                                        "Description"};
    static constexpr std::string_view kFirestorm[] = {"Description", "Scenario", "CD",
                                                      "RequiredAddon"};
    if (kind == CampaignKind::TiberianSun) {
        return kTiberianSun;
    }
    return kFirestorm;
}

std::optional<std::string> campaignNameProblem(std::string_view name) {
    if (name.empty()) {
        return "A campaign name is needed.";
    }
    if (const auto problem = ini::sectionNameProblem(name)) {
        return "The campaign name \"" + std::string(name) + "\" " + *problem +
               "; a campaign list file cannot hold it.";
    }
    if (ini::sameName(name, kBattlesSection)) {
        return "\"" + std::string(name) +
               "\" names the campaign list itself and cannot be a campaign name.";
    }
    // Readers take one pair of quotes off a value, so the list entry would name another campaign.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        return "The campaign name " + std::string(name) +
               " is in double quotes, which readers of the list take off; a campaign list file "
               "cannot hold it.";
    }
    return std::nullopt;
}

std::optional<std::string> campaignValuesProblem(const CampaignValues& values) {
    const std::pair<std::string_view, const std::optional<std::string>*> fields[] = {
        {"Scenario", &values.scenario},
        {"FinalMovie", &values.finalMovie},
        {"Description", &values.description},
    };
    for (const auto& [field, value] : fields) {
        if (!*value) {
            continue;
        }
        if (const auto problem = ini::valueProblem(**value)) {
            return "The " + std::string(field) + " value " + *problem +
                   "; a campaign list file cannot hold it.";
        }
    }
    if (values.cdPosition && (*values.cdPosition < 0 || *values.cdPosition >= 4)) {
        return "The CD position must be one of 0 to 3.";
    }
    return std::nullopt;
}

Result<std::vector<std::string>> listCampaigns(FileSystem& fs, const std::string& path) {
    const Result<TextFile> file = readListFile(fs, path);
    if (!file) {
        return file.error();
    }
    return listCampaigns(file->view());
}

std::vector<std::string> listCampaigns(std::string_view bytes) {
    std::vector<std::string> names;
    const auto listed = [&](std::string_view name) { names.emplace_back(name); };
    CampaignLister lister;
    ini::SectionReader battles{std::string(kBattlesSection)};
    battles.feed(bytes, [&](ini::Entry entry) { lister.add(entry, true, listed); });
    lister.finish(listed);
    return names;
}

bool CampaignLister::placeOutOfOrder(std::string_view key) {
    number_ = fileOrder_ ? 0 : ini::keyNumber(key).value_or(0);
    inOrder_ = false;
    fileOrder_ = fileOrder_ || number_ == 0;
    return fileOrder_;
}

void CampaignLister::hold(std::string_view name, bool showable) {
    held_.push_back({number_, text_.keep(name), showable});
}

std::vector<std::string_view> CampaignLister::rest() const {
    // Unless the list is in file order, the names handed on are 1..passed_ in
    // order, so the list is numbered when the rest is passed_+1..count_.
    const std::span<const Held> rest(held_.begin() + static_cast<std::ptrdiff_t>(heldFrom_),
                                     held_.end());
    std::vector<std::string_view> byNumber(rest.size());
    std::vector<bool> taken(rest.size(), false);
    const bool numbered = !fileOrder_ && std::all_of(rest.begin(), rest.end(), [&](const Held& h) {
        if (h.number <= passed_ || h.number > count_ || taken[h.number - passed_ - 1]) {
            return false;
        }
        taken[h.number - passed_ - 1] = true;
        byNumber[h.number - passed_ - 1] = h.name;
        return true;
    });
    if (numbered) {
        return byNumber;
    }
    std::vector<std::string_view> inFileOrder;
    inFileOrder.reserve(rest.size());
    for (const Held& h : rest) {
        inFileOrder.push_back(h.name);
    }
    return inFileOrder;
}

namespace {

CampaignRecord recordFrom(CampaignKind kind, const std::vector<ini::Entry>& entries) {
    const auto read = [&](std::string_view key, std::string_view fallback) {
        return ini::readString(entries, key, fallback);
    };
    CampaignRecord record;
    if (kind == CampaignKind::TiberianSun) {
        record.cd = read("CD", "");
        record.scenario = read("Scenario", "");
        record.finalMovie = read("FinalMovie", "");
        record.description = read("Description", "");
    } else {
        record.description = read("Description", "desc");
        record.scenario = read("Scenario", "map");
        record.cd = read("CD", "disc");
        record.requiredAddon = read("RequiredAddon", "addon");
    }
    return record;
}

}  // namespace

Result<CampaignRecord> readCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                                    std::string_view name) {
    const Result<TextFile> file = readListFile(fs, path);
    if (!file) {
        return file.error();
    }
    return recordFrom(kind,
                      ini::sectionEntries(file->view(), name).value_or(std::vector<ini::Entry>{}));
}

CampaignRecord readCampaign(CampaignKind kind, const std::vector<ini::Entry>& entries) {
    return recordFrom(kind, entries);
}

CampaignRecord defaultCampaignRecord(CampaignKind kind) {
    return recordFrom(kind, {});
}

std::optional<std::string> otherKeysProblem(CampaignKind kind,
                                            std::span<const KeyValue> otherKeys) {
    const std::span<const std::string_view> fields = campaignFieldKeys(kind);
    for (auto at = otherKeys.begin(); at != otherKeys.end(); ++at) {
        const std::string& key = at->first;
        const std::string& value = at->second;
        const std::string quoted = "\"" + key + "\"";
        if (const auto problem = ini::keyNameProblem(key)) {
            return "The key name " + quoted + " " + *problem +
                   "; a campaign list file cannot hold it.";
        }
        if (const auto problem = ini::valueProblem(value)) {
            return "The value of " + quoted + " " + *problem +
                   "; a campaign list file cannot hold it.";
        }
        if (std::any_of(fields.begin(), fields.end(),
                        [&](std::string_view field) { return ini::sameName(field, key); })) {
            return "The key " + quoted +
                   " is one of the campaign's own values; it cannot be given as another key.";
        }
        if (std::any_of(otherKeys.begin(), at, [&](const KeyValue& earlier) {
                return ini::sameName(earlier.first, key);
            })) {
            return "The key " + quoted + " is given twice.";
        }
    }
    return std::nullopt;
}

Status saveCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                    std::string_view name, const CampaignValues& values) {
    if (auto problem = campaignNameProblem(name)) {
        return Error{std::move(*problem)};
    }
    if (auto problem = campaignValuesProblem(values)) {
        return Error{std::move(*problem)};
    }
    if (auto problem = otherKeysProblem(kind, values.otherKeys)) {
        return Error{std::move(*problem)};
    }
    return editIniFile(
        fs, path, MissingFile::ReadsEmpty,
        [&](ini::Document& document, TextEncoding) -> Result<bool> {
            bool changed = false;
            const auto set = [&](std::string_view section, std::string_view key,
                                 std::string_view value) {
                changed = document.setValue(section, key, value) || changed;
            };
            // A value not given keeps what the section holds; a missing key gets the default.
            const auto setGiven = [&](std::string_view key, const std::optional<std::string>& value,
                                      std::string_view fallback) {
                if (value) {
                    set(name, key, *value);
                } else if (!hasKey(document, name, key)) {
                    set(name, key, fallback);
                }
            };

            // A new campaign is listed under the lowest positive number no key uses.
            // A file without a list gets it before the campaign's own section.
            const ListFacts list = listFacts(document, name);
            const bool listed = list.listed;
            const auto addListEntry = [&] {
                document.addEntry(kBattlesSection, std::to_string(list.freeNumber), name);
                changed = true;
            };
            const bool listFirst = !listed && !list.exists;
            if (listFirst) {
                addListEntry();
            }

            const std::string_view cd =
                values.cdPosition ? kCdCodes[static_cast<std::size_t>(*values.cdPosition)] : "";
            const std::optional<std::string> addon =
                values.addon ? std::optional<std::string>(*values.addon ? "1" : "0") : std::nullopt;
            if (kind == CampaignKind::TiberianSun) {
                if (values.cdPosition) {
                    set(name, "CD", cd);
                }
                setGiven("Scenario", values.scenario, "");
                setGiven("FinalMovie", values.finalMovie, "");
                setGiven("Description", values.description, "");
            } else {
                setGiven("Description", values.description, "");
                setGiven("Scenario", values.scenario, "");
                if (values.cdPosition) {
                    set(name, "CD", cd);
                }
                setGiven("RequiredAddon", addon, "0");
            }
            for (const auto& [key, value] : values.otherKeys) {
                set(name, key, value);
            }
            if (!listed && !listFirst) {
                addListEntry();
            }
            return changed;
        });
}

Result<bool> holdsCampaign(FileSystem& fs, const std::string& path, std::string_view name) {
    const Result<TextFile> file = readListFile(fs, path);
    if (!file) {
        return file.error();
    }
    if (ini::sectionBody(file->view(), name) != std::string_view::npos) {
        return true;
    }
    const std::vector<std::string> listed = listCampaigns(file->view());
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& entry) { return ini::sameName(entry, name); });
}

Status removeCampaign(FileSystem& fs, const std::string& path, std::string_view name,
                      std::size_t pieceSize) {
    if (auto problem = campaignNameProblem(name)) {
        return Error{std::move(*problem)};
    }
    return editIniFile(
        fs, path, MissingFile::ReadsEmpty,
        [&](ini::Document& document, TextEncoding) -> Result<bool> {
            // One pass to learn which numbers go and whether the list is 1..n,
            // one to write the list anew without them, later keys closing the gap.
            // An entry goes when it names the campaign; the name has no outer
            // blanks (sameName, inline).
            const auto removed = [&](const ini::LineInfo& entry) {
                return ini::equalFolded(ini::trim(ini::unquote(entry.value)), name);
            };
            const ListNumbers list(document, removed, pieceSize);
            const char* firstRemoved = list.firstRemoved();
            const std::vector<std::size_t>& removedNumbers = list.removedNumbers();
            bool changed = firstRemoved != nullptr;
            if (changed) {
                const bool renumber = list.oneToN();
                // A list numbered 1..n in file order keeps the entries before
                // the first that goes as they are: the rewrite starts there.
                const bool fromFirst = list.inOrder();
                document.rewriteEntries(
                    kBattlesSection,
                    [&](const ini::LineInfo& entry) {
                        using Change = ini::Document::EntryChange;
                        if (removed(entry)) {
                            return Change{Change::Kind::Drop, {}};
                        }
                        const std::size_t number = ini::keyNumber(entry.name).value_or(0);
                        const auto below = static_cast<std::size_t>(
                            std::lower_bound(removedNumbers.begin(), removedNumbers.end(), number) -
                            removedNumbers.begin());
                        if (!renumber || below == 0) {
                            return Change{};
                        }
                        // The rewrite reads the key before this thread asks again.
                        thread_local char key[24];
                        const auto written = std::to_chars(key, key + sizeof key, number - below);
                        return Change{Change::Kind::Rename,
                                      {key, static_cast<std::size_t>(written.ptr - key)}};
                    },
                    fromFirst ? firstRemoved : nullptr, pieceSize);
            }
            // A repeated section would come to light once the first is gone: erase them all.
            while (document.eraseSection(name)) {
                changed = true;
            }
            return changed;
        });
}

}  // namespace rv2
