#include "core/campaign_fix.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <optional>
#include <unordered_map>

#include "core/ini.h"
#include "core/name_index.h"
#include "core/parts.h"
#include "core/text_file.h"

namespace rv2 {

namespace {

constexpr std::string_view kCampaignKeys[] = {"CD", "Scenario", "FinalMovie", "RequiredAddon",
                                              "Description"};
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// A walk of the list can begin at every kPlaceEvery-th entry of each part
// that the list is read in; a run of mends covers kRunPlaces places.
constexpr std::size_t kPlaceEvery = 64;
constexpr std::size_t kRunPlaces = 64;
// No entry: the list's entries are numbered in 32 bits.
constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();
// The later listings are found in parts by the names' hashes.
constexpr std::size_t kNameParts = 8;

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

// What a key of the list says about its number: keyNumber's number (0 for
// none), whether it is decimal digits, and whether it has a leading zero.
struct KeyFacts {
    std::size_t number = 0;
    bool digits = false;
    bool leadingZero = false;
};

// One loop over the key's bytes: this runs for every entry of a list of millions.
KeyFacts keyFacts(std::string_view key) {
    KeyFacts facts;
    if (key.empty()) {
        return facts;
    }
    std::size_t number = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') {
            return facts;
        }
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    facts.digits = true;
    facts.leadingZero = key.size() > 1 && key.front() == '0';
    // Wraps past 19 digits: keyNumber tells then.
    constexpr auto kExact = static_cast<std::size_t>(std::numeric_limits<std::size_t>::digits10);
    facts.number = key.front() == '0'     ? 0
                   : key.size() <= kExact ? number
                                          : ini::keyNumber(key).value_or(0);
    return facts;
}

// The name that a list entry lists, as a read gives it: without outer blanks.
std::string_view listedName(const ini::LineInfo& info) {
    return ini::trim(ini::unquote(info.value));
}

// Where an entry of the list begins.
struct Place {
    std::size_t offset = 0;
    std::size_t line = 0;     // 0-based
    std::size_t ordinal = 0;  // among the entries
};

// An entry of the list that the fix drops.
struct Dropped {
    std::size_t ordinal = 0;  // among the list's entries
    std::string_view text;    // its line
    Mend::Kind kind = Mend::Kind::EmptyName;
    std::size_t firstLine = 0;  // ListedAgain: the 1-based line that lists the campaign first
};

// An entry of the list as a walk of it meets it: what the fix does to it.
struct ListLine {
    std::string_view text;  // the line as read, without its line end
    std::size_t line = 0;   // 0-based
    std::size_t ordinal = 0;
    bool mended = false;  // renumbered or dropped
    bool dropped = false;
    Mend::Kind kind = Mend::Kind::Gap;
    std::size_t number = 0;  // the new key, or Dropped::firstLine

    Mend mend() const { return {line + 1, number, text, kind}; }
};

}  // namespace

// What the mends of the first [Battles] are found from, and the other mends:
// a walk of the list decides each entry again from its line, the drops and a
// few facts of the whole list, so that no table of the entries is kept.
class FixPlan {
public:
    std::string_view bytes;
    std::size_t listHeader = 0;  // 1-based line of the first [Battles] header, 0 without one
    std::size_t listEnd = 0;     // 1-based line of the header after the list; kNone: the end
    std::size_t listStop = 0;    // offset where the list's lines end
    std::size_t entries = 0;
    std::vector<Place> places;  // in list order, no more than kPlaceEvery entries apart
    std::unique_ptr<std::uint32_t[]> firstOf;  // by number 1..entries: the first entry with it
    std::vector<Dropped> dropped;              // in list order
    bool renumber = false;                     // the kept entries take 1..n
    bool whole = false;  // numbered 1..n once each before the drops: they keep that order
    std::vector<std::size_t> droppedNumbers;  // with `whole`: the dropped entries' keys, sorted
    std::vector<Mend> otherMends;             // of values and of sections listed, in line order

    bool listMended() const { return !dropped.empty() || (renumber && !whole); }
    bool onlyRenumbered() const { return dropped.empty() && otherMends.empty(); }

    // Calls visit(text, 0-based line, ordinal, info) for the entries [from, to)
    // of the list.
    template <class Visit>
    void forEachEntry(std::size_t from, std::size_t to, Visit&& visit) const {
        forEachEntry(from, to, visit, places);
    }
    // The same from the places given.
    template <class Visit>
    void forEachEntry(std::size_t from, std::size_t to, Visit&& visit,
                      const std::vector<Place>& at) const {
        if (from >= to) {
            return;
        }
        const Place& place = *(std::upper_bound(at.begin(), at.end(), from,
                                                [](std::size_t ordinal, const Place& p) {
                                                    return ordinal < p.ordinal;
                                                }) -
                               1);
        std::size_t ordinal = place.ordinal;
        // The entries end before the list does: no need to know where that is.
        ini::forEachLineOf(bytes.substr(place.offset), [&](const ini::RawLine& raw) {
            const ini::LineInfo info = ini::classifyLine(raw.text);
            if (info.kind != ini::LineKind::Entry) {
                return true;
            }
            if (ordinal >= from) {
                visit(raw.text, place.line + raw.number, ordinal, info);
            }
            return ++ordinal < to;
        });
    }

