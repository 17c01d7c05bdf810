#include "core/text_diff.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <random>
#include <sstream>

#include "core/filesystem.h"
#include "failing_allocations.h"

namespace rv2 {
namespace {

std::string numbered(int from, int to, const std::string& eol = "\n") {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line" + std::to_string(i) + eol;
    }
    return text;
}

// The diff of a new text given as pieces, as it is written.
std::string writtenDiff(std::string_view before, const std::vector<std::string_view>& pieces,
                        const TextCodec& codec) {
    std::ostringstream out;
    writeUnifiedDiff(out, "f", before, pieces, codec);
    return out.str();
}

// A line inserted before the byte at `tenth` and the last line replaced: two
// windows far apart, written from pieces as the whole texts' diff.
void expectTwoFarEditsAsWhole(const std::string& before, std::size_t tenth) {
    const std::string_view old(before);
    const std::size_t last = old.find_last_of("\r\n", old.size() - 2) + 1;
    const std::vector<std::string_view> pieces = {old.substr(0, tenth), "changed\n",
                                                  old.substr(tenth, last - tenth), "end\n"};
    const std::string after = joinPieces(pieces);
    const TextCodec codec(TextEncoding::Windows1252, true);
    EXPECT_EQ(writtenDiff(before, pieces, codec), unifiedDiff("f", before, after, codec));
}

TEST(UnifiedDiff, ShowsChangedLinesWithThreeLinesOfContext) {
    struct Case {
        const char* label;
        std::string before;
        std::string after;
        std::string diff;
    };
    const Case cases[] = {
        {"no change", numbered(1, 5), numbered(1, 5), ""},
        {"one line replaced", numbered(1, 9), numbered(1, 4) + "five\n" + numbered(6, 9),
         "@@ -2,7 +2,7 @@\n line2\n line3\n line4\n-line5\n+five\n line6\n line7\n line8\n"},
        {"added at the end", numbered(1, 4), numbered(1, 5),
         "@@ -2,3 +2,4 @@\n line2\n line3\n line4\n+line5\n"},
        {"removed at the start", numbered(1, 5), numbered(2, 5),
         "@@ -1,4 +1,3 @@\n-line1\n line2\n line3\n line4\n"},
        {"a new file", "", "a\n", "@@ -0,0 +1 @@\n+a\n"},
        {"emptied", "a\n", "", "@@ -1 +0,0 @@\n-a\n"},
        {"changes six lines apart share a hunk", numbered(1, 9),
         "one\n" + numbered(2, 7) + "eight\nline9\n",
         "@@ -1,9 +1,9 @@\n-line1\n+one\n line2\n line3\n line4\n line5\n line6\n line7\n"
         "-line8\n+eight\n line9\n"},
        {"changes further apart get hunks of their own", numbered(1, 12),
         "one\n" + numbered(2, 11) + "twelve\n",
         "@@ -1,4 +1,4 @@\n-line1\n+one\n line2\n line3\n line4\n"
         "@@ -9,4 +9,4 @@\n line9\n line10\n line11\n-line12\n+twelve\n"},
        {"line ends as they are", "a\r\nb\r\n", "a\r\nc\r\n",
         "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
        {"only the line end changes", "a\nb", "a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"lines longer than the room a diff takes at once", "a\n" + std::string(100000, 'x'),
         "a\r" + std::string(70000, 'y') + "\r",
         "@@ -1,2 +1,2 @@\n-a\n-" + std::string(100000, 'x') +
             "\n\\ No newline at end of file\n+a\r+" + std::string(70000, 'y') + "\r"},
    };
    const TextCodec codec(TextEncoding::Windows1252, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string header = "--- f.ini\n+++ f.ini\n";
        EXPECT_EQ(unifiedDiff("f.ini", c.before, c.after, codec),
                  c.diff.empty() ? "" : header + c.diff);
    }
}

// A write of no pieces at all (the only section deleted) empties the file.
TEST(UnifiedDiff, NoPiecesAtAllAreAnEmptiedFile) {
    const TextCodec codec(TextEncoding::Windows1252, true);
    for (const std::string& before :
         {std::string("[S]\r\nk=v\r\n"), std::string("[S]\nk=v"), numbered(1, 20)}) {
        SCOPED_TRACE(before);
        std::ostringstream out;
        writeUnifiedDiff(out, "f.ini", before, {}, codec);
        EXPECT_EQ(out.str(), unifiedDiff("f.ini", before, "", codec));
        const std::vector<DiffChange> changes =
            diffLines(before, std::vector<std::string_view>{}).changes;
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].oldText, before);
        EXPECT_EQ(changes[0].newCount, 0u);
    }
}

