#include "core/text_diff.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/encoding.h"
#include "core/ini.h"
#include "core/parts.h"

namespace rv2 {

namespace {

constexpr std::size_t kContext = 3;
// Ranges up to this many line pairs are compared line by line with every
// other.
constexpr std::size_t kTableCells = 1 << 20;
// Larger ranges are first searched for an edit script of at most this many
// lines added or removed.
constexpr std::size_t kMaxEdits = 64;
// Work on long texts is split among up to this many threads.
constexpr std::size_t kMostParts = ini::kMostLineParts;
// Ranges that need more are split at lines that occur once on each side.

using Lines = std::vector<std::string_view>;
using Match = std::pair<std::size_t, std::size_t>;  // equal lines: old index, new index

// Equal lines one after the other: `length` lines from old line `a` and new line `b`.
struct Run {
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t length = 0;
};

// How many leading bytes the two ranges have in common.
std::size_t commonPrefix(const char* a, const char* b, std::size_t size) {
    constexpr std::size_t kBlock = 256;
    std::size_t at = 0;
    while (at + kBlock <= size && std::memcmp(a + at, b + at, kBlock) == 0) {
        at += kBlock;
    }
    while (at < size && a[at] == b[at]) {
        ++at;
    }
    return at;
}

// How many trailing bytes the two ranges that end at `a` and `b` have in common.
std::size_t commonSuffix(const char* a, const char* b, std::size_t size) {
    constexpr std::size_t kBlock = 256;
    std::size_t at = 0;
    while (at + kBlock <= size && std::memcmp(a - at - kBlock, b - at - kBlock, kBlock) == 0) {
        at += kBlock;
    }
    while (at < size &&
           a[-1 - static_cast<std::ptrdiff_t>(at)] == b[-1 - static_cast<std::ptrdiff_t>(at)]) {
        ++at;
    }
    return at;
}

bool isLineStart(std::string_view text, std::size_t at) {
    return at == 0 || text[at - 1] == '\n' ||
           (text[at - 1] == '\r' && (at == text.size() || text[at] != '\n'));
}

// Where the line after the one that starts at `at` starts.
[[gnu::always_inline]] inline std::size_t nextLine(std::string_view text, std::size_t at) {
    const std::size_t end = ini::lineEnd(text, at);
    return end + ini::lineEndSize(text, end);
}

// Where the line before the line start `at` (or the end of the text) starts.
std::size_t previousLine(std::string_view text, std::size_t at) {
    if (at > 0 && text[at - 1] == '\n') {
        --at;
    }
    if (at > 0 && text[at - 1] == '\r') {
        --at;
    }
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') {
        --at;
    }
    return at;
}

// Calls visit(line) for each line of the text, its line end included, while
// it returns true; gives whether it went to the end. A byte-order mark is
// part of the first line.
template <class Visit>
bool forEachLineIn(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = nextLine(text, at);
        if (!visit(text.substr(at, next - at))) {
            return false;
        }
        at = next;
    }
    return true;
}

Lines splitLines(std::string_view text) {
    Lines lines;
    forEachLineIn(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

// The same count; a long text is counted in up to eight parts at once (a MiB
// each at least), each but the first by a thread of its own, as the count of
// a text that is not in the cache waits for memory (116 MB: 16 ms in one
// part, 6 ms in four). The parts begin at line starts, so no line end is cut.
std::size_t lineEnds(std::string_view text) {
    constexpr std::size_t kLeastPart = std::size_t{1} << 20;
    std::size_t cuts[kMostParts + 1];
    const std::size_t parts = ini::lineCuts(text, kLeastPart, cuts);
    if (parts == 1) {
        return ini::lineEndCount(text);
    }
    std::size_t counts[kMostParts] = {};
    const auto count = [&](std::size_t k) {
        counts[k] = ini::lineEndCount(text.substr(cuts[k], cuts[k + 1] - cuts[k]));
    };
    forEachPart(parts, count);
    std::size_t ends = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        ends += counts[part];
    }
    return ends;
}

// A hash of a line, eight bytes at a time.
std::uint64_t lineHash(std::string_view line) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = line.size() * kOdd;
    const auto mix = [&](std::uint64_t word) {
        hash = (hash ^ word) * kOdd;
        hash ^= hash >> 32;
    };
    std::uint64_t word = 0;
    if (line.size() < 8) {
        for (const char c : line) {
            word = word << 8 | static_cast<unsigned char>(c);
        }
        mix(word);
        return hash;
    }
    std::size_t at = 0;
    for (; at + 8 <= line.size(); at += 8) {
        std::memcpy(&word, line.data() + at, 8);
        mix(word);
    }
    if (at < line.size()) {
        // The last eight bytes, some of them hashed already.
        std::memcpy(&word, line.data() + line.size() - 8, 8);
        mix(word);
    }
    return hash;
}

// The part of two texts that holds their differences: whole lines, with up to
// kContext equal lines on either side, and the number of the lines before it.
struct Region {
    std::string_view a;
    std::string_view b;
    std::size_t linesBefore = 0;
};

Region differingRegion(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    const std::size_t prefix = commonPrefix(a.data(), b.data(), shorter);
    // Leading lines are equal when they lie in the common bytes and end in
    // the same place in both texts; the last kContext of them stay in.
    std::size_t starts[kContext + 1] = {};
    std::size_t equalLines = 0;
    std::size_t start = 0;
    ini::forEachLineOf(a, [&](const ini::RawLine& line) {
        const std::size_t end = start + line.text.size() + line.eol.size();
        if (end > prefix || nextLine(b, start) != end) {
            return false;
        }
        starts[equalLines % (kContext + 1)] = start;
        ++equalLines;
        start = end;
        return true;
    });
    const std::size_t context = std::min(kContext, equalLines);
    if (context > 0) {
        start = starts[(equalLines - context) % (kContext + 1)];
    }
    // Trailing lines are equal when they lie in the common bytes at the end
    // and begin on a line boundary in both texts.
    std::size_t suffix = 0;
    const std::size_t limit = shorter - std::min(shorter, std::max(prefix, start));
    while (suffix < limit && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    std::size_t aEnd = a.size() - suffix;
    std::size_t bEnd = b.size() - suffix;
    for (std::size_t extra = 0; aEnd < a.size();) {
        const bool boundary = isLineStart(a, aEnd) && isLineStart(b, bEnd);
        if (boundary && extra++ == kContext) {
            break;
        }
        const std::size_t next = nextLine(a, aEnd);
        bEnd += next - aEnd;
        aEnd = next;
    }
    return {a.substr(start, aEnd - start), b.substr(start, bEnd - start), equalLines - context};
}

// How often each line of a range occurs: an open-addressing table of the
// distinct lines, so that a long range needs no node for each. The look-ups
// of each range go in order, each line hashed a few lines ahead and its slot
// fetched then, so that they wait for memory together.
class LineCounts {
public:
    struct Count {
        std::string_view line;
        int inA = 0;  // 0, 1 or 2 for more
        int inB = 0;
        std::size_t atA = 0;
        std::size_t atB = 0;
    };

    explicit LineCounts(std::size_t lines) {
        std::size_t size = 16;
        while (size < lines + lines / 2) {
            size *= 2;
        }
        slots_.assign(size, {});
        counts_.reserve(lines);
    }

    // Calls visit(Count&, index) for each line, adding the lines not seen yet.
    template <class Visit>
    void countAll(const Lines& lines, std::size_t first, std::size_t last, Visit&& visit) {
        each(lines, first, last, true, visit);
    }
    // The same for the lines already counted; the others are passed over.
    template <class Visit>
    void findAll(const Lines& lines, std::size_t first, std::size_t last, Visit&& visit) {
        each(lines, first, last, false, visit);
    }

private:
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
    static constexpr std::size_t kAhead = 16;
    struct Slot {
        std::size_t hash = 0;
        std::size_t count = kEmpty;  // index into counts_
    };

    template <class Visit>
    void each(const Lines& lines, std::size_t first, std::size_t last, bool add, Visit& visit) {
        std::size_t hashes[kAhead] = {};
        const std::size_t mask = slots_.size() - 1;
        const auto ahead = [&](std::size_t i) {
            if (i < last) {
                hashes[i % kAhead] = static_cast<std::size_t>(lineHash(lines[i]));
#if defined(__GNUC__) || defined(__clang__)
                // Computed as a number: a prefetch never faults.
                __builtin_prefetch(
                    reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(slots_.data()) +
                                                  (hashes[i % kAhead] & mask) * sizeof(Slot)));
#endif
            }
        };
        for (std::size_t i = first; i < first + kAhead; ++i) {
            ahead(i);
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t hash = hashes[i % kAhead];
            ahead(i + kAhead);
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                Slot& slot = slots_[at];
                if (slot.count == kEmpty) {
                    if (add) {
                        slot = {hash, counts_.size()};
                        counts_.push_back({lines[i]});
                        visit(counts_.back(), i);
                    }
                    break;
                }
                if (slot.hash == hash && counts_[slot.count].line == lines[i]) {
                    visit(counts_[slot.count], i);
                    break;
                }
            }
        }
    }

    std::vector<Slot> slots_;
    std::vector<Count> counts_;
};

