/*
 * Tests the check that reads a campaign list file and returns findings, which carry a line, a
 * severity, a code and a message. Most tests pass their bytes through one helper that repeats the
 * check with the general line scan and with several splits among threads, and demands identical
 * findings. Tables then pin codes, lines and message texts, while generated files stress the cuts
 * between pieces, odd bytes, block edges and failing allocations. The last tests run on real files
 * and are skipped when those are not there.
 */
#include "core/campaign_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "failing_allocations.h"
#include "fixtures.h"

namespace rv2 {
namespace {

using Lines = std::vector<std::string>;

// Each finding as "LINE SEVERITY CODE", in the order the check gives them.
Lines summary(const std::vector<Finding>& findings) {
    Lines lines;
    for (const Finding& finding : findings) {
        lines.push_back(std::to_string(finding.line) + " " +
                        std::string(severityName(finding.severity)) + " " + finding.code);
    }
    return lines;
}

// Each finding whole, as "LINE SEVERITY CODE MESSAGE".
Lines whole(const std::vector<Finding>& findings) {
    Lines lines = summary(findings);
    // summary() gives one line per finding in the same order, so one index serves both lists.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] += " " + findings[i].message;
    }
    return lines;
}

// Splits of a file among workers: pieces of a line (every line feed a cut)
// or a few bytes, taken in turn or summarised by 1, 2, 3 and 8 threads.
constexpr CheckSplit kSplits[] = {{0, 1}, {0, 7},  {0, 64}, {1, 1},
                                  {2, 7}, {3, 20}, {8, 1},  {8, 64}};

// The findings of the file checked whole, which the check must give for
// every split of the file, and so must a check that takes every line the
// general way.
std::vector<Finding> checked(std::string_view bytes, CampaignKind kind) {
    // The default call is the reference. The comparisons are EXPECT and not ASSERT because a fatal
    // assertion returns without a value, which a function returning findings cannot do.
    std::vector<Finding> findings = checkCampaignFile(bytes, kind);
    EXPECT_EQ(whole(checkCampaignFile(bytes, kind, LineScan::General)), whole(findings));
    for (const CheckSplit& split : kSplits) {
        SCOPED_TRACE(std::to_string(split.workers) + " workers, pieces of " +
                     std::to_string(split.pieceBytes));
        // Compares whole messages and not just codes, since a wrong cut may show only in a quoted
        // name or in a line number inside the text.
        EXPECT_EQ(whole(checkCampaignFile(bytes, kind, LineScan::Common, split)), whole(findings));
    }
    return findings;
}

// Tables that use this get the comparison over splits and scans as well, although they state only
// the short form.
Lines check(std::string_view bytes, CampaignKind kind = CampaignKind::TiberianSun) {
    return summary(checked(bytes, kind));
}

constexpr CampaignKind TS = CampaignKind::TiberianSun;
constexpr CampaignKind FS = CampaignKind::Firestorm;

// A listed campaign "A" with nothing to find, as lines 1 to 6.
const std::string kCleanA = "[Battles]\n1=A\n[A]\nCD=0\nScenario=A.MAP\nDescription=A\n";

// An empty expected list means that the check must stay silent. Rows come in pairs around a limit
// where there is one: a value of 2,047 bytes passes and one of 2,048 is reported. Severity depends
// on context: a missing Scenario is an error in a section that has a CD, but a warning in a
// heading or spacer without one.
TEST(CampaignCheck, FindsEachProblemOnItsLine) {
    // The bytes are a std::string so that rows can hold NULs; those rows pass an explicit length,
    // because a bare literal would stop at the first NUL.
    struct Case {
        const char* label;
        CampaignKind kind;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"clean, names matched without regard to case, CR LF",
         TS,
         "; list\r\n[Battles]\r\n1=gdi1\r\n[GDI1]\r\nCD=-1\r\nScenario=maps\\gdi1a.map\r\n"
         "FinalMovie=\r\nDescription=GDI\r\n",
         {}},
        {"clean, long names matched without regard to case out of list order",
         TS,
         "[Battles]\n1=Campaign Number Two@[x]\n2=CAMPAIGN NUMBER ONE\n[campaign number one]\n"
         "CD=0\nScenario=A.MAP\n[CAMPAIGN NUMBER TWO@[X]]\nCD=1\nScenario=B.MAP\n",
         {}},
        {"clean battlefs.ini",
         FS,
         "[Battles]\n1=A\n[A]\nDescription=A\nScenario=A.MAP\nCD=2\nRequiredAddon=0\n",
         {}},
        {"no Battles section",
         TS,
         "[A]\nCD=0\nScenario=A.MAP\n",
         {"0 warning missing-battles", "1 warning unlisted-campaign"}},
        {"entry names no section", TS, "[Battles]\n1=GDI1\n", {"2 error missing-section"}},
        {"section no entry lists",
         TS,
         kCleanA + "[B]\nCD=1\nScenario=B.MAP\n",
         {"7 warning unlisted-campaign"}},
        {"section of client keys only is not a campaign", TS, kCleanA + "[Other]\nSide=1\n", {}},
        {"listed twice",
         TS,
         "[Battles]\n1=A\n2=a\n[A]\nCD=0\nScenario=A.MAP\n",
         {"3 warning duplicate-entry"}},
        {"gap and a key above the count",
         TS,
         "[Battles]\n1=A\n3=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 warning numbering-gap", "3 warning key-out-of-range", "3 warning duplicate-entry"}},
        {"key 0 of a 0-based list",
         TS,
         "[Battles]\n0=A\n1=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 warning numbering-gap", "2 warning key-out-of-range", "3 warning duplicate-entry"}},
        {"label key",
         TS,
         "[Battles]\nX=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 warning numbering-gap", "2 warning key-not-number"}},
        {"empty key",
         TS,
         "[Battles]\n=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 warning numbering-gap", "2 warning key-not-number"}},
        {"leading zero",
         TS,
         "[Battles]\n01=A\n[A]\nCD=0\nScenario=A.MAP\n",
         {"1 warning numbering-gap", "2 warning leading-zero"}},
        {"repeated number",
         TS,
         "[Battles]\n1=A\n1=B\n[A]\nCD=0\nScenario=A.MAP\n[B]\nCD=0\nScenario=B.MAP\n",
         {"1 warning numbering-gap", "3 warning duplicate-key"}},
        {"empty name, also in quotes",
         TS,
         "[Battles]\n1=\n2=\"\"\n",
         {"2 error empty-name", "3 warning quoted-value", "3 error empty-name"}},
        {"comments are no entries", TS, "[Battles]\n;2=B\n1=A\n[A]\nCD=0\nScenario=A.MAP\n", {}},
        {"lines without = in Battles are skipped",
         TS,
         "[Battles]\n1=A\n2:NOD1\n3 GDI2\n[A]\nCD=0\nScenario=A.MAP\n",
         {"3 error no-equals", "4 error no-equals"}},
        {"line without = in a campaign section", TS, kCleanA + "Side 1\n", {"7 warning no-equals"}},
        {"entries before the first header",
         TS,
         "; list\n1=A\n2=B\nstray text\n[A]\nCD=0\nScenario=A.MAP\n",
         {"0 warning missing-battles", "2 error outside-section", "3 error outside-section",
          "4 warning outside-section", "5 warning unlisted-campaign"}},
        {"CD 3", TS, "[Battles]\n1=A\n[A]\nCD=3\nScenario=A.MAP\n", {"4 error bad-cd"}},
        {"CD empty", TS, "[Battles]\n1=A\n[A]\nCD=\nScenario=A.MAP\n", {"4 error bad-cd"}},
        {"CD codes near the known ones",
         TS,
         "[Battles]\n1=A\n2=B\n[A]\nCD=-2\nScenario=A.MAP\n[B]\ncd=11\nScenario=B.MAP\n",
         {"5 error bad-cd", "8 error bad-cd"}},
        {"campaign keys and .map in any case",
         TS,
         "[Battles]\n1=A\n[A]\ncD=2\nsCeNaRiO=a.mAp\nfInAlMoViE=\ndEsCrIpTiOn=A\n",
         {}},
        {"keys of a campaign key's size that are none",
         TS,
         "[Battles]\n1=A\n[A]\nCE=0\nScenarii=A.MAP\nScenarios=A.MAP\nFinalMovid=\nDescriptiom=A\n",
         {"3 warning missing-scenario"}},
        {"Scenario ending like .map",
         TS,
         "[Battles]\n1=A\n2=B\n[A]\nCD=0\nScenario=A_MAP\n[B]\nCD=0\nScenario=B.MAQ\n",
         {"6 warning scenario-extension", "9 warning scenario-extension"}},
        {"CD in quotes reads as its code",
         TS,
         "[Battles]\n1=A\n[A]\nCD=\"1\"\nScenario=A.MAP\n",
         {"4 warning quoted-value"}},
        {"RequiredAddon 2 in battlefs.ini",
         FS,
         "[Battles]\n1=A\n[A]\nScenario=A.MAP\nCD=2\nRequiredAddon=2\n",
         {"6 error bad-addon"}},
        {"RequiredAddon in battle.ini",
         TS,
         kCleanA + "RequiredAddon=1\n",
         {"7 warning other-kind-key"}},
        {"FinalMovie in battlefs.ini",
         FS,
         "[Battles]\n1=A\n[A]\nScenario=A.MAP\nCD=2\nFinalMovie=\nRequiredAddon=1\n",
         {"6 warning other-kind-key"}},
        {"no Scenario", TS, "[Battles]\n1=A\n[A]\nCD=0\n", {"3 error missing-scenario"}},
        {"empty Scenario",
         TS,
         "[Battles]\n1=A\n[A]\nCD=0\nScenario=\n",
         {"5 error missing-scenario"}},
        {"heading with only a Description",
         TS,
         "[Battles]\n1=H\n[H]\nDescription=- Campaigns -\n",
         {"3 warning missing-scenario"}},
        {"spacer with an empty Scenario",
         TS,
         "[Battles]\n1=S\n[S]\nScenario=\nDescription=x\n",
         {"4 warning missing-scenario"}},
        {"listed section without keys",
         TS,
         "[Battles]\n1=S\n[S]\n",
         {"3 warning missing-scenario"}},
        {"Scenario without .map",
         TS,
         "[Battles]\n1=A\n[A]\nCD=0\nScenario=GDI1A\n",
         {"5 warning scenario-extension"}},
        {"blank before a value", TS, kCleanA + "LongDescription= x\n", {"7 warning value-blanks"}},
        {"blank after a campaign name",
         TS,
         "[Battles]\n1=A \n" + kCleanA.substr(14),
         {"2 warning value-blanks"}},
        {"value of one blank", TS, kCleanA + "Side= \n", {"7 warning value-blanks"}},
        {"quoted value", TS, kCleanA + "Side='1'\n", {"7 warning quoted-value"}},
        {"mismatched quotes stay", TS, kCleanA + "Side=\"1'\n", {}},
        {"repeated key", TS, kCleanA + "cd=1\n", {"7 warning duplicate-key"}},
        {"key without = hides a later one",
         TS,
         "[Battles]\n1=A\n[A]\nCD\nCD=0\nScenario=A.MAP\n",
         {"4 warning no-equals", "5 warning duplicate-key"}},
        {"repeated section", TS, kCleanA + "[a]\nCD=1\n\n;x\n", {"8 warning duplicate-section"}},
        {"repeated Battles section",
         TS,
         kCleanA + "[Battles]\n2=B\n",
         {"8 error duplicate-section"}},
        {"UTF-8 and Windows-1252 lines",
         TS,
         kCleanA + "Side=\xC3\xA9\nSideName=\xE9\n",
         {"8 error mixed-encoding"}},
        {"UTF-8 byte-order mark over a Windows-1252 line",
         TS,
         "\xEF\xBB\xBF" + kCleanA + "Side=\xE9\n",
         {"7 error mixed-encoding"}},
        {"UTF-8 alone", TS, kCleanA + "Side=\xC3\xA9\n", {}},
        {"Windows-1252 alone", TS, kCleanA + "Side=\xE9\n", {}},
        {"a single NUL is no UTF-16",
         TS,
         kCleanA + std::string("Side=1\0\n", 8),
         {"7 error nul-byte"}},
        {"UTF-16", TS, std::string("\xFF\xFE[\0B\0]\0", 8), {"0 error utf16"}},
        {"UTF-16 without a byte-order mark, little-endian",
         TS,
         std::string("[\0B\0]\0\n\0"
                     "1\0=\0A\0\n\0",
                     16),
         {"0 error utf16"}},
        {"UTF-16 without a byte-order mark, big-endian",
         TS,
         std::string("\0[\0B\0]\0\n\0"
                     "1\0=\0A\0\n",
                     16),
         {"0 error utf16"}},
        {"stray byte-order mark before a header",
         TS,
         kCleanA + "\xEF\xBB\xBF[Battles]\n2=B\n",
         {"7 error stray-bom"}},
        {"stray byte-order mark before a key",
         TS,
         "[Battles]\n1=A\n[A]\n\xEF\xBB\xBF"
         "CD=0\nScenario=A.MAP\n",
         {"4 error stray-bom"}},
        {"byte-order mark inside a value",
         TS,
         kCleanA + "Side=1\xEF\xBB\xBF\n",
         {"7 warning stray-bom"}},
        {"bytes Windows-1252 has no character for",
         TS,
         kCleanA + "Side=\x81\xE9\x9D\x81\n",
         {"7 warning undefined-byte"}},
        {"the same bytes as part of UTF-8", TS, kCleanA + "Side=\xD0\x81\n", {}},
        {"value longer than a read returns",
         TS,
         kCleanA + "LongDescription=" + std::string(2048, 'x') + "\n",
         {"7 warning long-value"}},
        {"value a read returns whole",
         TS,
         kCleanA + "LongDescription=" + std::string(2047, 'x') + "\n",
         {}},
        {"keys of a listed campaign in a second section",
         TS,
         "[Battles]\n1=A\n[A]\n\n[A]\nCD=0\nScenario=A.MAP\n",
         {"3 error keys-in-duplicate", "6 error duplicate-section", "7 error duplicate-section"}},
        {"a second section of an unlisted heading",
         TS,
         kCleanA + "[H]\nSide=1\n[H]\nDescription=x\n",
         {"10 warning duplicate-section"}},
        {"empty file", TS, "", {"0 warning missing-battles"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(check(c.bytes, c.kind), c.expected);
    }
}

