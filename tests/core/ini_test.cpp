/*
 * Checks the reading of INI text and the Document that edits it, byte for byte. Many tests compare
 * two ways to one answer: the whole text against pieces fed to a gather, the section scan against
 * a plain pass over the lines, a rewrite in many parts against one in a single part, addEntry
 * against setValue. The plain way serves as the reference, so a change to a rule of the format
 * shows first in the tables with literal expectations, and a fault in a fast path shows in the
 * comparisons. The texts mix CR LF, LF and lone CR, since each of them ends a line.
 */
#include "core/ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "failing_allocations.h"
#include "fixtures.h"

namespace rv2::ini {
namespace {

// The text is a std::string because one case holds a NUL byte, where a const char* would end. The
// fallback is what the read gives when the section or the key is not there, and it is trimmed and
// unquoted like a value.
struct ReadCase {
    const char* label;
    std::string bytes;
    const char* section;
    const char* key;
    const char* fallback;
    const char* expected;
};

// Each case is read twice, from the bytes at once and from the entries that a SectionGather
// collects, and both reads must give the same value.
TEST(IniRead, FollowsTheProfileFunctions) {
    // The first match decides, even where it is of no use: in "[S]\nk\nk=v\n" the bare "k" is
    // found first and the read gives the default, while "k=" gives an empty value. Likewise a
    // second [S] is not consulted for a key that the first lacks. A pair of quotes is stripped
    // only if both ends carry the same one, so "a"b" in quotes loses the outer two alone. The NUL
    // case takes 9 bytes, which ends its text after the b.
    const ReadCase cases[] = {
        {"plain", "[S]\nk=v\n", "S", "k", "d", "v"},
        {"section and key ignore ASCII case", "[BaTTles]\nKeY=v\n", "battles", "key", "d", "v"},
        {"outer blanks of names ignored", "[ Pad ]\n  k  =  v  \n", " pad\t", " k ", "d", "v"},
        {"inner blanks must match", "[A B]\nk=v\n", "A  B", "k", "d", "d"},
        {"non-ASCII letters are not folded", "[\xC9t\xE9]\nk=v\n", "\xE9t\xE9", "k", "d", "d"},
        {"last ] ends the name", "[Bat]tles]\nk=v\n", "Bat]tles", "k", "d", "v"},
        {"text after ] ignored", "[Closed] tail\nk=v\n", "Closed", "k", "d", "v"},
        {"[ without ] is no header", "[S]\n[Open\nk=v\n", "S", "k", "d", "v"},
        {"first = splits", "[S]\na=b=c\n", "S", "a", "d", "b=c"},
        {"double = keeps the second", "[S]\nx==y\n", "S", "x", "d", "=y"},
        {"empty value is not missing", "[S]\nk=\n", "S", "k", "d", ""},
        {"blank value is empty", "[S]\nk=   \n", "S", "k", "d", ""},
        {"key without = gives the default", "[S]\nk\nk=v\n", "S", "k", "d", "d"},
        {"comment is no key", "[S]\n;k=v\n", "S", ";k", "d", "d"},
        {"# is no comment", "[S]\n#c=2\n", "S", "#c", "d", "2"},
        {"text after value belongs to it", "[S]\nv=1 ; trailing\n", "S", "v", "d", "1 ; trailing"},
        {"first section wins", "[S]\na=1\n[S]\na=2\nb=3\n", "S", "b", "d", "d"},
        {"first key wins", "[S]\na=1\na=2\n", "S", "a", "d", "1"},
        {"numeric keys are text", "[S]\n01=x\n", "S", "1", "d", "d"},
        {"double quotes stripped", "[S]\nk=\"double\"\n", "S", "k", "d", "double"},
        {"single quotes stripped", "[S]\nk='single'\n", "S", "k", "d", "single"},
        {"inner quote kept", "[S]\nk=\"a\"b\"\n", "S", "k", "d", "a\"b"},
        {"mismatched quotes kept", "[S]\nk=\"mixed'\n", "S", "k", "d", "\"mixed'"},
        {"lone quote kept", "[S]\nk=\"\n", "S", "k", "d", "\""},
        {"default loses trailing spaces", "", "S", "k", "  def  ", "  def"},
        {"default loses quotes", "", "S", "k", "\"def\"", "def"},
        {"CR LF", "[S]\r\nk=v\r\n", "S", "k", "d", "v"},
        {"lone CR ends lines", "[S]\rk=v\rj=w", "S", "j", "d", "w"},
        {"Ctrl-Z is a blank", "[S]\nk=v\x1A\n", "S", "k", "d", "v"},
        {"UTF-8 BOM before the first header", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "d", "v"},
        {"no final newline", "[S]\nk=v", "S", "k", "d", "v"},
        {"NUL bytes are text", std::string("[S]\nk=a\0b\n", 9), "S", "k", "d", "a"},
        {"entries before the first header are no section", "k=v\n[S]\n", "S", "k", "d", "d"},
        {"[ inside a value is no header", "[A]\nk=[S]\n[S]\nk=v\n", "S", "k", "d", "v"},
        {"[ inside a comment is no header", "; see [S]\n[S]\nk=v\n", "S", "k", "d", "v"},
        {"indented header", "x=1\n  \t[S]\nk=v\n", "S", "k", "d", "v"},
        {"header after a lone CR", "a=1\r[S]\rk=v", "S", "k", "d", "v"},
        {"header as the last line", "[T]\nk=1\n[S]", "S", "k", "d", "d"},
        {"[ without ] before the header", "[S\n[S]\nk=v\n", "S", "k", "d", "v"},
        {"section ends at the next header", "[S]\n[T]\nk=v\n", "S", "k", "d", "d"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The expected column is a const char* and ends at a NUL, so the table can only say "a"
        // for that case. The three bytes are put in here, chosen by the label: whoever changes the
        // label in the table must change it here too.
        const std::string expected =
            std::string(c.label) == "NUL bytes are text" ? std::string("a\0b", 3) : c.expected;
        EXPECT_EQ(readString(c.bytes, c.section, c.key, c.fallback), expected);
        SectionGather gather(c.section);
        for (const std::string_view piece : linePieces(c.bytes)) {
            gather.feed(piece);
        }
        // A gather gives null entries as long as it has met no header of its section. The empty
        // list stands in for that, so that the read falls back to the default as it does for a
        // missing section.
        const std::vector<Entry> none;
        EXPECT_EQ(readString(gather.entries() ? *gather.entries() : none, c.key, c.fallback),
                  expected);
    }
}

// Pieces of every size that readPieces may hand over give what the whole gives.
TEST(IniRead, PiecesReadAsTheWholeFile) {
    // The second byte-order mark, before [U], is not at the start of the text, but a piece may
    // begin there. A gather must then treat it as the read of the whole text does, and not as the
    // start of a file. The last text ends in a header without a line end, whose section exists and
    // is empty.
    std::vector<std::string> files = {
        "\xEF\xBB\xBF[S]\r\nk=1\r\n[T]\r\n\xEF\xBB\xBF[U]\nu=2\n[S]\nk=3",
        "top=1\n[S]\n2=a\n1=b\n;3=c\n2=d\nbare\n=empty\n\r\n10=e\r[T]\n[s]\nx=1\n[]\n",
        "[A]\rk=v\r[B]\r\n[S]",
    };
    // The real files too where they are here (the tests that need them say so when not).
    if (std::filesystem::is_directory(FIXTURES_DIR)) {
        for (const Fixture& fixture : realFixtures()) {
            files.push_back(fixture.bytes);
        }
    }
    // The four-iterator form of std::equal also compares the lengths, so a list that is only the
    // beginning of the other does not pass.
    const auto sameEntries = [](const std::vector<Entry>& a, const std::vector<Entry>& b) {
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(), [](const Entry& x, const Entry& y) {
                return x.key == y.key && x.rawValue == y.rawValue && x.hasValue == y.hasValue;
            });
    };
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.substr(0, 40));
        const std::vector<std::string> names = sectionNames(bytes);
        // Two extremes of cutting: the pieces of linePieces, and the whole text as one piece. The
        // pieces are views into bytes, which outlives them here.
        for (const std::vector<std::string_view>& pieces :
             {linePieces(bytes), std::vector<std::string_view>{bytes}}) {
            SectionNameGather sections;
            // The gathers stand in the order of names, so gathers[i] answers for names[i], with
            // one more at the end for a section that no text has. They all take the same pieces in
            // one pass, each with its own state.
            std::vector<SectionGather> gathers;
            for (const std::string& name : names) {
                gathers.emplace_back(name);
            }
            gathers.emplace_back("missing");
            for (const std::string_view piece : pieces) {
                sections.feed(piece);
                for (SectionGather& gather : gathers) {
                    gather.feed(piece);
                }
            }
            EXPECT_EQ(std::vector<std::string>(sections.names().begin(), sections.names().end()),
                      names);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const auto whole = sectionEntries(bytes, names[i]);
                // Both are dereferenced on the next line, so the test must stop here if either is
                // missing.
                ASSERT_TRUE(whole && gathers[i].entries());
                EXPECT_TRUE(sameEntries(*gathers[i].entries(), *whole)) << names[i];
            }
            // A section never met stays null, which differs from a section that was met and has no
            // entries.
            EXPECT_FALSE(gathers.back().entries());
        }
    }
}