TEST(UnifiedDiff, ShowsTextInUtf8UnlessRaw) {
    const std::string before = "[Battles]\n1=Caf\xE9\n";
    const std::string after = "[Battles]\n1=Caf\xE9\n2=B\n";
    EXPECT_EQ(unifiedDiff("f", before, after, TextCodec(TextEncoding::Windows1252)),
              "--- f\n+++ f\n@@ -1,2 +1,3 @@\n [Battles]\n 1=Caf\xC3\xA9\n+2=B\n");
    EXPECT_EQ(unifiedDiff("f", before, after, TextCodec(TextEncoding::Windows1252, true)),
              "--- f\n+++ f\n@@ -1,2 +1,3 @@\n [Battles]\n 1=Caf\xE9\n+2=B\n");
}

// A renumbered list of many entries changes every line of the list: the lines
// that stay the same anchor the match, and the list is one change. Written
// from pieces, the diff of it is the same, in blocks.
TEST(DiffLines, ALongRenumberedListIsOneChange) {
    std::string before = "[Battles]\n";
    std::string list;
    std::string sections;
    for (int i = 0; i < 100000; ++i) {
        before += std::to_string(i) + "=C" + std::to_string(i) + "\n";
        list += std::to_string(i + 1) + "=C" + std::to_string(i) + "\n";
        sections += "[C" + std::to_string(i) + "]\nScenario=M.MAP\n";
    }
    const std::size_t sectionsAt = before.size();
    before += sections;
    const std::string after = "[Battles]\n" + list + sections;
    const std::vector<DiffChange> changes = diffLines(before, after);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldStart, 2u);
    EXPECT_EQ(changes[0].oldCount, 100000u);
    EXPECT_EQ(changes[0].newStart, 2u);
    EXPECT_EQ(changes[0].newCount, 100000u);
    EXPECT_TRUE(changes[0].oldText.starts_with("0=C0\n1=C1\n"));
    EXPECT_TRUE(changes[0].newText.ends_with("99999=C99998\n100000=C99999\n"));
    const std::string_view old(before);
    const TextCodec codec(TextEncoding::Windows1252);
    EXPECT_EQ(writtenDiff(before, {old.substr(0, 10), list, old.substr(sectionsAt)}, codec),
              unifiedDiff("f", before, after, codec));
}