    // The entry's line, and its 0-based number, found from the places given.
    std::string_view entryAt(std::size_t ordinal, const std::vector<Place>& at,
                             std::size_t& line) const {
        std::string_view text;
        forEachEntry(
            ordinal, ordinal + 1,
            [&](std::string_view entry, std::size_t number, std::size_t found,
                const ini::LineInfo&) {
                if (found == ordinal) {
                    text = entry;
                    line = number;
                }
            },
            at);
        return text;
    }

    // Calls visit(const ListLine&, const ini::LineInfo&) for the entries [from, to).
    template <class Visit>
    void walk(std::size_t from, std::size_t to, Visit&& visit) const {
        std::size_t drop = static_cast<std::size_t>(
            std::lower_bound(dropped.begin(), dropped.end(), from,
                             [](const Dropped& d, std::size_t at) { return d.ordinal < at; }) -
            dropped.begin());
        std::size_t kept = from - drop;
        forEachEntry(from, to,
                     [&](std::string_view text, std::size_t line, std::size_t ordinal,
                         const ini::LineInfo& info) {
                         ListLine entry{text, line, ordinal};
                         if (drop < dropped.size() && dropped[drop].ordinal == ordinal) {
                             entry.mended = entry.dropped = true;
                             entry.kind = dropped[drop].kind;
                             entry.number = dropped[drop].firstLine;
                             ++drop;
                         } else if (renumber) {
                             ++kept;
                             const KeyFacts key = keyFacts(info.name);
                             const std::size_t number = key.number;
                             const std::size_t next =
                                 whole
                                     ? number - static_cast<std::size_t>(
                                                    std::lower_bound(droppedNumbers.begin(),
                                                                     droppedNumbers.end(), number) -
                                                    droppedNumbers.begin())
                                     : kept;
                             if (next != number) {
                                 entry.mended = true;
                                 entry.number = next;
                                 entry.kind = whole ? Mend::Kind::Gap : numberingKind(key, ordinal);
                             }
                         }
                         visit(entry, info);
                     });
    }

    std::size_t runs() const {
        return listMended()
                   ? std::max<std::size_t>(1, (places.size() + kRunPlaces - 1) / kRunPlaces)
                   : 1;
    }

    void forEachMend(std::size_t run, const std::function<void(const Mend&)>& visit) const {
        const bool list = listMended();
        const bool last = run + 1 == runs();
        const std::size_t from = run == 0 ? 0 : places[run * kRunPlaces].ordinal;
        const std::size_t to = last ? entries : places[(run + 1) * kRunPlaces].ordinal;
        // The 1-based lines of the run: from its first entry to the next run's.
        const std::size_t firstLine = run == 0 ? 0 : places[run * kRunPlaces].line + 1;
        const std::size_t endLine = list && !last ? places[(run + 1) * kRunPlaces].line + 1 : kNone;
        auto other =
            std::lower_bound(otherMends.begin(), otherMends.end(), firstLine,
                             [](const Mend& mend, std::size_t line) { return mend.line < line; });
        // A value's mends come before the list's mend of the same line.
        const auto othersBefore = [&](std::size_t line) {
            for (; other != otherMends.end() && other->line < line; ++other) {
                visit(*other);
            }
        };
        if (list) {
            walk(from, to, [&](const ListLine& entry, const ini::LineInfo&) {
                if (entry.mended) {
                    othersBefore(entry.line + 2);
                    visit(entry.mend());
                }
            });
        }
        othersBefore(endLine);
    }

private:
    // Why List does not show a numbered entry as it stands, as check names it.
    Mend::Kind numberingKind(const KeyFacts& key, std::size_t ordinal) const {
        if (key.leadingZero) {
            return Mend::Kind::LeadingZero;
        }
        if (key.number == 0 || key.number > entries) {
            return Mend::Kind::OutOfRange;
        }
        return firstOf[key.number] == ordinal ? Mend::Kind::Gap : Mend::Kind::NumberTwice;
    }
};

namespace {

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
        : bytes_(bytes),
          options_(options),
          encoding_(encoding),
          plan_(std::make_shared<FixPlan>()) {
        plan_->bytes = bytes;
    }

    // The mends and the mended file; `left` is for the caller to find.
    FixResult run() {
        FixResult result;
        result.encoding = encoding_;
        if (encoding_ != TextEncoding::Utf16) {
            scan(options_.listUnlisted || options_.dropDangling || options_.normaliseValues);
            // The later listings are still being looked for: the mends are
            // planned and written as if there were none, and again if there
            // are (listing the unlisted sections asks for them first).
            const bool early = !options_.listUnlisted;
            if (!early) {
                awaitListings();
            }
            planList(!early);
            if (mended_) {
                apply(result);
            }
            awaitListings();
            if (early && dropListedAgain()) {
                result.pieces.clear();
                result.storage.reset();
                listMends_ = 0;
                apply(result);
            }
            listed_ = {};
            result.changed = mended_;
        }
        if (!result.changed) {
            result.pieces = {bytes_};
        }
        // Without a report the result holds no mends, as a dry run shows just the change.
        result.mendCount = options_.report ? listMends_ + plan_->otherMends.size() : 0;
        result.plan = std::move(plan_);
        return result;
    }

private:
    FixPlan& plan() { return *plan_; }

    void otherMend(std::size_t line, Mend::Kind kind, std::string_view text,
                   std::size_t number = 0) {
        mended_ = true;
        plan().otherMends.push_back({line + 1, number, text, kind});
    }

