#include "core/campaign_fix.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/encoding.h"
#include "core/ini.h"
#include "core/text_file.h"

namespace rv2 {

namespace {

constexpr std::string_view kCampaignKeys[] = {"CD", "Scenario", "FinalMovie", "RequiredAddon",
                                              "Description"};

// Names as the engine matches them: ASCII case folded. The names are views
// into the file's bytes, already without outer blanks.
struct FoldedHash {
    std::size_t operator()(std::string_view name) const {
        std::size_t hash = 14695981039346656037ull;
        for (char c : name) {
            hash = (hash ^ static_cast<unsigned char>(ini::foldCase(c))) * 1099511628211ull;
        }
        return hash;
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const { return ini::equalFolded(a, b); }
};
template <class Value>
using FoldedMap = std::unordered_map<std::string_view, Value, FoldedHash, FoldedEqual>;

bool allDigits(std::string_view key) {
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct ListEntry {
    std::size_t line = 0;   // 0-based
    std::string_view text;  // the whole line, without its line end
    std::string_view key;
    std::string_view name;  // as a read gives it
    bool kept = true;
    std::string newKey;  // empty when the key stays
};

// What the first section of a name holds, as far as the mends ask.
struct SectionFacts {
    std::size_t header = 0;  // 0-based line
    std::string_view name;
    bool campaign = false;  // holds one of the campaign keys
    bool scenarioSeen = false;
    bool hasScenario = false;  // its first "Scenario" is not empty
};

// A value rewritten without what readers strip.
struct ValueRewrite {
    std::size_t line = 0;
    std::string text;  // the whole new line
    bool blanks = false;
    bool quotes = false;
    std::string_view key;
};

class Fixer {
public:
    Fixer(std::string_view bytes, const FixOptions& options)
        : bytes_(bytes), options_(options), encoding_(detectEncoding(bytes)) {}

    FixResult run(CampaignKind kind) {
        FixResult result;
        if (encoding_ != TextEncoding::Utf16) {
            scan();
            planList();
            if (!mends_.empty()) {
                result.bytes = apply();
                result.changed = true;
            }
        }
        if (!result.changed) {
            result.bytes = std::string(bytes_);
        }
        std::stable_sort(mends_.begin(), mends_.end(),
                         [](const Mend& a, const Mend& b) { return a.line < b.line; });
        result.mends = std::move(mends_);
        result.left = checkCampaignFile(result.bytes, kind);
        result.errorsLeft = static_cast<std::size_t>(
            std::count_if(result.left.begin(), result.left.end(),
                          [](const Finding& f) { return f.severity == Severity::Error; }));
        return result;
    }

private:
    std::string shown(std::string_view text) const { return toUtf8(text, encoding_); }
    std::string quoted(std::string_view text) const { return "\"" + shown(text) + "\""; }

    void mend(std::size_t line, std::string_view code, std::string message) {
        mends_.push_back({line + 1, std::string(code), std::move(message)});
    }

    void scan() {
        sectionIndex_.reserve(bytes_.size() / 128);
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t current = kNone;  // index into sections_ of a first campaign section
        bool inBattles = false;
        bool battlesSeen = false;
        bool inSection = false;
        ini::forEachLine(bytes_, [&](const ini::RawLine& line) {
            const ini::LineInfo info = ini::classifyLine(line.text);
            if (info.kind == ini::LineKind::Section) {
                inSection = true;
                const bool battles = ini::sameName(info.name, kBattlesSection);
                inBattles = battles && !battlesSeen;
                battlesSeen = battlesSeen || battles;
                const auto [at, inserted] = sectionIndex_.try_emplace(info.name, sections_.size());
                current = kNone;
                if (inserted) {
                    sections_.push_back({line.number, info.name});
                    if (!battles) {
                        current = at->second;
                    }
                }
                return true;
            }
            if (info.kind != ini::LineKind::Entry || !inSection) {
                return true;
            }
            // Readers see only the first section of a name; repeats are left as they are.
            if (inBattles) {
                entries_.push_back(
                    {line.number, line.text, info.name, ini::unquote(info.value), true, {}});
            } else if (current != kNone) {
                noteCampaignKey(sections_[current], info);
            } else {
                return true;
            }
            if (options_.normaliseValues) {
                planValue(line, info);
            }
            return true;
        });
    }

    void noteCampaignKey(SectionFacts& section, const ini::LineInfo& info) {
        // The name is without outer blanks already.
        for (std::string_view key : kCampaignKeys) {
            if (ini::equalFolded(info.name, key)) {
                section.campaign = true;
            }
        }
        if (!section.scenarioSeen && ini::equalFolded(info.name, "Scenario")) {
            section.scenarioSeen = true;
            section.hasScenario = !ini::unquote(info.value).empty();
        }
    }

    // Quotes go only where the text inside them reads back the same without
    // them: not when it has blanks at an end or a second pair of quotes.
    void planValue(const ini::RawLine& line, const ini::LineInfo& info) {
        const std::size_t equals = line.text.find('=');
        const std::string_view raw = line.text.substr(equals + 1);
        const std::string_view inner = ini::unquote(info.value);
        const bool dequote = inner.size() != info.value.size() &&
                             ini::unquote(inner).size() == inner.size() &&
                             ini::trim(inner).size() == inner.size();
        const std::string_view value = dequote ? inner : info.value;
        if (value.size() == raw.size()) {
            return;
        }
        ValueRewrite rewrite;
        rewrite.line = line.number;
        rewrite.text = std::string(line.text.substr(0, equals + 1)) + std::string(value);
        rewrite.blanks = info.value.size() != raw.size();
        rewrite.quotes = dequote;
        rewrite.key = info.name;
        const std::string what = "The value of " + quoted(info.name);
        if (rewrite.blanks) {
            mend(line.number, "value-blanks", what + " is written without the blanks around it.");
        }
        if (rewrite.quotes) {
            mend(line.number, "quoted-value", what + " is written without its quotes.");
        }
        values_.push_back(std::move(rewrite));
    }

    const SectionFacts* sectionOf(std::string_view name) const {
        const auto at = sectionIndex_.find(ini::trim(name));
        return at == sectionIndex_.end() ? nullptr : &sections_[at->second];
    }

    void planList() {
        if (options_.dropDangling) {
            for (ListEntry& entry : entries_) {
                if (entry.name.empty()) {
                    entry.kept = false;
                    mend(entry.line, "empty-name",
                         "The entry under key " + quoted(entry.key) +
                             " named no campaign and is dropped.");
                } else if (sectionOf(entry.name) == nullptr) {
                    entry.kept = false;
                    mend(entry.line, "missing-section",
                         "Campaign " + quoted(entry.name) +
                             " had no section; its entry is dropped.");
                }
            }
        }
        FoldedMap<std::size_t> firstLine;
        firstLine.reserve(entries_.size());
        for (ListEntry& entry : entries_) {
            if (!entry.kept) {
                continue;
            }
            const auto [first, inserted] = firstLine.try_emplace(ini::trim(entry.name), entry.line);
            if (inserted) {
                continue;
            }
            const SectionFacts* section = sectionOf(entry.name);
            if (section == nullptr || section->hasScenario) {
                entry.kept = false;
                mend(entry.line, "duplicate-entry",
                     "Campaign " + quoted(entry.name) + " was listed again (first at line " +
                         std::to_string(first->second + 1) + "); this entry is dropped.");
            }
        }
        renumber();
        if (options_.listUnlisted) {
            listUnlisted(firstLine);
        }
    }

    // Why List does not show a numbered entry as it stands, as check names it.
    std::string_view numberingCode(const ListEntry& entry,
                                   std::unordered_map<std::size_t, std::size_t>& firstOfNumber) {
        if (entry.key.size() > 1 && entry.key.front() == '0') {
            return "leading-zero";
        }
        const auto number = ini::keyNumber(entry.key);
        if (!number || *number > entries_.size()) {
            return "key-out-of-range";
        }
        if (firstOfNumber.at(*number) != entry.line) {
            return "duplicate-key";
        }
        return "numbering-gap";
    }

    void renumber() {
        // A list of numbers, once the dropped entries are gone.
        if (entries_.empty() ||
            !std::all_of(entries_.begin(), entries_.end(),
                         [](const ListEntry& e) { return !e.kept || allDigits(e.key); })) {
            return;
        }
        // 1..n once each, in any order: List shows it whole in number order.
        std::vector<bool> seen(entries_.size() + 1, false);
        bool whole = true;
        std::unordered_map<std::size_t, std::size_t> firstOfNumber;
        for (const ListEntry& entry : entries_) {
            const auto number = ini::keyNumber(entry.key);
            if (number) {
                firstOfNumber.try_emplace(*number, entry.line);
            }
            if (!number || *number == 0 || *number > entries_.size() || seen[*number]) {
                whole = false;
            } else {
                seen[*number] = true;
            }
        }
        std::vector<ListEntry*> order;
        for (ListEntry& entry : entries_) {
            if (entry.kept) {
                order.push_back(&entry);
            }
        }
        if (whole) {
            if (order.size() == entries_.size()) {
                return;
            }
            std::sort(order.begin(), order.end(), [](const ListEntry* a, const ListEntry* b) {
                return *ini::keyNumber(a->key) < *ini::keyNumber(b->key);
            });
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            ListEntry& entry = *order[i];
            const std::string key = std::to_string(i + 1);
            if (entry.key == key) {
                continue;
            }
            const std::string_view code =
                whole ? std::string_view("numbering-gap") : numberingCode(entry, firstOfNumber);
            mend(entry.line, code,
                 "Key " + quoted(entry.key) + " of campaign " + quoted(entry.name) +
                     " is renumbered " + key + ".");
            entry.newKey = key;
        }
    }

    void listUnlisted(const FoldedMap<std::size_t>& listed) {
        // Numbers that keys use once renumbered; new entries take the lowest free ones.
        std::vector<bool> used(entries_.size() + sections_.size() + 2, false);
        const auto use = [&](std::string_view key) {
            if (const auto number = ini::keyNumber(key); number && *number < used.size()) {
                used[*number] = true;
            }
        };
        for (const ListEntry& entry : entries_) {
            if (entry.kept) {
                use(entry.newKey.empty() ? entry.key : std::string_view(entry.newKey));
            }
        }
        std::size_t free = 1;
        for (const SectionFacts& section : sections_) {
            // A name in quotes or empty would not read back as the section's name.
            if (!section.campaign || section.name.empty() ||
                ini::unquote(section.name).size() != section.name.size() ||
                ini::sameName(section.name, kBattlesSection) || listed.contains(section.name)) {
                continue;
            }
            while (used[free]) {
                ++free;
            }
            used[free] = true;
            mend(section.header, "unlisted-campaign",
                 "Campaign section [" + shown(section.name) + "] is listed under key " +
                     std::to_string(free) + ".");
            additions_.push_back({std::to_string(free), section.name});
        }
    }

    // The entry's line with another key, the rest of the line as it is.
    static std::string renamed(std::string_view text, std::string_view key) {
        const std::string_view name = ini::classifyLine(text).name;
        const auto at = static_cast<std::size_t>(name.data() - text.data());
        return std::string(text.substr(0, at)) + std::string(key) +
               std::string(text.substr(at + name.size()));
    }

    // The changed lines in line order: a new text (the line end stays) or a drop.
    struct LineEdit {
        std::size_t line;
        bool drop;
        std::string text;
    };

    std::vector<LineEdit> lineEdits() {
        std::vector<LineEdit> edits;
        std::size_t value = 0;
        const auto valuesBefore = [&](std::size_t line) {
            for (; value < values_.size() && values_[value].line < line; ++value) {
                edits.push_back({values_[value].line, false, std::move(values_[value].text)});
            }
        };
        for (const ListEntry& entry : entries_) {
            valuesBefore(entry.line);
            std::optional<std::string> normalised;
            if (value < values_.size() && values_[value].line == entry.line) {
                normalised = std::move(values_[value++].text);
            }
            if (!entry.kept) {
                edits.push_back({entry.line, true, {}});
            } else if (!entry.newKey.empty()) {
                edits.push_back({entry.line, false,
                                 renamed(normalised ? *normalised : entry.text, entry.newKey)});
            } else if (normalised) {
                edits.push_back({entry.line, false, std::move(*normalised)});
            }
        }
        valuesBefore(static_cast<std::size_t>(-1));
        return edits;
    }

    // The old bytes with the changed lines, copied in runs; the new entries
    // are then added as a save adds them.
    std::string apply() {
        const std::vector<LineEdit> edits = lineEdits();
        std::string out;
        out.reserve(bytes_.size() + 32 * additions_.size());
        std::size_t copied = 0;
        std::size_t next = 0;
        bool droppedLastLine = false;  // a last line without a line end
        ini::forEachLine(bytes_, [&](const ini::RawLine& line) {
            if (next == edits.size()) {
                return false;
            }
            if (line.number != edits[next].line) {
                return true;
            }
            const auto start = static_cast<std::size_t>(line.text.data() - bytes_.data());
            out.append(bytes_.substr(copied, start - copied));
            if (!edits[next].drop) {
                out += edits[next].text;
                out += line.eol;
            } else if (line.eol.empty()) {
                droppedLastLine = true;
            }
            copied = start + line.text.size() + line.eol.size();
            ++next;
            return true;
        });
        out.append(bytes_.substr(copied));
        // The file keeps its form: no line end after its last line.
        if (droppedLastLine) {
            const std::size_t eol = out.ends_with("\r\n")                        ? 2
                                    : out.ends_with('\n') || out.ends_with('\r') ? 1
                                                                                 : 0;
            out.resize(out.size() - eol);
        }
        if (additions_.empty()) {
            return out;
        }
        ini::Document document(std::move(out));
        for (const Addition& addition : additions_) {
            document.setValue(kBattlesSection, addition.key, addition.name);
        }
        return document.bytes();
    }

    struct Addition {
        std::string key;
        std::string_view name;
    };

    std::string_view bytes_;
    const FixOptions& options_;
    TextEncoding encoding_;
    std::vector<SectionFacts> sections_;   // first sections of each name, in file order
    FoldedMap<std::size_t> sectionIndex_;  // name -> index into sections_
    std::vector<ListEntry> entries_;       // entries of the first [Battles], in file order
    std::vector<ValueRewrite> values_;
    std::vector<Addition> additions_;
    std::vector<Mend> mends_;
};

}  // namespace

FixResult fixCampaignFile(std::string_view bytes, CampaignKind kind, const FixOptions& options) {
    return Fixer(bytes, options).run(kind);
}

Result<FixResult> fixCampaignList(FileSystem& fs, CampaignKind kind, const std::string& path,
                                  const FixOptions& options) {
    std::optional<FixResult> result;
    const Status status = editTextFile(
        fs, path, MissingFile::IsError,
        [&](const TextFile& file) -> Result<std::optional<std::string>> {
            result = fixCampaignFile(file.view(), kind, options);
            return result->changed ? std::optional<std::string>(result->bytes) : std::nullopt;
        });
    if (!status) {
        return status.error();
    }
    return std::move(*result);
}

}  // namespace rv2