// The section scan looks only at lines that begin with "[" and passes over
// headers whose name begins otherwise: it finds what classifying every line
// finds, on text built to trip it.
TEST(IniRead, SectionScanFindsWhatClassifyingEveryLineFinds) {
    using namespace std::string_literals;
    // The reference for the scan: it classifies each line in turn and skips nothing. No value
    // means that the header was not found; an empty list means that it was found with nothing
    // under it.
    const auto byEveryLine = [](std::string_view bytes, std::string_view section) {
        std::optional<std::vector<Entry>> entries;
        bool inside = false;
        forEachLine(bytes, [&](const RawLine& line) {
            const LineInfo info = classifyLine(line.text);
            if (info.kind == LineKind::Section) {
                // Any header ends the section, one of the same name included, so entries of a
                // repeated section are not joined to the first. Returning false stops the walk
                // over the lines.
                if (inside) {
                    return false;
                }
                inside = sameName(info.name, section);
                if (inside) {
                    entries.emplace();
                }
            } else if (inside && (info.kind == LineKind::Entry || info.kind == LineKind::Other)) {
                // An Other line is a key without "=". It is kept with hasValue false, because it
                // still hides a later entry of the same key from a read.
                entries->push_back({info.name, info.value, info.kind == LineKind::Entry});
            }
            return true;
        });
        return entries;
    };
    // Three MiB, used once as a section name and once as a value. A single line is then longer
    // than the stretches of about one MiB in which a long text is searched, so a search may start
    // in the middle of a line that has no end nearby.
    const std::string huge(std::size_t{3} << 20, 'x');
    // Near misses of the header [S]: a bracket inside a value or behind a comment sign, "[S]]"
    // whose name is "S]" since the last bracket ends it, and "[S\r]", which the CR breaks into two
    // lines, neither of them a header. The texts with NUL bytes need the s suffix to keep their
    // full length. The long names differ in one byte, as the ninth of "abcdefghXabcdefghYabcdefgh"
    // and "ABCDEFGHZABCDEFGHYABCDEFGH", or by one byte of length, so that a comparison by words of
    // eight is tried at its seams.
    const std::string files[] = {
        "[S]\nk=1\n",
        "[S]\r\nk=1\r\n[T]\r\nt=2\r\n",
        "[S]\rk=1\r[T]\rt=2",
        "a=1\r[T]\r\n[S]\nk=1",
        "[T]\nk=0\n[S]",
        " \t\v\f\x1A[S]\nk=1\n[T]\n",
        "x=[S]\n[S\n;[S]\n k = [T] \n[S]tail\nk=2\n",
        "[SS]\nk=0\n[S S]\nk=1\n[S]]\nk=2\n[s]\nk=3\n",
        "[Bat]tles]\nk=1\n[  Battles  ]\nk=2\n[BATTLES]\nk=3\n",
        "[]\n=empty\n[ ]\nk=1\n[",
        "\xEF\xBB\xBF[S]\nk=1\n\xEF\xBB\xBF[T]\nt=2\n",
        "[\xC9t\xE9]\nk=\xE9\n[\xE9t\xE9]\nk=2\n",
        "[S\0T]\nk=1\n[S]\0\nk=2\n[S\0]\nk=3\n"s,
        "[S\r]\nk=1\n[S\n]\nk=2\n\r\n[S]\r\r\nk=3\n",
        "[" + huge + "]\nk=1\n[S]\nv=" + huge + "\n[T]\n",
        "[\t[S]]\nk=1\n[[S]\nk=2\n",
        "[abcdefgh12345678]\nk=1\n[ABCDEFGH1234567]\nk=2\n[abcdefghXabcdefghYabcdefgh]\nk=3\n"
        "[ABCDEFGHZABCDEFGHYABCDEFGH]\nk=4\n[ abcdefgh12345678 ]\nk=5",
    };
    for (const std::string& bytes : files) {
        // Names are looked up with other case, with outer blanks, empty, and with brackets of
        // their own, each in each text, so most of the searches also have to pass over headers
        // that resemble the name.
        std::vector<std::string> sections = {"S",
                                             "s",
                                             " S\t",
                                             "T",
                                             "SS",
                                             "S S",
                                             "S]",
                                             "Battles",
                                             "Bat]tles",
                                             "",
                                             "\xC9t\xE9",
                                             "[S]",
                                             "[S",
                                             "missing",
                                             "abcdefghzabcdefghyabcdefgh",
                                             "ABCDEFGH12345678",
                                             "abcdefgh1234567",
                                             "abcdefgh12345678 "};
        sections.push_back(huge);
        for (const std::string& name : sectionNames(bytes)) {
            sections.push_back(name);
            // The first half of a name that exists, which a comparison that stops too early would
            // take for the whole. For a name of one byte the half is empty, and that looks for the
            // section "[]".
            sections.push_back(name.substr(0, name.size() / 2));
        }
        for (const std::string& section : sections) {
            // Both texts are cut short because one of them can be several MiB long.
            SCOPED_TRACE(bytes.substr(0, 40) + " / " + section.substr(0, 20));
            const auto expected = byEveryLine(bytes, section);
            const auto whole = sectionEntries(bytes, section);
            // Found or not found is settled first, because the loop further down reads through
            // both results. The cut texts are held to this answer only; their entries are compared
            // in the test above.
            ASSERT_EQ(whole.has_value(), expected.has_value());
            for (const std::vector<std::string_view>& pieces :
                 {linePieces(bytes), std::vector<std::string_view>{bytes}}) {
                SectionGather gather(section);
                for (const std::string_view piece : pieces) {
                    gather.feed(piece);
                }
                ASSERT_EQ(gather.entries() != nullptr, expected.has_value());
            }
            if (!expected) {
                continue;
            }
            ASSERT_EQ(whole->size(), expected->size());
            for (std::size_t i = 0; i < expected->size(); ++i) {
                EXPECT_EQ((*whole)[i].key, (*expected)[i].key);
                EXPECT_EQ((*whole)[i].rawValue, (*expected)[i].rawValue);
                EXPECT_EQ((*whole)[i].hasValue, (*expected)[i].hasValue);
            }
        }
    }
}

