#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/campaign_check.h"
#include "core/campaigns.h"
#include "core/filesystem.h"
#include "core/result.h"

// Mends the faults of a campaign list file that have one safe mechanical
// answer, and leaves every other byte as it was.
namespace rv2 {

struct FixOptions {
    bool listUnlisted = false;     // list campaign sections that no entry lists
    bool dropDangling = false;     // drop entries that name no section
    bool normaliseValues = false;  // write values without the blanks and quotes readers strip
};

// One change, on its line of the file as it was read.
struct Mend {
    std::size_t line = 0;  // 1-based
    std::string code;      // the code of the finding it mends
    std::string message;   // one sentence, UTF-8
};

struct FixResult {
    std::string bytes;  // the mended file
    bool changed = false;
    std::vector<Mend> mends;     // in line order
    std::vector<Finding> left;   // what a check of the mended file finds, on its lines
    std::size_t errorsLeft = 0;  // findings of `left` that are errors
};

// The mends, on the file's bytes:
// - a numbered "Battles" list with gaps, 0-based, with a number twice or with
//   leading zeros is renumbered 1..n in file order (a list that is 1..n in
//   another order closes gaps in its own order); a list with a key that is not
//   a number is left as it is;
// - a campaign listed again is dropped, unless its section has no Scenario
//   (headings and spacers of a campaign menu are listed many times);
// - with the options, the unlisted sections are listed after the others
//   under the lowest free numbers, entries that name no section dropped, and
//   values written without the blanks and one pair of quotes that readers strip.
FixResult fixCampaignFile(std::string_view bytes, CampaignKind kind, const FixOptions& options);

// The same on the file at `path`, in one locked all-or-nothing write that is
// made only when the bytes change. A missing file is an error.
Result<FixResult> fixCampaignList(FileSystem& fs, CampaignKind kind, const std::string& path,
                                  const FixOptions& options);

}  // namespace rv2
