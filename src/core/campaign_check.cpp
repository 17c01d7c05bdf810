#include "core/campaign_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "core/encoding.h"
#include "core/ini.h"
#include "core/name_index.h"
#include "core/parts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rv2 {

namespace {

// A read of a value fills a buffer of 2,048 bytes, so it returns at most 2,047.
constexpr std::size_t kReadLimit = 2047;
// Names and values in messages are cut to this many characters.
constexpr std::size_t kShownCharacters = 80;
// No character takes more than 4 bytes, so this many bytes show them all.
constexpr std::size_t kShownBytes = (kShownCharacters + 1) * 4;
// Offsets and line numbers are held in 32 bits.
constexpr std::size_t kLargestFile = std::numeric_limits<std::uint32_t>::max() - 1;

enum class CampaignKey { None, Cd, Scenario, FinalMovie, RequiredAddon, Description };
constexpr std::size_t kCampaignKeyKinds = static_cast<std::size_t>(CampaignKey::Description) + 1;

// The first Size bytes (at most eight) of the text as a word, read as one
// or two (overlapping) loads of a fixed width: a copy of a few bytes into a
// word would be stored in parts and read back whole, which stalls.
template <std::size_t Size>
std::uint64_t loadedWord(const char* text) {
    static_assert(Size >= 1 && Size <= 8);
    const auto load = [text]<class Word>(Word, std::size_t at) {
        Word word = 0;
        std::memcpy(&word, text + at, sizeof(Word));
        return std::uint64_t{word} << (8 * at);
    };
    if constexpr (Size == 8) {
        return load(std::uint64_t{}, 0);
    } else if constexpr (Size >= 4) {
        return load(std::uint32_t{}, 0) | load(std::uint32_t{}, Size - 4);
    } else if constexpr (Size >= 2) {
        return load(std::uint16_t{}, 0) | load(std::uint16_t{}, Size - 2);
    } else {
        return load(std::uint8_t{}, 0);
    }
}

// The first Size bytes (at most eight) of the text as a word, bit 5 set in each.
template <std::size_t Size>
std::uint64_t foldedWord(const char* text) {
    constexpr std::uint64_t kBit5 = 0x2020202020202020ull >> (8 * (8 - Size));
    return loadedWord<Size>(text) | kBit5;
}

// Whether the key, of the size of the lower-case letters, is them in either
// case: a byte with bit 5 set is a lower-case letter exactly when it is the
// letter in either case. Compared as one or two (overlapping) words.
template <std::size_t N>
bool isKey(std::string_view key, const char (&lower)[N]) {
    constexpr std::size_t size = N - 1;
    if constexpr (size <= 8) {
        return foldedWord<size>(key.data()) == foldedWord<size>(lower);
    } else {
        return foldedWord<8>(key.data()) == foldedWord<8>(lower) &&
               foldedWord<8>(key.data() + size - 8) == foldedWord<8>(lower + size - 8);
    }
}

// Looked up by length first: most keys of a file are one of these or no match at all.
[[gnu::always_inline]] inline CampaignKey campaignKey(std::string_view key) {
    switch (key.size()) {
        case 2:
            return isKey(key, "cd") ? CampaignKey::Cd : CampaignKey::None;
        case 8:
            return isKey(key, "scenario") ? CampaignKey::Scenario : CampaignKey::None;
        case 10:
            return isKey(key, "finalmovie") ? CampaignKey::FinalMovie : CampaignKey::None;
        case 11:
            return isKey(key, "description") ? CampaignKey::Description : CampaignKey::None;
        case 13:
            return isKey(key, "requiredaddon") ? CampaignKey::RequiredAddon : CampaignKey::None;
        default:
            return CampaignKey::None;
    }
}

// ini::isBlank, with one test for the bytes above the space, which no blank is.
inline bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ' && ini::isBlank(c);
}

[[gnu::always_inline]] inline bool endsWithMap(std::string_view scenario) {
    return scenario.size() >= 4 && scenario[scenario.size() - 4] == '.' &&
           isKey({scenario.data() + scenario.size() - 3, 3}, "map");
}

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How List campaigns, which reads the keys 1..count, treats a key of "Battles".
enum class KeyNumber { Read, NotNumber, LeadingZero, OutOfRange };

constexpr std::size_t kNoEquals = std::string_view::npos;

// Where the line that starts at `at` ends (its first CR or LF, or the size of
// the text), and its first "=" (kNoEquals for none), found in one look at
// each byte: sixteen at a time with SSE2, else eight.
std::size_t lineEnd(std::string_view text, std::size_t at, std::size_t& equals) {
    const char* data = text.data();
    const std::size_t size = text.size();
    equals = kNoEquals;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eq = _mm_set1_epi8('=');
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        auto signs = equals == kNoEquals
                         ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, eq)))
                         : 0u;
        if (ends != 0) {
            const int end = std::countr_zero(ends);
            signs &= (1u << end) - 1;
            if (signs != 0) {
                equals = at + static_cast<std::size_t>(std::countr_zero(signs));
            }
            return at + static_cast<std::size_t>(end);
        }
        if (signs != 0) {
            equals = at + static_cast<std::size_t>(std::countr_zero(signs));
        }
    }
#else
    using ini::firstMarkedByte, ini::spreadByte, ini::zeroBytes;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        const std::uint64_t ends =
            zeroBytes(word ^ spreadByte('\r')) | zeroBytes(word ^ spreadByte('\n'));
        const std::uint64_t signs = equals == kNoEquals ? zeroBytes(word ^ spreadByte('=')) : 0;
        if (ends != 0) {
            const std::size_t end = firstMarkedByte(ends);
            if (signs != 0 && firstMarkedByte(signs) < end) {
                equals = at + firstMarkedByte(signs);
            }
            return at + end;
        }
        if (signs != 0) {
            equals = at + firstMarkedByte(signs);
        }
    }
#endif
    for (; at < size; ++at) {
        if (data[at] == '\r' || data[at] == '\n') {
            return at;
        }
        if (data[at] == '=' && equals == kNoEquals) {
            equals = at;
        }
    }
    return size;
}

// The bytes of a block of 64 that are CR, LF and "=", and those that are
// NUL or not ASCII, one bit each in file order.
struct BlockMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t equals;
    std::uint64_t odd;
};

constexpr std::size_t kBlockBytes = 64;

[[gnu::always_inline]] inline BlockMasks blockMasks(const char* block) {
    BlockMasks masks{};
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eq = _mm_set1_epi8('=');
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const auto mask = [&](__m128i marked) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(marked))}
                   << (16 * part);
        };
        masks.cr |= mask(_mm_cmpeq_epi8(bytes, cr));
        masks.lf |= mask(_mm_cmpeq_epi8(bytes, lf));
        masks.equals |= mask(_mm_cmpeq_epi8(bytes, eq));
        // The high bit of each byte that is not ASCII, or NUL.
        masks.odd |= mask(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, zero)));
    }
#else
    using ini::spreadByte, ini::zeroBytes;
    // The high bit of each byte of a word gathered into its low eight bits.
    const auto gathered = [](std::uint64_t marks) {
        return ((marks >> 7) * 0x0102040810204080ull) >> 56;
    };
    for (std::size_t part = 0; part < 8; ++part) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            word |= std::uint64_t{static_cast<unsigned char>(block[8 * part + i])} << (8 * i);
        }
        const std::size_t shift = 8 * part;
        masks.cr |= gathered(zeroBytes(word ^ spreadByte('\r'))) << shift;
        masks.lf |= gathered(zeroBytes(word ^ spreadByte('\n'))) << shift;
        masks.equals |= gathered(zeroBytes(word ^ spreadByte('='))) << shift;
        masks.odd |= gathered((word & 0x8080808080808080ull) | zeroBytes(word)) << shift;
    }
#endif
    return masks;
}

// Each line of a text as ini::forEachLineOf splits it: `line(at, end,
// equals)` with its start, its end (its first CR or LF, or the size of the
// text) and its first "=" (kNoEquals for none).
// The lines are taken from masks of whole blocks of 64 bytes, so no byte is
// looked at twice; false, before any line of the block, where a block holds
// a byte that is NUL or not ASCII.
template <class Line>
[[gnu::always_inline]] inline bool forEachPlainLine(std::string_view text, const Line& line) {
    const std::size_t size = text.size();
    std::size_t at = 0;              // the start of the line that is not yet ended
    std::size_t equals = kNoEquals;  // its first "=", where a block before found it
    std::uint64_t crBefore = 0;      // the block before ended in CR
    for (std::size_t base = 0; base < size; base += kBlockBytes) {
        BlockMasks masks;
        if (size - base >= kBlockBytes) {
            masks = blockMasks(text.data() + base);
        } else {
            alignas(16) char last[kBlockBytes] = {};
            std::memcpy(last, text.data() + base, size - base);
            masks = blockMasks(last);
            masks.odd &= (std::uint64_t{1} << (size - base)) - 1;
        }
        if (masks.odd != 0) {
            return false;
        }
        // A LF just after a CR ends no line: the CR ended it.
        const std::uint64_t lfAfterCr = masks.lf & ((masks.cr << 1) | crBefore);
        crBefore = masks.cr >> 63;
        std::uint64_t signs = masks.equals;
        for (std::uint64_t ends = (masks.cr | masks.lf) & ~lfAfterCr; ends != 0; ends &= ends - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(ends));
            const std::size_t end = base + bit;
            if (equals == kNoEquals && (signs & ((std::uint64_t{1} << bit) - 1)) != 0) {
                equals = base + static_cast<std::size_t>(std::countr_zero(signs));
            }
            // The signs up to the line end are its line's, or earlier lines'.
            signs &= ~((std::uint64_t{2} << bit) - 1);
            const std::size_t next =
                end + 1 + ((masks.cr >> bit & 1) != 0 && end + 1 < size && text[end + 1] == '\n');
            line(at, end, equals);
            at = next;
            equals = kNoEquals;
        }
        if (equals == kNoEquals && signs != 0) {
            equals = base + static_cast<std::size_t>(std::countr_zero(signs));
        }
    }
    if (at < size) {
        line(at, size, equals);
    }
    return true;
}

