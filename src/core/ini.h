#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The profile (INI) engine. It reads and edits files as the Windows profile
// functions do, but edits in place: every byte outside the lines that an
// operation changes stays as it was. Text is bytes; nothing is re-encoded.
namespace rv2::ini {

enum class LineKind {
    Blank,
    Comment,  // first non-blank character ';'
    Section,  // "[" ... "]": the name runs to the last "]"
    Entry,    // key=value
    Other,    // text without "=": a key without a value, never listed
};

struct LineInfo {
    LineKind kind = LineKind::Blank;
    std::string_view name;   // section name or key, without outer blanks
    std::string_view value;  // an entry's raw value, without outer blanks
};

// Space, tab, VT, FF, CR, LF and Ctrl-Z. Inline, as these run for every byte
// that a read looks at.
constexpr bool isBlank(char c) {
    // One bit for each of them, by byte value: a shift and a test, no chain of comparisons.
    constexpr std::uint64_t kBlanks = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
                                      (std::uint64_t{1} << '\v') | (std::uint64_t{1} << '\f') |
                                      (std::uint64_t{1} << '\r') | (std::uint64_t{1} << '\n') |
                                      (std::uint64_t{1} << '\x1A');
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && ((kBlanks >> byte) & 1) != 0;
}
// A blank that does not end a line.
constexpr bool isLineBlank(char c) {
    return isBlank(c) && c != '\r' && c != '\n';
}
constexpr std::string_view trimRight(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}
constexpr std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Names match without regard to ASCII case; outer blanks are not part of them.
bool sameName(std::string_view a, std::string_view b);
// The letter as names are compared: ASCII upper case to lower case, every other byte as it is.
constexpr char foldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// The form under which names match: outer blanks dropped, letters folded.
std::string foldedName(std::string_view name);
// The number a key of "Battles" stands for: decimal digits without a leading
// zero, above 0; nullopt for any other key and for a number too large to hold.
std::optional<std::size_t> keyNumber(std::string_view key);
// The eight bytes with their ASCII capitals in lower case, as foldCase does
// to each: the high bit of a byte marks "at least A" and "above Z" in two
// sums that carry into no other byte; 0x80 >> 2 is the 0x20 of lower case.
constexpr std::uint64_t foldWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t atLeastA = low + kOnes * (0x80 - 'A');
    const std::uint64_t aboveZ = low + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t capitals = atLeastA & ~aboveZ & ~word & kHigh;
    return word | (capitals >> 2);
}
// The same comparison for names already without outer blanks. Names of eight
// bytes or more are compared a word at a time, the last word overlapping the one
// before: the section scan compares the start of every header with the name.
inline bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const std::size_t size = a.size();
    if (size < 8) {
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i])) {
                return false;
            }
        }
        return true;
    }
    const auto folded = [](const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        return foldWord(word);
    };
    for (std::size_t i = 0; i + 8 < size; i += 8) {
        if (folded(a.data() + i) != folded(b.data() + i)) {
            return false;
        }
    }
    return folded(a.data() + size - 8) == folded(b.data() + size - 8);
}

// The value as a read gives it: one pair of matching surrounding quotes
// (' or ") is removed.
constexpr std::string_view unquote(std::string_view rawValue) {
    if (rawValue.size() >= 2 && (rawValue.front() == '"' || rawValue.front() == '\'') &&
        rawValue.back() == rawValue.front()) {
        return rawValue.substr(1, rawValue.size() - 2);
    }
    return rawValue;
}

// What a line (without its line end) is, as the profile functions read it.
// Inline: every read runs it for each line it looks at.
inline LineInfo classifyLine(std::string_view text);

// Each line of a file: its text without the line end, the line end ("\r\n",
// "\n", a lone "\r", or "" for a last line without one) and its 0-based
// number. A UTF-8 byte-order mark is not part of the first line.
struct RawLine {
    std::string_view text;
    std::string_view eol;
    std::size_t number = 0;
};

std::string_view withoutBom(std::string_view bytes);