// Where the changed lines of the two sides share none, they are one change;
// where one line is on both sides, once on each, it is kept. Lines that differ
// only in their line end, a NUL byte or a byte of another encoding are not the
// same; long ranges, past the table of every pair, go the same way.
TEST(DiffLines, ChangedLinesThatShareNoneAreOneChange) {
    struct Shape {
        const char* label;
        std::string (*line)(int side, int index);
        int lines;
    };
    const Shape shapes[] = {
        {"LF", [](int side, int i) { return "x" + std::to_string(side * 100000 + i) + "\n"; },
         2000},
        {"CR LF and CR only, alike but for the line end",
         [](int side, int i) { return "y" + std::to_string(i) + (side == 0 ? "\r\n" : "\r"); },
         1500},
        {"CR LF and LF",
         [](int side, int i) { return "z" + std::to_string(i) + (side == 0 ? "\r\n" : "\n"); },
         1500},
        {"a NUL byte, non-ASCII bytes",
         [](int side, int i) {
             return std::string(side == 0 ? "\xE9=" : "\xC3\xA9=") + std::to_string(i) +
                    std::string(1, '\0') + "\n";
         },
         1200},
        {"long lines",
         [](int side, int i) {
             return std::string(3000, side == 0 ? 'a' : 'b') + std::to_string(i) + "\n";
         },
         40},
        {"short lines",
         [](int side, int i) {
             return std::string(1, static_cast<char>('0' + side * 5 + i % 5)) + "\n";
         },
         1200},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        for (const int shared : {-1, 0, 1}) {  // -1: no line on both sides
            SCOPED_TRACE(shared);
            std::string before = "\xEF\xBB\xBFhead\n";
            std::string after = before;
            const int oldAt = shape.lines / 3;
            const int newAt = shape.lines / 2;
            for (int i = 0; i < shape.lines; ++i) {
                before += shared >= 0 && i == oldAt ? "shared\n" : shape.line(0, i);
                after += shared >= 0 && i == newAt ? "shared\n" : shape.line(1, i);
            }
            if (shared == 1) {
                before += "tail";  // and no final line end
                after += "tail";
            }
            std::vector<std::array<std::size_t, 4>> found;
            for (const DiffChange& change : diffLines(before, after)) {
                found.push_back(
                    {change.oldStart, change.oldCount, change.newStart, change.newCount});
            }
            const auto n = static_cast<std::size_t>(shape.lines);
            const auto p = static_cast<std::size_t>(oldAt);
            const auto q = static_cast<std::size_t>(newAt);
            if (shared < 0) {
                EXPECT_EQ(found, (std::vector<std::array<std::size_t, 4>>{{2, n, 2, n}}));
            } else {
                EXPECT_EQ(found, (std::vector<std::array<std::size_t, 4>>{
                                     {2, p, 2, q}, {p + 3, n - p - 1, q + 3, n - q - 1}}));
            }
        }
    }
}