class Matcher {
public:
    Matcher(const Lines& a, const Lines& b) : a_(a), b_(b) {}

    std::vector<Run> run() {
        match(0, a_.size(), 0, b_.size());
        return std::move(runs_);
    }

private:
    // Runs are kept in order; one that goes on from the last extends it.
    void keep(std::size_t a, std::size_t b, std::size_t length) {
        if (length == 0) {
            return;
        }
        if (!runs_.empty() && runs_.back().a + runs_.back().length == a &&
            runs_.back().b + runs_.back().length == b) {
            runs_.back().length += length;
        } else {
            runs_.push_back({a, b, length});
        }
    }

    void match(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        std::size_t head = 0;
        while (a0 + head < a1 && b0 + head < b1 && a_[a0 + head] == b_[b0 + head]) {
            ++head;
        }
        keep(a0, b0, head);
        a0 += head;
        b0 += head;
        std::size_t tail = 0;
        while (a1 - tail > a0 && b1 - tail > b0 && a_[a1 - tail - 1] == b_[b1 - tail - 1]) {
            ++tail;
        }
        if (a0 < a1 - tail && b0 < b1 - tail) {
            const std::size_t n = a1 - tail - a0;
            const std::size_t m = b1 - tail - b0;
            if (n * m <= kTableCells) {
                matchByTable(a0, n, b0, m);
            } else if (!matchByFewEdits(a0, n, b0, m)) {
                matchByUniqueLines(a0, a1 - tail, b0, b1 - tail);
            }
        }
        keep(a1 - tail, b1 - tail, tail);
    }