TEST(CampaignCheck, MessagesNameWhatTheyFind) {
    const auto findings =
        checked("[Battles]\n0=Intro\n1=GDI1\n2=GDI1\n[GDI1]\nCD=4\nScenario=GDI1A.MAP\n", TS);
    // Fatal, because the indexes below would read past the end of a shorter list.
    ASSERT_EQ(findings.size(), 5u);
    EXPECT_EQ(findings[0].message,
              "[Battles] has 3 entries but no key 3: this editor lists them in file order, but the "
              "original editor reads the keys 1 to 3 and shows \"values\" in its place.");
    EXPECT_EQ(
        findings[1].message,
        "Key \"0\" is outside the numbering: this editor lists the entries in file order, but "
        "for 3 entries the original editor reads only the keys 1 to 3 and does not show this "
        "one.");
    EXPECT_EQ(findings[2].message,
              "Campaign \"Intro\" is listed but has no [Intro] section, so it has no map, CD or "
              "description.");
    EXPECT_EQ(findings[3].message,
              "Campaign \"GDI1\" is listed again (first at line 3), so the list shows it twice.");
    EXPECT_EQ(findings[4].message,
              "CD is \"4\"; it must be -1 (any CD), 0 (GDI), 1 (Nod) or 2 (Firestorm).");
}