// Small ranges are matched whole: one that shares no line with the other
// side is one change, one that shares some keeps them.
TEST(DiffLines, ASmallRangeKeepsTheLinesItShares) {
    struct Case {
        const char* before;
        const char* after;
        std::vector<std::array<std::size_t, 4>> changes;  // old start, count, new start, count
    };
    const Case cases[] = {
        {"a\nb\nc\n", "x\ny\n", {{1, 3, 1, 2}}},
        {"a\nb\nc\n", "x\nb\nz\n", {{1, 1, 1, 1}, {3, 1, 3, 1}}},
        {"a\nb\na\n", "b\na\nb\n", {{1, 1, 0, 0}, {3, 0, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + std::string(" -> ") + c.after);
        std::vector<std::array<std::size_t, 4>> found;
        for (const DiffChange& change : diffLines(c.before, c.after)) {
            found.push_back({change.oldStart, change.oldCount, change.newStart, change.newCount});
        }
        EXPECT_EQ(found, c.changes);
    }
}

// The old text with the changes made gives the new text, whichever way the
// lines were matched: small ranges, few edits in a long text, many edits.
TEST(DiffLines, TheChangesTurnTheOldTextIntoTheNew) {
    std::mt19937 random(13);
    // Line ends of each kind, so that a line end alone can tell lines apart.
    const std::string ends[] = {"\n", "\r\n", "\r"};
    const auto line = [&](int kinds) {
        return "l" + std::to_string(random() % kinds) + ends[random() % 3];
    };
    struct Shape {
        const char* label;
        int lines;
        int kinds;  // few kinds give many repeated lines
        int edits;
    };
    const Shape shapes[] = {
        {"small", 40, 5, 6},
        {"long, few edits", 3000, 50, 5},
        {"long, few edits, many repeats", 3000, 3, 5},
        {"long, many edits", 3000, 1000000, 400},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        for (int round = 0; round < 10; ++round) {
            std::vector<std::string> lines;
            for (int i = 0; i < shape.lines; ++i) {
                lines.push_back(line(shape.kinds));
            }
            std::vector<std::string> edited = lines;
            for (int e = 0; e < shape.edits; ++e) {
                const auto at = random() % (edited.size() + 1);
                const auto where = edited.begin() + static_cast<std::ptrdiff_t>(at);
                if (random() % 2 == 0 || at == edited.size()) {
                    edited.insert(where, line(shape.kinds));
                } else {
                    edited.erase(where);
                }
            }
            // Either text may end without a final line end.
            for (std::vector<std::string>* text : {&lines, &edited}) {
                if (!text->empty() && random() % 3 == 0) {
                    text->back().resize(text->back().find_first_of("\r\n"));
                }
            }
            std::string before;
            std::string after;
            for (const std::string& l : lines) {
                before += l;
            }
            for (const std::string& l : edited) {
                after += l;
            }
            std::string rebuilt;
            std::size_t next = 0;  // 0-based old line
            for (const DiffChange& change : diffLines(before, after)) {
                const std::size_t first = change.oldStart - (change.oldCount == 0 ? 0 : 1);
                ASSERT_GE(first, next);
                for (; next < first; ++next) {
                    rebuilt += lines[next];
                }
                std::string removed;
                for (std::size_t i = 0; i < change.oldCount; ++i) {
                    ASSERT_LT(next, lines.size());
                    removed += lines[next++];
                }
                ASSERT_EQ(change.oldText, removed);
                rebuilt += change.newText;
            }
            for (; next < lines.size(); ++next) {
                rebuilt += lines[next];
            }
            EXPECT_EQ(rebuilt, after);
        }
    }
}

// A new text given as pieces, runs of the old bytes among them, gives the
// diff of the two whole texts: few or many edits, close together or far
// apart, lines that repeat, every kind of line end, no final line end,
// pieces cut anywhere (between CR and LF too), old bytes used again and old
// lines copied as they were.
TEST(DiffLines, PiecesOfTheOldTextGiveTheDiffOfTheWholeTexts) {
    std::mt19937 random(29);
    const std::string ends[] = {"\n", "\r\n", "\r"};
    struct Shape {
        const char* label;
        int lines;
        int kinds;  // few kinds give many repeated lines
        int edits;
        bool far;  // the edits near both ends, far apart
    };
    const Shape shapes[] = {
        {"small", 40, 5, 6, false},
        {"small, repeats", 30, 2, 3, false},
        {"long, few edits far apart", 3000, 1000000, 4, true},
        {"long, far apart, repeats", 3000, 3, 4, true},
        {"long, far apart, blank lines", 3000, 1, 3, true},
        {"long, few edits", 3000, 50, 5, false},
        {"long, many edits", 3000, 1000000, 400, false},
    };
    const TextCodec codec(TextEncoding::Windows1252, true);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            const std::string& end = ends[random() % 3];
            const auto line = [&] {
                const auto kind = random() % static_cast<unsigned>(shape.kinds);
                return (shape.kinds == 1 ? std::string() : "l" + std::to_string(kind)) +
                       (random() % 8 == 0 ? ends[random() % 3] : end);
            };
            std::string before;
            std::vector<std::size_t> starts;  // of each old line
            for (int i = 0; i < shape.lines; ++i) {
                starts.push_back(before.size());
                before += line();
            }
            if (random() % 3 == 0) {
                // The last line without its line end.
                before.resize(before.find_first_of("\r\n", starts.back()));
            }
            starts.push_back(before.size());
            // The new text as old line numbers (-1: a new line) and new lines.
            std::vector<long> order;
            for (int i = 0; i < shape.lines; ++i) {
                order.push_back(i);
            }
            std::vector<std::string> added;
            added.reserve(static_cast<std::size_t>(shape.edits) * 4);
            std::vector<std::string_view> newLines;
            for (int e = 0; e < shape.edits; ++e) {
                std::size_t at = random() % (order.size() + 1);
                if (shape.far) {
                    at = e % 2 == 0 ? std::min<std::size_t>(at % 5, order.size())
                                    : order.size() - std::min<std::size_t>(at % 5, order.size());
                }
                const auto where = order.begin() + static_cast<std::ptrdiff_t>(at);
                if (random() % 2 == 0 || at == order.size()) {
                    order.insert(where, -1 - static_cast<long>(newLines.size()));
                    if (random() % 4 == 0) {
                        // Old bytes again, as a piece of the new text.
                        const std::size_t old = random() % static_cast<unsigned>(shape.lines);
                        newLines.push_back(std::string_view(before).substr(
                            starts[old], starts[old + 1] - starts[old]));
                    } else {
                        newLines.push_back(added.emplace_back(line()));
                    }
                } else {
                    order.erase(where);
                }
            }
            std::vector<std::string_view> pieces;
            std::string after;
            std::list<std::string> copies;  // old lines written again as they were
            for (long item : order) {
                std::string_view text = item >= 0 ? std::string_view(before).substr(
                                                        starts[static_cast<std::size_t>(item)],
                                                        starts[static_cast<std::size_t>(item) + 1] -
                                                            starts[static_cast<std::size_t>(item)])
                                                  : newLines[static_cast<std::size_t>(-1 - item)];
                if (random() % 8 == 0) {
                    text = copies.emplace_back(text);
                }
                after += text;
                // Adjacent runs of old bytes join; a run is cut anywhere.
                if (!pieces.empty() && pieces.back().data() + pieces.back().size() == text.data()) {
                    pieces.back() =
                        std::string_view(pieces.back().data(), pieces.back().size() + text.size());
                } else if (!text.empty()) {
                    pieces.push_back(text);
                }
                if (pieces.back().size() > 1 && random() % 16 == 0) {
                    const std::size_t cut = 1 + random() % (pieces.back().size() - 1);
                    const std::string_view whole = pieces.back();
                    pieces.back() = whole.substr(0, cut);
                    pieces.push_back(whole.substr(cut));
                }
            }
            EXPECT_EQ(writtenDiff(before, pieces, codec), unifiedDiff("f", before, after, codec));
            const PieceDiff diff = diffLines(before, pieces);
            const std::vector<DiffChange> expected = diffLines(before, after);
            ASSERT_EQ(diff.changes.size(), expected.size());
            for (std::size_t c = 0; c < expected.size(); ++c) {
                EXPECT_EQ(diff.changes[c].oldStart, expected[c].oldStart);
                EXPECT_EQ(diff.changes[c].oldCount, expected[c].oldCount);
                EXPECT_EQ(diff.changes[c].newStart, expected[c].newStart);
                EXPECT_EQ(diff.changes[c].newCount, expected[c].newCount);
                EXPECT_EQ(diff.changes[c].oldText, expected[c].oldText);
                EXPECT_EQ(diff.changes[c].newText, expected[c].newText);
            }
        }
    }
}