    // The longest common subsequence, from a table of the lengths of the
    // common subsequences of every pair of suffixes. The lines are numbered
    // first, equal lines alike, so that the table compares numbers.
    void matchByTable(std::size_t a0, std::size_t n, std::size_t b0, std::size_t m) {
        std::unordered_map<std::string_view, std::uint32_t> numbers;
        numbers.reserve(n + m);
        const auto number = [&](std::string_view line) {
            return numbers.try_emplace(line, static_cast<std::uint32_t>(numbers.size()))
                .first->second;
        };
        std::vector<std::uint32_t> aLine(n);
        std::vector<std::uint32_t> bLine(m);
        for (std::size_t i = 0; i < n; ++i) {
            aLine[i] = number(a_[a0 + i]);
        }
        const std::size_t oldLines = numbers.size();  // the numbers below it are old lines
        bool shared = false;
        for (std::size_t j = 0; j < m; ++j) {
            bLine[j] = number(b_[b0 + j]);
            shared = shared || bLine[j] < oldLines;
        }
        if (!shared) {
            return;  // no line is on both sides: nothing matches
        }
        std::vector<std::uint32_t> length((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
            return length[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                at(i, j) = aLine[i] == bLine[j] ? at(i + 1, j + 1) + 1
                                                : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (aLine[i] == bLine[j]) {
                keep(a0 + i, b0 + j, 1);
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }

    // The shortest edit script when it takes at most kMaxEdits lines added or
    // removed (Myers' greedy search, linear in the lines for few edits);
    // false, matching nothing, when it takes more.
    bool matchByFewEdits(std::size_t a0, std::size_t n, std::size_t b0, std::size_t m) {
        const auto width = static_cast<std::ptrdiff_t>(kMaxEdits);
        // furthest[k + width]: the furthest old index reached on diagonal k = x - y.
        std::vector<std::ptrdiff_t> furthest(2 * kMaxEdits + 3, 0);
        std::vector<std::vector<std::ptrdiff_t>> trace;
        const auto sn = static_cast<std::ptrdiff_t>(n);
        const auto sm = static_cast<std::ptrdiff_t>(m);
        const auto at = [&](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) -> std::ptrdiff_t& {
            return v[static_cast<std::size_t>(k + width + 1)];
        };
        for (std::ptrdiff_t d = 0; d <= width; ++d) {
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x = k == -d || (k != d && at(furthest, k - 1) < at(furthest, k + 1))
                                       ? at(furthest, k + 1)
                                       : at(furthest, k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t run = equalRun(a0 + static_cast<std::size_t>(x), a0 + n,
                                                    b0 + static_cast<std::size_t>(y), b0 + m);
                x += run;
                y += run;
                at(furthest, k) = x;
                if (x >= sn && y >= sm) {
                    trace.push_back(furthest);
                    followTrace(trace, a0, b0, sn, sm, width);
                    return true;
                }
            }
            trace.push_back(furthest);
        }
        return false;
    }

    // How many lines from old line i and new line j on are equal, found by
    // comparing the bytes that follow them at once.
    std::ptrdiff_t equalRun(std::size_t i, std::size_t iEnd, std::size_t j,
                            std::size_t jEnd) const {
        if (i >= iEnd || j >= jEnd) {
            return 0;
        }
        const char* a = a_[i].data();
        const char* b = b_[j].data();
        const auto end = [](const Lines& lines, std::size_t last) {
            return lines[last - 1].data() + lines[last - 1].size();
        };
        const std::size_t common = commonPrefix(
            a, b, static_cast<std::size_t>(std::min(end(a_, iEnd) - a, end(b_, jEnd) - b)));
        // The lines of the old text that lie wholly in the common bytes; the
        // last of them may still differ in its line end ("\r" and "\r\n").
        std::size_t count =
            static_cast<std::size_t>(
                std::partition_point(a_.begin() + static_cast<std::ptrdiff_t>(i),
                                     a_.begin() + static_cast<std::ptrdiff_t>(iEnd),
                                     [&](std::string_view line) {
                                         return line.data() + line.size() <= a + common;
                                     }) -
                a_.begin()) -
            i;
        count = std::min(count, jEnd - j);
        while (count > 0 && a_[i + count - 1] != b_[j + count - 1]) {
            --count;
        }
        return static_cast<std::ptrdiff_t>(count);
    }

    // Walks the search back from the end, collecting the runs of equal lines.
    void followTrace(const std::vector<std::vector<std::ptrdiff_t>>& trace, std::size_t a0,
                     std::size_t b0, std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t width) {
        std::vector<Run> found;
        const auto at = [&](const std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) {
            return v[static_cast<std::size_t>(k + width + 1)];
        };
        // The diagonal that ends at (x, y) and goes back to neither less than (left, top).
        const auto diagonal = [&](std::ptrdiff_t left, std::ptrdiff_t top) {
            const std::ptrdiff_t length = std::min(x - left, y - top);
            x -= length;
            y -= length;
            found.push_back({a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y),
                             static_cast<std::size_t>(length)});
        };
        for (auto d = static_cast<std::ptrdiff_t>(trace.size()) - 1; d > 0; --d) {
            const std::vector<std::ptrdiff_t>& before = trace[static_cast<std::size_t>(d - 1)];
            const std::ptrdiff_t k = x - y;
            const std::ptrdiff_t from =
                k == -d || (k != d && at(before, k - 1) < at(before, k + 1)) ? k + 1 : k - 1;
            const std::ptrdiff_t fromX = at(before, from);
            const std::ptrdiff_t fromY = fromX - from;
            diagonal(fromX, fromY);
            x = fromX;
            y = fromY;
        }
        diagonal(0, 0);
        for (auto run = found.rbegin(); run != found.rend(); ++run) {
            keep(run->a, run->b, run->length);
        }
    }

    // Lines that occur once on each side anchor the match (the longest run of
    // them in the same order); the ranges between anchors are matched in turn.
    // Without anchors the range is one change.
    void matchByUniqueLines(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        LineCounts counts(a1 - a0);
        counts.countAll(a_, a0, a1, [&](LineCounts::Count& count, std::size_t i) {
            count.inA = std::min(count.inA + 1, 2);
            count.atA = i;
        });
        counts.findAll(b_, b0, b1, [&](LineCounts::Count& count, std::size_t j) {
            count.inB = std::min(count.inB + 1, 2);
            count.atB = j;
        });
        std::vector<Match> unique;
        counts.findAll(a_, a0, a1, [&](LineCounts::Count& count, std::size_t i) {
            if (count.inA == 1 && count.inB == 1) {
                unique.emplace_back(i, count.atB);
            }
        });
        const std::vector<Match> anchors = longestIncreasing(unique);
        std::size_t i = a0;
        std::size_t j = b0;
        for (const Match& anchor : anchors) {
            match(i, anchor.first, j, anchor.second);
            keep(anchor.first, anchor.second, 1);
            i = anchor.first + 1;
            j = anchor.second + 1;
        }
        if (!anchors.empty()) {
            match(i, a1, j, b1);
        }
    }

    // The longest subsequence of pairs (ordered by old index) whose new
    // indices increase, by patience sorting.
    static std::vector<Match> longestIncreasing(const std::vector<Match>& pairs) {
        std::vector<std::size_t> tops;  // index into pairs of each pile's top
        std::vector<std::size_t> previous(pairs.size(), pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const auto pile = std::lower_bound(
                tops.begin(), tops.end(), pairs[k].second,
                [&](std::size_t top, std::size_t value) { return pairs[top].second < value; });
            if (pile != tops.begin()) {
                previous[k] = *(pile - 1);
            }
            if (pile == tops.end()) {
                tops.push_back(k);
            } else {
                *pile = k;
            }
        }
        std::vector<Match> run;
        for (std::size_t k = tops.empty() ? pairs.size() : tops.back(); k < pairs.size();
             k = previous[k]) {
            run.push_back(pairs[k]);
        }
        std::reverse(run.begin(), run.end());
        return run;
    }

    const Lines& a_;
    const Lines& b_;
    std::vector<Run> runs_;
};

std::string range(std::size_t start, std::size_t count) {
    // A side without lines names the line before it.
    const std::size_t first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

// A filter of hashes: each sets two bits of one word, so that a look-up
// fetches one word.
class HashBits {
public:
    explicit HashBits(std::size_t atLeast) {
        std::size_t size = 64;
        while (size < atLeast) {
            size *= 2;
        }
        // calloc: the zeros of fresh pages, which the threads that set the
        // bits fault in, instead of a fill of a few MiB on this thread.
        words_.reset(static_cast<std::uint64_t*>(std::calloc(size / 64, sizeof(std::uint64_t))));
        if (!words_) {
            throw std::bad_alloc();
        }
        mask_ = size - 1;
    }

    void set(std::uint64_t hash) { words_[(hash & mask_) / 64] |= bits(hash); }
    // The same where other threads set bits at the same time.
    void setAtOnce(std::uint64_t hash) {
        std::atomic_ref<std::uint64_t>(words_[(hash & mask_) / 64])
            .fetch_or(bits(hash), std::memory_order_relaxed);
    }
    bool has(std::uint64_t hash) const {
        return (words_[(hash & mask_) / 64] & bits(hash)) == bits(hash);
    }
    void fetch(std::uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(&words_[(hash & mask_) / 64]);
#else
        (void)hash;
#endif
    }

private:
    static std::uint64_t bits(std::uint64_t hash) {
        return std::uint64_t{1} << (hash % 64) | std::uint64_t{1} << (hash >> 58);
    }
    struct Free {
        void operator()(std::uint64_t* words) const { std::free(words); }
    };
    std::unique_ptr<std::uint64_t[], Free> words_;
    std::uint64_t mask_ = 0;
};

// Calls visit(hash) for the hash of each line of the text while it returns
// true, a batch of lines at a time, each line's word of `bits` fetched when it
// is hashed, so that they wait for memory together; gives whether it went to
// the end.
template <class Visit>
bool forEachLineHash(std::string_view text, const HashBits& bits, Visit&& visit) {
    constexpr std::size_t kBatch = 32;
    std::uint64_t hashes[kBatch];
    for (std::size_t at = 0; at < text.size();) {
        std::size_t count = 0;
        for (; count < kBatch && at < text.size(); ++count) {
            const std::size_t next = nextLine(text, at);
            hashes[count] = lineHash(text.substr(at, next - at));
            bits.fetch(hashes[count]);
            at = next;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!visit(hashes[i])) {
                return false;
            }
        }
    }
    return true;
}

// Whether no line of `a` is a line of `b`, counting the lines of each; false
// also where a line of each has the same hash, or so many lines of `a` may be
// in `b` that it is not worth telling. A bit for each hash of the lines of `b`
// leaves the few lines of `a` that may be there, whose hashes are then looked
// for among those of `b`. Long texts are hashed and looked at in parts at once.
bool shareNoLine(std::string_view a, std::string_view b, std::size_t pieceSize, std::size_t& aLines,
                 std::size_t& bLines) {
    // A bit for each byte: a few MiB for a list of a million lines, which
    // stay in the cache.
    HashBits inB(b.size());
    std::size_t bCuts[kMostParts + 1];
    const std::size_t bParts = ini::lineCuts(b, pieceSize, bCuts);
    // Each part works on its own locals and hands them over at its end: the
    // parts' slots share cache lines.
    std::vector<std::uint64_t> bHashes[kMostParts];
    forEachPart(bParts, [&](std::size_t k) {
        std::vector<std::uint64_t> hashes;
        forEachLineHash(b.substr(bCuts[k], bCuts[k + 1] - bCuts[k]), inB, [&](std::uint64_t hash) {
            if (bParts == 1) {
                inB.set(hash);
            } else {
                inB.setAtOnce(hash);
            }
            hashes.push_back(hash);
            return true;
        });
        bHashes[k] = std::move(hashes);
    });
    bLines = 0;
    for (std::size_t k = 0; k < bParts; ++k) {
        bLines += bHashes[k].size();
    }
    std::size_t aCuts[kMostParts + 1];
    const std::size_t aParts = ini::lineCuts(a, pieceSize, aCuts);
    std::vector<std::uint64_t> found[kMostParts];
    std::size_t lines[kMostParts] = {};
    bool few[kMostParts] = {};
    forEachPart(aParts, [&](std::size_t k) {
        std::vector<std::uint64_t> maybe;
        std::size_t count = 0;
        few[k] = forEachLineHash(a.substr(aCuts[k], aCuts[k + 1] - aCuts[k]), inB,
                                 [&](std::uint64_t hash) {
                                     if (inB.has(hash)) {
                                         maybe.push_back(hash);
                                     }
                                     ++count;
                                     return maybe.size() <= 64 + count / 8;
                                 });
        found[k] = std::move(maybe);
        lines[k] = count;
    });
    std::vector<std::uint64_t> candidates;
    aLines = 0;
    for (std::size_t k = 0; k < aParts; ++k) {
        if (!few[k]) {
            return false;
        }
        aLines += lines[k];
        candidates.insert(candidates.end(), found[k].begin(), found[k].end());
    }
    if (candidates.size() > 64 + aLines / 8) {
        return false;
    }
    // Other bits of the candidates' hashes pass over most lines of `b` at
    // once; a line of `b` with the hash of one may be the same line.
    std::sort(candidates.begin(), candidates.end());
    HashBits inCandidates(16 * candidates.size());
    for (const std::uint64_t hash : candidates) {
        inCandidates.set(std::rotr(hash, 32));
    }
    bool none[kMostParts] = {};
    forEachPart(bParts, [&](std::size_t k) {
        none[k] = std::none_of(bHashes[k].begin(), bHashes[k].end(), [&](std::uint64_t hash) {
            return inCandidates.has(std::rotr(hash, 32)) &&
                   std::binary_search(candidates.begin(), candidates.end(), hash);
        });
    });
    return std::all_of(none, none + bParts, [](bool at) { return at; });
}

// The lines from `from` to `to` of `lines`, which split `text`, as a run of
// the text: where line `from` starts when there are none.
std::string_view linesText(const Lines& lines, std::size_t from, std::size_t to,
                           std::string_view text) {
    const char* begin = from < lines.size() ? lines[from].data() : text.data() + text.size();
    const char* end = from < to ? lines[to - 1].data() + lines[to - 1].size() : begin;
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The changes between the lines of two texts, with 0-based starts.
std::vector<DiffChange> changesIn(std::string_view a, std::string_view b, std::size_t pieceSize) {
    // Equal lines at either end are matched first, as the matcher matches
    // them; when the lines between share none, which no match can then pair,
    // they are one change, found without splitting the texts into lines.
    std::size_t head = 0;
    std::size_t aBegin = 0;
    std::size_t bBegin = 0;
    while (aBegin < a.size() && bBegin < b.size()) {
        const std::size_t aNext = nextLine(a, aBegin);
        const std::size_t bNext = nextLine(b, bBegin);
        if (a.substr(aBegin, aNext - aBegin) != b.substr(bBegin, bNext - bBegin)) {
            break;
        }
        aBegin = aNext;
        bBegin = bNext;
        ++head;
    }
    std::size_t aEnd = a.size();
    std::size_t bEnd = b.size();
    while (aEnd > aBegin && bEnd > bBegin) {
        const std::size_t aLine = previousLine(a, aEnd);
        const std::size_t bLine = previousLine(b, bEnd);
        if (a.substr(aLine, aEnd - aLine) != b.substr(bLine, bEnd - bLine)) {
            break;
        }
        aEnd = aLine;
        bEnd = bLine;
    }
    std::vector<DiffChange> changes;
    const std::string_view aChanged = a.substr(aBegin, aEnd - aBegin);
    const std::string_view bChanged = b.substr(bBegin, bEnd - bBegin);
    if (aChanged.empty() && bChanged.empty()) {
        return changes;
    }
    std::size_t aLines = 0;
    std::size_t bLines = 0;
    if (shareNoLine(aChanged, bChanged, pieceSize, aLines, bLines)) {
        changes.push_back({head, aLines, head, bLines, aChanged, bChanged});
        return changes;
    }

    const Lines aSplit = splitLines(a);
    const Lines bSplit = splitLines(b);
    std::vector<Run> runs = Matcher(aSplit, bSplit).run();
    runs.push_back({aSplit.size(), bSplit.size(), 0});
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Run& run : runs) {
        if (run.a > i || run.b > j) {
            changes.push_back({i, run.a - i, j, run.b - j, linesText(aSplit, i, run.a, a),
                               linesText(bSplit, j, run.b, b)});
        }
        i = run.a + run.length;
        j = run.b + run.length;
    }
    return changes;
}

// A part of the two texts that holds differences: the old text of its
// region, the changes in it (0-based starts in the region) and the number
// of the lines before the region.
struct Part {
    std::string_view a;
    std::vector<DiffChange> changes;
    std::size_t linesBefore = 0;
    std::size_t newLinesBefore = 0;  // in the new text
};

// `added`: how many lines more the new text has before the region.
Part partOf(const Region& region, std::size_t pieceSize, std::ptrdiff_t added = 0) {
    return {region.a, changesIn(region.a, region.b, pieceSize), region.linesBefore,
            region.linesBefore + static_cast<std::size_t>(added)};
}

// The changes with 1-based starts in the whole texts; a side without lines
// keeps the number of the line before.
void appendChanges(Part& part, std::vector<DiffChange>& out) {
    for (DiffChange& change : part.changes) {
        change.oldStart += part.linesBefore + (change.oldCount == 0 ? 0 : 1);
        change.newStart += part.newLinesBefore + (change.newCount == 0 ? 0 : 1);
        out.push_back(change);
    }
}

// Where a diff goes: text that is handed on in blocks to the stream, where
// there is one, so that the diff of a long text is never held whole. The
// memory grows as text comes and is not cleared first.
class DiffWriter {
public:
    DiffWriter() = default;
    explicit DiffWriter(std::ostream* out) : out_(out) {}

    // Room for at least `size` more bytes, which `commit` then takes.
    char* room(std::size_t size) {
        if (out_ != nullptr && used_ + size > kBlock) {
            flush();
        }
        if (used_ + size > capacity_) {
            capacity_ = std::max(2 * capacity_, used_ + size);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity_);
            if (used_ > 0) {
                std::memcpy(grown.get(), text_.get(), used_);
            }
            text_ = std::move(grown);
        }
        return text_.get() + used_;
    }
    void commit(std::size_t size) { used_ += size; }
    void append(std::string_view text) {
        if (!text.empty()) {
            std::memcpy(room(text.size()), text.data(), text.size());
            commit(text.size());
        }
    }
    void flush() {
        if (out_ != nullptr && used_ > 0) {
            out_->write(text_.get(), static_cast<std::streamsize>(used_));
            used_ = 0;
        }
    }
    // Text made elsewhere, handed on as it is where there is a stream.
    void write(std::string_view text) {
        if (out_ == nullptr) {
            append(text);
        } else if (!text.empty()) {
            flush();
            out_->write(text.data(), static_cast<std::streamsize>(text.size()));
        }
    }
    // The text, where there is no stream; `clear` drops it and keeps the memory.
    std::string_view view() const { return {text_.get(), used_}; }
    void clear() { used_ = 0; }
    std::string take() const { return std::string(view()); }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::ostream* out_ = nullptr;
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

constexpr std::string_view kNoLineEnd = "\n\\ No newline at end of file\n";

// Each line of the text after the prefix. Line text goes through `codec`
// (ASCII text as it is); line ends stay as they are, and a last line without
// one is followed by "\ No newline at end of file".
void appendLinesHere(DiffWriter& out, char prefix, std::string_view lines, const TextCodec& codec) {
    const bool plain = codec.raw() || isAscii(lines);
    // Room is taken for many lines at once, with some to spare: the prefix,
    // the note, and the sixteen bytes that a copy may write past a line.
    constexpr std::size_t kRoom = 1 << 16;
    constexpr std::size_t kSpare = 64;
    char* begin = nullptr;
    char* to = nullptr;
    char* limit = nullptr;
    std::string shown;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = ini::lineEnd(lines, at);
        const std::size_t next = end + ini::lineEndSize(lines, end);
        std::string_view text = lines.substr(at, end - at);
        if (!plain) {
            shown.clear();
            codec.appendShown(shown, text);
            text = shown;
        }
        const std::size_t size = text.size() + next - end;
        if (static_cast<std::size_t>(limit - to) < size + kSpare) {
            out.commit(static_cast<std::size_t>(to - begin));
            const std::size_t room = std::max(kRoom, size + kSpare);
            begin = to = out.room(room);
            limit = begin + room;
        }
        *to++ = prefix;
        if (plain && at + (size + 15) / 16 * 16 <= lines.size()) {
            // Sixteen bytes at a time, past the line but not past the text.
            for (std::size_t copied = 0; copied < size; copied += 16) {
                std::memcpy(to + copied, lines.data() + at + copied, 16);
            }
            to += size;
        } else {
            std::memcpy(to, text.data(), text.size());
            to += text.size();
            std::memcpy(to, lines.data() + end, next - end);
            to += next - end;
        }
        if (next == end) {
            std::memcpy(to, kNoLineEnd.data(), kNoLineEnd.size());
            to += kNoLineEnd.size();
        }
        at = next;
    }
    out.commit(static_cast<std::size_t>(to - begin));
}

// The same, the lines of a long text in parts at once (as the diff of a
// renumbered list, two million lines): each line's form is its own.
void appendLines(DiffWriter& out, char prefix, std::string_view lines, const TextCodec& codec,
                 std::size_t pieceSize) {
    if (lines.size() < 2 * pieceSize) {
        appendLinesHere(out, prefix, lines, codec);
        return;
    }
    formatInParts<DiffWriter>(
        lines, pieceSize,
        [&](std::string_view piece, DiffWriter& form) {
            form.clear();
            appendLinesHere(form, prefix, piece, codec);
        },
        [&](const DiffWriter& form) { out.write(form.view()); });
}

// The hunks of a part, with three lines of context.
void appendHunks(const Part& part, const TextCodec& codec, std::size_t pieceSize, DiffWriter& out) {
    const std::string_view a = part.a;
    const auto offset = [&](std::string_view lines) {
        return static_cast<std::size_t>(lines.data() - a.data());
    };
    const std::vector<DiffChange>& changes = part.changes;
    for (std::size_t first = 0; first < changes.size();) {
        // A hunk takes the following changes while their contexts touch.
        std::size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].oldStart - (changes[last].oldStart + changes[last].oldCount) <=
                   2 * kContext) {
            ++last;
        }
        const DiffChange& head = changes[first];
        const DiffChange& tail = changes[last];
        std::size_t begin = offset(head.oldText);
        std::size_t before = 0;
        for (; before < kContext && begin > 0; ++before) {
            begin = previousLine(a, begin);
        }
        std::size_t end = offset(tail.oldText) + tail.oldText.size();
        std::size_t after = 0;
        for (; after < kContext && end < a.size(); ++after) {
            end = nextLine(a, end);
        }
        const std::size_t oldBegin = head.oldStart - before;
        const std::size_t newBegin = head.newStart - before;
        const std::size_t oldEnd = tail.oldStart + tail.oldCount + after;
        const std::size_t newEnd = tail.newStart + tail.newCount + after;

        out.append("@@ -" + range(part.linesBefore + oldBegin, oldEnd - oldBegin) + " +" +
                   range(part.newLinesBefore + newBegin, newEnd - newBegin) + " @@\n");
        std::size_t at = begin;
        for (std::size_t c = first; c <= last; ++c) {
            const DiffChange& change = changes[c];
            appendLines(out, ' ', a.substr(at, offset(change.oldText) - at), codec, pieceSize);
            appendLines(out, '-', change.oldText, codec, pieceSize);
            appendLines(out, '+', change.newText, codec, pieceSize);
            at = offset(change.oldText) + change.oldText.size();
        }
        appendLines(out, ' ', a.substr(at, end - at), codec, pieceSize);
        first = last + 1;
    }
}