    // Classifies the lines from where the last scan stopped: to the end of
    // the file, or only until the first [Battles] has ended. The list's own
    // lines are read in parts (scanList).
    void scan(bool whole) {
        if (scanned_ == kNone) {
            return;
        }
        if (scanned_ == 0) {
            sectionIndex_.reserve(whole ? bytes_.size() / 128 : 16);
            scanned_ = bytes_.size() - ini::withoutBom(bytes_).size();
            plan().listStop = bytes_.size();
        }
        while (scanned_ != kNone) {
            const std::size_t first = scanned_;
            const std::size_t lineBase = scannedLines_;
            scanned_ = kNone;
            ini::forEachLineOf(bytes_.substr(first), [&](const ini::RawLine& raw) {
                ini::RawLine line = raw;
                line.number += lineBase;
                const ini::LineInfo info = ini::classifyLine(line.text);
                if (info.kind == ini::LineKind::Section) {
                    if (!whole && battlesSeen_) {
                        scanned_ = offsetOf(line.text);
                        scannedLines_ = line.number;
                        return false;
                    }
                    section(line, info);
                    if (inBattles_) {
                        scanned_ = offsetOf(line.text) + line.text.size() + line.eol.size();
                        scannedLines_ = line.number + 1;
                        return false;
                    }
                    return true;
                }
                if (info.kind != ini::LineKind::Entry || current_ == kNone) {
                    return true;
                }
                // Readers see only the first section of a name; repeats are left as they are.
                noteCampaignKey(sections_[current_], info);
                if (options_.normaliseValues) {
                    planValue(line, info, plan().otherMends, values_);
                    mended_ = mended_ || !values_.empty();
                }
                return true;
            });
            if (inBattles_) {
                scanList(scanned_, scannedLines_);
            }
            if (!whole) {
                break;
            }
        }
    }

    std::size_t offsetOf(std::string_view text) const {
        return static_cast<std::size_t>(text.data() - bytes_.data());
    }

    // The list begins at `body`: about how long it is, up to the next "["
    // that begins a line.
    void beginList(std::size_t body) {
        std::size_t end = body;
        while ((end = bytes_.find('[', end)) != std::string_view::npos && bytes_[end - 1] != '\n' &&
               bytes_[end - 1] != '\r') {
            ++end;
        }
        listBytes_ = std::min(end, bytes_.size()) - body;
    }

    // An entry of a part of the list, by the part of its name's hash: the
    // hash and the entry's ordinal in the part.
    struct Named {
        std::uint32_t hash;
        std::uint32_t ordinal;
    };

    // What a part of the list's lines holds, read on its own (on cache lines
    // of its own, as its fields change for every line).
    struct alignas(64) ListPart {
        std::vector<Place> places;           // ordinals and lines from the part's start
        std::vector<std::uint32_t> numbers;  // keyFacts' number of each entry, kNoEntry past it
        std::size_t nonDigits = 0;
        std::size_t lines = 0;     // before the header that ends the list, or all
        std::size_t stop = kNone;  // the offset of that header
        std::vector<Mend> mends;   // of values, on lines from the part's start
        std::vector<ValueRewrite> values;
        std::array<std::vector<Named>, kNameParts> named;  // in list order
    };

    [[gnu::flatten]] void readListPart(std::size_t body, std::size_t begin, std::size_t end,
                                       ListPart& part) const {
        part.numbers.reserve((end - begin) / 8 + 16);
        part.places.reserve((end - begin) / (8 * kPlaceEvery) + 2);
        const std::size_t listed =
            std::min(end, body + listBytes_) - std::min(begin, body + listBytes_);
        for (std::vector<Named>& named : part.named) {
            named.reserve(listed / (8 * kNameParts) + 16);
        }
        ini::forEachLineOf(bytes_.substr(begin, end - begin), [&](const ini::RawLine& line) {
            const ini::LineInfo info = ini::classifyLine(line.text);
            if (info.kind == ini::LineKind::Section) {
                part.lines = line.number;
                part.stop = offsetOf(line.text);
                return false;
            }
            part.lines = line.number + 1;
            if (info.kind != ini::LineKind::Entry) {
                return true;
            }
            const std::size_t ordinal = part.numbers.size();
            if (ordinal % kPlaceEvery == 0) {
                part.places.push_back({offsetOf(line.text), line.number, ordinal});
            }
            const KeyFacts key = keyFacts(info.name);
            part.nonDigits += key.digits ? 0 : 1;
            part.numbers.push_back(key.number < kNoEntry ? static_cast<std::uint32_t>(key.number)
                                                         : kNoEntry);
            const std::uint32_t hash = foldedHash(listedName(info));
            part.named[hash % kNameParts].push_back({hash, static_cast<std::uint32_t>(ordinal)});
            if (options_.normaliseValues) {
                planValue(line, info, part.mends, part.values);
            }
            return true;
        });
    }