// Calls visit(const RawLine&) for every line; stops early when it returns false.
template <class Visit>
void forEachLine(std::string_view bytes, Visit&& visit);
// The same for text that does not begin a file: a byte-order mark there is text.
template <class Visit>
void forEachLineOf(std::string_view text, Visit&& visit);

// Where the lines of the first section of the name begin (just after its
// header line), or npos when there is none. Only lines that begin with "["
// are looked at, so a search costs little more than reading the bytes.
std::size_t sectionBody(std::string_view bytes, std::string_view section);

// Calls visit(const LineInfo&) for each line of the first section of the
// name, until it returns false; returns whether the section exists.
template <class Visit>
bool visitSection(std::string_view bytes, std::string_view section, Visit&& visit);

// Read-only queries: one pass over the bytes, stopping as soon as they can.
// Only the first section of a name counts, and in it the first key.
struct Entry {
    std::string_view key;
    std::string_view rawValue;
    bool hasValue = false;  // false for a key without "=", which reads as missing
};

// Entries of the section, in file order (duplicates and keys without "="
// included); nullopt when there is no such section.
std::optional<std::vector<Entry>> sectionEntries(std::string_view bytes, std::string_view section);
// The raw value; nullopt for a missing file content, section or key, or a key without "=".
std::optional<std::string_view> findValue(std::string_view bytes, std::string_view section,
                                          std::string_view key);
// The same value among entries that sectionEntries gave.
std::optional<std::string_view> findValue(const std::vector<Entry>& entries, std::string_view key);
// A read with a default, as GetPrivateProfileString gives it.
std::string readString(std::string_view bytes, std::string_view section, std::string_view key,
                       std::string_view fallback);
// The same read among entries that sectionEntries gave.
std::string readString(const std::vector<Entry>& entries, std::string_view key,
                       std::string_view fallback);
std::vector<std::string> keyNames(std::string_view bytes, std::string_view section);
std::vector<std::string> sectionNames(std::string_view bytes);

// Text copied out of pieces that are gone, in blocks that never move, so that
// views into it stay valid while it lives.
class TextStore {
public:
    std::string_view keep(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t free_ = 0;
};

// The same queries for a file that arrives in pieces that end just after a
// line feed (FileSystem::readPieces): each piece is fed in order, and the
// results are what the queries above give for the whole file.

// Hands each entry of the section, as sectionEntries gives them, to `entry`
// as its piece passes; the views last only for the call. Callers take the
// Entry by value: GCC then keeps it in registers, where a reference made it
// build the entry in memory and read it back in a load that stalls.
class SectionReader {
public:
    explicit SectionReader(std::string section) : section_(std::move(section)) {}
    template <typename OnEntry>
    void feed(std::string_view piece, OnEntry&& entry);
    // Whether the section has ended: later pieces change nothing.
    bool complete() const { return state_ == State::Done; }
    bool found() const { return state_ != State::Looking; }

private:
    enum class State { Looking, Inside, Done };
    std::string section_;
    State state_ = State::Looking;
    bool first_ = true;
};

// The section's entries kept, as views into the object.
class SectionGather {
public:
    explicit SectionGather(std::string section) : reader_(std::move(section)) {}
    void feed(std::string_view piece);
    bool complete() const { return reader_.complete(); }
    // As sectionEntries gives them; null when there is no such section.
    const std::vector<Entry>* entries() const { return reader_.found() ? &entries_ : nullptr; }

private:
    SectionReader reader_;
    TextStore text_;
    std::vector<Entry> entries_;
};

class SectionNameGather {
public:
    void feed(std::string_view piece);
    // As sectionNames gives them.
    const std::vector<std::string_view>& names() const { return names_; }

private:
    bool first_ = true;
    TextStore text_;
    std::vector<std::string_view> names_;
};

// Why a name or value cannot be stored so that it reads back the same, or
// nullopt when it can.
std::optional<std::string> sectionNameProblem(std::string_view name);
std::optional<std::string> keyNameProblem(std::string_view name);
std::optional<std::string> valueProblem(std::string_view value);

// How many bytes of a section Document::rewriteEntries gives one thread at a
// time: sections of twice as many or more are rewritten in parts at once.
constexpr std::size_t kRewritePieceSize = std::size_t{1} << 18;

// A file held as its lines, for edits. The edits take names and values that
// pass the checks above. The file stays one run of its bytes as read; an edit
// finds its section by scanning for its header and splits off only the lines
// it changes, so an edit costs little more than reading the section and
// writing the file.
class Document {
public:
    explicit Document(std::string bytes);
    // Works on the bytes as read, without copying them.
    explicit Document(FileBytes bytes);