std::string header(std::string_view path) {
    return "--- " + std::string(path) + "\n+++ " + std::string(path) + "\n";
}

// The new text as pieces, some of which lie in the old text: those are equal
// to it by construction, so only the lines around the other pieces are
// compared. The parts are those a diff of the whole texts finds: a window of
// whole lines around the changed bytes, with more than enough equal lines on
// either side for its region to be found as in the whole texts, is diffed as
// the whole texts are; windows far apart are diffed each on its own where
// each is one change whose old and new lines have none in common, which any
// diff of the whole texts finds the same. Otherwise the whole texts are diffed.
class PieceDiffer {
public:
    PieceDiffer(std::string_view a, const std::vector<std::string_view>& pieces,
                std::size_t pieceSize)
        : a_(a), pieceSize_(pieceSize) {
        std::size_t at = 0;
        for (std::string_view piece : pieces) {
            pieces_.push_back({at, piece});
            at += piece.size();
        }
        size_ = at;
        findGaps();
    }

    // Calls visit(Part&) for each part, in order.
    template <class Visit>
    void forEachPart(HeldTexts& held, Visit&& visit) {
        if (gaps_.empty()) {
            return;
        }
        std::vector<Part> parts;
        for (std::size_t margin = kContext + 2;; margin *= 4) {
            HeldTexts texts;
            parts.clear();
            const Outcome outcome = windows(margin, texts, parts);
            if (outcome == Outcome::Found) {
                held.splice(held.end(), texts);
                break;
            }
            if (outcome == Outcome::Whole) {
                const std::string_view b = newText(0, size_, held);
                parts.clear();
                parts.push_back(partOf(differingRegion(a_, b), pieceSize_));
                break;
            }
        }
        for (Part& part : parts) {
            visit(part);
        }
    }

private:
    struct Placed {
        std::size_t at;  // offset in the new text
        std::string_view piece;
    };
    // Changed bytes: [oldBegin, oldEnd) of the old text stand where
    // [newBegin, newEnd) of the new text do; the bytes around are equal.
    struct Gap {
        std::size_t oldBegin, oldEnd, newBegin, newEnd;
    };