// A long text is searched for a header in parts at once: the section found
// is the first that classifying every line finds, wherever the headers lie
// beside the places where the parts meet, in each kind of line end.
TEST(IniRead, SectionScanOfALongTextFindsTheFirstHeader) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        // Lines of about 16 bytes, headers of other names among them.
        std::string text;
        // The loop stops at the first line that brings the text to 10 MiB, so one MiB to spare
        // keeps the string from moving while it grows.
        text.reserve(11 * kMiB);
        for (std::size_t line = 0; text.size() < 10 * kMiB; ++line) {
            text += line % 1000 == 999 ? "[Other" + std::to_string(line % 7) + "]"
                                       : "key=value_" + std::to_string(line % 100000);
            text += eol;
        }
        SCOPED_TRACE(eol == "\r\n" ? "CR LF" : "one byte");
        // The place just behind the first [Other3] line, found by a plain walk. The position is
        // moved past the line and its line end before the line is judged, so it is already the
        // start of the section's body, which is what sectionBody answers with. The walk ends as
        // soon as the place is known.
        std::size_t other = std::string_view::npos;
        forEachLineOf(text, [&, at = std::size_t{0}](const RawLine& line) mutable {
            at += line.text.size() + line.eol.size();
            const LineInfo info = classifyLine(line.text);
            other = info.kind == LineKind::Section && sameName(info.name, "other3") ? at : other;
            return other == std::string_view::npos;
        });
        EXPECT_EQ(sectionBody(text, "Other3"), other);
        EXPECT_EQ(sectionBody(text, "Target"), std::string_view::npos);
        // Where the parts may meet: past 1 MiB, and then a part for each MiB
        // of the rest, eight at the most.
        std::vector<std::size_t> places = {0, 100, kMiB - 3, kMiB, kMiB + 5};
        // The text is a little over 10 MiB, so the rest behind the first MiB counts as 9 and the
        // limit of 8 parts applies. The inner cuts then lie at 1 MiB plus k times about 1.125 MiB,
        // for k from 1 to 7.
        const std::size_t parts = std::min<std::size_t>(8, (text.size() - kMiB) / kMiB);
        for (std::size_t k = 1; k < parts; ++k) {
            const std::size_t cut = kMiB + k * (text.size() - kMiB) / parts;
            // The walk back to a line start and the line put before the header move it by some
            // bytes, so several distances are tried for each cut: the header can end before it,
            // lie across it or begin behind it.
            for (const std::size_t near : {cut - 40, cut - 17, cut - 1, cut, cut + 1, cut + 9}) {
                places.push_back(near);
            }
        }
        places.push_back(text.size() - 20);
        for (const std::size_t place : places) {
            // At the line start at or before the place: a "[" inside a line,
            // then the header; a second header of the name later on.
            std::size_t start = place;
            // In a CR LF text the place can be the LF itself. The walk then stops at once, between
            // the two bytes, and the inserted lines follow a lone CR. That ends a line as well, so
            // the header still stands at the start of one.
            while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') {
                --start;
            }
            // "x[Target]" holds the name but does not begin with the bracket, so it is no header.
            // The line after it matches "TARGET" once blanks and case are set aside, and the body
            // begins right behind its line end.
            const std::string before = "x[Target]" + eol + "[ target ]" + eol;
            // The later copy can fall into another part than the header at the place. A search
            // that took the part that finishes first, and not the one that comes first in the
            // text, would answer with the wrong position.
            const std::size_t later = std::min(text.size(), start + 2 * kMiB);
            std::string bytes;
            bytes.reserve(text.size() + 64);
            bytes.append(text, 0, start).append(before).append(text, start, later - start);
            bytes.append("[Target]" + eol).append(text, later);
            SCOPED_TRACE(place);
            EXPECT_EQ(sectionBody(bytes, "TARGET"), start + before.size());
            // Three of the places go on to an edit: 100, the last, and places[8], which is the cut
            // for k = 1 (five fixed places, then cut - 40, cut - 17, cut - 1 and cut). The bytes
            // are moved into the document, so nothing below may read them again.
            if (place == 100 || place == places.back() || place == places[8]) {
                Document document{std::move(bytes)};
                // The line behind the header is one of the "key=value_" lines, so the key exists
                // and its first entry is changed in place. The edited text must therefore show
                // "key=2", five bytes, and the line end right at the start of the body.
                EXPECT_TRUE(document.setValue("Target", "key", "2"));
                const std::string edited = document.bytes();
                EXPECT_EQ(edited.substr(start + before.size(), 5 + eol.size()), "key=2" + eol);
            }
        }
    }
}

// A lookup of "s" finds [S], the first header that matches without regard to case, so x=1 of the
// later [s] is not listed. keyNames passes over "bare", which has no "=", but keeps a repeated key
// and the empty key of "=empty". sectionEntries does keep "bare", so it has six entries against
// five names. sectionNames tells "S" from "s" and leaves out the empty name.
TEST(IniRead, ListsKeysAndSections) {
    const std::string bytes =
        "top=1\n[S]\n2=a\n1=b\n;3=c\n2=d\nbare\n=empty\n10=e\n[T]\n[s]\nx=1\n[]\n";
    EXPECT_EQ(keyNames(bytes, "s"), (std::vector<std::string>{"2", "1", "2", "", "10"}));
    EXPECT_EQ(keyNames(bytes, "missing"), std::vector<std::string>{});
    EXPECT_EQ(sectionNames(bytes), (std::vector<std::string>{"S", "T", "s"}));

    const auto entries = sectionEntries(bytes, "S");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 6u);
    EXPECT_EQ((*entries)[4].key, "");
    EXPECT_FALSE((*entries)[3].hasValue);
    EXPECT_FALSE(sectionEntries(bytes, "U"));
}