TEST(CampaignCheck, SplitsOfALargeFileGiveTheFindingsOfTheWholeFile) {
    // Findings on either side of the cuts, a section and [Battles] that span
    // pieces, names listed again and matched by threads, and text quoted long
    // before the last line shows the file is Windows-1252, not UTF-8.
    std::string list = "[Battles]\r\n1=Caf\xC3\xA9\r\n";
    // This section has a CD but no Scenario, so it brings two findings, one of which quotes the
    // accented name checked below.
    std::string sections = "[Caf\xC3\xA9]\r\nCD=7\r\n";
    // Multiples of 9,000 up to 54,000 give 6 names with a trailing blank, and multiples of 7,000
    // up to 56,000 give 8 maps that end in ".mpr".
    for (int i = 2; i <= 60'000; ++i) {
        const std::string n = std::to_string(i);
        list += n + "=C" + n + (i % 9'000 == 0 ? " \r\n" : "\r\n");
        sections += "\r\n[C" + n + "]\r\nCD=0\r\nScenario=M" + n +
                    (i % 7'000 == 0 ? ".mpr" : ".map") + "\r\nDescription=Campaign " + n + "\r\n";
    }
    // Both names are already in the list. The second is in lower case, so it must also be matched
    // without regard to case.
    list += "60001=C77\r\n60002=c5000\r\n";
    // [C3] repeats a section, and the long value alone is larger than two pieces of 1 << 20 bytes.
    // The last line repeats the key A and holds a byte that is neither valid UTF-8 nor a
    // Windows-1252 character.
    sections +=
        "[C3]\r\nScenario=B.MAP\r\n[Side]\r\nA=" + std::string(3'000'000, 'x') + "\r\nA=\x9D\r\n";
    // With the sections first, the names are met before the list that says which of them are
    // campaigns.
    for (const std::string& bytes : {list + sections, sections + list}) {
        const std::vector<Finding> findings = checkCampaignFile(bytes, TS);
        ASSERT_EQ(findings.size(), 23u);
        EXPECT_EQ(whole(checkCampaignFile(bytes, TS, LineScan::General)), whole(findings));
        EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                                [](const Finding& f) {
                                    // Read as Windows-1252, the bytes C3 A9 are two characters,
                                    // U+00C3 and U+00A9. Had the name been quoted as UTF-8, it
                                    // would show a single accented letter and this search would
                                    // find nothing.
                                    return f.message.find("[Caf\u00C3\u00A9]") != std::string::npos;
                                }),
                  1);
        // Large pieces are tried with and without workers; pieces of 100 bytes make a great many
        // cuts, for one worker and for eight.
        for (const CheckSplit split : {CheckSplit{0, 1 << 20}, CheckSplit{3, 1 << 20},
                                       CheckSplit{1, 100}, CheckSplit{8, 100}}) {
            EXPECT_EQ(whole(checkCampaignFile(bytes, TS, LineScan::Common, split)),
                      whole(findings));
        }
    }
}