    // The file as runs of the original bytes and new lines, in order, for a
    // gathered write; views into the document, valid while it lives.
    std::vector<std::string_view> pieces() const;
    std::string bytes() const;

    // Sets the first key of the first section, adding the key at the end of
    // the section's entries or the section, after a blank line, at the end of
    // the file. A value equal to what a read gives already changes nothing. Outer blanks of the
    // value are not written (reads would drop them). Returns whether the
    // bytes changed.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    // Adds the entry as setValue adds a key that the section does not hold,
    // for a key known to be new there: no key is compared, and the section's
    // last entry is looked for from its end.
    void addEntry(std::string_view section, std::string_view key, std::string_view value);
    // Sets each key (no two the same) as setValue would, one after another,
    // with one pass over the section: the keys it does not hold are added
    // together, in order, as one insertion after its last entry.
    void setValues(std::string_view section,
                   const std::vector<std::pair<std::string, std::string_view>>& entries);
    // Removes the first key of the first section; returns whether it existed.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes the first section of the name with all its lines, except the
    // run of comments that closes it (it usually describes what follows);
    // the last section takes along the blank line before it, which setValue
    // puts before a section it adds. Returns whether it existed.
    bool eraseSection(std::string_view section);

    // Calls visit(std::string_view) with the text (without its line end) of
    // each line of the first section of the name after its header, in one
    // pass over its bytes; returns whether the section exists. A template, so
    // that the visit of each line is inline; the visit classifies the lines
    // it needs to (classifyLine).
    template <class Visit>
    bool visitLines(std::string_view section, Visit&& visit);
    // The same lines as runs, for a visit in parts: calls run(text, folded)
    // with each single line's text (folded false, without its line end) and
    // each run of whole lines (folded true, with their line ends), in order.
    template <class Run>
    bool visitRuns(std::string_view section, Run&& run);

    // What rewriteEntries does with one entry: keeps it, drops its line, or
    // gives it another key (the rest of the line kept as it is).
    struct EntryChange {
        enum class Kind { Keep, Drop, Rename };
        Kind kind = Kind::Keep;
        // For Rename; read before the thread that asked for it asks again.
        std::string_view key;
    };
    // Rewrites the entries (key=value lines) of the first section of the name
    // in one pass over its lines, every other line kept: lines kept as read
    // stay runs of the original bytes, the changed ones are held in buffers,
    // written as few pieces. A section that ends the file keeps a missing
    // final line end missing. Returns whether the bytes changed.
    // change(entry) is told each entry; a long section is rewritten in parts
    // of about `pieceSize` bytes at once, so change is called from several
    // threads at a time, in no order, and changes nothing that the calls share.
    // `from`, where given, points into a line of the section (such as the
    // name of an entry that visitLines handed over, the document unchanged
    // since): the lines before that one are kept without a look.
    template <class Change>
    bool rewriteEntries(std::string_view section, const Change& change, const char* from = nullptr,
                        std::size_t pieceSize = kRewritePieceSize) {
        return rewriteEntriesWith(
            section,
            [](const void* context, const LineInfo& entry) {
                return (*static_cast<const Change*>(context))(entry);
            },
            &change, from, pieceSize);
    }

    // Lower-level access for operations that look at single lines.
    struct Range {
        std::size_t header = 0;  // line index of the header
        std::size_t end = 0;     // one past the section's last line
    };
    // Splits the section into its lines, so that the range's lines are single lines.
    std::optional<Range> findSection(std::string_view section);
    LineInfo info(std::size_t line) const;

private:
    bool rewriteEntriesWith(std::string_view section,
                            EntryChange (*change)(const void* context, const LineInfo& entry),
                            const void* context, const char* from, std::size_t pieceSize);