// CR and LF count as one end only when they stand side by side in that order. In "d\r\r\ne" the
// first CR ends d, and the CR LF after it ends an empty line. The last line has an empty line end.
TEST(IniRead, SplitsEveryKindOfLineEnd) {
    std::vector<std::pair<std::string, std::string>> lines;
    forEachLine("a\r\nb\nc\rd\r\r\ne", [&](const RawLine& line) {
        lines.emplace_back(line.text, line.eol);
        return true;
    });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "\r\n"}, {"b", "\n"}, {"c", "\r"}, {"d", "\r"}, {"", "\r\n"}, {"e", ""}};
    EXPECT_EQ(lines, expected);
}

TEST(IniRead, FindsLineEndsAtEveryOffset) {
    // Lines of every length up to three words long, each kind of end, and
    // bytes of every value beside the ends.
    for (std::size_t length = 0; length <= 24; ++length) {
        for (const std::string eol : {"\r\n", "\n", "\r"}) {
            std::string text;
            std::vector<std::pair<std::string, std::string>> expected;
            for (int i = 0; i < 3; ++i) {
                std::string line;
                // The three lines grow by a byte each, so the later ones start at ever other
                // offsets in a word: for length 5 they have 5, 6 and 7 bytes.
                for (std::size_t b = 0; b < length + i; ++b) {
                    char c = static_cast<char>((b * 37 + length) % 256);
                    // A line end among the generated bytes would split the line, so it is
                    // replaced. For length 10 the first byte would be an LF, which after a lone CR
                    // would even join the line before. The substitute 0x8D is a CR with its high
                    // bit set, which a search that ignores that bit would mistake for a line end.
                    line += c == '\r' || c == '\n' ? '\x8D' : c;
                }
                text += line + eol;
                expected.emplace_back(line, eol);
            }
            std::vector<std::pair<std::string, std::string>> lines;
            forEachLine(text, [&](const RawLine& line) {
                lines.emplace_back(line.text, line.eol);
                return true;
            });
            SCOPED_TRACE(std::to_string(length) + (eol == "\r\n" ? " CR LF" : " one byte"));
            EXPECT_EQ(lines, expected);
        }
    }
}

// Texts past 64 bytes are split by a mask of the line ends of each block:
// the lines are those that a search from each line's start finds, with
// every kind of line end at every place in a block and across blocks.
TEST(IniRead, SplitsLongTextsAsASearchFromEachLineStart) {
    // The reference asks for one line end at a time, starting from where the last one stopped. At
    // the end of the text the size of the line end is 0, and a text that ends in a line end has no
    // further empty line behind it.
    const auto bySearch = [](std::string_view text) {
        std::vector<std::pair<std::string_view, std::string_view>> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = lineEnd(text, at);
            const std::size_t next = end + lineEndSize(text, end);
            lines.emplace_back(text.substr(at, end - at), text.substr(end, next - end));
            at = next;
        }
        return lines;
    };
    // Collects lines until there are stopAt of them, then returns false to end the walk. The check
    // before each line is added also requires that the line numbers start at 0 and leave no gap.
    const auto split = [](std::string_view text, std::size_t stopAt) {
        std::vector<std::pair<std::string_view, std::string_view>> lines;
        forEachLineOf(text, [&](const RawLine& line) {
            EXPECT_EQ(line.number, lines.size());
            lines.emplace_back(line.text, line.eol);
            return lines.size() < stopAt;
        });
        return lines;
    };
    std::vector<std::string> texts;
    // A line end of each kind at each offset of a block and of the next.
    for (const std::string eol : {"\r\n", "\n", "\r", "\r\r\n", "\n\r", "\r\r"}) {
        // With blocks of 64 bytes, the offsets 0 to 129 cover two blocks and the start of a third.
        // A CR LF at offset 63 has its CR in one block and its LF in the next, so the CR must not
        // be counted as an end by itself.
        for (std::size_t at = 0; at < 130; ++at) {
            std::string text(200, 'x');
            // Replaces as many bytes as it puts in, so the text stays at 200 bytes and a line end
            // at the last offsets still has text behind it.
            text.replace(at, eol.size(), eol);
            texts.push_back(text);
            texts.push_back(text.substr(0, at + eol.size()));  // ends with it
            texts.push_back(text.substr(0, at + 1));           // ends inside a CR LF
        }
    }
    // Random bytes, line ends among them, over many blocks.
    std::uint32_t seed = 7;
    const auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    const char alphabet[] = {'\r', '\n', 'a', ' ', '=', '[', '\0', '\xE9'};
    for (int t = 0; t < 300; ++t) {
        std::string text(random() % 700, 'a');
        for (char& c : text) {
            // Every third text draws from the first two bytes of the alphabet only, CR and LF, and
            // so consists of nothing but line ends. The others use all eight, with a NUL and a
            // byte above 0x7F among them.
            c = alphabet[random() % (t % 3 == 0 ? 2 : 8)];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
        const auto expected = bySearch(text);
        ASSERT_EQ(split(text, std::size_t(-1)), expected);
        // A visit that stops ends the split there.
        for (std::size_t stop = 1; stop <= expected.size(); stop += 1 + expected.size() / 5) {
            ASSERT_EQ(split(text, stop),
                      std::vector(expected.begin(), expected.begin() + static_cast<long>(stop)));
        }
    }
}

// The lengths 1 to 24 bring the first "=" to each position in a word of eight bytes. The second
// "=" belongs to the value, and the same key without any "=" must be an Other line, although its
// bytes come close to one.
TEST(IniRead, SplitsAnEntryAtItsFirstEqualsAtEveryOffset) {
    for (std::size_t length = 1; length <= 24; ++length) {
        const std::string key(length, '\xBD');  // '=' is 0x3D: the same low bits
        SCOPED_TRACE(length);
        const std::string line = key + "=v=w";
        const LineInfo info = classifyLine(line);
        EXPECT_EQ(info.kind, LineKind::Entry);
        EXPECT_EQ(info.name, key);
        EXPECT_EQ(info.value, "v=w");
        EXPECT_EQ(classifyLine(key).kind, LineKind::Other);
    }
}