// Lines are counted before each window of a diff from pieces: line ends of
// every kind at every offset of a block, CR LF split across blocks, a lone CR
// before a block's last byte and long runs between the windows.
TEST(DiffLines, CountsTheLinesBeforeFarWindowsAsTheWholeTexts) {
    const std::string ends[] = {"\n", "\r\n", "\r"};
    for (std::size_t pattern = 0; pattern < 6; ++pattern) {
        SCOPED_TRACE(pattern);
        std::string before;
        for (std::size_t i = 0; i < 3000; ++i) {
            before += std::string(1 + (i * 7 + pattern) % 23, static_cast<char>('a' + i % 26)) +
                      ends[(i / (1 + pattern) + pattern) % 3];
        }
        const std::string_view old(before);
        // The tenth line and the last one changed: two windows far apart.
        std::size_t tenth = 0;
        for (int line = 0; line < 10; ++line) {
            tenth = old.find_first_of("\r\n", tenth);
            tenth += old.substr(tenth, 2) == "\r\n" ? 2 : 1;
        }
        expectTwoFarEditsAsWhole(before, tenth);
    }
}

// A long text is counted in parts at once: runs of blank lines that end in
// CR LF (both ways across a cut), in a lone CR or in LF CR where a part ends.
TEST(DiffLines, CountsTheLinesOfALongTextInPartsAsTheWholeTexts) {
    const std::string ends[] = {"\n", "\r\n", "\r"};
    struct Run {
        std::size_t mib;  // a part for each MiB, eight at the most
        const char* pair;
        std::size_t shift;
    };
    const Run runs[] = {{9, "\r\n", 0},  {9, "\r\n", 1},  {13, "\r\n", 0},
                        {13, "\r\n", 1}, {13, "\r\r", 0}, {9, "\n\r", 0}};
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.pair) + std::to_string(run.mib) + "+" +
                     std::to_string(run.shift));
        std::string before;
        for (std::size_t i = 0; before.size() < (run.mib << 20); ++i) {
            before += "line" + std::to_string(i) + ends[i % 3];
        }
        // Around each place where a part ends, wherever the count begins.
        const std::size_t parts = std::min<std::size_t>(8, before.size() >> 20);
        for (std::size_t k = 1; k < parts; ++k) {
            const std::size_t middle = k * (before.size() / parts) / 2 * 2 + run.shift;
            for (std::size_t at = middle - 2000; at < middle + 2000; at += 2) {
                before[at] = run.pair[0];
                before[at + 1] = run.pair[1];
            }
        }
        expectTwoFarEditsAsWhole(before, before.find("line10"));
    }
}