    bool inOld(std::string_view piece) const {
        const auto p = reinterpret_cast<std::uintptr_t>(piece.data());
        const auto begin = reinterpret_cast<std::uintptr_t>(a_.data());
        return !piece.empty() && !a_.empty() && p >= begin && p + piece.size() <= begin + a_.size();
    }

    void findGaps() {
        std::size_t oldAt = 0;  // where the equal bytes go on in the old text
        std::size_t gapNew = 0;
        for (const Placed& placed : pieces_) {
            const std::string_view piece = placed.piece;
            if (!inOld(piece)) {
                continue;
            }
            const auto o = static_cast<std::size_t>(piece.data() - a_.data());
            if (o < oldAt) {
                continue;  // bytes of the old text again: new bytes here
            }
            if (o > oldAt || placed.at > gapNew) {
                gaps_.push_back({oldAt, o, gapNew, placed.at});
            }
            oldAt = o + piece.size();
            gapNew = placed.at + piece.size();
        }
        if (oldAt < a_.size() || gapNew < size_) {
            gaps_.push_back({oldAt, a_.size(), gapNew, size_});
        }
        // Equal bytes at either end of a gap, such as lines written again as
        // they were, are no change.
        for (Gap& gap : gaps_) {
            const std::size_t shorter =
                std::min(gap.oldEnd - gap.oldBegin, gap.newEnd - gap.newBegin);
            const std::size_t head = equalAfter(gap.newBegin, gap.oldBegin, shorter);
            gap.oldBegin += head;
            gap.newBegin += head;
            const std::size_t tail = equalBefore(gap.newEnd, gap.oldEnd, shorter - head);
            gap.oldEnd -= tail;
            gap.newEnd -= tail;
        }
        std::erase_if(gaps_, [](const Gap& gap) {
            return gap.oldBegin == gap.oldEnd && gap.newBegin == gap.newEnd;
        });
    }