// Pieces of every size, so that the first cut falls after each line feed in
// turn and the others move with it, through runs of every form: a list that
// goes on in the next piece, with blanks and comments, sections in list
// order and out of it, keys met twice, repeated sections, and lines of no
// common form.
TEST(CampaignCheck, EveryCutGivesTheFindingsOfTheWholeFile) {
    // Kept short because the test checks the file once for each possible piece size, so the work
    // grows with the square of its length.
    const std::string file =
        "; list\n[Battles]\n1=A\n2=B\n\n3=C\n4=D\n5=E\n;x\n6=F\n7=H\n8=A\n9=Q\n10=R\n"
        "[A]\nCD=0\nScenario=A.MAP\n\nDescription=A\n[B]\nCD=1\nScenario=B.MAP\nCD=1\n"
        "[D]\nScenario=D.MAP\n[C]\nCD=2\nScenario=C.MAP\nFinalMovie=x\n[A]\nCD=0\n"
        "[E]\n Scenario=E.MAP\n[X]\nCD=0\nScenario=X.MAP\n[F]\nScenario=F.MPR\n[H]\n"
        "Description=H\n[R]\nCD=1\nDescription=R\n[Battles]\n11=G\n[G]\nCD=3\n";
    for (const std::string_view end : {"\n", "\r\n", "\r"}) {
        std::string bytes;
        // Each "\n" is swapped for the line end under test, so the three variants have the same
        // lines and differ only in how these end.
        for (const char c : file) {
            bytes += c == '\n' ? std::string(end) : std::string(1, c);
        }
        for (const CampaignKind kind : {TS, FS}) {
            // Taken once per file and kind, without any split, as the result that the splits below
            // must reproduce.
            const Lines general = whole(checkCampaignFile(bytes, kind, LineScan::General));
            // Runs up to the size of the file, where one piece holds everything, so the uncut case
            // is covered too.
            for (std::size_t size = 1; size <= bytes.size(); ++size) {
                for (const std::size_t workers : {1, 3}) {
                    EXPECT_EQ(
                        whole(checkCampaignFile(bytes, kind, LineScan::Common, {workers, size})),
                        general)
                        << workers << " workers, pieces of " << size;
                }
            }
        }
    }
}

// A piece is summarised only when it is ASCII without NUL bytes, which the
// line search tells as it goes: one such byte anywhere, also among the last
// bytes of a piece or just after a line end, sends the piece the general way.
TEST(CampaignCheck, OneOddByteAnywhereGivesTheFindingsOfTheGeneralWay) {
    const std::string file = kCleanA + "[B]\nCD=1\nScenario=B.MAP\n[Battles]\n2=B\n";
    // NUL is the one ASCII value among these; the other three have the high bit set. 0x80 and 0xE9
    // are characters in Windows-1252, while 0x9D is not, so the last also brings an undefined-byte
    // finding.
    for (const char odd : {'\0', '\x80', '\xE9', '\x9D'}) {
        // Goes up to and including file.size(), so the byte is also tried after the final line
        // end.
        for (std::size_t at = 0; at <= file.size(); ++at) {
            std::string bytes = file;
            bytes.insert(at, 1, odd);
            const Lines general = whole(checkCampaignFile(bytes, TS, LineScan::General));
            // With 17 or 40 bytes a piece, the odd byte spoils one piece while others stay plain,
            // so results of both ways must be joined. With bytes.size() the whole file is one
            // piece.
            for (const std::size_t pieceBytes : {std::size_t{17}, std::size_t{40}, bytes.size()}) {
                EXPECT_EQ(whole(checkCampaignFile(bytes, TS, LineScan::Common, {2, pieceBytes})),
                          general)
                    << "byte " << static_cast<int>(static_cast<unsigned char>(odd)) << " at " << at
                    << ", pieces of " << pieceBytes;
            }
        }
    }
}