    // The list's lines from `body`, the first on line `line` (0-based), up
    // to the header that ends it: cut at line starts into parts that are read
    // at once, then joined in order. Which entry has each number first is
    // found in the same parts.
    void scanList(std::size_t body, std::size_t line) {
        std::size_t cuts[ini::kMostLineParts + 1];
        std::size_t count =
            ini::lineCuts(bytes_.substr(body, listBytes_), options_.listPieceSize, cuts);
        for (std::size_t k = 0; k < count; ++k) {
            cuts[k] += body;
        }
        // The last part runs on to a header that the search for the list's end did not see.
        cuts[count] = bytes_.size();
        std::vector<ListPart> parts(count);
        forEachPart(count,
                    [&](std::size_t k) { readListPart(body, cuts[k], cuts[k + 1], parts[k]); });
        FixPlan& plan = this->plan();
        std::size_t starts[ini::kMostLineParts];
        std::size_t entries = 0;
        std::size_t places = 0;
        for (std::size_t k = 0; k < count; ++k) {
            places += parts[k].places.size();
            if (parts[k].stop != kNone) {
                count = k + 1;
            }
        }
        plan.places.reserve(places);
        scanned_ = kNone;
        plan.listEnd = kNone;  // the list runs to the end of the file
        for (std::size_t k = 0; k < count; ++k) {
            ListPart& part = parts[k];
            starts[k] = entries;
            for (const Place& place : part.places) {
                plan.places.push_back({place.offset, line + place.line, entries + place.ordinal});
            }
            for (Mend& mend : part.mends) {
                mend.line += line;
                plan.otherMends.push_back(mend);
            }
            for (ValueRewrite& value : part.values) {
                value.line += line;
                values_.push_back(std::move(value));
            }
            nonDigits_ += part.nonDigits;
            entries += part.numbers.size();
            line += part.lines;
            if (part.stop != kNone) {
                plan.listEnd = line + 1;
                plan.listStop = part.stop;
                scanned_ = part.stop;
                scannedLines_ = line;
            }
        }
        plan.entries = entries;
        mended_ = mended_ || !values_.empty();
        inBattles_ = false;
        // Which entry has each number first, in parts by the numbers: each
        // part looks at every entry in list order and keeps the numbers of
        // its share. A 1..n once each: n entries with n distinct numbers in
        // 1..n, so that none lies outside it.
        plan.firstOf = std::make_unique_for_overwrite<std::uint32_t[]>(entries + 1);
        // On cache lines of their own: each part counts for every number it finds.
        struct alignas(64) Count {
            std::size_t distinct = 0;
        };
        Count found[ini::kMostLineParts];
        forEachPart(count, [&](std::size_t share) {
            const std::size_t low = 1 + share * entries / count;
            const std::size_t span = (share + 1) * entries / count + 1 - low;
            std::uint32_t* const first = plan.firstOf.get();
            std::fill(first + low, first + low + span, kNoEntry);
            for (std::size_t k = 0; k < count; ++k) {
                const std::vector<std::uint32_t>& numbers = parts[k].numbers;
                for (std::size_t j = 0; j < numbers.size(); ++j) {
                    const std::size_t number = numbers[j];
                    if (number - low < span && first[number] == kNoEntry) {
                        first[number] = static_cast<std::uint32_t>(starts[k] + j);
                        ++found[share].distinct;
                    }
                }
            }
        });
        std::size_t distinct = 0;
        for (std::size_t k = 0; k < count; ++k) {
            distinct += found[k].distinct;
        }
        whole_ = entries > 0 && distinct == entries;
        // The later listings are looked for beside what follows.
        stretches_.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            stretches_[k] = {std::move(parts[k].named), starts[k]};
        }
        constexpr std::size_t kThreadAtBytes = std::size_t{1} << 20;
        listings_ =
            std::async(listBytes_ >= kThreadAtBytes ? std::launch::async | std::launch::deferred
                                                    : std::launch::deferred,
                       [this] { findListings(); });
    }

    // A later listing of a campaign, and the entry that lists it first.
    struct Again {
        std::size_t ordinal = 0;
        std::string_view text;
        std::size_t first = 0;
    };
    // The entries of a part of the list sorted into the name parts by
    // their hashes.
    struct Stretch {
        std::array<std::vector<Named>, kNameParts> named;
        std::size_t first = 0;  // ordinal of its first entry in the list
    };

    std::string_view lineOfEntry(std::uint32_t ordinal) const {
        std::size_t line = 0;
        return plan_->entryAt(ordinal, plan_->places, line);
    }

    std::string_view nameOfEntry(std::uint32_t ordinal) const {
        return listedName(ini::classifyLine(lineOfEntry(ordinal)));
    }

    // The later listings of each campaign: the names of each part of the
    // hashes, which the scan sorted them into, are matched by a worker on an
    // index of their own, every entry of a name meeting the others in that
    // part in list order. The slot of each name is fetched kAhead names
    // before it is looked up.
    void findListings() {
        const std::size_t count = stretches_.size();
        const std::size_t threads = std::min(count, kNameParts);
        std::vector<std::vector<Again>> again(threads);
        forEachPart(threads, [&](std::size_t thread) {
            for (std::size_t part = thread; part < kNameParts; part += threads) {
                matchNames(part, again[thread]);
            }
        });
        for (Stretch& stretch : stretches_) {
            stretch.named = {};
        }
        for (const std::vector<Again>& found : again) {
            again_.insert(again_.end(), found.begin(), found.end());
        }
        std::sort(again_.begin(), again_.end(),
                  [](const Again& a, const Again& b) { return a.ordinal < b.ordinal; });
    }

    // The names of one part of the hashes, stretch by stretch in list order.
    void matchNames(std::size_t part, std::vector<Again>& again) {
        NameIndex& index = listed_[part];
        std::size_t size = 0;
        for (const Stretch& stretch : stretches_) {
            size += stretch.named[part].size();
        }
        index.reserve(size);
        for (const Stretch& stretch : stretches_) {
            const std::vector<Named>& named = stretch.named[part];
            for (std::size_t n = 0; n < named.size(); ++n) {
                if (n + kAhead < named.size()) {
                    index.prefetch(named[n + kAhead].hash);
                }
                const Named& entry = named[n];
                const auto ordinal = static_cast<std::uint32_t>(stretch.first + entry.ordinal);
                const std::uint32_t found = index.findOrAddAt(
                    entry.hash, ordinal, [&](std::uint32_t at) { return nameOfEntry(at); });
                if (found != NameIndex::kNone) {
                    again.push_back({ordinal, lineOfEntry(ordinal), found});
                }
            }
        }
    }

    // The first entry that lists the name, or kNone.
    std::uint32_t listingOf(std::string_view name) const {
        return listed_[foldedHash(name) % kNameParts].find(
            name, [&](std::uint32_t at) { return nameOfEntry(at); });
    }

    void section(const ini::RawLine& line, const ini::LineInfo& info) {
        const bool battles = ini::sameName(info.name, kBattlesSection);
        inBattles_ = battles && !battlesSeen_;
        if (inBattles_) {
            plan().listHeader = line.number + 1;
            beginList(offsetOf(line.text) + line.text.size() + line.eol.size());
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
    static void planValue(const ini::RawLine& line, const ini::LineInfo& info,
                          std::vector<Mend>& mends, std::vector<ValueRewrite>& values) {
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
            mends.push_back({line.number + 1, 0, line.text, Mend::Kind::ValueBlanks});
        }
        if (dequote) {
            mends.push_back({line.number + 1, 0, line.text, Mend::Kind::ValueQuotes});
        }
        values.push_back({line.number, line.text,
                          std::string(line.text.substr(0, equals + 1)) + std::string(value)});
    }

    const SectionFacts* sectionOf(std::string_view name) const {
        const auto at = sectionIndex_.find(ini::trim(name));
        return at == sectionIndex_.end() ? nullptr : &sections_[at->second];
    }

    bool dangling(std::string_view name) const {
        return options_.dropDangling && (name.empty() || sectionOf(name) == nullptr);
    }

    void awaitListings() {
        if (listings_.valid()) {
            listings_.get();
        }
    }

    // The entries that go, and whether and how the rest are renumbered; the
    // later listings only where they are `known` already.
    void planList(bool known) {
        FixPlan& plan = this->plan();
        if (options_.dropDangling) {
            plan.forEachEntry(
                0, plan.entries,
                [&](std::string_view text, std::size_t, std::size_t ordinal,
                    const ini::LineInfo& info) {
                    const std::string_view name = listedName(info);
                    if (dangling(name)) {
                        plan.dropped.push_back(
                            {ordinal, text,
                             name.empty() ? Mend::Kind::EmptyName : Mend::Kind::NoSection});
                    }
                });
        }
        if (!known || !dropListedAgain()) {
            decide();
        }
        if (options_.listUnlisted) {
            listUnlisted();
        }
    }

    // Adds the later listings of campaigns that are no spacers to the
    // entries that go, and plans the list again; false when there are none.
    bool dropListedAgain() {
        if (again_.empty()) {
            return false;
        }
        scan(true);  // whether a campaign is a spacer is in its section
        FixPlan& plan = this->plan();
        // An entry that names no section goes as such.
        std::vector<Dropped> listedAgain;
        for (const Again& entry : again_) {
            const std::string_view name = listedName(ini::classifyLine(entry.text));
            const SectionFacts* section = sectionOf(name);
            if (!dangling(name) && (section == nullptr || section->hasScenario)) {
                std::size_t firstLine = 0;
                plan.entryAt(entry.first, plan.places, firstLine);
                listedAgain.push_back(
                    {entry.ordinal, entry.text, Mend::Kind::ListedAgain, firstLine + 1});
            }
        }
        if (listedAgain.empty()) {
            return false;
        }
        std::vector<Dropped> dropped;
        std::merge(plan.dropped.begin(), plan.dropped.end(), listedAgain.begin(), listedAgain.end(),
                   std::back_inserter(dropped),
                   [](const Dropped& a, const Dropped& b) { return a.ordinal < b.ordinal; });
        plan.dropped = std::move(dropped);
        decide();
        return true;
    }

    // A list of numbers, once the dropped entries are gone, is renumbered
    // unless it is 1..n in any order and keeps every entry.
    void decide() {
        FixPlan& plan = this->plan();
        std::size_t keptNonDigits = nonDigits_;
        for (const Dropped& entry : plan.dropped) {
            keptNonDigits -= keyFacts(ini::classifyLine(entry.text).name).digits ? 0 : 1;
        }
        plan.whole = whole_;
        plan.renumber = plan.entries > 0 && keptNonDigits == 0 && !(whole_ && plan.dropped.empty());
        plan.droppedNumbers.clear();
        if (plan.renumber && plan.whole) {
            for (const Dropped& entry : plan.dropped) {
                plan.droppedNumbers.push_back(keyFacts(ini::classifyLine(entry.text).name).number);
            }
            std::sort(plan.droppedNumbers.begin(), plan.droppedNumbers.end());
        }
        mended_ = mended_ || plan.listMended();
    }

    void listUnlisted() {
        const FixPlan& plan = this->plan();
        const std::size_t kept = plan.entries - plan.dropped.size();
        // Numbers that keys use once renumbered; new entries take the lowest free ones.
        std::vector<bool> used(plan.entries + sections_.size() + 2, false);
        if (plan.renumber) {
            std::fill(used.begin() + 1, used.begin() + static_cast<std::ptrdiff_t>(kept) + 1, true);
        } else {
            plan.walk(0, plan.entries, [&](const ListLine& entry, const ini::LineInfo& info) {
                const std::size_t number = keyFacts(info.name).number;
                if (!entry.dropped && number != 0 && number < used.size()) {
                    used[number] = true;
                }
            });
        }
        // A kept entry lists each name that any entry lists and that has a
        // section: later listings keep the first, and dangling entries name none.
        std::size_t free = 1;
        const std::size_t listedBefore = plan.otherMends.size();
        for (const SectionFacts& section : sections_) {
            // A name in quotes or empty would not read back as the section's name.
            if (!section.campaign || section.name.empty() ||
                ini::unquote(section.name).size() != section.name.size() ||
                ini::sameName(section.name, kBattlesSection) ||
                listingOf(section.name) != NameIndex::kNone) {
                continue;
            }
            while (used[free]) {
                ++free;
            }
            used[free] = true;
            otherMend(section.header, Mend::Kind::Listed, section.name, free);
            additions_.push_back({std::to_string(free), section.name});
        }
        std::vector<Mend>& mends = this->plan().otherMends;
        std::inplace_merge(mends.begin(), mends.begin() + static_cast<std::ptrdiff_t>(listedBefore),
                           mends.end(),
                           [](const Mend& a, const Mend& b) { return a.line < b.line; });
    }

    // One part of the mended file: the bytes from `begin` to `end`, with the
    // changed lines of the list's entries [from, to) and the values
    // [value, valueEnd), which lie in them. Parts are made at the same time,
    // each on cache lines of its own.
    struct alignas(64) Part {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t value = 0;
        std::size_t valueEnd = 0;
        std::string added;  // the new lines
        std::vector<Span> spans;
        std::size_t listMends = 0;
        bool droppedLastLine = false;  // a last line without a line end
    };

    // The changed lines in line order: each written into `part.added`, or
    // dropped; the other bytes are runs of the file as read.
    [[gnu::flatten]] void write(Part& part) const {
        std::string& added = part.added;
        std::vector<Span>& out = part.spans;
        std::size_t copied = part.begin;
        const auto edit = [&](std::string_view old, bool drop, auto&& write) {
            const std::size_t start = offsetOf(old);
            const std::size_t end = start + old.size();
            const std::size_t eol = ini::lineEndSize(bytes_, end);
            if (start > copied) {
                out.push_back({false, copied, start - copied});
            }
            copied = end + eol;
            // Where the kept text before ends in a lone CR and the text after
            // begins with LF, a dropped line leaves its line end, so that the
            // two stay apart and do not read as one CR LF.
            const auto keptBefore = [&] {
                if (out.empty()) {
                    // Nothing kept in the part yet: the line before it is kept.
                    return part.begin > 0 ? bytes_[part.begin - 1] : '\0';
                }
                const Span& last = out.back();
                return last.added ? added[last.at + last.size - 1]
                                  : bytes_[last.at + last.size - 1];
            };
            if (drop &&
                !(copied < bytes_.size() && bytes_[copied] == '\n' && keptBefore() == '\r')) {
                part.droppedLastLine = part.droppedLastLine || eol == 0;
                return;
            }
            const std::size_t at = added.size();
            if (!drop) {
                write();
            }
            added.append(bytes_.substr(end, eol));
            if (!out.empty() && out.back().added && out.back().at + out.back().size == at) {
                out.back().size += added.size() - at;
            } else {
                out.push_back({true, at, added.size() - at});
            }
        };
        std::size_t value = part.value;
        const auto valuesBefore = [&](std::size_t line) {
            for (; value < part.valueEnd && values_[value].line < line; ++value) {
                edit(values_[value].old, false, [&] { added += values_[value].text; });
            }
        };
        plan_->walk(part.from, part.to, [&](const ListLine& entry, const ini::LineInfo& info) {
            valuesBefore(entry.line);
            std::string_view text = entry.text;
            bool normalised = false;
            if (value < part.valueEnd && values_[value].line == entry.line) {
                text = values_[value++].text;
                normalised = true;
            }
            part.listMends += entry.mended ? 1 : 0;
            if (entry.dropped) {
                edit(entry.text, true, [] {});
            } else if (entry.mended) {
                edit(entry.text, false, [&] {
                    // The line with another key, the rest of it as it is.
                    const auto at = static_cast<std::size_t>(info.name.data() - entry.text.data());
                    char digits[24];
                    const char* end =
                        std::to_chars(digits, digits + sizeof digits, entry.number).ptr;
                    appendAll(added,
                              {text.substr(0, at),
                               std::string_view(digits, static_cast<std::size_t>(end - digits)),
                               text.substr(at + info.name.size())});
                });
            } else if (normalised) {
                edit(entry.text, false, [&] { added += text; });
            }
        });
        valuesBefore(kNone);
        if (copied < part.end) {
            out.push_back({false, copied, part.end - copied});
        }
    }

    // The parts of the mended file: a long list is cut at places into up to
    // eight parts of about as many entries, written at once on the kept
    // workers, each of listPieceSize bytes of the list at least.
    std::vector<Part> parts() const {
        const FixPlan& plan = *plan_;
        const std::size_t entries = plan.listMended() ? plan.entries : 0;
        const std::size_t places = entries > 0 ? plan.places.size() : 0;
        const std::size_t listed = places > 0 ? plan.listStop - plan.places.front().offset : 0;
        const std::size_t wanted =
            std::clamp<std::size_t>(listed / std::max<std::size_t>(1, options_.listPieceSize), 1,
                                    std::clamp<std::size_t>(places, 1, ini::kMostLineParts));
        // The places that parts begin at. A part does not begin just after a
        // dropped entry: whether a dropped line keeps its line end asks for
        // the last byte kept before it, which the part before would write.
        std::size_t starts[ini::kMostLineParts] = {0};
        std::size_t count = 1;
        for (std::size_t i = 1; i < wanted; ++i) {
            std::size_t at = std::max(i * places / wanted, starts[count - 1] + 1);
            while (at < places && droppedAt(plan.places[at].ordinal - 1)) {
                ++at;
            }
            if (at < places) {
                starts[count++] = at;
            }
        }
        std::vector<Part> parts(count);
        for (std::size_t i = 0; i < count; ++i) {
            Part& part = parts[i];
            const Place* place = i == 0 ? nullptr : &plan.places[starts[i]];
            part.from = place == nullptr ? 0 : place->ordinal;
            part.to = entries;
            part.begin = place == nullptr ? 0 : place->offset;
            part.end = bytes_.size();
            if (i > 0) {
                parts[i - 1].end = part.begin;
                parts[i - 1].to = part.from;
                const std::size_t line = place->line;
                part.value = static_cast<std::size_t>(
                    std::lower_bound(
                        values_.begin(), values_.end(), line,
                        [](const ValueRewrite& v, std::size_t at) { return v.line < at; }) -
                    values_.begin());
                parts[i - 1].valueEnd = part.value;
            }
            part.valueEnd = values_.size();
        }
        // Room for every line of the part's entries with the longest key, and
        // for its values, so that no buffer is copied as it grows; what is not
        // used is not touched.
        for (std::size_t i = 0; i < count; ++i) {
            Part& part = parts[i];
            std::size_t room = 0;
            if (part.from < part.to) {
                const std::size_t start = plan.places[starts[i]].offset;
                const std::size_t stop = i + 1 == count ? plan.listStop : parts[i + 1].begin;
                room += stop - start + 24 * (part.to - part.from);
            }
            for (std::size_t v = part.value; v < part.valueEnd; ++v) {
                room += values_[v].text.size() + 24;
            }
            part.added.reserve(room);
        }
        forEachPart(count, [&](std::size_t i) { write(parts[i]); });
        return parts;
    }

    bool droppedAt(std::size_t ordinal) const {
        const std::vector<Dropped>& dropped = plan_->dropped;
        const auto at = std::lower_bound(
            dropped.begin(), dropped.end(), ordinal,
            [](const Dropped& entry, std::size_t before) { return entry.ordinal < before; });
        return at != dropped.end() && at->ordinal == ordinal;
    }

    // The pieces of the mended file, and what they point into; the new
    // entries are added as a save adds them.
    void apply(FixResult& result) {
        auto made = std::make_shared<std::vector<Part>>(parts());
        for (const Part& part : *made) {
            listMends_ += part.listMends;
            for (const Span& span : part.spans) {
                if (span.size > 0) {
                    result.pieces.push_back(std::string_view(span.added ? part.added : bytes_)
                                                .substr(span.at, span.size));
                }
            }
        }
        // The file keeps its form: no line end after its last line.
        if (made->back().droppedLastLine && !result.pieces.empty()) {
            std::string_view& last = result.pieces.back();
            last.remove_suffix(last.ends_with("\r\n")                         ? 2
                               : last.ends_with('\n') || last.ends_with('\r') ? 1
                                                                              : 0);
            if (last.empty()) {
                result.pieces.pop_back();
            }
        }
        result.storage = made;
        if (additions_.empty()) {
            return;
        }
        auto document = std::make_shared<ini::Document>(result.text());
        document->setValues(kBattlesSection, additions_);
        result.pieces = document->pieces();
        result.storage = document;
    }

    // A key and the name it lists.
    using Addition = std::pair<std::string, std::string_view>;
    static constexpr std::size_t kAhead = 16;

    std::string_view bytes_;
    const FixOptions& options_;
    TextEncoding encoding_;
    std::shared_ptr<FixPlan> plan_;
    // Where the scan goes on: an offset into the bytes (0: not begun; kNone: done).
    std::size_t scanned_ = 0;
    std::size_t scannedLines_ = 0;
    std::size_t current_ = kNone;  // index into sections_ of a first campaign section
    bool inBattles_ = false;
    bool battlesSeen_ = false;
    std::vector<SectionFacts> sections_;   // first sections of each name, in file order
    FoldedMap<std::size_t> sectionIndex_;  // name -> index into sections_
    // The list as it is read: its names, the numbers seen and whether it is 1..n.
    // Name -> the entry that lists it first, in parts by the names' hashes.
    std::array<NameIndex, kNameParts> listed_;
    std::vector<Again> again_;
    std::size_t listBytes_ = 0;  // up to the next line that begins with "["
    std::size_t nonDigits_ = 0;
    bool whole_ = false;
    std::vector<ValueRewrite> values_;
    std::vector<Addition> additions_;
    std::size_t listMends_ = 0;
    bool mended_ = false;
    std::vector<Stretch> stretches_;  // findListings' own, in list order
    // Last, so that it is waited for before what it fills goes.
    std::future<void> listings_;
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
                                                         const FixPlan& plan) {
    std::vector<Finding> left;
    std::vector<std::size_t> inList;  // lines of the list with a finding that stays
    for (Finding& finding : before) {
        const bool listLine = finding.line > plan.listHeader && finding.line < plan.listEnd;
        if (numberingCode(finding.code) || (listLine && finding.code == "duplicate-key")) {
            continue;
        }
        if (finding.line == 0) {
            return std::nullopt;
        }
        if (listLine) {
            inList.push_back(finding.line);
        }
        left.push_back(std::move(finding));
    }
    bool onMend = false;
    if (!inList.empty()) {
        std::sort(inList.begin(), inList.end());
        plan.walk(0, plan.entries, [&](const ListLine& entry, const ini::LineInfo&) {
            onMend = onMend || (entry.mended &&
                                std::binary_search(inList.begin(), inList.end(), entry.line + 1));
        });
    }
    if (onMend) {
        return std::nullopt;
    }
    return left;
}

}  // namespace