    // The piece that holds the byte of the new text at `at`.
    std::vector<Placed>::const_iterator pieceAt(std::size_t at) const {
        return std::upper_bound(
                   pieces_.begin(), pieces_.end(), at,
                   [](std::size_t offset, const Placed& placed) { return offset < placed.at; }) -
               1;
    }

    // How many of the `limit` new bytes from `at` on equal the old bytes from `o` on.
    std::size_t equalAfter(std::size_t at, std::size_t o, std::size_t limit) const {
        std::size_t same = 0;
        for (auto placed = limit > 0 ? pieceAt(at) : pieces_.end(); same < limit; ++placed) {
            const std::size_t from = at + same - placed->at;
            const std::size_t size = std::min(limit - same, placed->piece.size() - from);
            const std::size_t common =
                commonPrefix(placed->piece.data() + from, a_.data() + o + same, size);
            same += common;
            if (common < size) {
                break;
            }
        }
        return same;
    }

    // How many of the `limit` new bytes before `at` equal the old bytes before `o`.
    std::size_t equalBefore(std::size_t at, std::size_t o, std::size_t limit) const {
        std::size_t same = 0;
        for (auto placed = limit > 0 ? pieceAt(at - 1) : pieces_.end(); same < limit; --placed) {
            const std::size_t to = at - same - placed->at;
            const std::size_t size = std::min(limit - same, to);
            const std::size_t common =
                commonSuffix(placed->piece.data() + to, a_.data() + o - same, size);
            same += common;
            if (common < size || placed == pieces_.begin()) {
                break;
            }
        }
        return same;
    }

    // The byte of the new text at `at`, or '\0' past its end.
    char newByte(std::size_t at) const {
        if (at >= size_) {
            return '\0';
        }
        const auto found = std::upper_bound(
            pieces_.begin(), pieces_.end(), at,
            [](std::size_t offset, const Placed& placed) { return offset < placed.at; });
        const Placed& placed = *(found - 1);
        return placed.piece[at - placed.at];
    }

    // The new text from `begin` to `end`, copied into a text that `held`
    // keeps; a long one in parts at once, each faulting in its own pages.
    std::string_view newText(std::size_t begin, std::size_t end, HeldTexts& held) const {
        const std::size_t size = end - begin;
        char* text = held.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
        const std::size_t parts = std::clamp<std::size_t>(size / pieceSize_, 1, kMostParts);
        rv2::forEachPart(parts, [&](std::size_t k) {
            const std::size_t from = begin + k * (size / parts);
            const std::size_t to = k + 1 == parts ? end : from + size / parts;
            copyNew(from, to, text + (from - begin));
        });
        return {text, size};
    }

    void copyNew(std::size_t begin, std::size_t end, char* to) const {
        auto found = std::upper_bound(
            pieces_.begin(), pieces_.end(), begin,
            [](std::size_t offset, const Placed& placed) { return offset < placed.at; });
        // No piece at all: a new text that is empty.
        for (auto placed = found == pieces_.begin() ? found : found - 1;
             placed != pieces_.end() && placed->at < end; ++placed) {
            const std::size_t from = std::max(begin, placed->at);
            const std::size_t until = std::min(end, placed->at + placed->piece.size());
            if (from < until) {
                std::memcpy(to, placed->piece.data() + (from - placed->at), until - from);
                to += until - from;
            }
        }
    }

    // Whether a line starts at old offset `o` and at new offset `n`.
    bool lineStartInBoth(std::size_t o, std::size_t n) const {
        const auto starts = [](std::size_t at, std::size_t size, char before, char next) {
            return at == 0 || before == '\n' || (before == '\r' && (at == size || next != '\n'));
        };
        if ((o == 0) != (n == 0) || o > a_.size() || n > size_) {
            return false;
        }
        return starts(o, a_.size(), o > 0 ? a_[o - 1] : '\0', o < a_.size() ? a_[o] : '\0') &&
               starts(n, size_, n > 0 ? newByte(n - 1) : '\0', newByte(n));
    }

    // Windows of whole lines around the gaps, with `margin` equal lines
    // either side where the file has them, merged where they meet.
    struct Window {
        std::size_t oldBegin, oldEnd, newBegin, newEnd;
        std::size_t gaps = 0;
    };

    std::vector<Window> windowsAround(std::size_t margin) const {
        std::vector<Window> out;
        for (std::size_t g = 0; g < gaps_.size(); ++g) {
            const Gap& gap = gaps_[g];
            // Old bytes from the gap before to this one stand `shift` bytes
            // further in the new text (modulo 2^64, as it may be less).
            const std::size_t previousEnd = g == 0 ? 0 : gaps_[g - 1].oldEnd;
            const std::size_t shift = gap.newBegin - gap.oldBegin;
            // Back past `margin` + 1 line starts (the first is that of the
            // gap's own line), or to the gap before, which merges the windows.
            std::size_t o = gap.oldBegin;
            bool merge = false;
            for (std::size_t starts = 0;; --o) {
                if (lineStartInBoth(o, o + shift) && starts++ == margin) {
                    break;
                }
                if (o == previousEnd) {
                    merge = g > 0;
                    break;
                }
            }
            Window window{o, 0, o + shift, 0, 1};
            // On past `margin` + 1 line starts, or to the end, or to the next gap.
            const std::size_t nextBegin = g + 1 < gaps_.size() ? gaps_[g + 1].oldBegin : a_.size();
            const std::size_t after = gap.newEnd - gap.oldEnd;
            o = gap.oldEnd;
            for (std::size_t starts = 0; o < nextBegin; ++o) {
                if (lineStartInBoth(o, o + after) && starts++ == margin) {
                    break;
                }
            }
            window.oldEnd = o;
            window.newEnd = o + after;
            if (merge || (!out.empty() && window.oldBegin <= out.back().oldEnd)) {
                out.back().oldEnd = window.oldEnd;
                out.back().newEnd = window.newEnd;
                ++out.back().gaps;
            } else {
                out.push_back(window);
            }
        }
        return out;
    }