// Long changes far apart, as a remove writes them (part of a list renumbered,
// a section erased far away), are diffed window by window only where the
// whole texts' diff finds the same: lines that repeat (blank ones, values
// that many sections share), changed lines that are old lines elsewhere,
// erased lines that end in the line before them, added lines, a change at
// the end of a text without a final line end.
TEST(DiffLines, LongChangesFarApartGiveTheDiffOfTheWholeTexts) {
    std::mt19937 random(41);
    const std::string ends[] = {"\n", "\r\n", "\r"};
    const TextCodec codec(TextEncoding::Windows1252, true);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::string end = ends[random() % 3];
        const unsigned kinds = round % 4 == 0 ? 50 : 1000000;
        // Sections of six lines, the last blank; some values repeat.
        const auto oldLine = [&](std::size_t i) {
            return i % 6 == 5          ? end
                   : random() % 5 == 0 ? "CD=" + std::to_string(random() % 3) + end
                                       : "l" + std::to_string(random() % kinds) + end;
        };
        std::string before;
        std::vector<std::size_t> starts;
        const std::size_t lines = 3000 + random() % 2000;
        for (std::size_t i = 0; i < lines; ++i) {
            starts.push_back(before.size());
            before += oldLine(i);
        }
        if (random() % 4 == 0) {
            before.resize(before.size() - end.size());
        }
        starts.push_back(before.size());
        const std::string_view old(before);
        // In every other round, new lines now and then as old ones.
        const unsigned oldAgain = round % 2 == 0 ? 16 : 5000;
        const auto newLine = [&] {
            if (random() % oldAgain == 0) {  // an old line of elsewhere
                const std::size_t k = random() % lines;
                return std::string(old.substr(starts[k], starts[k + 1] - starts[k]));
            }
            return random() % oldAgain == 1 ? end : "n" + std::to_string(random()) + end;
        };
        // Two or three changes far apart: lines replaced, dropped (whole
        // sections, as a remove drops them, or any lines) or added.
        const std::size_t count = 2 + random() % 2;
        std::list<std::string> added;
        std::vector<std::string_view> pieces;
        std::size_t from = 0;
        for (std::size_t c = 0; c < count; ++c) {
            std::size_t cut = (c * 2 + 1) * lines / (2 * count) - random() % 40;
            if (c + 1 == count && random() % 3 == 0) {
                cut = lines - 1 - random() % 20;
            }
            const unsigned kind = random() % 4;
            std::size_t length = 1 + random() % 200;
            if (kind == 1 && random() % 2 == 0) {
                cut -= cut % 6;
                length = 6 * (1 + random() % 3);
            }
            length = std::min(length, lines - cut);
            pieces.push_back(old.substr(starts[from], starts[cut] - starts[from]));
            std::string text;
            const std::size_t newLines = kind == 1 ? 0 : kind == 2 ? 1 + random() % 200 : length;
            for (std::size_t i = 0; i < newLines; ++i) {
                text += newLine();
            }
            pieces.push_back(added.emplace_back(text));
            from = kind == 3 ? cut : cut + length;  // 3: added before the old lines
        }
        pieces.push_back(old.substr(starts[from]));
        std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
        const std::string after = joinPieces(pieces);
        EXPECT_EQ(writtenDiff(before, pieces, codec), unifiedDiff("f", before, after, codec));
    }
}