std::string FixResult::text() const {
    return joinPieces(pieces);
}

std::size_t FixResult::mendRuns() const {
    return mendCount == 0 ? 0 : plan->runs();
}

void FixResult::forEachMend(std::size_t run, const std::function<void(const Mend&)>& visit) const {
    plan->forEachMend(run, visit);
}

std::vector<Mend> FixResult::mends() const {
    std::vector<Mend> all;
    all.reserve(mendCount);
    for (std::size_t run = 0; run < mendRuns(); ++run) {
        forEachMend(run, [&](const Mend& mend) { all.push_back(mend); });
    }
    return all;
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
    // The line's text as the output shows it: UTF-8, so ASCII as it is.
    const bool ascii = isAscii(mend.text);
    std::string converted[2];
    const auto shown = [&](std::string_view text, std::string& into) -> std::string_view {
        if (ascii) {
            return text;
        }
        into = toUtf8(text, encoding);
        return into;
    };
    char digits[24];
    const std::string_view number(
        digits, static_cast<std::size_t>(
                    std::to_chars(digits, digits + sizeof digits, mend.number).ptr - digits));
    if (mend.kind == Mend::Kind::Listed) {
        appendAll(out, {"Campaign section [", shown(mend.text, converted[0]),
                        "] is listed under key ", number, "."});
        return;
    }
    // The key and the name as the fix read them from the line.
    const ini::LineInfo info = ini::classifyLine(mend.text);
    const std::string_view key = shown(info.name, converted[0]);
    const std::string_view name = shown(ini::unquote(info.value), converted[1]);
    switch (mend.kind) {
        case Mend::Kind::ValueBlanks:
            appendAll(out, {"The value of \"", key, "\" is written without the blanks around it."});
            return;
        case Mend::Kind::ValueQuotes:
            appendAll(out, {"The value of \"", key, "\" is written without its quotes."});
            return;
        case Mend::Kind::EmptyName:
            appendAll(out, {"The entry under key \"", key, "\" named no campaign and is dropped."});
            return;
        case Mend::Kind::NoSection:
            appendAll(out, {"Campaign \"", name, "\" had no section; its entry is dropped."});
            return;
        case Mend::Kind::ListedAgain:
            appendAll(out, {"Campaign \"", name, "\" was listed again (first at line ", number,
                            "); this entry is dropped."});
            return;
        default:
            appendAll(out,
                      {"Key \"", key, "\" of campaign \"", name, "\" is renumbered ", number, "."});
            return;
    }
}