    enum class Outcome { Found, WiderMargin, Whole };

    Outcome windows(std::size_t margin, HeldTexts& texts, std::vector<Part>& parts) {
        const std::vector<Window> found = windowsAround(margin);
        std::size_t linesBefore = 0;
        std::ptrdiff_t added = 0;  // lines the new text has more before the window
        std::size_t counted = 0;   // old offset up to which lines are counted
        std::size_t edits = 0;
        std::size_t between = 0;  // equal lines between windows
        bool many = false;        // a window has more lines than few edits allow
        bool fewEdits = true;     // each window's changes can go nowhere else
        bool oneChange = true;    // each window holds one change
        for (const Window& window : found) {
            const std::size_t equal = lineEnds(a_.substr(counted, window.oldBegin - counted));
            linesBefore += equal;
            between += counted > 0 ? equal : 0;
            const std::string_view a = a_.substr(window.oldBegin, window.oldEnd - window.oldBegin);
            const std::string_view b = newText(window.newBegin, window.newEnd, texts);
            // Only the windows after this one need its lines counted.
            const std::size_t lines = found.size() > 1 ? lineEnds(a) : 0;
            // Far more lines than the few edits that several windows allow
            // (all but the margins are likely changed).
            many = many || (found.size() > 1 && lines + lineEnds(b) > kMaxEdits + 4 * margin + 4);
            const bool atStart = window.oldBegin == 0;
            const bool atEnd = window.oldEnd == a_.size() && window.newEnd == size_;
            Region region = differingRegion(a, b);
            // Found as in the whole texts only with equal lines to spare on either side.
            const bool startInside = atStart || region.a.data() > a.data();
            const bool endInside =
                atEnd || (region.a.data() + region.a.size() < a.data() + a.size() &&
                          region.b.data() + region.b.size() < b.data() + b.size());
            if (!startInside || !endInside) {
                return Outcome::WiderMargin;
            }
            region.linesBefore += linesBefore;
            Part part = partOf(region, pieceSize_, added);
            for (const DiffChange& change : part.changes) {
                added += static_cast<std::ptrdiff_t>(change.newCount) -
                         static_cast<std::ptrdiff_t>(change.oldCount);
            }
            if (found.size() > 1) {
                // Apart from the others: changes that can go nowhere else.
                fewEdits = fewEdits && !many && alone(part);
                oneChange = oneChange && part.changes.size() == 1;
                for (const DiffChange& change : part.changes) {
                    edits += change.oldCount + change.newCount;
                }
            }
            linesBefore += lines;
            counted = window.oldEnd;
            parts.push_back(std::move(part));
        }
        if (found.size() < 2) {
            return Outcome::Found;
        }
        // Several windows are diffed as the whole texts are only with far
        // more lines between them than a table of every pair takes, and
        // either where the whole texts would be searched for few edits,
        // which meet the windows' changes in turn, or where each window is
        // one change that the whole texts' match finds as it stands.
        if (between * between <= kTableCells) {
            return Outcome::Whole;
        }
        if (fewEdits && edits <= kMaxEdits) {
            return Outcome::Found;
        }
        return oneChange && matchedApart(parts) ? Outcome::Found : Outcome::Whole;
    }

    // The whole texts' match takes the equal lines off the end before those
    // at the start, where a window's takes them off its start first: lines
    // dropped that end in the line before them (a section erased after a
    // blank line, ending in one) stand as far up as they go in the whole
    // texts' diff. The last part's change is moved there, its region taking
    // as many lines more before it; false where that cannot be told here
    // (added lines that could move, or a move that meets the part before).
    bool endAsWhole(Part& part, const Part& before) const {
        DiffChange& change = part.changes.front();
        if ((change.oldCount == 0) == (change.newCount == 0)) {
            return true;
        }
        const auto lineBefore = [&](std::size_t at) {
            return a_.substr(previousLine(a_, at), at - previousLine(a_, at));
        };
        const auto lastLine = [](std::string_view lines) {
            return lines.substr(previousLine(lines, lines.size()));
        };
        const DiffChange& previous = before.changes.back();
        const auto bound =
            static_cast<std::size_t>(previous.oldText.data() - a_.data()) + previous.oldText.size();
        std::size_t start = static_cast<std::size_t>(change.oldText.data() - a_.data());
        if (change.oldCount == 0) {
            return start == 0 || lastLine(change.newText) != lineBefore(start);
        }
        std::size_t end = start + change.oldText.size();
        std::size_t moved = 0;
        while (start > bound && lastLine(a_.substr(start, end - start)) == lineBefore(start)) {
            start = previousLine(a_, start);
            end = previousLine(a_, end);
            ++moved;
        }
        if (moved == 0) {
            return true;
        }
        if (start <= bound) {
            return false;
        }
        change.oldText = a_.substr(start, end - start);
        change.newText = change.newText.substr(0, 0);
        // The region begins `moved` lines further up, or at the text's start.
        auto regionStart = static_cast<std::size_t>(part.a.data() - a_.data());
        const std::size_t regionEnd = regionStart + part.a.size();
        std::size_t taken = 0;
        for (; taken < moved && regionStart > 0; ++taken) {
            regionStart = previousLine(a_, regionStart);
        }
        part.a = a_.substr(regionStart, regionEnd - regionStart);
        part.linesBefore -= taken;
        part.newLinesBefore -= taken;
        change.oldStart = change.oldStart + taken - moved;
        change.newStart = change.newStart + taken - moved;
        return true;
    }