// Names of eight bytes or more are compared a word at a time: every pair of
// bytes, at every place of names of several lengths, compares as foldCase has it.
TEST(IniNames, WordsCompareAsEachByteFolds) {
    // The lengths stand around the word size: below eight bytes, exactly one word, one word and a
    // byte, two words, and two words with five bytes left over.
    for (const std::size_t length : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9},
                                     std::size_t{16}, std::size_t{21}}) {
        // Apart from the byte under test the names differ in case throughout, so they match only
        // if every other byte is folded too.
        std::string a(length, 'q');
        std::string b(length, 'Q');
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < 256; ++y) {
                // The place moves with the pair: for length 9 the bytes 100 and 5 go to place 105
                // % 9 = 6. The two bytes are put back after each pair, as the next one may use
                // another place.
                const std::size_t at = static_cast<std::size_t>(x + y) % length;
                a[at] = static_cast<char>(x);
                b[at] = static_cast<char>(y);
                const bool same = foldCase(a[at]) == foldCase(b[at]);
                if (equalFolded(a, b) != same) {
                    ADD_FAILURE() << "length " << length << ", bytes " << x << " and " << y;
                    // One wrong rule could fail for thousands of the 65536 pairs, so the test ends
                    // at the first and names its bytes.
                    return;
                }
                a[at] = 'q';
                b[at] = 'Q';
            }
        }
        // A name that only begins with the other is not equal to it, whether the extra byte falls
        // into a new word or not.
        EXPECT_FALSE(equalFolded(a, b + "q"));
    }
}

TEST(IniNames, FoldAndNumberAsTheEngineMatches) {
    EXPECT_EQ(foldedName(" \tBaTTles [\xC9] "), "battles [\xC9]");
    // A key is a number only if it is written in the plain way: digits alone, the first not 0. So
    // "01" is not taken for 1, in line with reads, which treat keys as text. 18446744073709551615
    // is the largest value of 64 bits; one more no longer fits and gives no number instead of
    // wrapping round to 0.
    const std::pair<const char*, std::optional<std::size_t>> keys[] = {
        {"1", 1},
        {"42", 42},
        {"9999999999999999999", 9999999999999999999u},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"0", std::nullopt},
        {"01", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1x", std::nullopt},
        {"X", std::nullopt},
    };
    for (const auto& [key, number] : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(keyNumber(key), number);
    }
}
// The edit's own answer is compared with changed, and the bytes with after. They are separate
// because an edit that finds nothing to do must say so and also leave the text alone.
struct EditCase {
    const char* label;
    std::string before;
    std::function<bool(Document&)> edit;
    bool changed;
    std::string after;
};

bool set(Document& d, const char* s, const char* k, const char* v) {
    return d.setValue(s, k, v);
}

// Drops the entries of the key.
bool drop(Document& d, const char* s, std::string_view key) {
    return d.rewriteEntries(s, [&](const LineInfo& entry) {
        using Change = Document::EntryChange;
        // A Change built from nothing keeps the entry as it is. If every entry gets one,
        // rewriteEntries returns false, which the cases with nothing to drop rely on.
        return entry.name == key ? Change{Change::Kind::Drop, {}} : Change{};
    });
}

// Gives the entries of the key `from` the key `to`.
bool rename(Document& d, const char* s, std::string_view from, std::string_view to) {
    return d.rewriteEntries(s, [&](const LineInfo& entry) {
        using Change = Document::EntryChange;
        // The Change holds a view of the new key and no copy, so the text behind it has to last
        // until rewriteEntries is done.
        return entry.name == from ? Change{Change::Kind::Rename, to} : Change{};
    });
}

// Drops the entries of the key, the rewrite starting at the line of the
// entry `start`, which visitLines finds.
bool dropFrom(Document& d, const char* s, std::string_view key, std::string_view start) {
    // Points into the document's own text, so no edit may come between finding it and the rewrite.
    // If no entry has the key, it stays null and the rewrite is not limited to a later start.
    const char* from = nullptr;
    d.visitLines(s, [&](std::string_view text) {
        const LineInfo line = classifyLine(text);
        // Only the first entry of that key sets the start. The pointer is that of the name and not
        // of the line: for "  b = 2" it lies two bytes in, and the rewrite must still take the
        // whole line.
        if (line.kind == LineKind::Entry && line.name == start && from == nullptr) {
            from = line.name.data();
        }
    });
    return d.rewriteEntries(
        s,
        [&](const LineInfo& entry) {
            using Change = Document::EntryChange;
            return entry.name == key ? Change{Change::Kind::Drop, {}} : Change{};
        },
        from);
}

