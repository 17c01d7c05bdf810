#include "core/campaign_fix.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <unordered_map>

#include "core/ini.h"
#include "core/name_index.h"
#include "core/text_file.h"

namespace rv2 {

namespace {

constexpr std::string_view kCampaignKeys[] = {"CD", "Scenario", "FinalMovie", "RequiredAddon",
                                              "Description"};
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Names as the engine matches them: ASCII case folded. The names are views
// into the file's bytes, already without outer blanks.
struct FoldedHash {
    std::size_t operator()(std::string_view name) const { return foldedHash(name); }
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

void appendNumber(std::string& out, std::size_t number) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

std::size_t eolSize(std::string_view bytes, std::size_t end) {
    if (end == bytes.size()) {
        return 0;
    }
    return bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
}

// An entry of the list: its key and name are read from its line again where
// they are needed, so that a long list takes little memory.
struct ListEntry {
    std::string_view text;   // the whole line, without its line end
    std::size_t line = 0;    // 0-based
    std::uint32_t hash = 0;  // foldedHash of its name
    // The key's number (keyNumber), 0 when it is none; once renumbered, the new key.
    std::size_t number = 0;
    bool kept = true;
    bool renumbered = false;
    bool digits = false;       // the key is decimal digits
    bool leadingZero = false;  // and more than one, the first a zero

    // The name as a read gives it, without outer blanks.
    std::string_view name() const { return ini::trim(ini::unquote(ini::classifyLine(text).value)); }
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
    std::string_view old;  // the whole line as it was
    std::string text;      // the whole new line
};

// A run of the mended file: of the bytes as read, or of the new lines.
struct Span {
    bool added = false;
    std::size_t at = 0;
    std::size_t size = 0;
};

class Fixer {
public:
    // `encoding` is detectEncoding's of the bytes.
    Fixer(std::string_view bytes, TextEncoding encoding, const FixOptions& options)
        : bytes_(bytes), options_(options), encoding_(encoding) {}

    // The mends and the mended file; `left` is for the caller to find.
    FixResult run() {
        FixResult result;
        result.encoding = encoding_;
        if (encoding_ != TextEncoding::Utf16) {
            scan(options_.listUnlisted || options_.dropDangling || options_.normaliseValues);
            planList();
            if (mended_) {
                apply(result);
                result.changed = true;
            }
        }
        if (!result.changed) {
            result.pieces = {bytes_};
        }
        // Mends of the list alone come in line order already.
        const auto byLine = [](const Mend& a, const Mend& b) { return a.line < b.line; };
        if (!std::is_sorted(mends_.begin(), mends_.end(), byLine)) {
            std::stable_sort(mends_.begin(), mends_.end(), byLine);
        }
        result.mends = std::move(mends_);
        return result;
    }

    // The 1-based lines of the first [Battles] header and of the line after
    // its last entry, or 0 without one.
    std::size_t listHeader() const { return listHeader_; }
    std::size_t listEnd() const { return listEnd_; }

private:
    void mend(std::size_t line, Mend::Kind kind, std::string_view text, std::size_t number = 0) {
        mended_ = true;
        if (options_.report) {
            mends_.push_back({line + 1, number, text, kind});
        }
    }