// The commonest forms of line are decided at once in plain pieces (ASCII
// without NUL bytes); lines that are nearly such forms, around them, must
// give what the general way gives, whatever the line ends, the pieces and
// the bytes of the other pieces.
// Memory that runs out on a worker, as it matches the listed names or
// summarises a piece, or on the calling thread at any step, fails the check
// on the calling thread with std::bad_alloc (which the commands report), or
// leaves its findings as they are: it never ends the process or hangs.
TEST(CampaignCheck, MemoryThatRunsOutOnAnyThreadFailsTheCheckOnItsCaller) {
    // Built to have many findings, so that there is much to allocate. The names run over i %
    // 5,000: entries 5,001 to 6,000 list C1 to C1000 again, entry 5,000 lists C0, which has no
    // section, and the sections C5000 to C6000 are in no entry.
    std::string list = "[Battles]\n";
    std::string sections;
    for (int i = 1; i <= 6'000; ++i) {
        const std::string n = std::to_string(i);
        list += n + "=C" + std::to_string(i % 5'000) + "\n";
        sections += "[C" + n + "]\nCD=0\nScenario=M" + n + ".MAP\n";
    }
    for (const std::string& bytes : {list + sections, sections + list}) {
        const Lines general = whole(checkCampaignFile(bytes, TS, LineScan::General));
        // Runs one check under a limit on allocations and tells whether it threw. A check that
        // does return must give the full findings: a partial list is a failure of the test.
        const auto failsOrFinds = [&](FailingAllocations::Where where, std::size_t allowed,
                                      const CheckSplit& split) {
            std::vector<Finding> findings;
            bool failed = false;
            {
                // The limit lasts for this inner block alone, so that building the strings
                // compared afterwards is not hit by it.
                const FailingAllocations failing(where, allowed);
                try {
                    findings = checkCampaignFile(bytes, TS, LineScan::Common, split);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
            if (!failed) {
                EXPECT_EQ(whole(findings), general) << allowed << " allocations allowed";
            }
            return failed;
        };
        for (const CheckSplit split :
             {CheckSplit{1, 4096}, CheckSplit{3, 4096}, CheckSplit{7, 4096}}) {
            // Repeated because the timing of threads differs from run to run. The result is
            // ignored, as both outcomes are allowed; what counts is that the call returns and that
            // any findings are right.
            for (int round = 0; round < 5; ++round) {
                failsOrFinds(FailingAllocations::Where::OtherThreads, 0, split);
            }
            // The calling thread needs memory whatever the workers do, so with no allocation
            // allowed it has to fail. This also shows that the limit takes effect.
            EXPECT_TRUE(failsOrFinds(FailingAllocations::Where::ThisThread, 0, split));
            // Growing limits move the failure to later steps of the check. A large one may be
            // enough to finish, so failing is not required here.
            for (const std::size_t allowed : {1, 10, 100, 1'000, 3'000, 10'000}) {
                failsOrFinds(FailingAllocations::Where::ThisThread, allowed, split);
            }
        }
    }
}

TEST(CampaignCheck, CommonLinesGiveTheFindingsOfTheGeneralWay) {
    // Each text is a near miss or an edge of a common line: blanks around the name, the key or the
    // value, brackets out of place, quotes, other letter case, empty parts. Some hold two lines,
    // to follow a key with its repetition. The value of 3 << 20 bytes is 3,145,728 long, far
    // beyond the largest piece used by checked(). The last literal is split so that the C of "CD"
    // is not read as a hex digit of the escape before it.
    const std::vector<std::string> variants = {
        "",
        "[A] ",
        " [A]",
        "[ A]",
        "[a]",
        "[A]]",
        "[A]x]",
        "[A",
        "[]",
        "[B]",
        "[Battles]",
        "[Battles]\n9=C",
        "CD =0",
        "CD= 0",
        "CD=0 ",
        "cd=0",
        "CD=3",
        "CD=",
        "CD=-1",
        "CD=01",
        "CD=\"0\"",
        "CD=0\nCD=1",
        "CD\nCD=0",
        "Scenario=",
        "Scenario=a.map",
        "Scenario=A.MAP ",
        "Scenario=\"A.MAP\"",
        "Scenario='A.MAP'",
        "Scenario=A.MAPX",
        "Scenario=.map",
        "Scenario=map",
        "Scenario=A.MAP\nscenario=B.MAP",
        "FinalMovie=",
        "FinalMovie=x",
        "RequiredAddon=1",
        "RequiredAddon=0",
        "Description=",
        "Description=a=b",
        "Description=[x]",
        "Description=\t",
        "Description=" + std::string(2047, 'x'),
        "Description=" + std::string(2048, 'x'),
        "Description=" + std::string(3 << 20, 'y'),
        "Side=1",
        "Side=1\nSide=2",
        "=1",
        " CD=0",
        ";CD=4",
        " ;x",
        "\t",
        "Description=caf\xC3\xA9",
        "Description=caf\xE9",
        std::string("Description=a\0b", 15),
        "\xEF\xBB\xBF[B]",
        "\xEF\xBB\xBF"
        "CD=0",
    };
    // Lists in order and near it, then the sections, each variant put in
    // [Battles], at the start of a section, among its keys and after the last.
    const std::string list = "[Battles]\n1=A\n2=B\n3=C\n";
    // Apart from the first, these break the plain run 1, 2, 3 in one way or another: repeated or
    // unordered numbers, names listed again, blanks, quotes, a leading zero, an empty name, or an
    // entry above the header.
    const std::vector<std::string> lists = {
        list,
        "[Battles]\n2=A\n2=B\n3=C\n",
        "[Battles]\n1=A\n1=B\n3=C\n",
        "[Battles]\n1=A\n2=A\n3=C\n",
        "[Battles]\n1= A\n2=B \n3=\"C\"\n",
        "[Battles]\n01=A\n2=B\nx=C\n",
        "[Battles]\n3=C\n1=A\n2=B\n",
        "[Battles]\n1=A\n2=B\n3=C\n2=A\n5=B\n6=C\n",
        "[Battles]\n1=A\n2=B\n3=\n4=C\n4=C\n",
        "[Battles]\n1=A\n2=B\n3=C\n4=A\n",
        "1=Z\n" + list,
    };
    // The second [A] makes a repeated section part of all the files, so a variant is also checked
    // beside keys that readers never reach.
    const std::string sections =
        "[A]\nCD=0\nScenario=A.MAP\nFinalMovie=\nDescription=A\n\n"
        "[B]\nCD=1\nScenario=B.MAP\n[C]\nDescription=C\nCD=-1\n"
        "Scenario=C.map\n[A]\nCD=2\n";
    std::vector<std::string> files;
    for (const std::string& head : lists) {
        files.push_back(head + sections);
    }
    for (const std::string& variant : variants) {
        // The list is 10 + 3 * 4 = 22 bytes long. So 22 lands before [A], 14 after "1=A" inside
        // [Battles], 26 right after the "[A]" header, and 31 after "CD=0". The last value is a
        // marker for the end of the file.
        for (const std::size_t at :
             {list.size(), std::size_t{14}, list.size() + 4, list.size() + 9, sections.size()}) {
            std::string file = list + sections;
            // Only the marker gets list.size() added, which makes it the length of the whole file;
            // std::min keeps the position valid for insert.
            file.insert(std::min(at + (at == sections.size() ? list.size() : 0), file.size()),
                        variant + "\n");
            files.push_back(file);
        }
    }
    // Each line end that readers know, and no line end after the last line.
    const auto withLineEnds = [](const std::string& file, std::string_view end) {
        std::string out;
        for (const char c : file) {
            out += c == '\n' ? std::string(end) : std::string(1, c);
        }
        return out;
    };
    for (const std::string& file : files) {
        for (const std::string_view end : {"\n", "\r\n", "\r"}) {
            std::string bytes = withLineEnds(file, end);
            // The first round has a line end after the last line. The resize at the foot of the
            // loop then takes it off, so the second round ends in the middle of a line.
            for (int last = 0; last < 2; ++last) {
                // Cut to 200 bytes because one variant is megabytes long and would flood the
                // report.
                SCOPED_TRACE(bytes.substr(0, 200));
                for (const CampaignKind kind : {TS, FS}) {
                    const Lines general = whole(checkCampaignFile(bytes, kind, LineScan::General));
                    // checked() compares its own runs with each other; this ties the findings it
                    // returns to the general result as well.
                    EXPECT_EQ(whole(checked(bytes, kind)), general);
                }
                bytes.resize(bytes.size() - end.size());
            }
        }
    }
}

// The summaries find lines from masks of 64-byte blocks: each kind of line,
// 63, 64 and 65 bytes long or a few, shifted to start at every place of a
// block, so that its end, its "=" and a CR LF fall on either side of a
// block's edge and of a piece's, with every line end and none after the last.
TEST(CampaignCheck, LinesAtEveryPlaceOfABlockGiveTheFindingsOfTheGeneralWay) {
    // Filler that holds no "=", bracket or blank, so it lengthens a line without changing its
    // form.
    const std::string pad(48, 'x');
    const std::vector<std::string> lines = {
        "Description=" + pad.substr(0, 51),  // 63 bytes
        "Description=" + pad.substr(0, 52),  // 64
        "Description=" + pad.substr(0, 53),  // 65
        "Side" + pad + pad.substr(0, 11) + "=1",
        "Side" + pad + pad.substr(0, 12) + "=1",
        "=" + pad,
        "Description=[" + pad + "]",
        "[" + pad + pad.substr(0, 13) + "]",
        pad + pad.substr(0, 15),
        "Description=caf\xE9" + pad,
        std::string("Description=a\0b", 15) + pad,
        "\xEF\xBB\xBF[B]",
    };
    // Names listed on lines of 63 to 65 bytes, which have no section; each
    // line in a section of its own, so that a run of one line is taken at once.
    const std::string list = "[Battles]\n1=A\n2=" + pad + pad.substr(0, 13) + "\n3=" + pad +
                             pad.substr(0, 14) + "\n4=" + pad + pad.substr(0, 15) + "\n5=B\n";
    const std::string tail = "[B]\nCD=1\nScenario=B.MAP\n2=B\n";
    // The line appears in both [C] and [D], so one file shows it at two places relative to the
    // blocks.
    for (const std::string& line : lines) {
        // The leading comment line is shift + 2 bytes long with "\n", so the text after it starts
        // at offsets 2 to 67, which covers all 64 places in a block. Being a comment, it adds no
        // finding of its own.
        for (std::size_t shift = 0; shift <= 65; ++shift) {
            const std::string file = ";" + std::string(shift, 'y') + "\n" + list +
                                     "[A]\nCD=0\nScenario=A.MAP\n[C]\n" + line + "\n[D]\n" + line +
                                     "\n" + tail;
            for (const std::string_view end : {"\n", "\r\n", "\r"}) {
                std::string bytes;
                for (const char c : file) {
                    bytes += c == '\n' ? std::string(end) : std::string(1, c);
                }
                SCOPED_TRACE(std::to_string(shift) + " " + bytes.substr(0, 100));
                // The result is dropped on purpose: the comparisons happen inside checked(), and
                // no particular findings are expected here.
                checked(bytes, TS);
                // The same text with its last line end taken off, so the final line stops at the
                // end of the data.
                checked(bytes.substr(0, bytes.size() - end.size()), TS);
            }
        }
    }
}

// Pins full texts, including the parts worked out from the file: the bytes named, the length of a
// value, the line of a later section.
TEST(CampaignCheck, MessagesSayWhatReadersMake) {
    struct Case {
        std::string bytes;
        std::string message;  // of the first finding
    };
    const Case cases[] = {
        {"[Battles]\n1=A\n[A]\nCD=0\nScenario=A.MPR\n",
         "Scenario \"A.MPR\" does not end in \".map\", so the game may not find the map."},
        {"[Battles]\n1=A\n2:NOD1\n[A]\nCD=0\nScenario=A.MAP\n",
         "This line in [Battles] has no \"=\", so readers skip it and \"2:NOD1\" lists no "
         "campaign."},
        {"1=GDI1\n[Battles]\n",
         "The entry \"1\" stands before the first section header, where readers look for no key, "
         "so it is never read; is a header such as [Battles] missing above it?"},
        {kCleanA + "\xEF\xBB\xBF[Battles]\n",
         "A UTF-8 byte-order mark (EF BB BF) stands inside the file here, as where two files were "
         "pasted together; readers take it as text, so [Battles] behind it is no section header "
         "to them."},
        {kCleanA + "Side=\x9D\x81\x9D\n",
         "This line holds the bytes 0x9D, 0x81, which are no character in Windows-1252; readers "
         "keep them, but other programs may show or save the text differently."},
        {kCleanA + "Side=" + std::string(3000, 'x') + "\n",
         "The value of \"Side\" is 3000 bytes long; the original editor, and readers that read at "
         "most 2,047 bytes, cut it there."},
        {"[Battles]\n1=A\n[A]\n[A]\n\n[A]\nCD=0\nScenario=A.MAP\n",
         "Campaign [A] holds none of its keys here, and readers see only this first section of "
         "the name: the keys in the later one at line 6 are never read, so the campaign has no "
         "map."},
        {"[Battles]\n1=A\n[A]\n[A]\nCD=0\nScenario=A.MAP\n",
         "Campaign [A] holds none of its keys here, and readers see only this first section of "
         "the name: the keys in the later one at line 4 are never read, so the campaign has no "
         "map."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        const auto findings = checked(c.bytes, TS);
        // Fatal, since the next line reads the first element.
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings[0].message, c.message);
    }
}

TEST(CampaignCheck, LongNamesAreCutInMessages) {
    const std::string name(500, 'N');
    // The limit is 80 characters, with U+2026 standing for the rest.
    const std::string cut = std::string(80, 'N') + "\u2026";
    // In Windows-1252, each of 100 "é" is two bytes of UTF-8 in the message.
    std::string accented;
    for (int i = 0; i < 100; ++i) {
        accented += "\xE9";
    }
    std::string accentedCut;
    // 80 characters are 160 bytes here, so a limit counted in bytes would stop after 40 of them
    // and fail this row.
    for (int i = 0; i < 80; ++i) {
        accentedCut += "\xC3\xA9";
    }
    accentedCut += "\u2026";
    // The last row is the edge: a value of exactly 80 characters is quoted whole, with no ellipsis
    // before the closing quote.
    const std::pair<std::string, std::string> cases[] = {
        {"[Battles]\n1=" + name + "\n", "Campaign \"" + cut + "\" is listed but has no [" + cut},
        {"[Battles]\n1=" + accented + "\n", "Campaign \"" + accentedCut + "\""},
        {"[Battles]\n1=A\n[A]\nCD=" + name + "\nScenario=A.MAP\n", "CD is \"" + cut + "\";"},
        {"[Battles]\n1=A\n[A]\nCD=" + std::string(80, 'N') + "\nScenario=A.MAP\n",
         "CD is \"" + std::string(80, 'N') + "\";"},
    };
    for (const auto& [bytes, start] : cases) {
        SCOPED_TRACE(start);
        const auto findings = checked(bytes, TS);
        ASSERT_FALSE(findings.empty());
        EXPECT_TRUE(findings[0].message.starts_with(start)) << findings[0].message;
        // Looks through the whole message, because a name may be quoted again after the start
        // compared above.
        EXPECT_EQ(findings[0].message.find(std::string(81, 'N')), std::string::npos);
    }
}

TEST(CampaignCheck, QuotesFileTextAsUtf8WithControlsEscaped) {
    // 0xE9 followed by a control is not valid UTF-8, so the text is read as Windows-1252 and the
    // byte becomes a two-byte character. The control 0x1B comes out as four visible characters, a
    // backslash and "x1B".
    const auto findings = checked("[Battles]\n1=Caf\xE9\x1B\n", TS);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message,
              "Campaign \"Caf\xC3\xA9\\x1B\" is listed but has no [Caf\xC3\xA9\\x1B] section, so "
              "it has no map, CD or description.");
}

TEST(CampaignCheck, EscapesBytesThatAreNoUtf8InAUtf8File) {
    // The byte-order mark makes the file UTF-8; the name's 0xF3 starts no character.
    const auto findings = checked("\xEF\xBB\xBF[Battles]\n1=\xC3\xA9\xF3x\n", TS);
    // The message tested is the second one; asserting the count first keeps that index valid.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(
        findings[1].message,
        "Campaign \"\xC3\xA9\\xF3x\" is listed but has no [\xC3\xA9\\xF3x] section, so it has "
        "no map, CD or description.");
}

TEST(CampaignCheck, NumberingGapsAreReportedAsRuns) {
    // Five entries ask for the keys 1 to 5. Of these 1 and 2 are there, so 3, 4 and 5 are missing
    // and must appear as one range, not as three findings. The keys 6 to 8 do not fill the gap.
    const auto findings =
        checked("[Battles]\n1=A\n2=A\n6=A\n7=A\n8=A\n[A]\nCD=0\nScenario=A.MAP\n", TS);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].code, "numbering-gap");
    EXPECT_NE(findings[0].message.find("but no keys 3 to 5: this editor lists them in file order"),
              std::string::npos)
        << findings[0].message;
}