TEST(IniEdit, ChangesOnlyItsOwnLines) {
    // A new key goes behind the last entry of the first matching section, ahead of the comments
    // and blank lines that close it. A new section gets an empty line before it, and the line end
    // follows the file, or is CR LF in an empty one. A text without a final line end stays that
    // way: when its last line goes, the line before gives up its end, so "[S]\r\na=1\r\nb=2"
    // without b is "[S]\r\na=1", and "[S]\n\nb=2" shrinks to "[S]\n".
    const EditCase cases[] = {
        {"replace keeps key spelling and spacing", "; c\n[BaTTles]\nKeY = old  \nz=1\n",
         [](Document& d) { return set(d, "battles", "key", "new"); }, true,
         "; c\n[BaTTles]\nKeY = new\nz=1\n"},
        {"same value changes nothing", "[S]\nk=  v  \n",
         [](Document& d) { return set(d, "S", "k", "v"); }, false, "[S]\nk=  v  \n"},
        {"same value after quotes changes nothing", "[S]\nk=\"v\"\n",
         [](Document& d) { return set(d, "S", "k", "v"); }, false, "[S]\nk=\"v\"\n"},
        {"key without = gets a value", "[S]\nk\n",
         [](Document& d) { return set(d, "S", "k", "v"); }, true, "[S]\nk=v\n"},
        {"first of duplicate keys", "[S]\na=1\na=2\n",
         [](Document& d) { return set(d, "S", "a", "3"); }, true, "[S]\na=3\na=2\n"},
        {"new key after the last entry, before trailing comments and blanks",
         "[S]\na=1\n;b=old\n\n; about T\n[T]\n", [](Document& d) { return set(d, "S", "b", "2"); },
         true, "[S]\na=1\nb=2\n;b=old\n\n; about T\n[T]\n"},
        {"new key in an empty section", "[S]\n\n[T]\n",
         [](Document& d) { return set(d, "S", "k", "v"); }, true, "[S]\nk=v\n\n[T]\n"},
        {"new key goes to the first duplicate section", "[S]\na=1\n[S]\nb=1\n",
         [](Document& d) { return set(d, "S", "b", "2"); }, true, "[S]\na=1\nb=2\n[S]\nb=1\n"},
        {"new section at the end with the file's line end", "[S]\r\na=1\r\n",
         [](Document& d) { return set(d, "T", "k", "v"); }, true,
         "[S]\r\na=1\r\n\r\n[T]\r\nk=v\r\n"},
        {"new section after a blank line still gets its own", "[S]\na=1\n\n",
         [](Document& d) { return set(d, "T", "k", "v"); }, true, "[S]\na=1\n\n\n[T]\nk=v\n"},
        {"new file is CR LF", "", [](Document& d) { return set(d, "S", "k", "v"); }, true,
         "[S]\r\nk=v\r\n"},
        {"missing final newline stays missing", "[S]\na=1",
         [](Document& d) { return set(d, "S", "b", "2"); }, true, "[S]\na=1\nb=2"},
        {"missing final newline, new section", "[S]\na=1",
         [](Document& d) { return set(d, "T", "b", "2"); }, true, "[S]\na=1\n\n[T]\nb=2"},
        {"outer blanks of a value are not written", "[S]\n",
         [](Document& d) { return set(d, "S", "k", "  v  "); }, true, "[S]\nk=v\n"},
        {"lone CR file keeps CR", "[S]\ra=1\r", [](Document& d) { return set(d, "S", "b", "2"); },
         true, "[S]\ra=1\rb=2\r"},
        {"BOM is kept", "\xEF\xBB\xBF[S]\na=1\n", [](Document& d) { return d.eraseSection("S"); },
         true, "\xEF\xBB\xBF"},
        {"remove key", "[S]\na=1\nb=2\n", [](Document& d) { return d.removeKey("s", "A"); }, true,
         "[S]\nb=2\n"},
        {"remove missing key", "[S]\na=1\n", [](Document& d) { return d.removeKey("S", "b"); },
         false, "[S]\na=1\n"},
        {"remove last key keeps the missing newline", "[S]\na=1\nb=2",
         [](Document& d) { return d.removeKey("S", "b"); }, true, "[S]\na=1"},
        {"erase section up to the comments that close it",
         "[A]\na=1\n\n[B]\nb=1\n;old=1\n\n; about C\n[C]\nc=1\n",
         [](Document& d) { return d.eraseSection("b"); }, true,
         "[A]\na=1\n\n; about C\n[C]\nc=1\n"},
        {"erase section with its blank lines", "[A]\na=1\n\n[B]\nb=1\n\n[C]\n",
         [](Document& d) { return d.eraseSection("B"); }, true, "[A]\na=1\n\n[C]\n"},
        {"erase the last section with the blank line before it", "[A]\na=1\n\n[B]\nb=1",
         [](Document& d) { return d.eraseSection("B"); }, true, "[A]\na=1"},
        {"erase the only section leaves an empty file", "[A]\na=1\n",
         [](Document& d) { return d.eraseSection("A"); }, true, ""},
        {"erase first duplicate only", "[A]\na=1\n[A]\na=2\n",
         [](Document& d) { return d.eraseSection("A"); }, true, "[A]\na=2\n"},
        {"erase missing section", "[A]\n", [](Document& d) { return d.eraseSection("B"); }, false,
         "[A]\n"},
        {"rename a key keeps the rest of the line", "[S]\n  5 = five \n",
         [](Document& d) { return rename(d, "S", "5", "4"); }, true, "[S]\n  4 = five \n"},
        {"erasing the last section of a file without a final line end keeps the line before",
         "a\nb\n[S]",
         [](Document& d) {
             // The first call leaves "a\nb" and its answer is not used. The second finds no [S]
             // and must return false without touching the line that is now last.
             d.eraseSection("S");
             return d.eraseSection("S");
         },
         false, "a\nb"},
        {"a dropped last entry leaves the line before without a line end", "[S]\r\na=1\r\nb=2",
         [](Document& d) { return drop(d, "S", "b"); }, true, "[S]\r\na=1"},
        {"dropping every line of the last section leaves its header without a line end",
         "[T]\n[S]\na=1", [](Document& d) { return drop(d, "S", "a"); }, true, "[T]\n[S]"},
        {"a blank line before a dropped last entry ends the file", "[S]\n\nb=2",
         [](Document& d) { return drop(d, "S", "b"); }, true, "[S]\n"},
        {"a rewrite keeps comments, keys without a value and lone CR line ends",
         "[S]\r;c\rk\ra=1\r b = 2 \r[T]\ra=1\r",
         [](Document& d) { return drop(d, "S", "a") && rename(d, "S", "b", "a"); }, true,
         "[S]\r;c\rk\r a = 2 \r[T]\ra=1\r"},
        {"a rewrite ends at the next header, \"[\" inside values aside",
         "x\n[S]\na=[T]\n[T]\na=1\n", [](Document& d) { return drop(d, "S", "a"); }, true,
         "x\n[S]\n[T]\na=1\n"},
        {"a rewrite that changes nothing", "[S]\na=1\n",
         [](Document& d) { return drop(d, "S", "b") || drop(d, "T", "a"); }, false, "[S]\na=1\n"},
        {"edits after a rewrite see its lines", "[S]\na=1\nb=2\n[T]\n",
         [](Document& d) {
             // The chain goes on only while each edit reports a change, so one wrong answer also
             // shows in the bytes. Here c=3 is added behind b, the last entry left, and then b is
             // changed in its place.
             return drop(d, "S", "a") && d.setValue("S", "c", "3") && d.setValue("S", "b", "4");
         },
         true, "[S]\nb=4\nc=3\n[T]\n"},
        {"a rewrite keeps the lines around a dropped one as read, for later edits too",
         "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n[T]\r\nt=1",
         [](Document& d) {
             // After b is dropped, d goes behind c and before the empty line. The entry t=1 had no
             // line end; it gets one when u follows it, and u=2 is then the line without. Dropping
             // a and renaming c must work on lines that were read, added and kept alike.
             return drop(d, "S", "b") && d.setValue("S", "d", "4") && d.setValue("T", "u", "2") &&
                    drop(d, "S", "a") && rename(d, "S", "c", "e");
         },
         true, "[S]\r\ne=3\r\nd=4\r\n\r\n[T]\r\nt=1\r\nu=2"},
        {"a rewrite of lines set before it, kept and renamed among lines as read",
         "[S]\na=1\nb=2\nc=3\nd=4\n",
         [](Document& d) {
             // Mixes a line that was set with lines as they were read, then erases the section.
             // Nothing may be left, so each of those lines must still be known to belong to it.
             return d.setValue("S", "b", "5") && rename(d, "S", "c", "x") && drop(d, "S", "d") &&
                    d.eraseSection("S");
         },
         true, ""},
        {"a dropped line between kept runs of a last section without a final line end",
         "[S]\na=1\nb=2\nc=3", [](Document& d) { return drop(d, "S", "b"); }, true,
         "[S]\na=1\nc=3"},
        {"a rewrite from a line inside a run keeps the lines before it as read",
         "[S]\r\n;c\r\na=1\r\n  b = 2\r\nc=3\r\n[T]\r\nb=1\r\n",
         [](Document& d) { return dropFrom(d, "S", "b", "b") && d.setValue("S", "a", "5"); }, true,
         "[S]\r\n;c\r\na=5\r\nc=3\r\n[T]\r\nb=1\r\n"},
        {"a rewrite from a line set before it, lone CR line ends", "[S]\ra=1\rb=2\rc=3\rb=4",
         [](Document& d) { return d.setValue("S", "b", "7") && dropFrom(d, "S", "b", "b"); }, true,
         "[S]\ra=1\rc=3"},
        {"a rewrite from the last line of a section without a final line end", "[S]\na=1\nb=2\nc=3",
         [](Document& d) { return dropFrom(d, "S", "c", "c"); }, true, "[S]\na=1\nb=2"},
        {"a rewrite from the first line, nothing dropped", "[S]\na=1\nb=2\n",
         [](Document& d) { return dropFrom(d, "S", "x", "a"); }, false, "[S]\na=1\nb=2\n"},
        {"dropping the last lines after a rename leaves the renamed line last",
         "[S]\ra=1\rb=2\rb=3",
         [](Document& d) { return rename(d, "S", "a", "z") && drop(d, "S", "b"); }, true,
         "[S]\rz=1"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.label);
        Document document(c.before);
        EXPECT_EQ(c.edit(document), c.changed);
        EXPECT_EQ(document.bytes(), c.after);
    }
}