TEST(DiffLines, FindsFewEditsInALongTextExactly) {
    std::string before;
    for (int i = 1; i <= 5000; ++i) {
        before += "line" + std::to_string(i % 10) + "\n";  // every line repeats
    }
    std::string after = before;
    after.insert(0, "first\n");
    after += "last\n";
    const std::vector<DiffChange> changes = diffLines(before, after);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldStart, 0u);
    EXPECT_EQ(changes[0].newCount, 1u);
    EXPECT_EQ(changes[1].oldStart, 5000u);
    EXPECT_EQ(changes[1].newText, "last\n");
}

TEST(DiffLines, KeepsLinesThatRepeatInTheirPlaces) {
    const std::vector<DiffChange> changes = diffLines("x\n\ny\n\nz\n\n", "x\n\ny\n\nnew\n\nz\n\n");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].oldStart, 4u);
    EXPECT_EQ(changes[0].oldCount, 0u);
    EXPECT_EQ(changes[0].newCount, 2u);
}

// Long texts are hashed, copied and shown in pieces at once: the changes
// and the diff are the same as found and shown in one, whatever the piece
// size, in each encoding and raw.
TEST(UnifiedDiff, DiffsLongTextsInPiecesAsWhole) {
    using namespace std::string_literals;
    struct Case {
        const char* label;
        std::string before;
        std::string after;
        TextEncoding encoding;
    };
    const std::string big = numbered(0, 3000);
    const Case cases[] = {
        {"renumbered, LF", numbered(0, 99), numbered(1, 100), TextEncoding::Windows1252},
        {"CR only", numbered(0, 60, "\r"), numbered(1, 61, "\r"), TextEncoding::Windows1252},
        {"CR LF, no final line end", "a\r\n" + numbered(0, 50, "\r\n") + "z",
         "a\r\n" + numbered(1, 51, "\r\n") + "y", TextEncoding::Windows1252},
        {"blanks, comments, NUL", "; c\n\n k = v \nn\0l\n"s + numbered(0, 40),
         "; d\n \n k = w\n" + numbered(1, 41), TextEncoding::Windows1252},
        {"Windows-1252", "1=Caf\xE9\n2=\xE9t\xE9\n3=x\n", "1=Cafe\n2=\xE8\n3=y\xE9\n",
         TextEncoding::Windows1252},
        {"UTF-8 with a byte-order mark and an invalid byte",
         "\xEF\xBB\xBF"
         "1=Caf\xC3\xA9\n2=\xFF\n3=\xE2\x82\xAC\n",
         "\xEF\xBB\xBF"
         "1=\xC3\xA9\n2=\xFE\n",
         TextEncoding::Utf8},
        {"huge lines", "h\n" + std::string(70000, 'x') + "\n" + big,
         "h\n" + std::string(90000, 'y') + "\r" + big.substr(5), TextEncoding::Windows1252},
        {"lines shared far apart", big + numbered(0, 3000, "\r\n"),
         numbered(1, 2000) + "line5\n" + numbered(0, 3000, "\r"), TextEncoding::Windows1252},
    };
    const auto shown = [](const std::vector<DiffChange>& changes) {
        std::string text;
        for (const DiffChange& c : changes) {
            text += std::to_string(c.oldStart) + "," + std::to_string(c.oldCount) + " " +
                    std::to_string(c.newStart) + "," + std::to_string(c.newCount) + "\n" +
                    std::string(c.oldText) + "|" + std::string(c.newText) + "\n";
        }
        return text;
    };
    for (const Case& c : cases) {
        const std::string changes = shown(diffLines(c.before, c.after));
        const std::string_view before(c.before);
        const std::vector<std::string_view> pieces = {before.substr(0, 2), c.after,
                                                      before.substr(before.size() / 2)};
        const std::string after = joinPieces(pieces);
        const std::string fromPieces = shown(diffLines(c.before, after));
        for (const std::size_t pieceSize : {1, 2, 3, 16, 1000}) {
            SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(pieceSize));
            EXPECT_EQ(shown(diffLines(c.before, c.after, pieceSize)), changes);
            EXPECT_EQ(shown(diffLines(c.before, pieces, pieceSize).changes), fromPieces);
        }
        for (const bool raw : {false, true}) {
            const TextCodec codec(c.encoding, raw);
            const std::string whole = unifiedDiff("f", c.before, c.after, codec);
            ASSERT_FALSE(whole.empty());
            for (const std::size_t pieceSize : {1, 2, 3, 16, 1000}) {
                SCOPED_TRACE(std::string(c.label) + (raw ? ", raw, " : ", ") +
                             std::to_string(pieceSize));
                EXPECT_EQ(unifiedDiff("f", c.before, c.after, codec, pieceSize), whole);
                std::ostringstream out;
                writeUnifiedDiff(out, "f", c.before, {c.after}, codec, pieceSize);
                EXPECT_EQ(out.str(), whole);
            }
        }
    }
}