CampaignKind fixtureKind(const std::string& name) {
    std::string lower = name;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "battlefs" anywhere in the name selects Firestorm. A name such as "tse-client-BattleE.ini"
    // does not contain it and is checked as Tiberian Sun.
    return lower.find("battlefs") != std::string::npos ? FS : TS;
}

TEST(CampaignCheck, RetailFilesAreClean) {
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const Fixture& fixture : realFixtures()) {
        // The name's prefix selects the files that must give no findings at all; the others have
        // known oddities and are covered by the tests below.
        if (fixture.name.starts_with("vinifera-ts-inis-")) {
            SCOPED_TRACE(fixture.name);
            EXPECT_EQ(check(fixture.bytes, fixtureKind(fixture.name)), Lines{});
        }
    }
}

TEST(CampaignCheck, RealFilesGivePlausibleFindings) {
    SKIP_WITHOUT_REAL_FIXTURES();
    const auto fixtures = realFixtures();
    // Pins the size of the set, so a fixture that goes missing is noticed and adding one means
    // changing this number.
    ASSERT_EQ(fixtures.size(), 15u);
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const auto findings = checked(fixture.bytes, fixtureKind(fixture.name));
        // One more than the line feeds, to count a last line without one. It is an upper bound for
        // the line numbers; 0, used for the whole file, passes as well.
        const auto lineCount = static_cast<std::size_t>(
            std::count(fixture.bytes.begin(), fixture.bytes.end(), '\n') + 1);
        for (const Finding& finding : findings) {
            EXPECT_LE(finding.line, lineCount);
            EXPECT_FALSE(finding.message.empty());
            // No real file has these faults; their UTF-8 is consistent.
            for (const char* absent :
                 {"utf16", "mixed-encoding", "nul-byte", "bad-cd", "bad-addon", "duplicate-section",
                  "empty-name", "scenario-extension", "outside-section", "no-equals", "stray-bom",
                  "undefined-byte", "long-value", "keys-in-duplicate"}) {
                EXPECT_NE(finding.code, absent) << finding.message;
            }
            // Every real campaign has a CD and a map; only headings and spacers lack them.
            if (finding.code == "missing-scenario") {
                // The error form is kept for sections that look like campaigns, so one here would
                // mean that a heading or spacer was taken for a campaign.
                EXPECT_EQ(finding.severity, Severity::Warning) << finding.message;
            }
        }
    }
}