// ini::classifyLine of a line whose first "=" is known: a line that starts
// with a letter, a digit or most other marks is a key, with nothing to trim
// on its left.
ini::LineInfo classified(std::string_view text, std::size_t equals) {
    if (text.empty()) {
        return {};
    }
    const char first = text.front();
    if (first == '[' || first == ';' || isBlank(first)) {
        return ini::classifyLine(text);
    }
    const char* data = text.data();
    std::size_t end = text.size();
    while (isBlank(data[end - 1])) {
        --end;
    }
    if (equals == kNoEquals) {
        return {ini::LineKind::Other, {data, end}, {}};
    }
    std::size_t keyEnd = equals;
    while (keyEnd > 0 && isBlank(data[keyEnd - 1])) {
        --keyEnd;
    }
    std::size_t value = equals + 1;
    while (value < end && isBlank(data[value])) {
        ++value;
    }
    return {ini::LineKind::Entry, {data, keyEnd}, {data + value, end - value}};
}

// The entry of a line that does not begin with "[", where readers take its
// key and value as they stand: a "=" with no blank before it, a key with no
// blank before it, a value without blanks at its ends, quotes or more than
// kReadLimit bytes. The forms that the common path decides at once.
[[gnu::always_inline]] inline bool plainEntry(std::string_view line, std::size_t equals,
                                              std::string_view& key, std::string_view& value) {
    if (equals == kNoEquals || equals == 0 || isBlank(line.front()) || isBlank(line[equals - 1])) {
        return false;
    }
    key = {line.data(), equals};
    value = {line.data() + equals + 1, line.size() - equals - 1};
    return value.empty() ||
           (value.size() <= kReadLimit && !isBlank(value.front()) && value.front() != '"' &&
            value.front() != '\'' && !isBlank(value.back()));
}

// Whether a campaign key with this value has nothing to report in a file of
// the kind: a CD the game knows, a Scenario that ends in ".map", FinalMovie
// in battle.ini, a Description. RequiredAddon is left to the general way.
[[gnu::always_inline]] inline bool quietCampaignKey(CampaignKey which, std::string_view value,
                                                    CampaignKind kind) {
    switch (which) {
        case CampaignKey::Cd:
            return cdPositionFromCode(value).has_value();
        case CampaignKey::Scenario:
            return endsWithMap(value);
        case CampaignKey::FinalMovie:
            return kind != CampaignKind::Firestorm;
        case CampaignKey::Description:
            return true;
        case CampaignKey::None:
        case CampaignKey::RequiredAddon:
            return false;
    }
    return false;
}

// UTF-16 text without a byte-order mark: in its first code units, one byte
// of many is NUL (the high byte of the ASCII characters that INI syntax is
// made of), on the same side of each unit.
bool looksLikeUtf16(std::string_view bytes) {
    const std::string_view start =
        bytes.substr(0, std::min<std::size_t>(bytes.size(), 1024) & ~std::size_t{1});
    std::size_t nulAtEven = 0;
    std::size_t nulAtOdd = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (start[i] == '\0') {
            ++(i % 2 == 0 ? nulAtEven : nulAtOdd);
        }
    }
    const std::size_t units = start.size() / 2;
    const auto oneSide = [&](std::size_t side, std::size_t other) {
        return side >= 2 && side * 4 >= units && other * 4 <= side;
    };
    return oneSide(nulAtOdd, nulAtEven) || oneSide(nulAtEven, nulAtOdd);
}