    enum class Eol : unsigned char { None, Lf, Cr, CrLf };
    // One line, or a run of whole lines ("folded", `text` holding them with
    // their line ends and `eol` None). A run of original bytes may hold any
    // lines; a run of new lines (rewriteEntries) holds no header.
    struct Line {
        std::string_view text;
        Eol eol;
        bool header;  // a single line that is a section header
        bool asRead;  // text and line end stand unchanged in the original bytes
        bool folded = false;
    };
    // Where a line begins: in lines_[line], `offset` bytes into its text.
    struct Spot {
        std::size_t line;
        std::size_t offset;
    };

    LineKind kindAt(std::size_t line) const;
    // The section of the name with its header line split off; its other lines
    // (from header + 1 to end) may still be runs, none reaching past the section.
    std::optional<Range> isolate(std::string_view section);
    // Calls visit(Spot, const RawLine&) for each line of the range after its
    // header until it returns false.
    template <class Visit>
    void forEachBodyLine(const Range& range, Visit&& visit) const;
    // Splits the run at `line` so that a line begins at `offset`; gives the
    // index of the line or run that begins there.
    std::size_t splitAt(std::size_t line, std::size_t offset);
    std::size_t splitAt(Spot spot);
    // Makes the first line of the run at `line` a single line.
    std::size_t splitFirst(std::size_t line);
    // The line at the spot as a single line; gives its index.
    std::size_t single(Spot spot);
    // Makes the last line of the run at `line` a single line; gives how many
    // lines it added.
    std::size_t splitLast(std::size_t line);
    // Splits a run of original lines that holds no header into its lines;
    // gives how many lines it added.
    std::size_t unfold(std::size_t line);
    // Whether the last of the lines that `line` holds is blank.
    bool endsBlank(std::size_t line) const;
    // Whether the last line has no line end.
    bool lastWithoutEnd() const;
    // The first and the last byte a line or run writes ('\0' for none).
    char firstByte(std::size_t line) const;
    char lastByte(std::size_t line) const;
    static Eol eolOf(std::string_view text);
    static std::string_view textOf(Eol eol);
    std::string_view keep(std::string_view text);
    void insertLines(std::size_t at, const std::vector<std::string>& texts);
    void replaceLine(std::size_t line, std::string text);
    void eraseLines(std::size_t first, std::size_t last);
    // The first entry or key without a value of the name, and the spot just
    // after the range's last one (after the header when it has none).
    struct KeySearch {
        std::optional<Spot> key;
        Spot afterEntries;
    };
    KeySearch findKey(const Range& range, std::string_view key) const;
    // The spot just after the range's last entry or key without a value
    // (after the header when it has none), looked for from its end.
    Spot afterLastEntry(const Range& range) const;
    void addSection(std::string_view section, std::string_view key, std::string_view value);

    FileBytes original_;
    std::string_view text_;  // the original bytes without the byte-order mark
    std::vector<std::unique_ptr<char[]>> added_;
    char* addedNext_ = nullptr;
    std::size_t addedFree_ = 0;
    std::deque<std::string> rewritten_;  // rewriteEntries' buffers, which never move
    std::string_view bom_;
    // The line end that new lines get: the file's first one, CR LF in a file without one.
    Eol eol_ = Eol::CrLf;
    std::vector<Line> lines_;
    // For each name looked for: the offset into the original bytes before
    // which no run of them holds its header (they only ever shrink).
    std::vector<std::pair<std::string, std::size_t>> searched_;
};

template <class Visit>
void forEachLine(std::string_view bytes, Visit&& visit) {
    forEachLineOf(withoutBom(bytes), std::forward<Visit>(visit));
}

// Eight bytes looked at as one word: `c` in each byte; the high bit set in
// each byte of `word` that is zero, and in no other; the place of the first
// byte so marked in memory order.
constexpr std::uint64_t spreadByte(char c) {
    return 0x0101010101010101ull * static_cast<unsigned char>(c);
}
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}
constexpr std::size_t firstMarkedByte(std::uint64_t marks) {
    return static_cast<std::size_t>(std::endian::native == std::endian::little
                                        ? std::countr_zero(marks)
                                        : std::countl_zero(marks)) /
           8;
}