std::string FixResult::message(const Mend& mend) const {
    std::string out;
    appendMessage(out, mend);
    return out;
}

namespace {

FixResult mend(std::string_view bytes, TextEncoding encoding, const FixOptions& options) {
    return Fixer(bytes, encoding, options).run();
}

// What a check of the mended file finds, given the check of the file as read.
// Reads the bytes and the plan only.
std::vector<Finding> findLeft(std::vector<Finding> before, CampaignKind kind,
                              const FixResult& result) {
    if (!result.changed) {
        return before;
    }
    if (result.plan->onlyRenumbered()) {
        if (auto left = leftAfterRenumbering(std::move(before), *result.plan)) {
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
    FixResult result = mend(bytes, detectEncoding(bytes), options);
    if (options.report) {
        setLeft(result, findLeft(checkCampaignFile(bytes, kind), kind, result));
    }
    return result;
}

Result<FixResult> fixCampaignList(FileSystem& fs, CampaignKind kind, const std::string& path,
                                  const FixOptions& options) {
    std::optional<FixResult> mended;
    // The file as read is checked while the fix plans its mends, and what is
    // left is found while the mended file is written: each only reads the
    // bytes and the plan, and the write mostly waits for the disk. Where no
    // thread can be started, each runs when its answer is asked for.
    std::future<std::vector<Finding>> before;
    std::future<std::vector<Finding>> left;
    const Status status = editTextFile(
        fs, path, MissingFile::IsError,
        [&](const TextFile& file) -> Result<std::optional<NewBytes>> {
            if (options.report) {
                before = std::async(
                    std::launch::async | std::launch::deferred,
                    [bytes = file.bytes, kind] { return checkCampaignFile(bytes.view(), kind); });
            }
            mended = mend(file.view(), file.encoding, options);
            mended->read = file.bytes;
            if (options.report) {
                left = std::async(std::launch::async | std::launch::deferred,
                                  [&] { return findLeft(before.get(), kind, *mended); });
            }
            return mended->changed ? std::optional(NewBytes{mended->pieces, mended->storage})
                                   : std::nullopt;
        });
    std::vector<Finding> found = left.valid() ? left.get() : std::vector<Finding>{};
    if (!status) {
        return status.error();
    }
    setLeft(*mended, std::move(found));
    return std::move(*mended);
}

}  // namespace rv2