TEST(CampaignCheck, RealFilesShowTheirKnownOddities) {
    SKIP_WITHOUT_REAL_FIXTURES();
    // The finding leaves out the line number, so these rows state that a problem occurs somewhere
    // in the file and not where.
    struct Known {
        const char* fixture;
        const char* finding;
    };
    const Known known[] = {
        // Campaign "GTC" is listed without a section.
        {"twisted-insurrection-client-Battle.ini", "error missing-section"},
        // "X=X" ten times: labels, and the same spacer listed again.
        {"twisted-insurrection-client-Battle.ini", "warning key-not-number"},
        {"twisted-insurrection-client-Battle.ini", "warning duplicate-entry"},
        // [SCORPION1] is listed only in a comment.
        {"southfar-cnc-battle.ini", "warning unlisted-campaign"},
        // A 0-based list: key 0 is never read, the last number is missing.
        {"cncnet-ts-client-Battle.ini", "warning key-out-of-range"},
        {"cncnet-ts-client-Battle.ini", "warning numbering-gap"},
        // Firestorm campaigns kept in a Tiberian Sun client list.
        {"cncnet-ts-client-Battle.ini", "warning other-kind-key"},
        // "Description= " and a last line "LongDescription= " without a newline.
        {"tse-client-BattleE.ini", "warning value-blanks"},
        {"dta-client-Battle.ini", "warning key-not-number"},
    };
    const auto fixtures = realFixtures();
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.fixture) + ": " + k.finding);
        const auto at = std::find_if(fixtures.begin(), fixtures.end(),
                                     [&](const Fixture& f) { return f.name == k.fixture; });
        // A misspelt or missing fixture stops the test here, before the iterator is dereferenced.
        ASSERT_NE(at, fixtures.end());
        const Lines found = check(at->bytes, fixtureKind(at->name));
        // The space put in front makes the match start at the severity, right after the line
        // number: "12 warning numbering-gap" ends with " warning numbering-gap".
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& line) {
            return line.ends_with(std::string(" ") + k.finding);
        }));
    }
}

}  // namespace
}  // namespace rv2