// The offset of the first byte at or after `at` that is `a` or `b`, or the
// size of the text. Looks at sixteen bytes at a time where SSE2 is there (every
// x86-64), else and for the last bytes at eight: lines are short, so this beats
// a library search, which pays for its start on every line.
inline std::size_t findEither(std::string_view text, std::size_t at, char a, char b) {
#if defined(__SSE2__)
    const __m128i spreadA16 = _mm_set1_epi8(a);
    const __m128i spreadB16 = _mm_set1_epi8(b);
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, spreadA16), _mm_cmpeq_epi8(block, spreadB16))));
        if (found != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(found));
        }
    }
#endif
    const std::uint64_t spreadA = spreadByte(a);
    const std::uint64_t spreadB = spreadByte(b);
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        const std::uint64_t found = zeroBytes(word ^ spreadA) | zeroBytes(word ^ spreadB);
        if (found != 0) {
            return at + firstMarkedByte(found);
        }
    }
    while (at < text.size() && text[at] != a && text[at] != b) {
        ++at;
    }
    return at;
}

// Where the line that starts at `at` ends: the offset of its first CR or LF,
// or the size of the text.
inline std::size_t lineEnd(std::string_view text, std::size_t at) {
    return findEither(text, at, '\n', '\r');
}

#if defined(__SSE2__)
// A bit for each of the 64 bytes at `block` where a line's text ends: each CR,
// and each LF that no CR comes just before. `crBefore` tells whether the byte
// before the block is a CR, and is set to whether its last byte is one.
[[gnu::always_inline]] inline std::uint64_t lineEndMarks(const char* block, bool& crBefore) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::uint64_t lfs = 0;
    std::uint64_t crs = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        lfs |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))}
               << (16 * k);
        crs |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))}
               << (16 * k);
    }
    const std::uint64_t afterCr = crs << 1 | std::uint64_t{crBefore};
    crBefore = (crs >> 63) != 0;
    return crs | (lfs & ~afterCr);
}
#endif

// How many lines end in the text: at each LF, and at each CR not followed by
// one. Where SSE2 is there (every x86-64), sixteen bytes at a time, each
// compared with the sixteen that follow it one byte on for the LFs after CRs,
// the marks summed in byte counters that are added up every 255 blocks; else
// and for the last bytes eight at a time, the marks of the line ends, one bit
// in each byte, summed by a multiplication.
std::size_t lineEndCount(std::string_view text);

// The size of the line end at `end`, where a line's text ends: 0 at the end
// of the text, 2 for CR LF, else 1.
[[gnu::always_inline]] inline std::size_t lineEndSize(std::string_view text, std::size_t end) {
    if (end == text.size()) {
        return 0;
    }
    return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
}

// The first line start at or after `at`: `at` itself where a line starts
// there, else where the line that holds it ends, or the size of the text.
inline std::size_t lineStartFrom(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) {
        return std::min(at, text.size());
    }
    const std::size_t end = lineEnd(text, at - 1);
    return end + lineEndSize(text, end);
}

// Work on the lines of a long text is split into up to this many parts at once.
constexpr std::size_t kMostLineParts = 8;
// Cuts of a long text at line starts into up to kMostLineParts runs of whole
// lines of about the same size, `leastPart` bytes each at least (one part for
// a shorter text), for work on them at once; gives how many. cuts[0] is 0,
// cuts[parts] the text's size.
std::size_t lineCuts(std::string_view text, std::size_t leastPart,
                     std::size_t (&cuts)[kMostLineParts + 1]);

