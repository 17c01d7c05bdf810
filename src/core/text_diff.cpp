#include "core/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "core/ini.h"

namespace rv2 {

namespace {

constexpr std::size_t kContext = 3;
// Ranges up to this many line pairs are compared line by line with every
// other.
constexpr std::size_t kTableCells = 1 << 20;
// Larger ranges are first searched for an edit script of at most this many
// lines added or removed.
constexpr std::size_t kMaxEdits = 64;
// Ranges that need more are split at lines that occur once on each side.

using Lines = std::vector<std::string_view>;
using Match = std::pair<std::size_t, std::size_t>;  // equal lines: old index, new index

// Equal lines one after the other: `length` lines from old line `a` and new line `b`.
struct Run {
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t length = 0;
};

// Each line with its line end; a byte-order mark is part of the first line.
Lines splitLines(std::string_view text) {
    Lines lines;
    ini::forEachLineOf(text, [&](const ini::RawLine& line) {
        lines.emplace_back(line.text.data(), line.text.size() + line.eol.size());
        return true;
    });
    return lines;
}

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

bool isLineStart(std::string_view text, std::size_t at) {
    return at == 0 || text[at - 1] == '\n' ||
           (text[at - 1] == '\r' && (at == text.size() || text[at] != '\n'));
}

// Where the line after the one that starts at `at` starts.
std::size_t nextLine(std::string_view text, std::size_t at) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
        return text.size();
    }
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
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
                hashes[i % kAhead] = std::hash<std::string_view>{}(lines[i]);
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
    // common subsequences of every pair of suffixes.
    void matchByTable(std::size_t a0, std::size_t n, std::size_t b0, std::size_t m) {
        std::vector<std::uint32_t> length((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
            return length[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                at(i, j) = a_[a0 + i] == b_[b0 + j] ? at(i + 1, j + 1) + 1
                                                    : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (a_[a0 + i] == b_[b0 + j]) {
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

void appendLine(std::string& out, char prefix, std::string_view line, const TextCodec& codec) {
    std::size_t text = line.size();
    while (text > 0 && (line[text - 1] == '\n' || line[text - 1] == '\r')) {
        --text;
    }
    out += prefix;
    codec.appendShown(out, line.substr(0, text));
    if (text == line.size()) {
        out += "\n\\ No newline at end of file\n";
    } else {
        out += line.substr(text);
    }
}

}  // namespace

namespace {

// The changes between the lines of the region, with 0-based starts in it.
std::vector<DiffChange> changesIn(const Lines& a, const Lines& b) {
    std::vector<Run> runs = Matcher(a, b).run();
    runs.push_back({a.size(), b.size(), 0});
    std::vector<DiffChange> changes;
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Run& run : runs) {
        if (run.a > i || run.b > j) {
            DiffChange change;
            change.oldStart = i;
            change.oldCount = run.a - i;
            change.newStart = j;
            change.newCount = run.b - j;
            change.oldLines.assign(a.begin() + static_cast<std::ptrdiff_t>(i),
                                   a.begin() + static_cast<std::ptrdiff_t>(run.a));
            change.newLines.assign(b.begin() + static_cast<std::ptrdiff_t>(j),
                                   b.begin() + static_cast<std::ptrdiff_t>(run.b));
            changes.push_back(std::move(change));
        }
        i = run.a + run.length;
        j = run.b + run.length;
    }
    return changes;
}

}  // namespace

std::vector<DiffChange> diffLines(std::string_view oldText, std::string_view newText) {
    const Region region = differingRegion(oldText, newText);
    std::vector<DiffChange> changes = changesIn(splitLines(region.a), splitLines(region.b));
    // 1-based starts; a side without lines keeps the number of the line before.
    for (DiffChange& change : changes) {
        change.oldStart += region.linesBefore + (change.oldCount == 0 ? 0 : 1);
        change.newStart += region.linesBefore + (change.newCount == 0 ? 0 : 1);
    }
    return changes;
}

std::string unifiedDiff(std::string_view path, std::string_view oldText, std::string_view newText,
                        const TextCodec& codec) {
    const Region region = differingRegion(oldText, newText);
    const Lines a = splitLines(region.a);
    const std::vector<DiffChange> changes = changesIn(a, splitLines(region.b));
    if (changes.empty()) {
        return {};
    }
    // 0-based first old and new line of a change in the region.
    const auto oldFirst = [](const DiffChange& c) { return c.oldStart; };
    const auto newFirst = [](const DiffChange& c) { return c.newStart; };

    std::string out = "--- " + std::string(path) + "\n+++ " + std::string(path) + "\n";
    for (std::size_t first = 0; first < changes.size();) {
        // A hunk takes the following changes while their contexts touch.
        std::size_t last = first;
        while (last + 1 < changes.size() &&
               oldFirst(changes[last + 1]) - (oldFirst(changes[last]) + changes[last].oldCount) <=
                   2 * kContext) {
            ++last;
        }
        const DiffChange& head = changes[first];
        const DiffChange& tail = changes[last];
        const std::size_t before = std::min(kContext, oldFirst(head));
        const std::size_t oldBegin = oldFirst(head) - before;
        const std::size_t newBegin = newFirst(head) - before;
        const std::size_t oldChangeEnd = oldFirst(tail) + tail.oldCount;
        const std::size_t after = std::min(kContext, a.size() - oldChangeEnd);
        const std::size_t oldEnd = oldChangeEnd + after;
        const std::size_t newEnd = newFirst(tail) + tail.newCount + after;

        out += "@@ -" + range(region.linesBefore + oldBegin, oldEnd - oldBegin) + " +" +
               range(region.linesBefore + newBegin, newEnd - newBegin) + " @@\n";
        std::size_t line = oldBegin;
        for (std::size_t c = first; c <= last; ++c) {
            const DiffChange& change = changes[c];
            for (; line < oldFirst(change); ++line) {
                appendLine(out, ' ', a[line], codec);
            }
            for (std::string_view removed : change.oldLines) {
                appendLine(out, '-', removed, codec);
            }
            for (std::string_view added : change.newLines) {
                appendLine(out, '+', added, codec);
            }
            line += change.oldCount;
        }
        for (; line < oldEnd; ++line) {
            appendLine(out, ' ', a[line], codec);
        }
        first = last + 1;
    }
    return out;
}

}  // namespace rv2
