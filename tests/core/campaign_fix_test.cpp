/*
 * Runs small and generated campaign lists through fixCampaignFile and compares the mended text,
 * the mends and the findings left over with what is expected. The helpers flatten mends and
 * findings into strings, so one EXPECT_EQ covers line, code and order. The table test holds the
 * rules of mending; the tests after it repeat them on long lists, on lists cut into small parts,
 * on names whose hashes collide and with memory running out. A common thread is that a second fix
 * must change nothing. The last test goes through fixCampaignList, which adds reading and writing
 * a file.
 */
#include "core/campaign_fix.h"

#include <gtest/gtest.h>

#include <new>
#include <set>

#include "core/name_index.h"
#include "failing_allocations.h"
#include "fixtures.h"
#include "test_files.h"

namespace rv2 {
namespace {

constexpr CampaignKind kTs = CampaignKind::TiberianSun;

// "LINE:code" of each mend, in order.
std::vector<std::string> mendsOf(const FixResult& result) {
    // A mend's line counts in the file as it was given, not in the mended text, so the expected
    // numbers still count lines that the fix drops.
    std::vector<std::string> mends;
    for (const Mend& mend : result.mends()) {
        mends.push_back(std::to_string(mend.line) + ":" + std::string(mend.code()));
    }
    return mends;
}

// "LINE:severity:code:message" of each finding, in order.
std::vector<std::string> describe(const std::vector<Finding>& findings) {
    // Severity and message are part of the string, so two finding lists are equal only if their
    // wording agrees too, not just their codes.
    std::vector<std::string> described;
    for (const Finding& f : findings) {
        described.push_back(std::to_string(f.line) + ":" + std::string(severityName(f.severity)) +
                            ":" + f.code + ":" + f.message);
    }
    return described;
}

// Being a set, this drops lines and repeats: it tells whether a code occurs in the file at all,
// not where or how often.
std::set<std::string> codesOf(const std::vector<Finding>& findings) {
    std::set<std::string> codes;
    for (const Finding& finding : findings) {
        codes.insert(finding.code);
    }
    return codes;
}

// A campaign section with a map, so that it is no spacer.
std::string campaign(const std::string& name, const std::string& eol = "\n") {
    return "[" + name + "]" + eol + "CD=0" + eol + "Scenario=" + name + ".MAP" + eol +
           "Description=" + name + eol;
}

// Each row is fixed once and compared, then the result is fixed and checked again, so that a row
// also proves its output stable.
TEST(FixCampaignFile, MendsEachFaultAndKeepsEveryOtherByte) {
    struct Case {
        const char* label;
        std::string in;
        FixOptions options;
        // A dropped line takes its line end along, with one exception: if the line before ends in
        // a lone CR and the next text begins with LF, the line end stays. Without it that CR and
        // LF would join into one CRLF and a line would vanish, shifting the numbers of all lines
        // below.
        std::string out;
        // The code tells what was wrong with the old key. With n entries as read, before drops, a
        // key outside 1..n is key-out-of-range and one inside it is numbering-gap. In "1=A 2=B 3=a
        // 4=C" n is 4, so 4 becoming 3 is a gap; in "3=C 1=A" n is 2, so 3 is out of range.
        std::vector<std::string> mends;
    };
    const std::string ab = campaign("A") + campaign("B");
    const std::string abc = ab + campaign("C");
    // Renumbering and dropping later listings need no option, so rows with this set can still
    // expect mends.
    const FixOptions none;
    // The flags stand in this order: list campaign sections that the list lacks, drop entries with
    // an empty name or no section, and strip blanks and needless quotes from values.
    const FixOptions unlisted{true, false, false};
    const FixOptions dangling{false, true, false};
    const FixOptions values{false, false, true};
    // A list whose keys are 1..n in some order keeps that order even when an entry is dropped:
    // keys 3, 1, 2 without the last become 2, 1. A list that has a gap to begin with is numbered
    // in file order: 3, 1 becomes 1, 2. One named key among the entries that stay turns
    // renumbering off, and new entries then take the lowest free number.
    const Case cases[] = {
        {"clean file", "[Battles]\n1=A\n2=B\n" + ab, none, "[Battles]\n1=A\n2=B\n" + ab, {}},
        {"0-based",
         "[Battles]\n0=A\n1=B\n" + ab,
         none,
         "[Battles]\n1=A\n2=B\n" + ab,
         {"2:key-out-of-range", "3:numbering-gap"}},
        {"gaps, comments and blank lines stay",
         "[Battles]\n1=A\n;2=X\n\n5=B\n9=C\n" + abc,
         none,
         "[Battles]\n1=A\n;2=X\n\n2=B\n3=C\n" + abc,
         {"5:key-out-of-range", "6:key-out-of-range"}},
        {"leading zeros",
         "[Battles]\n01=A\n02=B\n" + ab,
         none,
         "[Battles]\n1=A\n2=B\n" + ab,
         {"2:leading-zero", "3:leading-zero"}},
        {"a number twice",
         "[Battles]\n1=A\n1=B\n" + ab,
         none,
         "[Battles]\n1=A\n2=B\n" + ab,
         {"3:duplicate-key"}},
        {"keys past 2^32 are out of range, not their low bits",
         "[Battles]\n4294967298=A\n1=B\n" + ab,
         none,
         "[Battles]\n1=A\n2=B\n" + ab,
         {"2:key-out-of-range", "3:numbering-gap"}},
        {"out of order with a gap: file order",
         "[Battles]\n3=C\n1=A\n" + ab + campaign("C"),
         none,
         "[Battles]\n1=C\n2=A\n" + ab + campaign("C"),
         {"2:key-out-of-range", "3:numbering-gap"}},
        {"1..n in another order stays",
         "[Battles]\n2=B\n1=A\n" + ab,
         none,
         "[Battles]\n2=B\n1=A\n" + ab,
         {}},
        {"blanks around the key stay",
         "[Battles]\n 0 = A\n" + campaign("A"),
         none,
         "[Battles]\n 1 = A\n" + campaign("A"),
         {"2:key-out-of-range"}},
        {"named keys stay", "[Battles]\nX=A\n5=B\n" + ab, none, "[Battles]\nX=A\n5=B\n" + ab, {}},
        {"listed twice: the later entry goes, the rest renumbered",
         "[Battles]\n1=A\n2=B\n3=a\n4=C\n" + abc,
         none,
         "[Battles]\n1=A\n2=B\n3=C\n" + abc,
         {"4:duplicate-entry", "5:numbering-gap"}},
        {"listed twice in a 1..n list in another order",
         "[Battles]\n3=C\n1=A\n2=A\n" + abc,
         none,
         "[Battles]\n2=C\n1=A\n" + abc,
         {"2:numbering-gap", "4:duplicate-entry"}},
        {"spacers listed many times stay",
         "[Battles]\n1=A\n2=SPACE\n3=B\n4=SPACE\n[SPACE]\nDescription=\n" + ab,
         none,
         "[Battles]\n1=A\n2=SPACE\n3=B\n4=SPACE\n[SPACE]\nDescription=\n" + ab,
         {}},
        {"entries without = and before the first header stay",
         "stray=1\n[Battles]\n1=A\n2:B\n3=B\n" + ab,
         none,
         "stray=1\n[Battles]\n1=A\n2:B\n2=B\n" + ab,
         {"5:key-out-of-range"}},
        {"a second [Battles] stays",
         "[Battles]\n1=A\n" + campaign("A") + "[Battles]\n5=B\n",
         none,
         "[Battles]\n1=A\n" + campaign("A") + "[Battles]\n5=B\n",
         {}},
        {"unlisted sections stay without the option",
         "[Battles]\n1=A\n" + ab,
         none,
         "[Battles]\n1=A\n" + ab,
         {}},
        {"unlisted sections listed after the others",
         "[Battles]\n1=A\n\n" + abc + "[Notes]\nText=1\n",
         unlisted,
         "[Battles]\n1=A\n2=B\n3=C\n\n" + abc + "[Notes]\nText=1\n",
         {"8:unlisted-campaign", "12:unlisted-campaign"}},
        {"unlisted in a named list: the lowest free number",
         "[Battles]\nX=A\n" + ab,
         unlisted,
         "[Battles]\nX=A\n1=B\n" + ab,
         {"7:unlisted-campaign"}},
        {"unlisted after a renumbering",
         "[Battles]\n0=A\n" + ab,
         unlisted,
         "[Battles]\n1=A\n2=B\n" + ab,
         {"2:key-out-of-range", "7:unlisted-campaign"}},
        {"no [Battles] at all",
         campaign("A"),
         unlisted,
         campaign("A") + "\n[Battles]\n1=A\n",
         {"1:unlisted-campaign"}},
        {"no [Battles]: the first new entry adds it, the others follow",
         ab,
         unlisted,
         ab + "\n[Battles]\n1=A\n2=B\n",
         {"1:unlisted-campaign", "5:unlisted-campaign"}},
        {"a key without a value takes its entry where it stands",
         "[Battles]\nX=A\n1\n" + abc,
         unlisted,
         "[Battles]\nX=A\n1=B\n2=C\n" + abc,
         {"8:unlisted-campaign", "12:unlisted-campaign"}},
        {"the list last without a final line end",
         abc + "[Battles]\n1=A",
         unlisted,
         abc + "[Battles]\n1=A\n2=B\n3=C",
         {"5:unlisted-campaign", "9:unlisted-campaign"}},
        {"dangling entries stay without the option",
         "[Battles]\n1=A\n2=GONE\n" + ab,
         none,
         "[Battles]\n1=A\n2=GONE\n" + ab,
         {}},
        {"a named entry dropped leaves a numbered list",
         "[Battles]\nX=GONE\n0=A\n" + campaign("A"),
         dangling,
         "[Battles]\n1=A\n" + campaign("A"),
         {"2:missing-section", "3:key-out-of-range"}},
        {"dangling entries dropped",
         "[Battles]\n1=A\n2=GONE\n3=\n4=B\n" + ab,
         dangling,
         "[Battles]\n1=A\n2=B\n" + ab,
         {"3:missing-section", "4:empty-name", "5:numbering-gap"}},
        {"a dropped line between a lone CR and an LF leaves its line end",
         "[Battles]\r1=A\r2=GONE\r\n\n3=B\r4=GONE\r\n\n" + ab,
         dangling,
         "[Battles]\r1=A\r\r\n\n2=B\r\r\n\n" + ab,
         {"3:missing-section", "5:numbering-gap", "6:missing-section"}},
        {"values stay without the option",
         "[Battles]\n1= A \n[A]\nScenario=\"A.MAP\"\n",
         none,
         "[Battles]\n1= A \n[A]\nScenario=\"A.MAP\"\n",
         {}},
        {"values normalised",
         "[Battles]\n1= A\n[A]\nCD=0 \nScenario=\"A.MAP\"\nDescription= 'Act 1' \n",
         values,
         "[Battles]\n1=A\n[A]\nCD=0\nScenario=A.MAP\nDescription=Act 1\n",
         {"2:value-blanks", "4:value-blanks", "5:quoted-value", "6:value-blanks",
          "6:quoted-value"}},
        {"values normalised in the list alone, the file's last lines",
         ab + "[Battles]\n1= A\n2=\"B\"\n",
         values,
         ab + "[Battles]\n1=A\n2=B\n",
         {"10:value-blanks", "11:quoted-value"}},
        {"quotes that guard blanks or quotes stay",
         "[Battles]\n1=A\n[A]\nScenario=A.MAP\nCD=0\nDescription=\" a \"\nFinalMovie='\"m\"'\n",
         values,
         "[Battles]\n1=A\n[A]\nScenario=A.MAP\nCD=0\nDescription=\" a \"\nFinalMovie='\"m\"'\n",
         {}},
        // What is left after a renumbering alone comes from a check of the
        // file as read, unless a finding is on a renumbered line.
        {"renumbered, with a finding that names the new key",
         "[Battles]\n0= A\n" + campaign("A"),
         none,
         "[Battles]\n1= A\n" + campaign("A"),
         {"2:key-out-of-range"}},
        {"renumbered, an empty name left",
         "[Battles]\n0=\n1=A\n" + campaign("A"),
         none,
         "[Battles]\n1=\n2=A\n" + campaign("A"),
         {"2:key-out-of-range", "3:numbering-gap"}},
        {"a number twice whose repeat keeps its key",
         "[Battles]\n2=A\n2=B\n" + ab + "[A]\nCD=1\n",
         none,
         "[Battles]\n1=A\n2=B\n" + ab + "[A]\nCD=1\n",
         {"2:numbering-gap"}},
        {"CR only, the list last and no final line end",
         campaign("A", "\r") + campaign("B", "\r") + "[Battles]\r0=A\r1=B",
         none,
         campaign("A", "\r") + campaign("B", "\r") + "[Battles]\r1=A\r2=B",
         {"10:key-out-of-range", "11:numbering-gap"}},
        {"CRLF, a byte-order mark and no final line end",
         "\xEF\xBB\xBF[Battles]\r\n0=A\r\n" + campaign("A", "\r\n") + "[B]\r\nScenario=B.MAP",
         FixOptions{true, true, true},
         "\xEF\xBB\xBF[Battles]\r\n1=A\r\n2=B\r\n" + campaign("A", "\r\n") +
             "[B]\r\nScenario=B.MAP",
         {"2:key-out-of-range", "7:unlisted-campaign"}},
        // The list runs on past a line that begins with "[" but is no header:
        // keys above what the bytes before it could number are still read.
        {"1..n in another order, a key past a \"[\" line",
         "[Battles]\n4=D\n[x\n1=A\n2=B\n3=C\n" + abc + campaign("D"),
         none,
         "[Battles]\n4=D\n[x\n1=A\n2=B\n3=C\n" + abc + campaign("D"),
         {}},
        {"a key twice past a \"[\" line",
         "[Battles]\n4=D\n[x\n4=A\n1=B\n2=C\n" + abc + campaign("D"),
         none,
         "[Battles]\n1=D\n[x\n2=A\n3=B\n4=C\n" + abc + campaign("D"),
         {"2:numbering-gap", "4:duplicate-key", "5:numbering-gap", "6:numbering-gap"}},
        {"Windows-1252 names stay bytes",
         "[Battles]\n0=Caf\xE9\n" + campaign("Caf\xE9"),
         none,
         "[Battles]\n1=Caf\xE9\n" + campaign("Caf\xE9"),
         {"2:key-out-of-range"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FixResult fixed = fixCampaignFile(c.in, kTs, c.options);
        EXPECT_EQ(fixed.text(), c.out);
        EXPECT_EQ(mendsOf(fixed), c.mends);
        // Guards the flag itself: a fix that rewrites the text to the same bytes must not report a
        // change.
        EXPECT_EQ(fixed.changed, c.in != c.out);

        // Uses the same options as the first fix; with others, new mends could rightly appear.
        const FixResult again = fixCampaignFile(fixed.text(), kTs, c.options);
        EXPECT_FALSE(again.changed) << "fixed twice: " << again.text();
        // The findings handed back must equal a fresh check of the mended text, down to line
        // numbers, however the fix came by them. With a dropped line or an added entry, the lines
        // below it count differently than in the input.
        EXPECT_EQ(describe(fixed.left), describe(checkCampaignFile(fixed.text(), kTs)));
        // This compares codes for the whole file. A new row that mends a code in one place and
        // leaves the same code in another would fail here, even if both are as intended.
        const std::set<std::string> left = codesOf(fixed.left);
        for (const Mend& mend : fixed.mends()) {
            EXPECT_FALSE(left.contains(std::string(mend.code()))) << "still found: " << mend.code();
        }
    }
}

// A list long enough to be written in parts at the same time and to have
// its later listings looked for in a thread: the same mends as on a short one.
TEST(FixCampaignFile, ALongListIsMendedAsAWhole) {
    constexpr int kEntries = 70000;
    std::string in = "; long\r\n[Battles]\r\n";
    std::string out = in;
    std::vector<std::string> mends;
    // Entries written so far, which is also the key of the last one, since the mended list runs
    // from 1 without gaps.
    int kept = 0;
    for (int i = 0; i < kEntries; ++i) {
        const int line = i + 3;
        // Every 9,999th entry lists the first campaign again; comments between.
        const std::string name = i % 9999 == 9998 ? "CAMPAIGN0" : "CAMPAIGN" + std::to_string(i);
        if (i % 5000 == 0) {
            in += "; part\r\n";
            out += "; part\r\n";
        }
        const int lineOf = line + i / 5000 + 1;
        in += std::to_string(i) + "=" + name + "\r\n";
        // Entry 0 is the first listing of CAMPAIGN0 and must stay, hence the test for i. The later
        // listings are at i = 9998, 19997 and so on.
        if (name == "CAMPAIGN0" && i != 0) {
            mends.push_back(std::to_string(lineOf) + ":duplicate-entry");
            continue;
        }
        ++kept;
        out += std::to_string(kept) + "=" + name + "\r\n";
        // Up to i = 9997 the new key is i + 1. After the first drop it equals the old one, so
        // entries 9999 to 19996 keep their keys and have no mend. After the second drop it is i -
        // 1: entry 19998 becomes 19997.
        if (kept != i) {
            // Only key 0 lies outside 1..70000; the other renumbered keys are in range and so
            // count as gaps.
            mends.push_back(std::to_string(lineOf) + ":" +
                            (i == 0 ? "key-out-of-range" : "numbering-gap"));
        }
    }
    std::string sections;
    // Names that the list replaced by CAMPAIGN0, such as CAMPAIGN9998, get a section as well. They
    // stay unlisted, since the option to list them is off.
    for (int i = 0; i < kEntries; ++i) {
        sections += "[CAMPAIGN" + std::to_string(i) + "]\r\nScenario=M.MAP\r\n";
    }
    in += sections;
    out += sections;
    const FixResult fixed = fixCampaignFile(in, kTs, FixOptions{});
    // EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print both texts, which are over two
    // million bytes each.
    EXPECT_TRUE(fixed.text() == out);
    EXPECT_EQ(mendsOf(fixed), mends);
    EXPECT_FALSE(fixCampaignFile(fixed.text(), kTs, FixOptions{}).changed);
    EXPECT_EQ(describe(fixed.left), describe(checkCampaignFile(fixed.text(), kTs)));
}

// A long list's mends are listed a stretch of entries at a time: the values'
// mends of entries that keep their keys, at the ends of those stretches too,
// come once each, in line order, read in one part or in many.
TEST(FixCampaignFile, ValueMendsOfALongListAreListedOnceEach) {
    constexpr int kEntries = 9000;
    std::string in = "[Battles]\n";
    std::string sections;
    std::vector<std::string> mends;
    // Keys already run 1..n, so the blanks are the only fault of these lines. Blanks on both sides
    // of a value make one mend, not two.
    for (int i = 1; i <= kEntries; ++i) {
        in += std::to_string(i) + "= C" + std::to_string(i) + " \n";
        sections += campaign("C" + std::to_string(i));
        mends.push_back(std::to_string(i + 1) + ":value-blanks");
    }
    in += std::to_string(kEntries + 1) + "= C1 \n" + sections;
    const std::string last = std::to_string(kEntries + 2);
    // The last entry lists C1 again. Its value mend is still reported although the line is
    // dropped, and comes before the drop. As it is the last key, nothing after it needs
    // renumbering.
    mends.insert(mends.end(), {last + ":value-blanks", last + ":duplicate-entry"});
    // An entry takes at most 13 bytes, so the list stays under 120,000 bytes and fits in one piece
    // of 2^18; pieces of one byte force as many parts as the fix allows.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 18}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        FixOptions options{false, false, true};
        options.listPieceSize = piece;
        EXPECT_EQ(mendsOf(fixCampaignFile(in, kTs, options)), mends);
    }
}

// The list is read, searched for later listings and written in parts cut at
// line starts (the later listings also in parts by the names' hashes): parts
// of a few bytes, cut anywhere, give what one part gives.
TEST(FixCampaignFile, ListInPartsAsInOne) {
    const std::string ab = campaign("A") + campaign("B");
    // Packs many faults into one list: keys start at 0, numbers repeat, campaigns are listed again
    // and some have no section.
    std::string generated = "[Battles]\n";
    for (int i = 0; i < 300; ++i) {
        const int named = i % 7 == 3 ? i / 11 : i;  // every 7th lists an earlier campaign again
        // Key 49 is written as 50, so 49 is missing and 50 occurs twice; the same happens at 99
        // and so on. Names are in lower case while the sections are in upper case, so the entries
        // match only if case is ignored.
        generated += std::to_string(i % 50 == 49 ? i + 1 : i) + "=" +
                     (i % 13 == 5 ? "space" : "c" + std::to_string(named)) + "\n";
        if (i % 40 == 0) {
            generated += "; a comment\n\n";
        }
    }
    // Only even numbers get a section, which leaves the odd names dangling for the option sets
    // that drop them.
    for (int i = 0; i < 300; i += 2) {
        generated += campaign("C" + std::to_string(i));
    }
    generated += "[SPACE]\nDescription=\n";
    // The NUL byte is added as a string of its own, because a string made from a literal alone
    // would end at it.
    const std::string inputs[] = {
        "[Battles]\r\n0=A\r\n1=B\r\n2=a\r\n; c\r\n\r\n3=C\r\nx\r\n4=b\r\nName=A\r\n" + ab,
        ab + "[Battles]\r1=A\r2=B\r3=A\r4=C\r5=b",
        "\xEF\xBB\xBF[Battles]\n01=Caf\xE9\n02=X" + std::string(1, '\0') +
            "Y\n3=caf\xE9\n4=CAF\xE9\n5= a \n6=\"A\"\n" + campaign("Caf\xE9") + campaign("A"),
        "[Battles]\n1=A\n2=B\n  [C]\n3=A\n4=B\n" + ab,
        "[Battles]\n1=A\n[x\n2=B\n3=A\n00=B\n" + ab + "[Battles]\n1=A\n",
        "[Battles]\nX=A\nY=B\nZ=A\n" + ab,
        "[Battles]\n1=A\n2=GONE\n3=\n4=GONE\n5=B\n6=A\n" + ab,
        // 1..n in another order, with a later listing; numbers past 2^32 and repeated.
        "[Battles]\n3=A\n1=B\n4=a\n2=C\n" + ab,
        "[Battles]\r\n4294967297=A\r\n2=B\r\n2=C\r\n18446744073709551617=D\r\n1=E\r\n" + ab,
        // Dropped lines after a lone CR and before a LF line, wherever a part begins.
        "[Battles]\n1=A\n2=GONE\r3=GONE\n\n4=B\r5=\r\n\n6=A\r\n" + ab,
        generated,
    };
    const FixOptions optionSets[] = {FixOptions{}, FixOptions{true, false, false},
                                     FixOptions{false, true, false}, FixOptions{true, true, true}};
    // Joins text, mend messages and remaining findings into one list. Messages are compared rather
    // than codes because they also hold the new keys and the line of a first listing, which a
    // wrong cut could upset.
    const auto outcome = [](const FixResult& fixed) {
        std::vector<std::string> out = {fixed.text()};
        for (const Mend& mend : fixed.mends()) {
            out.push_back(std::to_string(mend.line) + ":" + fixed.message(mend));
        }
        for (const std::string& finding : describe(fixed.left)) {
            out.push_back(finding);
        }
        return out;
    };
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const std::string& in = inputs[i];
        // The options are taken by copy, as the piece size is changed below. The reference result
        // must be computed before that, while the size is still the default.
        for (FixOptions options : optionSets) {
            const std::vector<std::string> whole = outcome(fixCampaignFile(in, kTs, options));
            // Pieces of 1 to 13 bytes give eight parts; a third and a half of
            // the file give about three and two, as 1,000 and 1,500 bytes do
            // for the long list.
            for (const std::size_t piece :
                 {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{13},
                  std::size_t{1000}, std::size_t{1500}, in.size() / 3, in.size() / 2}) {
                SCOPED_TRACE("input " + std::to_string(i) + ", pieces of " + std::to_string(piece));
                options.listPieceSize = piece;
                EXPECT_EQ(outcome(fixCampaignFile(in, kTs, options)), whole);
            }
        }
    }
}

// Names of the same hash are told apart by their text, also where their
// entries lie in different stretches.
TEST(FixCampaignFile, NamesOfOneHashAreToldApart) {
    // The test rests on these pairs colliding. If the hash function changes, the checks below
    // would pass without testing anything, so this stops the test; new colliding names are then
    // needed.
    ASSERT_EQ(foldedHash("CAMP39939"), foldedHash("CAMP42032"));
    ASSERT_EQ(foldedHash("CAMP13078"), foldedHash("CAMP68505"));
    const std::string sections = campaign("CAMP39939") + campaign("CAMP13078") +
                                 campaign("CAMP42032") + campaign("CAMP68505");
    const std::string in =
        "[Battles]\n1=CAMP39939\n2=CAMP13078\n3=CAMP42032\n4=camp68505\n5=CAMP39939\n"
        "6=Camp42032\n7=CAMP68505\n" +
        sections;
    const std::string out =
        "[Battles]\n1=CAMP39939\n2=CAMP13078\n3=CAMP42032\n4=camp68505\n" + sections;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 18}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        FixOptions options;
        options.listPieceSize = piece;
        const FixResult fixed = fixCampaignFile(in, kTs, options);
        EXPECT_EQ(fixed.text(), out);
        EXPECT_EQ(mendsOf(fixed),
                  (std::vector<std::string>{"6:duplicate-entry", "7:duplicate-entry",
                                            "8:duplicate-entry"}));
    }
}