    // Classifies the lines from where the last scan stopped: to the end of
    // the file, or only until the first [Battles] has ended.
    void scan(bool whole) {
        if (scanned_ == kNone) {
            return;
        }
        if (scanned_ == 0) {
            sectionIndex_.reserve(whole ? bytes_.size() / 128 : 16);
            entries_.reserve(listLinesAtMost());
            scanned_ = bytes_.size() - ini::withoutBom(bytes_).size();
        }
        const std::size_t first = scanned_;
        const std::size_t lineBase = scannedLines_;
        scanned_ = kNone;
        ini::forEachLineOf(bytes_.substr(first), [&](const ini::RawLine& raw) {
            ini::RawLine line = raw;
            line.number += lineBase;
            const ini::LineInfo info = ini::classifyLine(line.text);
            if (info.kind == ini::LineKind::Section) {
                if (inBattles_) {
                    listEnd_ = line.number + 1;
                }
                if (!whole && battlesSeen_) {
                    scanned_ = static_cast<std::size_t>(line.text.data() - bytes_.data());
                    scannedLines_ = line.number;
                    inBattles_ = false;
                    return false;
                }
                section(line, info);
                return true;
            }
            if (info.kind != ini::LineKind::Entry || !inSection_) {
                return true;
            }
            // Readers see only the first section of a name; repeats are left as they are.
            if (inBattles_) {
                const std::string_view key = info.name;
                entries_.push_back({line.text, line.number,
                                    foldedHash(ini::trim(ini::unquote(info.value))),
                                    ini::keyNumber(key).value_or(0), true, false, allDigits(key),
                                    key.size() > 1 && key.front() == '0'});
            } else if (current_ != kNone) {
                noteCampaignKey(sections_[current_], info);
            } else {
                return true;
            }
            if (options_.normaliseValues) {
                planValue(line, info);
            }
            return true;
        });
        if (inBattles_ && scanned_ == kNone) {
            listEnd_ = static_cast<std::size_t>(-1);  // the list runs to the end of the file
        }
    }

    // About as many lines as the first [Battles] holds, counted up to the
    // next "[" that begins a line, so that a long list is not copied as it grows.
    std::size_t listLinesAtMost() const {
        const std::string_view text = ini::withoutBom(bytes_);
        const std::size_t body = ini::sectionBody(text, kBattlesSection);
        if (body == std::string_view::npos) {
            return 0;
        }
        std::size_t end = body;
        while ((end = text.find('[', end)) != std::string_view::npos && end > 0 &&
               text[end - 1] != '\n' && text[end - 1] != '\r') {
            ++end;
        }
        const std::string_view list = text.substr(body, end - body);
        return static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n') +
                                        std::count(list.begin(), list.end(), '\r')) +
               1;
    }

    void section(const ini::RawLine& line, const ini::LineInfo& info) {
        inSection_ = true;
        const bool battles = ini::sameName(info.name, kBattlesSection);
        inBattles_ = battles && !battlesSeen_;
        if (inBattles_) {
            listHeader_ = line.number + 1;
        }
        battlesSeen_ = battlesSeen_ || battles;
        const auto [at, inserted] = sectionIndex_.try_emplace(info.name, sections_.size());
        current_ = kNone;
        if (inserted) {
            sections_.push_back({line.number, info.name});
            if (!battles) {
                current_ = at->second;
            }
        }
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
        if (info.value.size() != raw.size()) {
            mend(line.number, Mend::Kind::ValueBlanks, line.text);
        }
        if (dequote) {
            mend(line.number, Mend::Kind::ValueQuotes, line.text);
        }
        values_.push_back({line.number, line.text,
                           std::string(line.text.substr(0, equals + 1)) + std::string(value)});
    }

    const SectionFacts* sectionOf(std::string_view name) const {
        const auto at = sectionIndex_.find(ini::trim(name));
        return at == sectionIndex_.end() ? nullptr : &sections_[at->second];
    }