// The five bytes that Windows-1252 leaves without a character.
bool isUndefinedIn1252(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// The first section of each name, and each name that [Battles] lists
// without a section. Kept small: a file may hold millions.
struct Section {
    const char* nameData = nullptr;  // the name, kept by the checker
    std::uint32_t nameSize = 0;
    std::uint32_t header = 0;   // line of the header; 0 for a name only listed
    std::uint32_t listed = 0;   // line of the first [Battles] entry naming it; 0 for none
    bool campaign : 1 = false;  // one of the campaign keys
    bool hasCd : 1 = false;
    bool hasScenario : 1 = false;
    bool emptyScenario : 1 = false;
    bool scenarioNotMap : 1 = false;
    bool campaignInRepeat : 1 = false;  // a later section of the name holds a campaign key

    std::string_view name() const { return {nameData, nameSize}; }
    void setName(std::string_view kept) {
        nameData = kept.data();
        nameSize = static_cast<std::uint32_t>(kept.size());
    }
};

// The sections in blocks that never move, so that a table of millions grows
// without being copied.
class SectionTable {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 13;

    std::size_t size() const { return size_; }
    Section& operator[](std::size_t at) { return blocks_[at >> kShift][at & kMask]; }
    const Section& operator[](std::size_t at) const { return blocks_[at >> kShift][at & kMask]; }
    void push_back(const Section& section) {
        if (size_ >> kShift == blocks_.size()) {
            blocks_.push_back(newBlock());
        }
        (*this)[size_++] = section;
    }
    // Room for `count` more records, filled in later (also by several
    // threads, each record by one); returns the first.
    std::size_t extend(std::size_t count) {
        const std::size_t first = size_;
        while ((first + count + kMask) >> kShift > blocks_.size()) {
            blocks_.push_back(newBlock());
        }
        size_ += count;
        return first;
    }
    // Blocks made ahead on another thread than the one that fills the table,
    // which then need not wait for their fresh pages.
    void makeAhead(std::size_t blocks) {
        std::vector<std::unique_ptr<Section[]>> made;
        for (std::size_t b = 0; b < blocks; ++b) {
            made.push_back(std::make_unique<Section[]>(kBlock));
        }
        const std::lock_guard lock(aheadMutex_);
        for (std::unique_ptr<Section[]>& block : made) {
            ahead_.push_back(std::move(block));
        }
    }

private:
    static constexpr std::size_t kShift = std::countr_zero(kBlock);
    static constexpr std::size_t kMask = kBlock - 1;

    std::unique_ptr<Section[]> newBlock() {
        {
            const std::lock_guard lock(aheadMutex_);
            if (!ahead_.empty()) {
                std::unique_ptr<Section[]> block = std::move(ahead_.back());
                ahead_.pop_back();
                return block;
            }
        }
        return std::make_unique<Section[]>(kBlock);
    }

    std::vector<std::unique_ptr<Section[]>> blocks_;
    std::size_t size_ = 0;
    std::mutex aheadMutex_;
    std::vector<std::unique_ptr<Section[]>> ahead_;
};

// A Scenario with a finding: where it is, and its first bytes.
struct KeptScenario {
    std::uint32_t section;
    std::uint32_t line;
    std::string_view text;  // one byte more than is shown tells that it goes on
};

// Quoted file text that is not ASCII waits in a message until the file's
// encoding is known: this byte, whether the text was cut, two bytes of length
// and the bytes. The check's own text never holds the byte.
constexpr char kPendingText = '\x01';

// Where a piece that begins at `at` ends: just after the first line feed
// from `size` bytes on, or at the end of the text.
std::size_t pieceEnd(std::string_view text, std::size_t at, std::size_t size) {
    if (text.size() - at <= size) {
        return text.size();
    }
    const std::size_t feed = text.find('\n', at + std::max<std::size_t>(size, 1) - 1);
    return feed == std::string_view::npos ? text.size() : feed + 1;
}

// What the lines of a run, looked at without the check's state, are.
enum class RunForm : std::uint8_t {
    Lines,  // some line is none of the forms below: the run is taken line by line
    Blank,  // blank lines and comments only
    Keys,   // campaign keys, each met once, whose values have nothing to report; blanks
    List,   // "N=NAME" with N counting up by one and a name taken as it stands; blanks
};

// The lines from a header of the plainest form ("[NAME]") to the next, or
// from the start of a piece to its first header.
struct Run {
    std::uint32_t begin = 0;       // offset in the piece of the header, or 0
    std::uint32_t lines = 0;       // lines after the header
    std::uint16_t headerSize = 0;  // 0 for the lines before a piece's first header
    RunForm form = RunForm::Blank;
    std::uint8_t keys = 0;  // Keys: one bit for each CampaignKey met
    std::array<std::uint8_t, kCampaignKeyKinds> keyLine{};  // and its line after the header
};

// An entry of a List run.
struct ListedName {
    std::uint32_t line;  // after the run's header
    std::uint32_t name;  // offset in the piece
    std::uint32_t size;
};

// A piece of the file and what a worker found in it ahead of the check: its
// runs and the forms of their lines, which decidedAtOnce would decide the
// same way, so that the check takes each run that its state allows in a few
// steps and only the others line by line. A few of these serve the pieces
// in turn, so that their memory is used again.
struct PieceSummary {
    std::string_view text;
    bool plain = false;  // ASCII without NUL bytes; only such a piece is summarised
    std::vector<Run> runs;
    std::vector<ListedName> listed;  // of the first List run, the only one taken at once
    std::uint32_t firstNumber = 0;   // its first key
    // 1 + the piece whose summary this is, set once the rest is filled in; 0 for none.
    std::atomic<std::size_t> holds = 0;
};

// The largest line of a Keys run whose line a Run holds.
constexpr std::uint32_t kLastKeyLine = std::numeric_limits<std::uint8_t>::max();

void summarise(PieceSummary& piece, std::string_view text, CampaignKind kind) {
    piece.text = text;
    piece.runs.clear();
    piece.listed.clear();
    // Only a piece of ASCII without NUL bytes is summarised: the line search tells.
    piece.plain = false;
    // The run of the lines being read, made in place: a record built aside
    // and copied in is stored in parts and read back whole, which stalls.
    Run* run = &piece.runs.emplace_back();
    bool keysOnly = true;
    bool listOnly = true;  // while the run may be the piece's List run
    bool keyed = false;    // a line of the run is a key
    bool listTaken = false;
    std::uint32_t nextNumber = 0;
    const auto close = [&] {
        if (run->form != RunForm::Lines && keyed) {
            run->form = keysOnly ? RunForm::Keys : listOnly ? RunForm::List : RunForm::Lines;
        }
        if (run->form == RunForm::List) {
            listTaken = true;
        } else if (!listTaken) {
            piece.listed.clear();
        }
    };
    const bool plain = forEachPlainLine(
        text, [&](std::size_t at, std::size_t end,
                  std::size_t equals) __attribute__((always_inline)) {
            const std::string_view line(text.data() + at, end - at);
            if (line.empty() || line.front() == ';') {
                ++run->lines;
                return;
            }
            if (line.front() == '[' && line.size() >= 2 && line.back() == ']' &&
                line.size() <= std::numeric_limits<std::uint16_t>::max()) {
                close();
                run = &piece.runs.emplace_back();
                run->begin = static_cast<std::uint32_t>(at);
                run->headerSize = static_cast<std::uint16_t>(line.size());
                keysOnly = true;
                keyed = false;
                listOnly = !listTaken &&
                           ini::equalFolded(line.substr(1, line.size() - 2), kBattlesSection);
                return;
            }
            const std::uint32_t lineOfRun = run->lines++;
            if (run->form == RunForm::Lines) {
                return;
            }
            keyed = true;
            if (equals != kNoEquals) {
                equals -= at;
            }
            // The tests of decidedAtOnce that need no state.
            std::string_view key;
            std::string_view value;
            if (line.front() == '[' || !plainEntry(line, equals, key, value)) {
                run->form = RunForm::Lines;
                return;
            }
            if (keysOnly) {
                const CampaignKey which = campaignKey(key);
                const unsigned bit = 1u << static_cast<unsigned>(which);
                keysOnly = (run->keys & bit) == 0 && lineOfRun <= kLastKeyLine &&
                           quietCampaignKey(which, value, kind);
                if (keysOnly) {
                    listOnly = false;
                    run->keys = static_cast<std::uint8_t>(run->keys | bit);
                    run->keyLine[static_cast<std::size_t>(which)] =
                        static_cast<std::uint8_t>(lineOfRun);
                    return;
                }
            }
            if (listOnly) {
                // The key in the form of the count that it must match: digits
                // without a leading zero.
                std::uint32_t number = 0;
                listOnly = !value.empty() && key.size() <= 9 && key.front() != '0';
                for (std::size_t i = 0; listOnly && i < key.size(); ++i) {
                    listOnly = key[i] >= '0' && key[i] <= '9';
                    number = number * 10 + static_cast<std::uint32_t>(key[i] - '0');
                }
                if (listOnly && piece.listed.empty()) {
                    piece.firstNumber = number;
                } else if (listOnly) {
                    listOnly = number == nextNumber;
                }
                if (listOnly) {
                    nextNumber = number + 1;
                    piece.listed.push_back({lineOfRun,
                                            static_cast<std::uint32_t>(value.data() - text.data()),
                                            static_cast<std::uint32_t>(value.size())});
                    return;
                }
            }
            run->form = RunForm::Lines;
        });
    if (!plain) {
        piece.listed.clear();
        return;
    }
    close();
    piece.plain = true;
}

class Checker {
public:
    Checker(CampaignKind kind, LineScan scan) : kind_(kind), scan_(scan) {}

    // `file`, where given, holds the bytes: each piece is let go of once taken.
    std::vector<Finding> check(std::string_view bytes, const CheckSplit& split,
                               const FileBytes* file = nullptr) {
        workers_ = split.workers;
        file_ = file;
        if (bytes.size() > kLargestFile) {
            add(0, Severity::Error, "too-large",
                "The file is 4 GiB or larger; check reads smaller files only, so it was not "
                "checked.");
            return std::move(findings_);
        }
        if (!start(bytes)) {
            return std::move(findings_);
        }
        const std::size_t bom = bom_ ? kUtf8Bom.size() : 0;
        detector_.feed(bytes.substr(0, bom));
        const std::string_view text = bytes.substr(bom);
        std::vector<std::string_view> texts;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = pieceEnd(text, at, split.pieceBytes);
            texts.push_back(text.substr(at, end - at));
            at = end;
        }
        // The search for each cut touched the pages there (and where the
        // system maps a file in large blocks, the blocks around them): let go
        // of at once, whole blocks go, which come back whole when looked at.
        letGo(text);
        if (split.workers == 0 || scan_ == LineScan::General) {
            for (const std::string_view piece : texts) {
                visitPiece(piece);
                letGo(piece);
            }
        } else {
            visitSummarised(texts, split.workers);
        }
        return finish();
    }

private:
    std::vector<Finding> finish() {
        if (inListBody_) {
            finishList();
        }
        encoding_ = detector_.encoding();
        finishEncoding();
        if (list_ == kNone) {
            add(0, Severity::Warning, "missing-battles",
                "The file has no [Battles] section, so it lists no campaign.");
        }
        finishSections();
        // Places kept for a key that turned out to have no finding.
        std::erase_if(findings_, [](const Finding& f) { return f.code.empty(); });
        if (pendingText_) {
            for (Finding& finding : findings_) {
                showPendingText(finding.message);
            }
        }
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        return std::move(findings_);
    }

    // The pages that hold names still needed come back when looked at.
    void letGo(std::string_view piece) const {
        if (file_ != nullptr) {
            file_->letGo(piece);
        }
    }

    static constexpr std::uint32_t kNone = NameIndex::kNone;
    // The header of a listed name's entry that was matched with an earlier
    // section or entry of the name, which stands for it.
    static constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::size_t kIndexParts = 8;
    // A list shorter than this is matched on one thread.
    static constexpr std::size_t kThreadedMatch = 4096;
    // The pieces taken once the check stopped at an exception.
    static constexpr std::size_t kStopped = std::numeric_limits<std::size_t>::max();

    NameIndex& indexPart(std::uint32_t hash) { return sectionIndex_[hash % kIndexParts]; }

    // A [Battles] key whose finding waits for the count of entries.
    struct PendingKey {
        std::size_t finding;  // the place kept for its finding
        std::uint32_t line;
        KeyNumber kind;  // Read for a number, which the count decides
        std::size_t number;
        std::uint32_t first;   // the line of the first entry of the number
        std::string_view key;  // its first bytes, kept
    };

    void add(std::size_t line, Severity severity, std::string_view code, std::string message) {
        findings_.push_back({line, severity, std::string(code), std::move(message)});
    }

    // Looks at the first bytes; false for UTF-16 text, which is not checked further.
    bool start(std::string_view first) {
        if (detectEncoding(first.substr(0, 2)) == TextEncoding::Utf16) {
            add(0, Severity::Error, "utf16",
                "The file is UTF-16 text: this editor cannot edit it, and the game expects "
                "single-byte text; save it as Windows-1252 or UTF-8.");
            return false;
        }
        if (looksLikeUtf16(first)) {
            add(0, Severity::Error, "utf16",
                "The file looks like UTF-16 text without a byte-order mark: neither this editor "
                "nor the game can read it; save it as Windows-1252 or UTF-8.");
            return false;
        }
        bom_ = first.starts_with(kUtf8Bom);
        // A line that is no UTF-8 makes a file Windows-1252, unless its first
        // bytes mark it as something else.
        undefinedBytesMatter_ = !bom_ && detectEncoding(first.substr(0, EncodingDetector::kHead)) !=
                                             TextEncoding::Utf16;
        return true;
    }

    // A piece line by line.
    void visitPiece(std::string_view text) {
        const bool ascii = detector_.feed(text);
        plainPiece_ = ascii && text.find('\0') == std::string_view::npos;
        visitLines(text);
    }

    // The lines of the text, which ends just after a line end or where the
    // piece ends, as ini::forEachLineOf splits them, each with the offset of
    // its first "=".
    void visitLines(std::string_view text) {
        if (!namesToNote_.empty()) {
            noteListedNames();
        }
        const bool common = plainPiece_ && scan_ == LineScan::Common;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t equals = kNoEquals;
            const std::size_t end = lineEnd(text, at, equals);
            const std::string_view line(text.data() + at, end - at);
            if (equals != kNoEquals) {
                equals -= at;
            }
            const std::size_t number = ++lines_;
            if (!common || !decidedAtOnce(number, line, equals)) {
                visitLine(number, line, equals);
            }
            at = end + ini::lineEndSize(text, end);
        }
    }

    // The pieces summarised by `workers` threads beside this one, which
    // takes them in file order as each is ready, and summarises one itself
    // while the one it needs is not. A piece is summarised at most a window
    // of pieces ahead of the one taken, in the summary of the piece a window
    // before it; a worker that waits for the window takes the parts of the
    // work that the check splits meanwhile (inParts), as every thread kept
    // for such work may be one of them. The pieces in the window keep their
    // pages (where the system maps a file in large blocks, those around them
    // too) until they are taken and a later piece's summary takes their place,
    // so it spans a quarter of the file at most, but four pieces at least,
    // below which the workers wait too long.
    void visitSummarised(const std::vector<std::string_view>& texts, std::size_t workers) {
        std::vector<PieceSummary> window(std::min(
            texts.size(), std::clamp<std::size_t>(texts.size() / 4, 4, 2 * (workers + 1))));
        // Pieces handed to a thread: the first is this one's, which need not
        // wait for a worker to wake.
        std::atomic<std::size_t> claimed = 1;
        // The pieces of the list keep their pages: the listed names are
        // hashed and compared with the headers after them.
        std::vector<std::uint8_t> keep(texts.size(), 0);
        const auto summariseInto = [&](std::size_t at) {
            PieceSummary& summary = window[at % window.size()];
            // The piece whose summary this was is taken: its pages go here,
            // not on the thread that takes the pieces (an unmapping waits for
            // every core that ran the process to forget them).
            if (at >= window.size() && keep[at - window.size()] == 0) {
                letGo(texts[at - window.size()]);
            }
            try {
                summarise(summary, texts[at], kind_);
            } catch (const std::bad_alloc&) {
                summary.plain = false;  // taken line by line
            }
            try {
                // The table's blocks for the names that the summary lists.
                sections_.makeAhead(summary.listed.size() / SectionTable::kBlock);
            } catch (const std::bad_alloc&) {
                // It makes them itself.
            }
            summary.holds.store(at + 1, std::memory_order_release);
            // Under the lock, so that the check cannot miss it between its
            // look at `holds` and its wait.
            { const std::lock_guard lock(helpMutex_); }
            summaryReady_.notify_one();
        };
        const auto setTaken = [&](std::size_t taken) {
            {
                const std::lock_guard lock(helpMutex_);
                taken_ = taken;
            }
            helpWake_.notify_all();
        };
        taken_ = 0;
        helping_ = true;
        forEachPart(workers + 1, [&](std::size_t part) {
            if (part != 0) {
                for (std::size_t at = claimed.fetch_add(1); at < texts.size();
                     at = claimed.fetch_add(1)) {
                    // Once the check has stopped, the piece's place in the
                    // window may still be another worker's.
                    if (!helpWhileBefore(at + 1 - std::min(at + 1, window.size()))) {
                        return;
                    }
                    summariseInto(at);
                }
                return;
            }
            try {
                if (!texts.empty()) {
                    summariseInto(0);
                }
                for (std::size_t at = 0; at < texts.size(); ++at) {
                    PieceSummary& summary = window[at % window.size()];
                    for (std::size_t holds = summary.holds.load(std::memory_order_acquire);
                         holds != at + 1; holds = summary.holds.load(std::memory_order_acquire)) {
                        // A claim that fails, also spuriously, is tried again:
                        // the piece waited for may be the one no thread has.
                        std::size_t next = claimed.load();
                        if (next >= texts.size() || next >= at + window.size()) {
                            std::unique_lock lock(helpMutex_);
                            summaryReady_.wait(lock, [&] {
                                return summary.holds.load(std::memory_order_acquire) != holds;
                            });
                        } else if (claimed.compare_exchange_weak(next, next + 1)) {
                            summariseInto(next);
                        }
                    }
                    const bool inList = inListBody_;
                    visitSummary(summary);
                    keep[at] = inList || inListBody_;
                    summary.listed = {};  // few pieces list names, and those many; or moved
                    setTaken(at + 1);
                }
            } catch (...) {
                // The workers stop at their next piece.
                claimed.store(texts.size());
                setTaken(kStopped);
                helping_ = false;
                throw;
            }
        });
        helping_ = false;
    }

    // Waits until the check has taken `pieces` pieces, meanwhile taking
    // parts of the work it offers; false where it stopped instead.
    bool helpWhileBefore(std::size_t pieces) {
        std::unique_lock lock(helpMutex_);
        for (;;) {
            helpWake_.wait(lock, [&] { return taken_ >= pieces || offeredNext_ < offeredParts_; });
            if (taken_ >= pieces) {
                return taken_ != kStopped;
            }
            const std::size_t part = offeredNext_++;
            ++offeredRunning_;
            const auto* work = offered_;
            lock.unlock();
            (*work)(part);
            lock.lock();
            if (--offeredRunning_ == 0) {
                helpDone_.notify_all();
            }
        }
    }

    // forEachPart, but while pieces are summarised, with the workers that
    // wait for the window: the threads kept for such work are theirs then.
    // Those run the parts offered here outside forEachPart, which would throw
    // a part's exception on its caller: a part that throws on one (bad_alloc)
    // would leave this call waiting for it, so its exception is kept and
    // thrown here once every part is done.
    template <class Work>
    void inParts(std::size_t parts, const Work& work) {
        if (!helping_ || parts <= 1) {
            forEachPart(parts, work);
            return;
        }
        std::mutex failedMutex;
        std::exception_ptr failed;  // the first of a part on a worker
        const std::function<void(std::size_t)> offered = [&](std::size_t part) {
            try {
                work(part);
            } catch (...) {
                const std::lock_guard lock(failedMutex);
                if (!failed) {
                    failed = std::current_exception();
                }
            }
        };
        {
            const std::lock_guard lock(helpMutex_);
            offered_ = &offered;
            offeredNext_ = 1;
            offeredParts_ = parts;
        }
        helpWake_.notify_all();
        {
            // The parts taken here, and the end of those the workers took,
            // also where a part here throws.
            struct Finish {
                Checker& check;
                ~Finish() {
                    std::unique_lock lock(check.helpMutex_);
                    check.offeredNext_ = check.offeredParts_;
                    check.helpDone_.wait(lock, [&] { return check.offeredRunning_ == 0; });
                    check.offered_ = nullptr;
                }
            } finish{*this};
            work(std::size_t{0});
            for (;;) {
                std::size_t part = 0;
                {
                    const std::lock_guard lock(helpMutex_);
                    if (offeredNext_ == offeredParts_) {
                        break;
                    }
                    part = offeredNext_++;
                }
                work(part);
            }
        }
        if (failed) {
            std::rethrow_exception(failed);
        }
    }

    void visitSummary(PieceSummary& piece) {
        const std::string_view text = piece.text;
        if (!piece.plain) {
            visitPiece(text);
            return;
        }
        detector_.feed(text.substr(0, EncodingDetector::kHead));  // ASCII: the rest tells nothing
        plainPiece_ = true;
        for (std::size_t r = 0; r < piece.runs.size(); ++r) {
            const Run& run = piece.runs[r];
            std::size_t body = run.begin;
            if (run.headerSize != 0) {
                body += run.headerSize + ini::lineEndSize(text, body + run.headerSize);
                if (enteredListedNext(lines_ + 1,
                                      std::string_view(text.data() + run.begin, run.headerSize))) {
                    ++lines_;
                } else {
                    visitLines(text.substr(run.begin, body - run.begin));
                }
            }
            const std::size_t end =
                r + 1 < piece.runs.size() ? piece.runs[r + 1].begin : text.size();
            if (!tookAtOnce(run, piece)) {
                visitLines(text.substr(body, end - body));
            }
        }
    }

    // The body of a run in one step where the check's state lets
    // decidedAtOnce decide each of its lines, with what it notes of them.
    bool tookAtOnce(const Run& run, PieceSummary& piece) {
        switch (run.form) {
            case RunForm::Lines:
                return false;
            case RunForm::Blank:
                break;
            case RunForm::Keys: {
                if (inListBody_ || current_ == kNone || repeat_ || current_ == list_ ||
                    (campaignKeysMet_ & run.keys) != 0) {
                    return false;
                }
                Section& owner = sections_[current_];
                const auto met = [&](CampaignKey which) {
                    return (run.keys & (1u << static_cast<unsigned>(which))) != 0;
                };
                if (met(CampaignKey::Cd)) {
                    owner.hasCd = true;
                }
                if (met(CampaignKey::Scenario)) {
                    owner.hasScenario = true;
                    owner.emptyScenario = false;
                    owner.scenarioNotMap = false;
                }
                owner.campaign = true;
                for (unsigned keys = run.keys; keys != 0; keys &= keys - 1) {
                    const auto k = static_cast<std::size_t>(std::countr_zero(keys));
                    noteCampaignKey(static_cast<CampaignKey>(k), lines_ + 1 + run.keyLine[k]);
                }
                break;
            }
            case RunForm::List:
                if (!inListBody_ || !onlyInOrder_ || piece.firstNumber != listCount_ + 1) {
                    return false;
                }
                listCount_ += piece.listed.size();
                countText_ = KeyCounter(listCount_ + 1);
                namesToNote_.push_back({std::move(piece.listed), piece.text.data(), lines_ + 1});
                break;
        }
        lines_ += run.lines;
        return true;
    }

    static std::string_view nameOf(const Section& section) { return section.name(); }
    auto sectionName() const {
        return [this](std::uint32_t at) { return nameOf(sections_[at]); };
    }
    auto keyName() const {
        return [this](std::uint32_t at) { return keys_[at].name; };
    }

    // File text as a message shows it: in UTF-8, control bytes and bytes
    // that are no UTF-8 (in a file that is UTF-8 elsewhere) escaped, cut after
    // kShownCharacters characters.
    std::string shown(std::string_view text) {
        // No character takes more than 4 bytes, so this keeps every character shown.
        const std::string_view head = text.substr(0, kShownBytes);
        const bool cut = head.size() < text.size();
        if (isAscii(head)) {
            return shownAs(head, cut);
        }
        pendingText_ = true;
        std::string pending{kPendingText, cut ? '1' : '0'};
        pending += static_cast<char>(head.size() >> 8);
        pending += static_cast<char>(head.size() & 0xFF);
        pending += head;
        return pending;
    }

    // Replaces each text that waited for the encoding with the text shown.
    void showPendingText(std::string& message) const {
        std::size_t at = message.find(kPendingText);
        if (at == std::string::npos) {
            return;
        }
        std::string out = message.substr(0, at);
        while (at != std::string::npos) {
            const bool cut = message[at + 1] == '1';
            const std::size_t size =
                static_cast<std::size_t>(static_cast<unsigned char>(message[at + 2]) << 8 |
                                         static_cast<unsigned char>(message[at + 3]));
            out += shownAs(std::string_view(message).substr(at + 4, size), cut);
            const std::size_t next = message.find(kPendingText, at + 4 + size);
            out += std::string_view(message).substr(
                at + 4 + size, (next == std::string::npos ? message.size() : next) - at - 4 - size);
            at = next;
        }
        message = std::move(out);
    }

    // The first kShownBytes of a text, or all of it, as shown; `cut` when
    // the text goes on.
    std::string shownAs(std::string_view head, bool cut) const {
        const std::string converted = isAscii(head) ? std::string(head) : toUtf8(head, encoding_);
        const std::string_view utf8 = converted;
        std::string out;
        std::size_t characters = 0;
        for (std::size_t i = 0; i < utf8.size();) {
            if (characters == kShownCharacters) {
                return out + "\u2026";
            }
            ++characters;
            const auto byte = static_cast<unsigned char>(utf8[i]);
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > 1 && isValidUtf8(utf8.substr(i, length))) {
                out += utf8.substr(i, length);
                i += length;
            } else if (byte >= 0x20 && byte < 0x7F) {
                out += utf8[i++];
            } else {
                constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
                ++i;
            }
        }
        if (cut) {
            out += "\u2026";
        }
        return out;
    }
    std::string quoted(std::string_view text) { return "\"" + shown(text) + "\""; }
    std::string section(std::string_view name) { return "[" + shown(name) + "]"; }

    // A line the general way.
    void visitLine(std::size_t number, std::string_view text, std::size_t equals) {
        bool markFirst = false;
        if (!plainPiece_) {
            markFirst = checkBytes(number, text);
        }
        const ini::LineInfo info = classified(text, equals);
        if (info.kind == ini::LineKind::Section) {
            enterSection(number, info.name);
        } else if (info.kind == ini::LineKind::Entry || info.kind == ini::LineKind::Other) {
            visitKey(number, info, text, markFirst);
        }
    }

    // Looks at the bytes of a line that is not plain ASCII; returns whether
    // a stray byte-order mark begins it.
    bool checkBytes(std::size_t line, std::string_view text) {
        if (text.find('\0') != std::string_view::npos) {
            add(line, Severity::Error, "nul-byte",
                "This line holds a NUL byte, where readers take the text to end, so what "
                "follows it on the line is lost.");
        }
        if (isAscii(text)) {
            return false;
        }
        bool markFirst = false;
        if (const std::size_t mark = text.find(kUtf8Bom); mark != std::string_view::npos) {
            markFirst = checkStrayMark(line, text, mark);
        }
        const bool utf8 = isValidUtf8(text);
        std::size_t& first = utf8 ? firstUtf8Line_ : firstOtherLine_;
        if (first == 0) {
            first = line;
        }
        if (!utf8 && undefinedBytesMatter_) {
            checkUndefinedBytes(line, text);
        }
        return markFirst;
    }

    bool checkStrayMark(std::size_t line, std::string_view text, std::size_t mark) {
        const std::string what =
            "A UTF-8 byte-order mark (EF BB BF) stands inside the file here, as where two files "
            "were pasted together; readers take it as text";
        const bool first = ini::trim(text.substr(0, mark)).empty();
        const ini::LineInfo behind = ini::classifyLine(text.substr(mark + kUtf8Bom.size()));
        if (first && behind.kind == ini::LineKind::Section) {
            add(line, Severity::Error, "stray-bom",
                what + ", so " + section(behind.name) + " behind it is no section header to them.");
        } else if (first && behind.kind == ini::LineKind::Entry) {
            add(line, Severity::Error, "stray-bom",
                what + ", so they do not see the key " + quoted(behind.name) + " behind it.");
        } else {
            add(line, Severity::Warning, "stray-bom", what + ".");
        }
        return first;
    }

    void checkUndefinedBytes(std::size_t line, std::string_view text) {
        std::array<bool, 256> seen{};
        std::string named;
        std::size_t count = 0;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (isUndefinedIn1252(byte) && !seen[byte]) {
                seen[byte] = true;
                constexpr char kHex[] = "0123456789ABCDEF";
                named +=
                    std::string(count == 0 ? "" : ", ") + "0x" + kHex[byte >> 4] + kHex[byte & 0xF];
                ++count;
            }
        }
        if (count > 0) {
            add(line, Severity::Warning, "undefined-byte",
                "This line holds " + std::string(count == 1 ? "the byte " : "the bytes ") + named +
                    ", which " + (count == 1 ? "is" : "are") +
                    " no character in Windows-1252; readers keep " + (count == 1 ? "it" : "them") +
                    ", but other programs may show or save the text differently.");
        }
    }

    void enterSection(std::size_t line, std::string_view name) {
        if (inListBody_) {
            finishList();
        }
        forgetKeys();
        const auto position = static_cast<std::uint32_t>(sections_.size());
        std::uint32_t found = kNone;
        // Campaign sections mostly follow in list order: the name listed after
        // the last section's is tried before the index.
        if (isListedNext(name)) {
            found = expected_;
        } else {
            const std::uint32_t hash = foldedHash(name);
            found = indexPart(hash).findOrAdd(name, hash, position, sectionName());
        }
        repeat_ = found != kNone && sections_[found].header != 0;
        if (repeat_) {
            current_ = found;
            repeatHeader_ = static_cast<std::uint32_t>(line);
            return;
        }
        if (found != kNone) {
            current_ = found;
            expected_ = found + 1;
            sections_[found].header = static_cast<std::uint32_t>(line);
            return;
        }
        current_ = position;
        Section added;
        added.setName(name);
        added.header = static_cast<std::uint32_t>(line);
        sections_.push_back(added);
        if (list_ == kNone && ini::equalFolded(name, kBattlesSection)) {
            list_ = position;
            inListBody_ = true;
            listStart_ = sections_.size();
        }
    }

    bool isListedNext(std::string_view name) const {
        return expected_ < sections_.size() && sections_[expected_].header == 0 &&
               ini::equalFolded(nameOf(sections_[expected_]), name);
    }

    // A new section begins: the keys of the last one are of no more use.
    void forgetKeys() {
        if (!keys_.empty()) {
            keys_.clear();
            keyIndex_.clear();
        }
        campaignKeysMet_ = 0;
    }

    // A line of a plain piece in the commonest forms, none of which has a
    // finding: a blank line, a comment, the header of the campaign listed
    // next, an entry of [Battles] numbered in order, a campaign key met once
    // with a value that readers take as it stands. Decided here with what
    // the general way notes of it; any other line goes that way.
    [[gnu::always_inline]] bool decidedAtOnce(std::size_t line, std::string_view text,
                                              std::size_t equals) {
        if (text.empty() || text.front() == ';') {
            return true;
        }
        if (text.front() == '[') {
            return enteredListedNext(line, text);
        }
        std::string_view key;
        std::string_view value;
        if (!plainEntry(text, equals, key, value)) {
            return false;
        }
        if (inListBody_) {
            return listedInOrder(line, key, value);
        }
        if (current_ == kNone || repeat_ || current_ == list_) {
            return false;
        }
        const CampaignKey which = campaignKey(key);
        const unsigned bit = 1u << static_cast<unsigned>(which);
        if ((campaignKeysMet_ & bit) != 0 || !quietCampaignKey(which, value, kind_)) {
            return false;
        }
        Section& owner = sections_[current_];
        if (which == CampaignKey::Cd) {
            owner.hasCd = true;
        } else if (which == CampaignKey::Scenario) {
            owner.hasScenario = true;
            owner.emptyScenario = false;
            owner.scenarioNotMap = false;
        }
        owner.campaign = true;
        noteCampaignKey(which, line);
        return true;
    }

    // "[NAME]" for the campaign listed next, as enterSection takes it.
    bool enteredListedNext(std::size_t line, std::string_view text) {
        if (inListBody_ || text.size() < 2 || text.back() != ']' ||
            !isListedNext({text.data() + 1, text.size() - 2})) {
            return false;
        }
        forgetKeys();
        repeat_ = false;
        current_ = expected_++;
        sections_[current_].header = static_cast<std::uint32_t>(line);
        return true;
    }

    // "N=NAME" with N the next number, as visitListEntry takes it.
    bool listedInOrder(std::size_t line, std::string_view key, std::string_view name) {
        if (name.empty() || !countText_.matches(key) ||
            (!onlyInOrder_ && lineOfNumber(listCount_ + 1) != 0)) {
            return false;
        }
        ++listCount_;
        countText_.next();
        if (!onlyInOrder_) {
            firstLineOf(listCount_, static_cast<std::uint32_t>(line));
        }
        Section listed;
        listed.setName(name);
        listed.listed = static_cast<std::uint32_t>(line);
        sections_.push_back(listed);
        return true;
    }

    void visitKey(std::size_t line, const ini::LineInfo& info, std::string_view text,
                  bool markFirst) {
        const bool entry = info.kind == ini::LineKind::Entry;
        if (current_ == kNone) {
            if (entry) {
                add(line, Severity::Error, "outside-section",
                    "The entry " + quoted(info.name) +
                        " stands before the first section header, where readers look for no "
                        "key, so it is never read; is a header such as [Battles] missing above "
                        "it?");
            } else if (!markFirst) {
                add(line, Severity::Warning, "outside-section",
                    "This line stands before the first section header and is no comment; "
                    "readers ignore it.");
            }
            return;
        }
        Section& owner = sections_[current_];
        if (repeat_) {
            visitRepeatedKey(line, info, owner);
            return;
        }
        if (current_ == list_) {
            if (entry) {
                visitListEntry(line, info, text);
            } else if (!markFirst) {
                add(line, Severity::Error, "no-equals",
                    "This line in [Battles] has no \"=\", so readers skip it and " +
                        quoted(info.name) + " lists no campaign.");
            }
            return;
        }
        const CampaignKey which = campaignKey(info.name);
        if (const std::uint32_t first = firstLineOfKey(info.name, which, line); first != 0) {
            add(line, Severity::Warning, "duplicate-key",
                quoted(info.name) + " appears again in " + section(nameOf(owner)) +
                    " (first at line " + std::to_string(first) +
                    "); readers use the first one and never see this one.");
            return;
        }
        if (!entry) {
            if (!markFirst) {
                add(line, Severity::Warning, "no-equals",
                    "This line in " + section(nameOf(owner)) + " has no \"=\", so readers see no " +
                        "value for " + quoted(info.name) + ".");
            }
            return;
        }
        checkValueText(line, info, text, false);
        checkCampaignKey(owner, line, info, which);
    }

    void noteCampaignKey(CampaignKey which, std::size_t line) {
        campaignKeysMet_ |= 1u << static_cast<unsigned>(which);
        campaignKeyLine_[static_cast<std::size_t>(which)] = static_cast<std::uint32_t>(line);
    }

    // The line of an earlier key of the current section with the name, or 0
    // after taking note of this one. Campaign keys, the most common, are
    // noted by kind, the others in keys_.
    std::uint32_t firstLineOfKey(std::string_view name, CampaignKey which, std::size_t line) {
        if (which != CampaignKey::None) {
            const unsigned bit = 1u << static_cast<unsigned>(which);
            if ((campaignKeysMet_ & bit) != 0) {
                return campaignKeyLine_[static_cast<std::size_t>(which)];
            }
            noteCampaignKey(which, line);
            return 0;
        }
        const auto position = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back({name, static_cast<std::uint32_t>(line)});
        if (const std::uint32_t first = findKey(name, position); first != kNone) {
            keys_.pop_back();
            return keys_[first].line;
        }
        return 0;
    }

    // The earlier key of the current section with the name, or kNone. A
    // section of many keys gets an index, so a huge one is not quadratic.
    std::uint32_t findKey(std::string_view name, std::uint32_t position) {
        constexpr std::size_t kScanned = 16;
        if (keys_.size() > kScanned) {
            if (position == kScanned) {
                for (std::uint32_t k = 0; k < position; ++k) {
                    keyIndex_.findOrAdd(keys_[k].name, k, keyName());
                }
            }
            return keyIndex_.findOrAdd(name, position, keyName());
        }
        for (std::uint32_t k = 0; k < position; ++k) {
            if (keys_[k].name.size() == name.size() && ini::equalFolded(keys_[k].name, name)) {
                return k;
            }
        }
        return kNone;
    }

    void visitRepeatedKey(std::size_t line, const ini::LineInfo& info, Section& owner) {
        const bool list = current_ == list_;
        if (!list && !owner.campaignInRepeat && info.kind == ini::LineKind::Entry &&
            campaignKey(info.name) != CampaignKey::None) {
            owner.campaignInRepeat = true;
            campaignRepeats_.push_back({current_, repeatHeader_});
        }
        if (!list) {
            repeatFindings_.push_back({findings_.size(), current_});
        }
        add(line, list ? Severity::Error : Severity::Warning, "duplicate-section",
            "This line is in a second " + section(nameOf(owner)) +
                " section (the first is at line " + std::to_string(owner.header) +
                "); readers see only the first, so they never see " + quoted(info.name) + " here.");
    }

    // The profile functions drop blanks at either end of a value and one pair of
    // surrounding quotes; the parsed value is already trimmed, the line is not.
    // The value is a view into the line, so what stands beside it tells.
    void checkValueText(std::size_t line, const ini::LineInfo& info, std::string_view text,
                        bool listEntry) {
        // Most values have nothing to find, which a look at their ends tells.
        const std::string_view raw = info.value;
        if (raw.empty()
                ? text.back() == '='
                : !isBlank(raw.data()[-1]) &&
                      raw.data() + raw.size() == text.data() + text.size() && raw.front() != '"' &&
                      raw.front() != '\'' && raw.size() <= kReadLimit) {
            return;
        }
        reportValueText(line, info, text, listEntry);
    }

    void reportValueText(std::size_t line, const ini::LineInfo& info, std::string_view text,
                         bool listEntry) {
        const char* end = text.data() + text.size();
        const bool leading =
            info.value.empty() ? text.back() != '=' : ini::isBlank(info.value.data()[-1]);
        const bool trailing = !info.value.empty() && info.value.data() + info.value.size() != end;
        const bool blanks = leading || trailing;
        const std::string_view value = ini::unquote(info.value);
        const bool quotes = value.size() != info.value.size();
        const bool tooLong = value.size() > kReadLimit;
        if (!blanks && !quotes && !tooLong) {
            return;
        }
        const std::string what =
            (listEntry ? "The campaign name under key " : "The value of ") + quoted(info.name);
        if (blanks) {
            std::string message;
            if (info.value.empty()) {
                message = what + " is only blanks, which readers drop, so it reads as empty.";
            } else if (leading && trailing) {
                message = what + " starts and ends with blanks, which readers drop.";
            } else if (leading) {
                message = what + " starts with a blank, which readers drop.";
            } else {
                message = what + " ends with a blank, which readers drop.";
            }
            add(line, Severity::Warning, "value-blanks", std::move(message));
        }
        if (quotes) {
            add(line, Severity::Warning, "quoted-value",
                what + " is in quotes, which readers remove.");
        }
        if (tooLong) {
            add(line, Severity::Warning, "long-value",
                what + " is " + std::to_string(value.size()) +
                    " bytes long; the original editor, and readers that read at most 2,047 "
                    "bytes, cut it there.");
        }
    }

    void checkCampaignKey(Section& owner, std::size_t line, const ini::LineInfo& info,
                          CampaignKey which) {
        if (which == CampaignKey::None) {
            return;
        }
        owner.campaign = true;
        const std::string_view value = ini::unquote(info.value);
        switch (which) {
            case CampaignKey::Cd:
                owner.hasCd = true;
                if (!cdPositionFromCode(value)) {
                    add(line, Severity::Error, "bad-cd",
                        "CD is " + quoted(value) +
                            "; it must be -1 (any CD), 0 (GDI), 1 (Nod) or 2 (Firestorm).");
                }
                break;
            case CampaignKey::Scenario:
                owner.hasScenario = true;
                owner.emptyScenario = value.empty();
                owner.scenarioNotMap = !endsWithMap(value);
                if (owner.scenarioNotMap) {
                    scenarios_.push_back({current_, static_cast<std::uint32_t>(line),
                                          value.substr(0, kShownBytes + 1)});
                }
                break;
            case CampaignKey::FinalMovie:
                if (kind_ == CampaignKind::Firestorm) {
                    add(line, Severity::Warning, "other-kind-key",
                        "FinalMovie belongs in battle.ini; nothing reads it from battlefs.ini.");
                }
                break;
            case CampaignKey::RequiredAddon:
                if (kind_ == CampaignKind::TiberianSun) {
                    add(line, Severity::Warning, "other-kind-key",
                        "RequiredAddon belongs in battlefs.ini; this editor does not read it from "
                        "battle.ini.");
                } else if (!addonFromText(value)) {
                    add(line, Severity::Error, "bad-addon",
                        "RequiredAddon is " + quoted(value) + "; it must be 0 or 1.");
                }
                break;
            case CampaignKey::Description:
            case CampaignKey::None:
                break;
        }
    }

    void finishEncoding() {
        if (firstOtherLine_ == 0) {
            return;
        }
        if (bom_) {
            add(firstOtherLine_, Severity::Error, "mixed-encoding",
                "The file starts with a UTF-8 byte-order mark, but this line is not UTF-8, so "
                "its text shows garbled.");
        } else if (firstUtf8Line_ != 0) {
            add(firstOtherLine_, Severity::Error, "mixed-encoding",
                "This line is not UTF-8 while line " + std::to_string(firstUtf8Line_) +
                    " is: the file mixes two encodings, and the editor reads it all as "
                    "Windows-1252, so the UTF-8 text shows garbled.");
        }
    }

    // An entry of the first [Battles], as its line passes: List campaigns
    // reads the keys 1..count, count being the number of entries, so what a
    // key that is not a number in order gets waits for the end of the list.
    void visitListEntry(std::size_t line, const ini::LineInfo& info, std::string_view text) {
        if (onlyInOrder_) {
            noteNumbersInOrder();
        }
        ++listCount_;
        checkValueText(line, info, text, true);
        checkListKey(line, info.name);
        const std::string_view name = ini::unquote(info.value);
        if (name.empty()) {
            add(line, Severity::Error, "empty-name",
                "Key " + quoted(info.name) +
                    " names no campaign, so the list shows an empty entry.");
            return;
        }
        // Matched with the sections once the list ends.
        Section listed;
        listed.setName(ini::trim(name));
        listed.listed = static_cast<std::uint32_t>(line);
        if (listed.nameSize != name.size()) {
            listedAs_.push_back(
                {static_cast<std::uint32_t>(sections_.size()), name.substr(0, kShownBytes + 1)});
        }
        sections_.push_back(listed);
    }

    void checkListKey(std::size_t line, std::string_view key) {
        // Most lists are numbered in order: the key is then the count so
        // far, kept as text, and needs no parsing.
        const bool inOrder = countText_.matches(key);
        countText_.next();
        const auto number = inOrder ? std::optional(listCount_) : ini::keyNumber(key);
        PendingKey pending{
            findings_.size(), static_cast<std::uint32_t>(line), KeyNumber::Read, 0, 0, {}};
        if (number) {
            pending.number = *number;
            pending.first = firstLineOf(*number, pending.line);
            // Read for certain: the count is at least the entries so far.
            if (*number <= listCount_) {
                if (pending.first != pending.line) {
                    addDuplicateKey(pending);
                }
                return;
            }
        } else if (key.empty() || !isDigits(key)) {
            pending.kind = KeyNumber::NotNumber;
        } else {
            pending.kind = key.size() > 1 && key.front() == '0' ? KeyNumber::LeadingZero
                                                                : KeyNumber::OutOfRange;
        }
        pending.key = key.substr(0, kShownBytes + 1);
        pendingKeys_.push_back(pending);
        findings_.emplace_back();  // its place among the findings of the line
    }

    // The line of the first entry with the key `number`, after taking note of `line`.
    std::uint32_t firstLineOf(std::size_t number, std::uint32_t line) {
        std::uint32_t* first = nullptr;
        if (number < lineOfNumber_.size() || number <= 2 * listCount_ + 1024) {
            if (number >= lineOfNumber_.size()) {
                lineOfNumber_.resize(std::max(number + 1, 2 * lineOfNumber_.size()), 0);
            }
            first = &lineOfNumber_[number];
        } else {
            first = &farLineOfNumber_[number];
        }
        if (*first == 0) {
            *first = line;
        }
        return *first;
    }

    // The lines of the keys 1..count of a list so far numbered in order are
    // those of its names: they are noted apart from the first entry on that
    // is not decided at once.
    void noteNumbersInOrder() {
        onlyInOrder_ = false;
        lineOfNumber_.resize(listCount_ + 1, 0);
        for (std::size_t number = 1; number <= listCount_; ++number) {
            lineOfNumber_[number] = sections_[listStart_ + number - 1].listed;
        }
    }

    std::uint32_t lineOfNumber(std::size_t number) const {
        if (onlyInOrder_) {
            return number >= 1 && number <= listCount_ ? sections_[listStart_ + number - 1].listed
                                                       : 0;
        }
        if (number < lineOfNumber_.size()) {
            return lineOfNumber_[number];
        }
        const auto far = farLineOfNumber_.find(number);
        return far == farLineOfNumber_.end() ? 0 : far->second;
    }

    void addDuplicateKey(const PendingKey& key) {
        add(key.line, Severity::Warning, "duplicate-key",
            "Key \"" + std::to_string(key.number) + "\" appears again (first at line " +
                std::to_string(key.first) +
                "): this editor lists both entries, but readers that look the key up get only the "
                "first.");
    }

    // The end of the first [Battles]: the keys that waited for the count,
    // the numbering, and each listed name matched with the sections so far.
    void finishList() {
        if (!namesToNote_.empty()) {
            noteListedNames();
        }
        inListBody_ = false;
        const std::size_t count = listCount_;
        const std::string range =
            count == 1 ? "the key 1" : "the keys 1 to " + std::to_string(count);
        const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
        for (const PendingKey& pending : pendingKeys_) {
            const std::size_t end = findings_.size();
            const auto key = [&] { return "Key " + quoted(pending.key); };
            // This editor lists any other form of list in file order; the
            // original editor reads the keys 1..count only.
            const auto notShown = [&](std::string_view how) {
                return ": this editor lists the entries in file order, but for " + entries +
                       " the original editor reads only " + range + std::string(how) +
                       " and does not show this one.";
            };
            switch (pending.kind) {
                case KeyNumber::NotNumber:
                    add(pending.line, Severity::Warning, "key-not-number",
                        key() + " is not a number" + notShown(""));
                    break;
                case KeyNumber::LeadingZero:
                    add(pending.line, Severity::Warning, "leading-zero",
                        key() + " has a leading zero" + notShown(", written without one"));
                    break;
                case KeyNumber::OutOfRange:
                    add(pending.line, Severity::Warning, "key-out-of-range",
                        key() + " is outside the numbering" + notShown(""));
                    break;
                case KeyNumber::Read:
                    if (pending.number > count) {
                        add(pending.line, Severity::Warning, "key-out-of-range",
                            key() + " is outside the numbering" + notShown(""));
                    } else if (pending.first != pending.line) {
                        addDuplicateKey(pending);
                    }
                    break;
            }
            // The finding goes in the place kept for it.
            if (findings_.size() > end) {
                findings_[pending.finding] = std::move(findings_.back());
                findings_.pop_back();
            }
        }
        pendingKeys_ = {};
        // A list numbered in order has no gap.
        for (std::size_t number = 1; !onlyInOrder_ && number <= count; ++number) {
            if (lineOfNumber(number) != 0) {
                continue;
            }
            std::size_t last = number;
            while (last < count && lineOfNumber(last + 1) == 0) {
                ++last;
            }
            const std::string missing = number == last ? "no key " + std::to_string(number)
                                                       : "no keys " + std::to_string(number) +
                                                             " to " + std::to_string(last);
            add(sections_[list_].header, Severity::Warning, "numbering-gap",
                "[Battles] has " + entries + " but " + missing +
                    ": this editor lists them in file order, but the original editor reads " +
                    range + " and shows \"values\" in " +
                    (number == last ? "its place." : "their places."));
            number = last;
        }
        lineOfNumber_ = {};
        farLineOfNumber_ = {};
        matchListedNames();
    }

    // The records of the names of List runs taken at once, made in their
    // places among the sections by several threads, each a few runs.
    void noteListedNames() {
        std::vector<std::size_t> firsts;
        firsts.reserve(namesToNote_.size());
        std::size_t names = 0;
        for (const NamesToNote& run : namesToNote_) {
            firsts.push_back(names);
            names += run.names.size();
        }
        const std::size_t first = sections_.extend(names);
        const std::size_t threads =
            names < kThreadedMatch ? 1 : std::min({workers_ + 1, kIndexParts, namesToNote_.size()});
        inParts(threads, [&](std::size_t thread) {
            for (std::size_t r = thread; r < namesToNote_.size(); r += threads) {
                const NamesToNote& run = namesToNote_[r];
                std::size_t at = first + firsts[r];
                for (const ListedName& entry : run.names) {
                    Section listed;
                    listed.setName({run.text + entry.name, entry.size});
                    listed.listed = static_cast<std::uint32_t>(run.firstLine + entry.line);
                    sections_[at++] = listed;
                }
            }
        });
        namesToNote_ = {};
    }

    // The listed names of one part, in list order.
    template <class Named>
    void matchPart(NameIndex& index, const std::vector<Named>& names,
                   std::vector<std::pair<std::uint32_t, std::uint32_t>>& again) {
        constexpr std::size_t kAhead = 16;
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (n + kAhead < names.size()) {
                index.prefetch(names[n + kAhead].hash);
            }
            const Named& name = names[n];
            const std::uint32_t found = index.findOrAddAt(name.hash, name.at, sectionName());
            if (found == kNone) {
                continue;
            }
            Section& listed = sections_[name.at];
            listed.header = kDropped;
            Section& named = sections_[found];
            if (named.listed == 0) {
                named.listed = listed.listed;
            } else {
                again.push_back({name.at, found});
            }
        }
    }

    // Enters each listed name into the index, or notes it on the section of
    // the name that is there already and drops its own entry. Each listed
    // name keeps its entry among the sections, in list order, so the
    // sections that follow in that order find theirs without the index.
    // Names fall into the parts of the index by their hashes, so that a long
    // list is matched by a thread for each few parts, each name after those
    // before it in the list, as all of a name's entries are in one part.
    // Each name's slot is fetched a few names ahead, so that the look-ups
    // wait for memory together.
    void matchListedNames() {
        const auto first = static_cast<std::uint32_t>(listStart_);
        const auto end = static_cast<std::uint32_t>(sections_.size());
        const std::size_t threads =
            end - first < kThreadedMatch ? 1 : std::min(workers_ + 1, kIndexParts);
        // Each thread's stretch of the list sorted into the parts, in list order.
        struct Named {
            std::uint32_t hash;
            std::uint32_t at;
        };
        std::vector<std::array<std::vector<Named>, kIndexParts>> parted(threads);
        inParts(threads, [&](std::size_t stretch) {
            const auto from = static_cast<std::uint32_t>(first + (end - first) * stretch / threads);
            const auto to =
                static_cast<std::uint32_t>(first + (end - first) * (stretch + 1) / threads);
            auto& parts = parted[stretch];
            for (std::vector<Named>& part : parts) {
                part.reserve((to - from) / kIndexParts + (to - from) / (8 * kIndexParts) + 8);
            }
            for (std::uint32_t at = from; at < to; ++at) {
                const std::string_view name = sections_[at].name();
                const std::uint32_t hash = foldedHash(name);
                parts[hash % kIndexParts].push_back({hash, at});
            }
        });
        // Each entry listed again, with the section or entry of its name.
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> again(threads);
        inParts(threads, [&](std::size_t thread) {
            for (std::size_t part = thread; part < kIndexParts; part += threads) {
                NameIndex& index = sectionIndex_[part];
                std::size_t size = 0;
                for (const auto& parts : parted) {
                    size += parts[part].size();
                }
                index.reserve(size + first / kIndexParts + 16);
                for (const auto& parts : parted) {
                    matchPart(index, parts[part], again[thread]);
                }
            }
        });
        std::vector<std::pair<std::uint32_t, std::uint32_t>> listedAgain;
        for (const auto& part : again) {
            listedAgain.insert(listedAgain.end(), part.begin(), part.end());
        }
        std::sort(listedAgain.begin(), listedAgain.end());
        auto as = listedAs_.begin();
        for (const auto& [at, found] : listedAgain) {
            const Section& listed = sections_[at];
            while (as != listedAs_.end() && as->first < at) {
                ++as;
            }
            const bool blanks = as != listedAs_.end() && as->first == at;
            add(listed.listed, Severity::Warning, "duplicate-entry",
                "Campaign " + quoted(blanks ? as->second : listed.name()) +
                    " is listed again (first at line " + std::to_string(sections_[found].listed) +
                    "), so the list shows it twice.");
        }
        listedAs_ = {};
        expected_ = first;
    }

    // A listed campaign whose first section holds no campaign key while a
    // repeat of it does: readers see only the first.
    static bool keysHiddenInRepeat(const Section& s) {
        return s.listed != 0 && !s.campaign && s.campaignInRepeat;
    }

    void finishSections() {
        std::sort(campaignRepeats_.begin(), campaignRepeats_.end());
        std::sort(
            scenarios_.begin(), scenarios_.end(),
            [](const KeptScenario& a, const KeptScenario& b) { return a.section < b.section; });
        for (const auto& [finding, at] : repeatFindings_) {
            if (keysHiddenInRepeat(sections_[at])) {
                findings_[finding].severity = Severity::Error;
            }
        }
        for (std::uint32_t at = 0; at < sections_.size(); ++at) {
            const Section& s = sections_[at];
            if (s.header == kDropped) {
                continue;
            }
            if (s.header == 0) {
                add(s.listed, Severity::Error, "missing-section",
                    "Campaign " + quoted(nameOf(s)) + " is listed but has no " +
                        section(nameOf(s)) + " section, so it has no map, CD or description.");
                continue;
            }
            if (at == list_) {
                continue;
            }
            const bool listed = s.listed != 0;
            if (s.campaign && !listed) {
                add(s.header, Severity::Warning, "unlisted-campaign",
                    "Campaign section " + section(nameOf(s)) +
                        " is not listed in [Battles], so neither the game nor the editor offers "
                        "it.");
            }
            if (!s.campaign && !listed) {
                continue;
            }
            if (keysHiddenInRepeat(s)) {
                add(s.header, Severity::Error, "keys-in-duplicate",
                    "Campaign " + section(nameOf(s)) +
                        " holds none of its keys here, and readers see only this first section "
                        "of the name: the keys in the later one at line " +
                        std::to_string(campaignRepeatOf(at)) +
                        " are never read, so the campaign has no map.");
                continue;
            }
            checkScenario(at);
        }
    }

    // The header of the first repeat of the section that holds a campaign key.
    std::uint32_t campaignRepeatOf(std::uint32_t at) const {
        return std::lower_bound(campaignRepeats_.begin(), campaignRepeats_.end(),
                                std::pair<std::uint32_t, std::uint32_t>(at, 0))
            ->second;
    }

    void checkScenario(std::uint32_t at) {
        const Section& s = sections_[at];
        if (!s.hasScenario || s.emptyScenario) {
            const std::size_t line = s.hasScenario ? scenarioOf(at).line : s.header;
            const std::string what = s.hasScenario ? " has an empty Scenario" : " has no Scenario";
            if (s.hasCd) {
                add(line, Severity::Error, "missing-scenario",
                    "Campaign " + section(nameOf(s)) + what + ", so the game has no map to start.");
            } else {
                add(line, Severity::Warning, "missing-scenario",
                    section(nameOf(s)) + what +
                        " and no CD: fine for a heading or spacer in a campaign menu, but the "
                        "game cannot start it.");
            }
        } else if (s.scenarioNotMap) {
            const KeptScenario& scenario = scenarioOf(at);
            add(scenario.line, Severity::Warning, "scenario-extension",
                "Scenario " + quoted(scenario.text) +
                    " does not end in \".map\", so the game may not find the map.");
        }
    }

    // The Scenario of a section that has a finding about it.
    const KeptScenario& scenarioOf(std::uint32_t at) const {
        return *std::lower_bound(
            scenarios_.begin(), scenarios_.end(), at,
            [](const KeptScenario& kept, std::uint32_t section) { return kept.section < section; });
    }

    struct Key {
        std::string_view name;
        std::uint32_t line;
    };

    CampaignKind kind_;
    LineScan scan_;
    std::size_t workers_ = 0;  // threads beside this one
    const FileBytes* file_ = nullptr;
    // Between the check and its workers while they summarise pieces.
    bool helping_ = false;
    std::mutex helpMutex_;
    std::condition_variable helpWake_;  // a piece was taken, or parts were offered
    std::condition_variable helpDone_;  // the workers' last offered part ended
    // A summary was made. A condition variable, not an atomic wait: the
    // Windows build's atomic wait missed a wake-up, and the check waited for ever.
    std::condition_variable summaryReady_;
    std::size_t taken_ = 0;                                      // pieces the check has taken
    const std::function<void(std::size_t)>* offered_ = nullptr;  // work split in parts
    std::size_t offeredNext_ = 0;     // its next part that no one has taken
    std::size_t offeredParts_ = 0;    // its parts
    std::size_t offeredRunning_ = 0;  // its parts that workers run
    std::vector<Finding> findings_;
    EncodingDetector detector_;
    TextEncoding encoding_ = TextEncoding::Windows1252;  // known once every piece is fed
    bool bom_ = false;                   // the file begins with a UTF-8 byte-order mark
    bool undefinedBytesMatter_ = false;  // a line that is no UTF-8 makes the file Windows-1252
    bool pendingText_ = false;           // a message waits for the encoding
    bool plainPiece_ = false;            // it is ASCII without NUL bytes
    std::size_t lines_ = 0;              // lines read so far

    SectionTable sections_;
    std::array<NameIndex, kIndexParts> sectionIndex_;  // the names, in parts by their hashes
    std::uint32_t current_ = kNone;   // section of the lines being read; kNone before any
    std::uint32_t expected_ = kNone;  // the section listed after the last one met
    bool repeat_ = false;             // the current section repeats an earlier one
    std::vector<Key> keys_;           // keys of the current section
    // The campaign keys met in the section, one bit for each CampaignKey, and their lines.
    unsigned campaignKeysMet_ = 0;
    std::array<std::uint32_t, kCampaignKeyKinds> campaignKeyLine_{};
    NameIndex keyIndex_;  // the same, for a section of many keys
    // Findings on lines of repeated sections, whose severity depends on the list.
    std::vector<std::pair<std::size_t, std::uint32_t>> repeatFindings_;
    std::uint32_t repeatHeader_ = 0;  // line of the current section's header when it repeats
    // Each section whose repeat holds a campaign key, with that repeat's
    // header line; sorted by section before it is looked up.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> campaignRepeats_;
    // The first bytes of each Scenario that does not end in ".map", by section.
    std::vector<KeptScenario> scenarios_;

    std::uint32_t list_ = kNone;  // the first [Battles]
    bool inListBody_ = false;
    std::size_t listCount_ = 0;  // its entries
    std::size_t listStart_ = 0;  // the first of its names among the sections
    // The names of List runs taken at once, whose records among the sections
    // are made together before any other line of the list is looked at.
    struct NamesToNote {
        std::vector<ListedName> names;
        const char* text;       // of their piece
        std::size_t firstLine;  // of the run's body
    };
    std::vector<NamesToNote> namesToNote_;
    // Names of entries that differ from the name matched (blanks inside quotes), by section.
    std::vector<std::pair<std::uint32_t, std::string_view>> listedAs_;
    // The line of the first entry of each key number, the large ones apart.
    std::vector<std::uint32_t> lineOfNumber_;
    // Every entry so far was numbered in order and decided at once, so
    // lineOfNumber_ holds nothing yet.
    bool onlyInOrder_ = true;
    std::unordered_map<std::size_t, std::uint32_t> farLineOfNumber_;
    std::vector<PendingKey> pendingKeys_;
    KeyCounter countText_ = KeyCounter(1);  // listCount_ + 1 as text, the next key in order

    std::size_t firstUtf8Line_ = 0;
    std::size_t firstOtherLine_ = 0;  // first line that is neither ASCII nor UTF-8
};

}  // namespace

