// campaigns fix and the line diff on any bytes: a second fix changes nothing,
// each mend changes at most one line of the file, what is left is what a
// check of the mended file finds, the diff of the two texts turns the one
// into the other, and the diff of the fix's pieces is the same, also when
// made in parts; the list read, searched for later listings and written in
// parts of a few bytes gives the same fix.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/campaign_fix.h"
#include "core/text_codec.h"
#include "core/text_diff.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rv2;
    const FuzzInput input = splitInput(data, size);
    const std::string_view flags = input.field(0, "\x07");
    const auto bit = [&](int n) { return !flags.empty() && (flags.front() >> n & 1) != 0; };
    const FixOptions options{bit(0), bit(1), bit(2)};

    const FixResult result = fixCampaignFile(input.file, CampaignKind::TiberianSun, options);
    const std::string mended = result.text();
    FUZZ_CHECK(result.changed == (mended != input.file));
    FUZZ_CHECK(result.changed == (result.mendCount > 0));
    FUZZ_CHECK(result.mends().size() == result.mendCount);
    FUZZ_CHECK(!fixCampaignFile(mended, CampaignKind::TiberianSun, options).changed);

    // The list read, searched and written in parts of a few bytes: the same fix.
    FixOptions inStretches = options;
    inStretches.listPieceSize =
        1 + (flags.size() > 2 ? static_cast<unsigned char>(flags[2]) : 0) % 16;
    const FixResult stretched = fixCampaignFile(input.file, CampaignKind::TiberianSun, inStretches);
    FUZZ_CHECK(stretched.text() == mended);
    const std::vector<Mend> mends = result.mends();
    const std::vector<Mend> stretchedMends = stretched.mends();
    FUZZ_CHECK(stretchedMends.size() == mends.size());
    for (std::size_t i = 0; i < mends.size() && i < stretchedMends.size(); ++i) {
        FUZZ_CHECK(stretched.message(stretchedMends[i]) == result.message(mends[i]) &&
                   stretchedMends[i].line == mends[i].line);
    }

    // The diff of the pieces is the diff of the two texts.
    const TextCodec codec(TextEncoding::Windows1252, true);
    std::ostringstream written;
    writeUnifiedDiff(written, "f", input.file, result.pieces, codec);
    FUZZ_CHECK(written.str() == unifiedDiff("f", input.file, mended, codec));
    // Hashed, copied and shown in parts of a few bytes, as a long list is: the same.
    const std::size_t pieceSize =
        1 + (flags.size() > 1 ? static_cast<unsigned char>(flags[1]) : 0) % 32;
    std::ostringstream inParts;
    writeUnifiedDiff(inParts, "f", input.file, result.pieces, codec, pieceSize);
    FUZZ_CHECK(inParts.str() == written.str());

    // What is left is what a check of the mended file finds.
    const std::vector<Finding> checked = checkCampaignFile(mended, CampaignKind::TiberianSun);
    FUZZ_CHECK(result.left.size() == checked.size());
    for (std::size_t i = 0; i < checked.size() && i < result.left.size(); ++i) {
        FUZZ_CHECK(result.left[i].line == checked[i].line &&
                   result.left[i].code == checked[i].code &&
                   result.left[i].message == checked[i].message &&
                   result.left[i].severity == checked[i].severity);
    }

    // Only the mended lines go, and the last lines whose line end moves when
    // lines are added or dropped at the end of a file without a final one.
    if (const auto diff = ::diffLines(input.file, mended, 4 * result.mendCount + 8)) {
        FUZZ_CHECK(diff->removed.size() <= result.mendCount + 2);
    } else {
        FUZZ_CHECK(false);
    }

    std::string rebuilt;
    std::size_t next = 0;
    const std::vector<std::string_view> lines = linesOf(input.file, false);
    for (const DiffChange& change : rv2::diffLines(input.file, mended)) {
        const std::size_t first = change.oldStart - (change.oldCount == 0 ? 0 : 1);
        FUZZ_CHECK(first >= next && first + change.oldCount <= lines.size());
        for (; next < first; ++next) {
            rebuilt += lines[next];
        }
        std::string removed;
        for (std::size_t i = 0; i < change.oldCount; ++i) {
            removed += lines[next++];
        }
        FUZZ_CHECK(removed == change.oldText);
        rebuilt += change.newText;
    }
    for (; next < lines.size(); ++next) {
        rebuilt += lines[next];
    }
    FUZZ_CHECK(rebuilt == mended);
    return 0;
}