    void planList() {
        if (options_.dropDangling) {
            for (ListEntry& entry : entries_) {
                const std::string_view name = entry.name();
                if (name.empty()) {
                    entry.kept = false;
                    mend(entry.line, Mend::Kind::EmptyName, entry.text);
                } else if (sectionOf(name) == nullptr) {
                    entry.kept = false;
                    mend(entry.line, Mend::Kind::NoSection, entry.text);
                }
            }
        }
        // A campaign listed again: the entry index of its first listing.
        std::vector<std::pair<std::size_t, std::size_t>> again;
        {
            NameIndex listed;
            listed.reserve(entries_.size());
            const auto nameOf = [&](std::uint32_t i) { return entries_[i].name(); };
            // The slot of each name is fetched a few entries ahead.
            constexpr std::size_t kAhead = 16;
            for (std::size_t i = 0; i < kAhead && i < entries_.size(); ++i) {
                listed.prefetch(entries_[i].hash);
            }
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (i + kAhead < entries_.size()) {
                    listed.prefetch(entries_[i + kAhead].hash);
                }
                if (entries_[i].kept) {
                    if (const std::uint32_t first =
                            listed.findOrAdd(entries_[i].name(), entries_[i].hash,
                                             static_cast<std::uint32_t>(i), nameOf);
                        first != NameIndex::kNone) {
                        again.emplace_back(i, first);
                    }
                }
            }
        }
        if (!again.empty()) {
            scan(true);  // whether a campaign is a spacer is in its section
        }
        for (const auto& [index, first] : again) {
            ListEntry& entry = entries_[index];
            const SectionFacts* section = sectionOf(entry.name());
            if (section == nullptr || section->hasScenario) {
                entry.kept = false;
                mend(entry.line, Mend::Kind::ListedAgain, entry.text, entries_[first].line + 1);
            }
        }
        renumber();
        if (options_.listUnlisted) {
            listUnlisted();
        }
    }

    // Why List does not show a numbered entry as it stands, as check names it.
    Mend::Kind numberingKind(const ListEntry& entry,
                             const std::vector<std::size_t>& firstOfNumber) {
        if (entry.leadingZero) {
            return Mend::Kind::LeadingZero;
        }
        if (entry.number == 0 || entry.number > entries_.size()) {
            return Mend::Kind::OutOfRange;
        }
        if (firstOfNumber[entry.number] != entry.line) {
            return Mend::Kind::NumberTwice;
        }
        return Mend::Kind::Gap;
    }

    void renumber() {
        // A list of numbers, once the dropped entries are gone.
        if (entries_.empty() ||
            !std::all_of(entries_.begin(), entries_.end(),
                         [](const ListEntry& e) { return !e.kept || e.digits; })) {
            return;
        }
        // 1..n once each, in any order: List shows it whole in number order.
        std::vector<bool> seen(entries_.size() + 1, false);
        bool whole = true;
        // The first line of each number in 1..n.
        std::vector<std::size_t> firstOfNumber(entries_.size() + 1, kNone);
        for (const ListEntry& entry : entries_) {
            const std::size_t number = entry.number;
            if (number != 0 && number <= entries_.size() && firstOfNumber[number] == kNone) {
                firstOfNumber[number] = entry.line;
            }
            if (number == 0 || number > entries_.size() || seen[number]) {
                whole = false;
            } else {
                seen[number] = true;
            }
        }
        // The kept entries take 1..n: in the order of their numbers in a
        // whole list, else in file order.
        std::size_t next = 0;
        const auto renumberEntry = [&](ListEntry& entry) {
            ++next;
            if (entry.number != next) {
                mend(entry.line, whole ? Mend::Kind::Gap : numberingKind(entry, firstOfNumber),
                     entry.text, next);
                entry.number = next;
                entry.renumbered = true;
            }
        };
        if (!whole) {
            if (options_.report) {
                mends_.reserve(mends_.size() + entries_.size());
            }
            for (ListEntry& entry : entries_) {
                if (entry.kept) {
                    renumberEntry(entry);
                }
            }
            return;
        }
        std::vector<ListEntry*> order;
        for (ListEntry& entry : entries_) {
            if (entry.kept) {
                order.push_back(&entry);
            }
        }
        if (order.size() == entries_.size()) {
            return;
        }
        std::sort(order.begin(), order.end(),
                  [](const ListEntry* a, const ListEntry* b) { return a->number < b->number; });
        for (ListEntry* entry : order) {
            renumberEntry(*entry);
        }
    }