[[gnu::always_inline]] inline LineInfo classifyLine(std::string_view text) {
    text = trim(text);
    LineKind kind = LineKind::Other;
    std::string_view name = text;
    std::string_view value;
    if (text.empty()) {
        kind = LineKind::Blank;
    } else if (text.front() == ';') {
        kind = LineKind::Comment;
        name = {};
    } else if (const auto close = text.front() == '[' ? text.rfind(']') : std::string_view::npos;
               close != std::string_view::npos) {
        kind = LineKind::Section;
        name = trim(text.substr(1, close - 1));
    } else if (const std::size_t equals = findEither(text, 0, '=', '='); equals != text.size()) {
        kind = LineKind::Entry;
        name = trimRight(text.substr(0, equals));
        value = trim(text.substr(equals + 1));
    }
    return {kind, name, value};
}

template <class Visit>
void forEachLineOf(std::string_view bytes, Visit&& visit) {
    std::size_t at = 0;
    std::size_t number = 0;
    // The line from `at` to its line end at `end`; false where the visit stops.
    const auto line = [&](std::size_t end) {
        const std::size_t eolSize = lineEndSize(bytes, end);
        const RawLine raw{bytes.substr(at, end - at), bytes.substr(end, eolSize), number++};
        at = end + eolSize;
        return visit(raw);
    };
#if defined(__SSE2__)
    // The line ends of 64 bytes at a time as one mask, each found with a bit
    // scan: a search from each line's start costs a branch that line lengths
    // make hard to foretell.
    // The bytes a few KiB on are fetched ahead: a file just read by other
    // threads lies in their cores' caches, and the look-ups there wait longer
    // than the hardware's own fetching ahead covers.
    bool crBefore = false;
    for (std::size_t block = 0; block + 64 <= bytes.size(); block += 64) {
        _mm_prefetch(bytes.data() + std::min(bytes.size() - 1, block + 4096), _MM_HINT_T0);
        for (std::uint64_t ends = lineEndMarks(bytes.data() + block, crBefore); ends != 0;
             ends &= ends - 1) {
            if (!line(block + static_cast<std::size_t>(std::countr_zero(ends)))) {
                return;
            }
        }
    }
#endif
    while (at < bytes.size()) {
        if (!line(lineEnd(bytes, at))) {
            return;
        }
    }
}

template <class Visit>
bool visitSection(std::string_view bytes, std::string_view section, Visit&& visit) {
    bytes = withoutBom(bytes);
    const std::size_t body = sectionBody(bytes, section);
    if (body == std::string_view::npos) {
        return false;
    }
    forEachLineOf(bytes.substr(body), [&](const RawLine& line) {
        const LineInfo info = classifyLine(line.text);
        return info.kind != LineKind::Section && visit(info);
    });
    return true;
}

template <class Run>
bool Document::visitRuns(std::string_view section, Run&& run) {
    const std::optional<Range> range = isolate(section);
    if (!range) {
        return false;
    }
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        run(lines_[i].text, lines_[i].folded);
    }
    return true;
}

template <class Visit>
bool Document::visitLines(std::string_view section, Visit&& visit) {
    return visitRuns(section, [&](std::string_view text, bool folded) {
        if (!folded) {
            visit(text);
            return;
        }
        forEachLineOf(text, [&](const RawLine& raw) {
            visit(raw.text);
            return true;
        });
    });
}

template <typename OnEntry>
void SectionReader::feed(std::string_view piece, OnEntry&& entry) {
    if (first_) {
        piece = withoutBom(piece);
        first_ = false;
    }
    if (state_ == State::Looking) {
        const std::size_t body = sectionBody(piece, section_);
        if (body == std::string_view::npos) {
            return;
        }
        state_ = State::Inside;
        piece.remove_prefix(body);
    }
    if (state_ != State::Inside) {
        return;
    }
    for (std::size_t at = 0; at < piece.size();) {
        const std::size_t end = lineEnd(piece, at);
        const LineInfo info = classifyLine(piece.substr(at, end - at));
        if (info.kind == LineKind::Section) {
            state_ = State::Done;
            return;
        }
        if (info.kind == LineKind::Entry || info.kind == LineKind::Other) {
            entry(Entry{info.name, info.value, info.kind == LineKind::Entry});
        }
        // Past the line end: CR LF, a lone CR or LF, or the end of the piece.
        at = end + lineEndSize(piece, end);
    }
}

}  // namespace rv2::ini