// Memory that runs out on a worker that looks for later listings, or on the
// calling thread at any step, fails the fix on its caller with
// std::bad_alloc, or leaves its answer as it is.
TEST(FixCampaignFile, MemoryThatRunsOutInPartsFailsTheFixOnItsCaller) {
    std::string in = "[Battles]\n";
    std::string sections;
    // Entries 2501 to 3000 list C1 to C500 again, giving 500 later listings to find. Entry 2500
    // names C0, which has no section.
    for (int i = 1; i <= 3'000; ++i) {
        in += std::to_string(i) + "=C" + std::to_string(i % 2'500) + "\n";
        sections += campaign("C" + std::to_string(i));
    }
    in += sections;
    FixOptions options;
    // The list is about 30,000 bytes long, so pieces of this size cut it into several parts.
    options.listPieceSize = 4096;
    // The reference is made before any allocation is made to fail.
    const std::string whole = fixCampaignFile(in, kTs, options).text();
    const auto failsOrFixes = [&](FailingAllocations::Where where, std::size_t allowed) {
        std::string text;
        bool failed = false;
        {
            // The inner block keeps the failing allocations to the fix alone; the comparison after
            // it and its message allocate memory themselves.
            const FailingAllocations failing(where, allowed);
            try {
                // Only std::bad_alloc counts as a proper failure. Another exception type would end
                // the test, and one that escaped a worker thread would terminate the whole
                // program.
                text = fixCampaignFile(in, kTs, options).text();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (!failed) {
            EXPECT_EQ(text, whole) << allowed << " allocations allowed";
        }
        return failed;
    };
    // The outcome is left open here: the fix may fail or succeed, but if it succeeds its text must
    // be whole. Several rounds give the threads a chance to run in different orders.
    for (int round = 0; round < 5; ++round) {
        failsOrFixes(FailingAllocations::Where::OtherThreads, 0);
    }
    // With no allocation allowed on the calling thread the fix cannot succeed, so this also shows
    // that the failures do take effect.
    EXPECT_TRUE(failsOrFixes(FailingAllocations::Where::ThisThread, 0));
    // Larger allowances let the fix get further before memory runs out, so the failure strikes at
    // different steps.
    for (const std::size_t allowed : {1, 10, 100, 1'000, 3'000}) {
        failsOrFixes(FailingAllocations::Where::ThisThread, allowed);
    }
}

TEST(FixCampaignFile, MessagesNameWhatChanged) {
    const std::string file =
        "[Battles]\n0=A\n1=A\n5=Caf\xE9\n" + campaign("A") + campaign("Caf\xE9") + campaign("N");
    const FixResult fixed = fixCampaignFile(file, kTs, FixOptions{true, false, false});
    const std::vector<Mend> mends = fixed.mends();
    // The lines below index up to mends[3], so a wrong count must stop the test here.
    ASSERT_EQ(mends.size(), 4u);
    EXPECT_EQ(fixed.message(mends[0]), "Key \"0\" of campaign \"A\" is renumbered 1.");
    EXPECT_EQ(fixed.message(mends[1]),
              "Campaign \"A\" was listed again (first at line 2); this entry is dropped.");
    // The name is one byte, E9, in the file, but the message gives it as UTF-8, C3 A9. The mended
    // text itself keeps the file's bytes.
    EXPECT_EQ(fixed.message(mends[2]), "Key \"5\" of campaign \"Caf\xC3\xA9\" is renumbered 2.");
    // The dropped entry leaves keys 1 and 2 in use, so the new entry gets 3.
    EXPECT_EQ(fixed.message(mends[3]), "Campaign section [N] is listed under key 3.");
}

TEST(FixCampaignFile, CountsTheErrorsItLeaves) {
    const FixResult fixed =
        fixCampaignFile("[Battles]\n0=A\n1=GONE\n" + campaign("A"), kTs, FixOptions{});
    // GONE is renumbered to 2 but not dropped, because that option is off, so its missing section
    // is the one error that remains.
    EXPECT_EQ(fixed.errorsLeft, 1u);
    ASSERT_EQ(fixed.left.size(), 1u);
    EXPECT_EQ(fixed.left[0].code, "missing-section");
    EXPECT_EQ(fixed.left[0].line, 3u);  // a line of the mended file

    // The length is given because the text ends in a NUL byte. These are a UTF-16 byte-order mark
    // and a "[" in two bytes: such a file is left as it is and reported with one error.
    const FixResult utf16 = fixCampaignFile(std::string("\xFF\xFE[\0", 4), kTs, FixOptions{});
    EXPECT_FALSE(utf16.changed);
    EXPECT_EQ(utf16.errorsLeft, 1u);
}

// Every option on every real file: a second fix changes nothing, and what was
// mended is not found again.
TEST(FixCampaignFile, RealFilesAreMendedOnce) {
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::set<std::string> mendable = {"missing-section", "empty-name", "unlisted-campaign",
                                            "value-blanks"};
    // Kept apart from the codes above because a list with a named key is not renumbered, so its
    // numbering faults may rightly remain.
    const std::set<std::string> numbering = {"key-out-of-range", "leading-zero", "numbering-gap"};
    for (const Fixture& fixture : realFixtures()) {
        SCOPED_TRACE(fixture.name);
        const FixOptions all{true, true, true};
        const FixResult fixed = fixCampaignFile(fixture.bytes, kTs, all);
        EXPECT_FALSE(fixCampaignFile(fixed.text(), kTs, all).changed);
        const std::set<std::string> before = codesOf(checkCampaignFile(fixture.bytes, kTs));
        for (const std::string& code : codesOf(fixed.left)) {
            EXPECT_FALSE(mendable.contains(code)) << code;
            // The exemption looks at the file as given, so a list that loses its named keys during
            // the fix is exempt too.
            if (!before.contains("key-not-number")) {
                EXPECT_FALSE(numbering.contains(code)) << code;
            }
        }
    }
}

TEST(FixCampaignList, WritesOnlyWhenSomethingIsMended) {
    TempDir dir;
    FaultyFileSystem fs;
    const std::string path = dir.write("battle.ini", "[Battles]\n0=A\n" + campaign("A"));
    Result<FixResult> fixed = fixCampaignList(fs, kTs, path, FixOptions{});
    ASSERT_TRUE(fixed.ok()) << fixed.message();
    EXPECT_EQ(dir.read("battle.ini"), "[Battles]\n1=A\n" + campaign("A"));
    EXPECT_EQ(fs.replaceCalls, 1);

    // The file now holds the mended text, so this run finds nothing to do, and the count of
    // replace calls must stay at 1.
    fixed = fixCampaignList(fs, kTs, path, FixOptions{});
    ASSERT_TRUE(fixed.ok());
    EXPECT_FALSE(fixed->changed);
    EXPECT_EQ(fs.replaceCalls, 1);

    const Result<FixResult> missing = fixCampaignList(fs, kTs, dir.file("none.ini"), FixOptions{});
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.message().find("none.ini"), std::string::npos);

    // Puts a fault back into the same file, so that the next fix has something to write and
    // reaches the failing replace.
    dir.write("battle.ini", "[Battles]\n0=A\n");
    fs.failReplace = true;
    const Result<FixResult> failed = fixCampaignList(fs, kTs, path, FixOptions{});
    EXPECT_EQ(failed.message(), "Unable to write to " + path + ". No space left on device");
    // A failed write must leave the old contents in full, neither emptied nor half written.
    EXPECT_EQ(dir.read("battle.ini"), "[Battles]\n0=A\n");
}

}  // namespace
}  // namespace rv2