// Memory that runs out while a long diff is made in parts, on a worker or on
// the calling thread at any step: std::bad_alloc on the caller, or the diff
// of one part; never the end of the process or a hang.
TEST(UnifiedDiff, MemoryThatRunsOutInPartsFailsOnTheCaller) {
    const std::string before = numbered(0, 3000, "\r\n");
    const std::string after = numbered(1, 3001, "\n");
    const TextCodec codec(TextEncoding::Windows1252);
    const std::string whole = unifiedDiff("f", before, after, codec);
    const auto failsOrDiffs = [&](FailingAllocations::Where where, std::size_t allowed) {
        std::ostringstream out;
        bool failed = false;
        {
            const FailingAllocations failing(where, allowed);
            try {
                writeUnifiedDiff(out, "f", before, {after}, codec, 64);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        // A stream whose memory runs out takes no more text (a write error).
        if (!failed && !out.bad()) {
            EXPECT_EQ(out.str(), whole) << allowed;
        }
    };
    for (int round = 0; round < 5; ++round) {
        failsOrDiffs(FailingAllocations::Where::OtherThreads, 0);
    }
    for (const std::size_t allowed : {0, 1, 3, 10, 30, 100, 300}) {
        failsOrDiffs(FailingAllocations::Where::ThisThread, allowed);
    }
}

}  // namespace
}  // namespace rv2