    // Whether a match of the whole texts finds the changes of the parts, one
    // in each, as they stand. It does where no old changed line is a new
    // changed line, more than the few-edits search allows occur nowhere in
    // the other text, and a line that stays and occurs once in the old text
    // lies between each change and the next. Then no changed line occurs
    // once in both texts (one that is in the other text is there as a line
    // that stays, so twice in its own), so the lines that occur once in both
    // stay and pair with themselves; the unique-line match anchors at them,
    // between anchors a range holds one change at most, and once the equal
    // lines at its ends are taken off, its lines share none. Told by the
    // lines' hashes, so that lines with the same hash fail it.
    bool matchedApart(std::vector<Part>& parts) const {
        if (!endAsWhole(parts.back(), parts[parts.size() - 2])) {
            return false;
        }
        std::vector<DiffChange> changes;
        for (const Part& part : parts) {
            changes.insert(changes.end(), part.changes.begin(), part.changes.end());
        }
        const auto oldOffset = [&](std::string_view text) {
            return static_cast<std::size_t>(text.data() - a_.data());
        };
        const auto hashesOf = [](std::string_view text, std::vector<std::uint64_t>& hashes) {
            forEachLineIn(text, [&](std::string_view line) {
                hashes.push_back(lineHash(line));
                return true;
            });
        };
        std::vector<std::uint64_t> newHashes;
        std::vector<std::uint64_t> oldHashes;
        for (const DiffChange& change : changes) {
            hashesOf(change.newText, newHashes);
            hashesOf(change.oldText, oldHashes);
        }
        // The old changed lines among the new ones: a filter first, then the
        // sorted hashes.
        std::vector<std::uint64_t> sortedNew = newHashes;
        std::sort(sortedNew.begin(), sortedNew.end());
        HashBits inNew(16 * sortedNew.size());
        for (const std::uint64_t hash : sortedNew) {
            inNew.set(hash);
        }
        if (std::any_of(oldHashes.begin(), oldHashes.end(), [&](std::uint64_t hash) {
                return inNew.has(hash) &&
                       std::binary_search(sortedNew.begin(), sortedNew.end(), hash);
            })) {
            return false;
        }
        std::vector<std::uint64_t> sortedOld = oldHashes;
        std::sort(sortedOld.begin(), sortedOld.end());
        std::vector<std::uint64_t> changed(sortedOld.size() + sortedNew.size());
        std::merge(sortedOld.begin(), sortedOld.end(), sortedNew.begin(), sortedNew.end(),
                   changed.begin());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        HashBits inChanged(16 * changed.size());
        for (const std::uint64_t hash : changed) {
            inChanged.set(hash);
        }
        // A few lines after each change but the last: the candidates for a
        // line that occurs once, counted as the lines that stay are read.
        constexpr std::size_t kCandidates = 8;
        struct Candidate {
            std::uint64_t hash;
            std::size_t gap;
            std::size_t count = 0;
        };
        std::vector<Candidate> candidates;
        for (std::size_t c = 0; c + 1 < changes.size(); ++c) {
            std::size_t at = oldOffset(changes[c].oldText) + changes[c].oldText.size();
            const std::size_t next = oldOffset(changes[c + 1].oldText);
            for (std::size_t taken = 0; taken < kCandidates && at < next; ++taken) {
                const std::size_t end = nextLine(a_, at);
                candidates.push_back({lineHash(a_.substr(at, end - at)), c});
                at = end;
            }
        }
        HashBits inCandidates(64 * candidates.size());
        for (const Candidate& candidate : candidates) {
            inCandidates.set(candidate.hash);
        }
        // The changed lines that are also lines that stay. Those found are
        // remembered by their hash's top bits, as a few such lines (blank
        // ones, values that many sections share) repeat throughout.
        std::vector<std::uint64_t> staying;
        std::array<std::uint64_t, 256> recent{};
        std::array<bool, 256> recentUsed{};
        std::size_t from = 0;
        for (std::size_t c = 0; c <= changes.size(); ++c) {
            const std::size_t to = c < changes.size() ? oldOffset(changes[c].oldText) : a_.size();
            forEachLineHash(a_.substr(from, to - from), inChanged, [&](std::uint64_t hash) {
                const std::size_t slot = hash >> 56;
                if (inChanged.has(hash) && !(recentUsed[slot] && recent[slot] == hash) &&
                    std::binary_search(changed.begin(), changed.end(), hash)) {
                    staying.push_back(hash);
                    recent[slot] = hash;
                    recentUsed[slot] = true;
                }
                if (inCandidates.has(hash)) {
                    for (Candidate& candidate : candidates) {
                        candidate.count += candidate.hash == hash ? 1 : 0;
                    }
                }
                return true;
            });
            from = c < changes.size() ? to + changes[c].oldText.size() : to;
        }
        std::sort(staying.begin(), staying.end());
        staying.erase(std::unique(staying.begin(), staying.end()), staying.end());
        HashBits inStaying(64 * staying.size());
        for (const std::uint64_t hash : staying) {
            inStaying.set(hash);
        }
        std::size_t nowhereElse = 0;
        for (const std::vector<std::uint64_t>* hashes : {&oldHashes, &newHashes}) {
            for (const std::uint64_t hash : *hashes) {
                nowhereElse +=
                    inStaying.has(hash) && std::binary_search(staying.begin(), staying.end(), hash)
                        ? 0
                        : 1;
            }
        }
        if (nowhereElse <= kMaxEdits) {
            return false;
        }
        std::vector<bool> anchored(changes.size() - 1, false);
        for (const Candidate& candidate : candidates) {
            const bool isChanged =
                std::binary_search(changed.begin(), changed.end(), candidate.hash);
            anchored[candidate.gap] =
                anchored[candidate.gap] || (candidate.count == 1 && !isChanged);
        }
        return std::all_of(anchored.begin(), anchored.end(), [](bool at) { return at; });
    }

    // Whether the changes of the part can be matched in one way only: no
    // line of them, old or new, is another of them or one of the old lines
    // beside them.
    static bool alone(const Part& part) {
        const std::string_view a = part.a;
        Lines lines;
        const auto addLines = [&](std::string_view text) {
            forEachLineIn(text, [&](std::string_view line) {
                lines.push_back(line);
                return true;
            });
        };
        std::size_t beside = 0;  // old offset past the last line beside a change taken
        for (const DiffChange& change : part.changes) {
            const auto begin = static_cast<std::size_t>(change.oldText.data() - a.data());
            if (begin > beside) {
                const std::size_t line = previousLine(a, begin);
                lines.push_back(a.substr(line, begin - line));
            }
            addLines(change.oldText);
            addLines(change.newText);
            beside = begin + change.oldText.size();
            if (beside < a.size()) {
                const std::size_t next = nextLine(a, beside);
                lines.push_back(a.substr(beside, next - beside));
                beside = next;
            }
        }
        LineCounts counts(lines.size());
        bool repeated = false;
        counts.countAll(lines, 0, lines.size(), [&](LineCounts::Count& count, std::size_t) {
            repeated = repeated || count.inA > 0;
            count.inA = 1;
        });
        return !repeated;
    }

    std::string_view a_;
    std::size_t pieceSize_;
    std::vector<Placed> pieces_;
    std::size_t size_ = 0;
    std::vector<Gap> gaps_;
};

}  // namespace

std::vector<DiffChange> diffLines(std::string_view oldText, std::string_view newText,
                                  std::size_t pieceSize) {
    Part part = partOf(differingRegion(oldText, newText), pieceSize);
    std::vector<DiffChange> changes;
    appendChanges(part, changes);
    return changes;
}

PieceDiff diffLines(std::string_view oldText, const std::vector<std::string_view>& newPieces,
                    std::size_t pieceSize) {
    PieceDiff diff;
    PieceDiffer(oldText, newPieces, pieceSize).forEachPart(diff.held, [&](Part& part) {
        appendChanges(part, diff.changes);
    });
    return diff;
}

std::string unifiedDiff(std::string_view path, std::string_view oldText, std::string_view newText,
                        const TextCodec& codec, std::size_t pieceSize) {
    const Part part = partOf(differingRegion(oldText, newText), pieceSize);
    if (part.changes.empty()) {
        return {};
    }
    DiffWriter out(nullptr);
    out.append(header(path));
    appendHunks(part, codec, pieceSize, out);
    return out.take();
}

void writeUnifiedDiff(std::ostream& stream, std::string_view path, std::string_view oldText,
                      const std::vector<std::string_view>& newPieces, const TextCodec& codec,
                      std::size_t pieceSize) {
    DiffWriter out(&stream);
    bool headed = false;
    HeldTexts held;
    PieceDiffer(oldText, newPieces, pieceSize).forEachPart(held, [&](const Part& part) {
        if (!part.changes.empty()) {
            if (!headed) {
                out.append(header(path));
                headed = true;
            }
            appendHunks(part, codec, pieceSize, out);
        }
    });
    out.flush();
}

}  // namespace rv2