// A long section is rewritten in parts at once: whatever the part size, the
// same bytes and the same answer, and later edits see the same lines. The lines around a dropped
// one in CR, LF and CR LF files, blanks, comments, keys without "=", non-ASCII keys, a byte-order
// mark, NUL bytes and a huge line, cut anywhere.
TEST(IniEdit, RewritesInPartsAsInOne) {
    using namespace std::string_literals;
    std::string list = "\xEF\xBB\xBF; head\r\n[Battles]\r\n";
    for (int i = 0; i < 40; ++i) {
        // Where i % 7 is 3 the entry ends in a lone CR. For i = 10 the next line adds an LF, and
        // the two together become a CR LF; for i = 5 the LF follows a CR LF and makes an empty
        // line.
        list += std::to_string(i) + "=C" + std::to_string(i) + (i % 7 == 3 ? "\r" : "\r\n");
        list += i % 5 == 0 ? "\n" : i % 5 == 1 ? " ; c\n" : i % 5 == 2 ? "bare\r" : "";
    }
    // The texts with [Battles] have no [S] and the others no [Battles], so each edit also runs on
    // a missing section: the rewrite changes nothing, and the setValue after it creates the
    // section. The value of 3000 bytes is longer than the largest small part, 1000, and "g=7" ends
    // its text without a line end.
    const std::string files[] = {
        list + "[Next]\r\na=1\r\n",
        list,
        "[S]\ra=1\r\nb=2\r\n\nc=3\r\r\nd=4\n\xE9=\xC3\xA9\r"s + std::string("e=\0\n", 4) +
            "f=" + std::string(3000, 'x') + "\ng=7",
        "[S]\na=1\nb=2\n\n\nc=3\n[T]\nb=1\n",
        "[S]\ra=1\rb=2\n\nc=3\rd=4\n\ne=5\rf=6\n\n\n",
    };
    // What each edit does to an entry, told by its text.
    using Change = Document::EntryChange;
    struct Edit {
        const char* label;
        // A plain function pointer, so the edits can keep no state from one entry to the next.
        // Their answers depend on the entry alone, and parts may ask in any order.
        Change (*change)(const LineInfo& entry);
    };
    const Edit edits[] = {
        {"drop a third",
         [](const LineInfo& entry) {
             // The digits 1, 4 and 7 have the codes 49, 52 and 55, which leave 1 when divided by
             // 3, so entries whose number ends in one of them are dropped. Among the keys of [S],
             // a, d and g go.
             return entry.name.back() % 3 == 1 ? Change{Change::Kind::Drop, {}} : Change{};
         }},
        {"drop some, rename the others",
         [](const LineInfo& entry) {
             // Static because the Change only points at the key, and a local array would be gone
             // when the rewrite uses it.
             static const std::string keys[] = {"k0", "k1", "k2", "k3", "k4"};
             // Drops keys of two digits that end in 0, 4 or 8 (codes 48, 52 and 56). The others
             // are renamed by the length of their value: C0 has two bytes and becomes k2, C11 has
             // three and becomes k3. The new keys repeat, which a rewrite allows.
             if (entry.name.size() > 1 && entry.name.back() % 4 == 0) {
                 return Change{Change::Kind::Drop, {}};
             }
             return Change{Change::Kind::Rename, keys[entry.value.size() % 5]};
         }},
        {"drop all",
         [](const LineInfo&) {
             return Change{Change::Kind::Drop, {}};
         }},
        {"keep all", [](const LineInfo&) { return Change{}; }},
    };
    for (const std::string& file : files) {
        for (const Edit& edit : edits) {
            for (const char* section : {"Battles", "S"}) {
                Document whole(file);
                // A part size far above the length of any of the texts keeps this rewrite in one
                // part, so it is the reference for the small sizes. With size 1 nearly every line
                // is a part of its own.
                const bool changed = whole.rewriteEntries(section, edit.change, nullptr, 1 << 30);
                whole.setValue(section, "z", "9");
                for (const std::size_t pieceSize : {1, 2, 3, 7, 16, 64, 1000}) {
                    SCOPED_TRACE(std::string(edit.label) + ", " + std::to_string(pieceSize) + ": " +
                                 file.substr(0, 30));
                    Document parts(file);
                    EXPECT_EQ(parts.rewriteEntries(section, edit.change, nullptr, pieceSize),
                              changed);
                    parts.setValue(section, "z", "9");
                    EXPECT_EQ(parts.bytes(), whole.bytes());
                }
            }
        }
    }
}