    void listUnlisted() {
        FoldedMap<bool> listed;
        for (const ListEntry& entry : entries_) {
            if (entry.kept) {
                listed.emplace(entry.name(), true);
            }
        }
        // Numbers that keys use once renumbered; new entries take the lowest free ones.
        std::vector<bool> used(entries_.size() + sections_.size() + 2, false);
        for (const ListEntry& entry : entries_) {
            if (entry.kept && entry.number != 0 && entry.number < used.size()) {
                used[entry.number] = true;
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
            mend(section.header, Mend::Kind::Listed, section.name, free);
            additions_.push_back({std::to_string(free), section.name});
        }
    }

    // The changed lines in line order: each written into `added`, or dropped;
    // the other bytes are runs of the file as read.
    std::vector<Span> spans(std::string& added) {
        std::vector<Span> out;
        std::size_t copied = 0;
        bool droppedLastLine = false;  // a last line without a line end
        const auto edit = [&](std::string_view old, bool drop, auto&& write) {
            const auto start = static_cast<std::size_t>(old.data() - bytes_.data());
            const std::size_t end = start + old.size();
            const std::size_t eol = eolSize(bytes_, end);
            if (start > copied) {
                out.push_back({false, copied, start - copied});
            }
            copied = end + eol;
            if (drop) {
                droppedLastLine = droppedLastLine || eol == 0;
                return;
            }
            const std::size_t at = added.size();
            write();
            added.append(bytes_.substr(end, eol));
            if (!out.empty() && out.back().added && out.back().at + out.back().size == at) {
                out.back().size += added.size() - at;
            } else {
                out.push_back({true, at, added.size() - at});
            }
        };
        std::size_t value = 0;
        const auto valuesBefore = [&](std::size_t line) {
            for (; value < values_.size() && values_[value].line < line; ++value) {
                edit(values_[value].old, false, [&] { added += values_[value].text; });
            }
        };
        for (const ListEntry& entry : entries_) {
            valuesBefore(entry.line);
            std::string_view text = entry.text;
            bool normalised = false;
            if (value < values_.size() && values_[value].line == entry.line) {
                text = values_[value++].text;
                normalised = true;
            }
            if (!entry.kept) {
                edit(entry.text, true, [] {});
            } else if (entry.renumbered) {
                edit(entry.text, false, [&] {
                    // The line with another key, the rest of it as it is.
                    const std::string_view key = ini::classifyLine(text).name;
                    const auto at = static_cast<std::size_t>(key.data() - text.data());
                    added.append(text.substr(0, at));
                    appendNumber(added, entry.number);
                    added.append(text.substr(at + key.size()));
                });
            } else if (normalised) {
                edit(entry.text, false, [&] { added += text; });
            }
        }
        valuesBefore(kNone);
        if (copied < bytes_.size()) {
            out.push_back({false, copied, bytes_.size() - copied});
        }
        // The file keeps its form: no line end after its last line.
        if (droppedLastLine && !out.empty()) {
            Span& last = out.back();
            const std::string_view text =
                std::string_view(last.added ? added : bytes_).substr(last.at, last.size);
            last.size -= text.ends_with("\r\n")                         ? 2
                         : text.ends_with('\n') || text.ends_with('\r') ? 1
                                                                        : 0;
        }
        return out;
    }

    // The pieces of the mended file, and what they point into; the new
    // entries are added as a save adds them.
    void apply(FixResult& result) {
        // Room for every changed line with the longest key, so that the
        // buffer is not copied as it grows; what is not used is not touched.
        auto added = std::make_shared<std::string>();
        std::size_t room = 0;
        for (const ListEntry& entry : entries_) {
            room += entry.renumbered ? entry.text.size() + 24 : 0;
        }
        for (const ValueRewrite& value : values_) {
            room += value.text.size() + 24;
        }
        added->reserve(room);
        const std::vector<Span> runs = spans(*added);
        for (const Span& span : runs) {
            if (span.size > 0) {
                result.pieces.push_back(
                    std::string_view(span.added ? *added : bytes_).substr(span.at, span.size));
            }
        }
        result.storage = added;
        if (additions_.empty()) {
            return;
        }
        auto document = std::make_shared<ini::Document>(result.text());
        for (const Addition& addition : additions_) {
            document->setValue(kBattlesSection, addition.key, addition.name);
        }
        result.pieces = document->pieces();
        result.storage = document;
    }

    struct Addition {
        std::string key;
        std::string_view name;
    };

    std::string_view bytes_;
    const FixOptions& options_;
    TextEncoding encoding_;
    // Where the scan goes on: an offset into the bytes (0: not begun; kNone: done).
    std::size_t scanned_ = 0;
    std::size_t scannedLines_ = 0;
    std::size_t current_ = kNone;  // index into sections_ of a first campaign section
    bool inBattles_ = false;
    bool battlesSeen_ = false;
    bool inSection_ = false;
    std::size_t listHeader_ = 0;
    std::size_t listEnd_ = 0;
    std::vector<SectionFacts> sections_;   // first sections of each name, in file order
    FoldedMap<std::size_t> sectionIndex_;  // name -> index into sections_
    std::vector<ListEntry> entries_;       // entries of the first [Battles], in file order
    std::vector<ValueRewrite> values_;
    std::vector<Addition> additions_;
    std::vector<Mend> mends_;
    bool mended_ = false;
};

bool numberingCode(std::string_view code) {
    return code == "numbering-gap" || code == "leading-zero" || code == "key-out-of-range" ||
           code == "key-not-number";
}

// What a check of the mended file finds, from a check of the file as read,
// when the mends only renumbered the list in file order: the findings about
// the numbering go, as the list is 1..n then, and nothing else changes. Not
// where a finding other than those is on a renumbered line (its message may
// name the key) or is about the whole file: nullopt then.
std::optional<std::vector<Finding>> leftAfterRenumbering(std::vector<Finding> before,
                                                         const std::vector<Mend>& mends,
                                                         std::size_t listHeader,
                                                         std::size_t listEnd) {
    std::vector<Finding> left;
    auto mend = mends.begin();
    for (Finding& finding : before) {
        while (mend != mends.end() && mend->line < finding.line) {
            ++mend;
        }
        const bool inList = finding.line > listHeader && finding.line < listEnd;
        if (numberingCode(finding.code) || (inList && finding.code == "duplicate-key")) {
            continue;
        }
        if (finding.line == 0 || (mend != mends.end() && mend->line == finding.line)) {
            return std::nullopt;
        }
        left.push_back(std::move(finding));
    }
    return left;
}

}  // namespace

std::string FixResult::text() const {
    return joinPieces(pieces);
}

std::string_view Mend::code() const {
    switch (kind) {
        case Kind::Gap:
            return "numbering-gap";
        case Kind::LeadingZero:
            return "leading-zero";
        case Kind::OutOfRange:
            return "key-out-of-range";
        case Kind::NumberTwice:
            return "duplicate-key";
        case Kind::ValueBlanks:
            return "value-blanks";
        case Kind::ValueQuotes:
            return "quoted-value";
        case Kind::EmptyName:
            return "empty-name";
        case Kind::NoSection:
            return "missing-section";
        case Kind::ListedAgain:
            return "duplicate-entry";
        case Kind::Listed:
            return "unlisted-campaign";
    }
    return {};
}

void FixResult::appendMessage(std::string& out, const Mend& mend) const {
    const auto shown = [&](std::string_view text) {
        if (isAscii(text)) {
            out += text;
        } else {
            out += toUtf8(text, encoding);
        }
    };
    const auto quoted = [&](std::string_view text) {
        out += '"';
        shown(text);
        out += '"';
    };
    if (mend.kind == Mend::Kind::Listed) {
        out += "Campaign section [";
        shown(mend.text);
        out += "] is listed under key " + std::to_string(mend.number) + ".";
        return;
    }
    // The key and the name as the fix read them from the line.
    const ini::LineInfo info = ini::classifyLine(mend.text);
    const std::string_view key = info.name;
    const std::string_view name = ini::unquote(info.value);
    switch (mend.kind) {
        case Mend::Kind::ValueBlanks:
            out += "The value of ";
            quoted(key);
            out += " is written without the blanks around it.";
            return;
        case Mend::Kind::ValueQuotes:
            out += "The value of ";
            quoted(key);
            out += " is written without its quotes.";
            return;
        case Mend::Kind::EmptyName:
            out += "The entry under key ";
            quoted(key);
            out += " named no campaign and is dropped.";
            return;
        case Mend::Kind::NoSection:
            out += "Campaign ";
            quoted(name);
            out += " had no section; its entry is dropped.";
            return;
        case Mend::Kind::ListedAgain:
            out += "Campaign ";
            quoted(name);
            out += " was listed again (first at line " + std::to_string(mend.number) +
                   "); this entry is dropped.";
            return;
        default:
            out += "Key ";
            quoted(key);
            out += " of campaign ";
            quoted(name);
            out += " is renumbered ";
            appendNumber(out, mend.number);
            out += '.';
            return;
    }
}

std::string FixResult::message(const Mend& mend) const {
    std::string out;
    appendMessage(out, mend);
    return out;
}

namespace {

// The mends, and where the list stands for leftAfterRenumbering.
struct Mended {
    FixResult result;
    std::size_t listHeader = 0;
    std::size_t listEnd = 0;
};

Mended mend(std::string_view bytes, TextEncoding encoding, const FixOptions& options) {
    Fixer fixer(bytes, encoding, options);
    Mended mended{fixer.run()};
    mended.listHeader = fixer.listHeader();
    mended.listEnd = fixer.listEnd();
    return mended;
}

// What a check of the mended file finds. Reads the bytes and the mends only.
std::vector<Finding> findLeft(std::string_view bytes, CampaignKind kind, const Mended& mended) {
    const FixResult& result = mended.result;
    if (!result.changed) {
        return checkCampaignFile(bytes, kind);
    }
    const bool renumbered = std::all_of(result.mends.begin(), result.mends.end(),
                                        [](const Mend& mend) { return mend.renumbered(); });
    if (renumbered) {
        if (auto left = leftAfterRenumbering(checkCampaignFile(bytes, kind), result.mends,
                                             mended.listHeader, mended.listEnd)) {
            return std::move(*left);
        }
    }
    return checkCampaignFile(result.text(), kind);
}

void setLeft(FixResult& result, std::vector<Finding> left) {
    result.left = std::move(left);
    result.errorsLeft = static_cast<std::size_t>(
        std::count_if(result.left.begin(), result.left.end(),
                      [](const Finding& f) { return f.severity == Severity::Error; }));
}

}  // namespace

FixResult fixCampaignFile(std::string_view bytes, CampaignKind kind, const FixOptions& options) {
    Mended mended = mend(bytes, detectEncoding(bytes), options);
    if (options.report) {
        setLeft(mended.result, findLeft(bytes, kind, mended));
    }
    return std::move(mended.result);
}

Result<FixResult> fixCampaignList(FileSystem& fs, CampaignKind kind, const std::string& path,
                                  const FixOptions& options) {
    std::optional<Mended> mended;
    // The check of what is left runs while the file is written: both only
    // read the bytes and the mends, and the write mostly waits for the disk.
    // Where no thread can be started, it runs after the write instead.
    std::future<std::vector<Finding>> left;
    const Status status = editTextFile(
        fs, path, MissingFile::IsError,
        [&](const TextFile& file) -> Result<std::optional<std::vector<std::string_view>>> {
            mended = mend(file.view(), file.encoding, options);
            mended->result.read = file.bytes;
            if (options.report) {
                left = std::async(
                    std::launch::async | std::launch::deferred,
                    [&, bytes = file.bytes] { return findLeft(bytes.view(), kind, *mended); });
            }
            return mended->result.changed ? std::optional(mended->result.pieces) : std::nullopt;
        });
    std::vector<Finding> found = left.valid() ? left.get() : std::vector<Finding>{};
    if (!status) {
        return status.error();
    }
    setLeft(mended->result, std::move(found));
    return std::move(mended->result);
}

}  // namespace rv2