std::string_view severityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

CheckSplit checkSplitFor(std::size_t fileSize) {
    // Workers pay for their start, and for a summary made beside the check's
    // own steps, from a few MiB on; with fewer than four cores, which the
    // check shares with the read, from some tens of MiB. The pieces in
    // flight keep their pages (where the system maps a file in blocks of
    // 2 MiB, the blocks around them too): below 16 MiB pieces of 512 KiB
    // keep the check within 1.5 times the file, and below 11 MiB, where the
    // process's own pages are much of that, it takes the pieces in turn.
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    constexpr std::size_t kSmallPieceBytes = std::size_t{512} << 10;
    constexpr std::size_t kMostWorkers = 7;
    const std::size_t cores = std::thread::hardware_concurrency();
    const std::size_t threadedFrom = (cores < 4 ? std::size_t{32} : std::size_t{11}) << 20;
    if (fileSize < threadedFrom || cores < 2) {
        return {0, kPieceBytes};
    }
    const std::size_t pieceBytes =
        fileSize < (std::size_t{16} << 20) ? kSmallPieceBytes : kPieceBytes;
    return {std::min(cores - 1, kMostWorkers), pieceBytes};
}

std::vector<Finding> checkCampaignFile(std::string_view bytes, CampaignKind kind, LineScan scan) {
    return checkCampaignFile(bytes, kind, scan, checkSplitFor(bytes.size()));
}

std::vector<Finding> checkCampaignFile(std::string_view bytes, CampaignKind kind, LineScan scan,
                                       const CheckSplit& split) {
    return Checker(kind, scan).check(bytes, split);
}

std::vector<Finding> checkCampaignFile(const FileBytes& file, CampaignKind kind) {
    return Checker(kind, LineScan::Common)
        .check(file.view(), checkSplitFor(file.view().size()), &file);
}

}  // namespace rv2