// A rewrite in parts that starts at an entry that visitLines handed over, or
// whose parts run out of memory on any thread: the bytes of one in a single
// part, or std::bad_alloc on the caller (which drops the document).
TEST(IniEdit, RewritesInPartsFromAnEntryOrFailsOnTheCaller) {
    std::string file = "[Battles]\r\n";
    for (int i = 1; i <= 400; ++i) {
        // The values run through C0 to C36 and come round again, so the lines to drop and to
        // rename are spread over the whole section and fall into many parts.
        file += std::to_string(i) + "=C" + std::to_string(i % 37) + (i % 9 == 4 ? "\r" : "\r\n");
        file += i % 11 == 0 ? "\n" : i % 13 == 0 ? "; c\r\n" : "";
    }
    // The second text ends inside the section, with no header after it and no final line end.
    // Entry 400 ends in a lone CR, so taking off two bytes removes the CR and a digit and leaves
    // "400=C3" as the last line.
    const std::string files[] = {file + "[Next]\r\na=1", file.substr(0, file.size() - 2)};
    using Change = Document::EntryChange;
    const auto change = [](const LineInfo& entry) {
        // C5 and C6 are dropped, the values of three bytes, C10 to C36, get the key "k", and the
        // other values of two bytes keep their lines as read. Kept runs, changed lines and gaps
        // therefore lie side by side.
        if (entry.value == "C5" || entry.value == "C6") {
            return Change{Change::Kind::Drop, {}};
        }
        return entry.value.size() == 3 ? Change{Change::Kind::Rename, "k"} : Change{};
    };
    for (const std::string& bytes : files) {
        // The three starts are the first entry of the section, an entry that is dropped itself,
        // and one further in that is renamed. The lines before the start must come out as they
        // went in.
        for (const char* value : {"C1", "C5", "C36"}) {
            // Builds a new document each time, because the start pointer belongs to the text of
            // one document and the rewrite changes that text.
            const auto rewritten = [&](std::size_t pieceSize) {
                Document document(bytes);
                const char* from = nullptr;
                document.visitLines("Battles", [&](std::string_view text) {
                    if (from == nullptr && classifyLine(text).value == value) {
                        from = text.data();
                    }
                });
                document.rewriteEntries("Battles", change, from, pieceSize);
                return document.bytes();
            };
            const std::string whole = rewritten(std::size_t{1} << 30);
            for (const std::size_t pieceSize : {1, 5, 64, 1000}) {
                SCOPED_TRACE(std::string(value) + ", " + std::to_string(pieceSize));
                EXPECT_EQ(rewritten(pieceSize), whole);
            }
        }
        Document single(bytes);
        single.rewriteEntries("Battles", change, nullptr, std::size_t{1} << 30);
        // Runs the rewrite in parts while allocations fail on the chosen threads. Two outcomes are
        // allowed: std::bad_alloc reaches this thread, or the rewrite is complete and equals the
        // one in a single part. After a failure the text is not looked at, since a caller has to
        // drop the document then.
        const auto failsOrRewrites = [&](FailingAllocations::Where where, std::size_t allowed) {
            Document document(bytes);
            bool failed = false;
            {
                // Lives in a block of its own, begun after the document is built and closed before
                // the comparison, as both of those allocate too and must not fail.
                const FailingAllocations failing(where, allowed);
                try {
                    document.rewriteEntries("Battles", change, nullptr, 64);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
            if (!failed) {
                EXPECT_EQ(document.bytes(), single.bytes()) << allowed;
            }
        };
        // Repeated because the threads need not run in the same order each time.
        for (int round = 0; round < 5; ++round) {
            failsOrRewrites(FailingAllocations::Where::OtherThreads, 0);
        }
        // The growing allowance lets the failure strike at different steps of the rewrite, from
        // the first allocation on this thread to later ones.
        for (const std::size_t allowed : {0, 1, 3, 10, 30, 100}) {
            failsOrRewrites(FailingAllocations::Where::ThisThread, allowed);
        }
    }
}

// addEntry looks for the last entry from the section's end; setValue, which
// also looks for the key, from its header: both put a new key in one place.
TEST(IniEdit, AddingAnEntryFromTheEndMatchesSettingANewKey) {
    using namespace std::string_literals;
    // Each text puts something between the last entry and the end that a search backwards must
    // pass or stop at: comments, empty lines, a NUL, "[T]" as a value and as an indented header,
    // or a line of 2 MiB. In "[S]\ra=1\rk\r\r[T]\r" the bare k counts as the last entry. The texts
    // without [S] require addEntry to create the section just as setValue does.
    const std::string files[] = {
        "[S]\na=1\n",
        "[S]\r\na=1\r\n; after\r\n\r\n[T]\r\nb=2\r\n",
        "[S]\ra=1\rk\r\r[T]\r",
        "[S]\na=1",
        "[S]\na=1\r\r\n\n",
        "[S]\n;only a comment\n",
        "[S]",
        "x=[S]\n[S]\na=[T]\n [T]\n",
        "\xEF\xBB\xBF[S]\na=\xE9\n",
        "[S]\na=1\0b\n\0\n"s,
        "[S]\nd=" + std::string(2 << 20, 'x') + "\n\n",
        "[T]\nb=2\n",
        "",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 40));
        Document set(file);
        Document added(file);
        set.setValue("S", "new", "v");
        added.addEntry("S", "new", "v");
        EXPECT_EQ(added.bytes(), set.bytes());
        // After other edits of the document too.
        set.setValue("U", "k", "1");
        added.setValue("U", "k", "1");
        set.setValue("S", "newer", "w");
        added.addEntry("S", "newer", "w");
        EXPECT_EQ(added.bytes(), set.bytes());
    }
}

// The document is kept from value to value: the first pass creates the section New and later ones
// replace what stands there, so long and short values follow each other. The empty value must read
// back as empty and not as the default "d". "\"q\"x" begins with a quote but does not end with
// one, so reading strips nothing from it.
TEST(IniEdit, WrittenValuesReadBack) {
    Document document("[S]\nk=old\n");
    for (const char* value : {"", "plain", "a=b", "; not a comment", "[x]", "\"q\"x", "\xE4\xF6"}) {
        SCOPED_TRACE(value);
        document.setValue("New", "key", value);
        document.setValue("S", "k", value);
        const std::string bytes = document.bytes();
        EXPECT_EQ(readString(bytes, "New", "key", "d"), value);
        EXPECT_EQ(readString(bytes, "S", "k", "d"), value);
    }
}

// Each check gives a problem or nothing. What is refused would not read back as written: outer
// blanks are trimmed away, a line end splits the line, "=" ends a key early, and ";" at the front
// makes a comment. An empty name is refused, while an empty value is allowed.
TEST(IniCheck, RefusesWhatTheFormatCannotHold) {
    EXPECT_FALSE(sectionNameProblem("GDI1"));
    EXPECT_FALSE(keyNameProblem("Description"));
    EXPECT_FALSE(valueProblem("any text; even = and [x]"));
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of the literals. Without it "a\0b" would end at the NUL and
    // be the good name "a", and the value "\0" further down would be empty and pass.
    for (std::string_view bad :
         {""sv, " lead"sv, "trail "sv, "a]b"sv, "a\nb"sv, "a\rb"sv, "a\0b"sv}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(sectionNameProblem(bad));
    }
    for (std::string_view bad : {"", " k", "a=b", ";k", "[k", "k\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(keyNameProblem(bad));
    }
    for (std::string_view bad : {"a\nb"sv, "a\r"sv, "\0"sv}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(valueProblem(bad));
    }
}

TEST(IniFixtures, EveryRealFileRoundTrips) {
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const Fixture& fixture : realFixtures()) {
        SCOPED_TRACE(fixture.name);
        Document document(fixture.bytes);
        EXPECT_EQ(document.bytes(), fixture.bytes);
        // Writing back every value as read changes nothing.
        for (const std::string& section : sectionNames(fixture.bytes)) {
            // A repeated key appears once for each of its entries. Reading and setting both go by
            // the first one, so each round compares that value with itself and reports no change.
            for (const std::string& key : keyNames(fixture.bytes, section)) {
                EXPECT_FALSE(
                    document.setValue(section, key, readString(fixture.bytes, section, key, "")))
                    << section << "/" << key;
            }
        }
        // The edits above all reported no change; this makes sure that the bytes agree with those
        // answers.
        EXPECT_EQ(document.bytes(), fixture.bytes);
    }
}

}  // namespace
}  // namespace rv2::ini
