#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/campaign_check.h"
#include "core/campaigns.h"
#include "core/encoding.h"
#include "core/file_bytes.h"
#include "core/filesystem.h"
#include "core/result.h"

// Mends the faults of a campaign list file that have one safe mechanical
// answer, and leaves every other byte as it was.
namespace rv2 {

struct FixOptions {
    bool listUnlisted = false;     // list campaign sections that no entry lists
    bool dropDangling = false;     // drop entries that name no section
    bool normaliseValues = false;  // write values without the blanks and quotes readers strip
    // List the mends and what a check of the mended file finds; without, the
    // result holds the mended file only (a dry run shows just the change).
    bool report = true;
    // About how many bytes of the list a thread reads, looks for later
    // listings in or writes at a time; tests make it small.
    std::size_t listPieceSize = std::size_t{1} << 18;
};

// One change, on its line of the file as it was read. FixResult::message
// words it from the line.
struct Mend {
    enum class Kind : unsigned char {
        // A key renumbered, by why List does not show it as it stands.
        Gap,
        LeadingZero,
        OutOfRange,
        NumberTwice,
        ValueBlanks,
        ValueQuotes,
        EmptyName,    // the entry dropped
        NoSection,    // the entry dropped
        ListedAgain,  // the entry dropped
        Listed,       // an unlisted section listed
    };
    std::size_t line = 0;    // 1-based
    std::size_t number = 0;  // the new key, or the line that lists the campaign first
    // The line as read, a view into the file's bytes; for Listed the section's name.
    std::string_view text;
    Kind kind = Kind::Gap;

    bool renumbered() const { return kind <= Kind::NumberTwice; }
    // The code of the finding it mends.
    std::string_view code() const;
};

class FixPlan;

struct FixResult {
    // The mended file: runs of the bytes as read and of new lines, in order.
    // The views stay valid while the bytes given to the fix and this result live.
    std::vector<std::string_view> pieces;
    bool changed = false;
    TextEncoding encoding = TextEncoding::Windows1252;
    std::size_t mendCount = 0;
    std::vector<Finding> left;   // what a check of the mended file finds, on its lines
    std::size_t errorsLeft = 0;  // findings of `left` that are errors
    // What the pieces point into besides the bytes given.
    std::shared_ptr<const void> storage;
    FileBytes read;  // the file's bytes, when fixCampaignList read them
    // What the mends are found from again: a renumbered list has a mend for
    // each entry, so none is kept; each is worded from its line.
    std::shared_ptr<const FixPlan> plan;

    // The mends in line order come in runs, each found on its own (a few at
    // the same time, if the caller likes): a run is some thousands of them.
    std::size_t mendRuns() const;
    void forEachMend(std::size_t run, const std::function<void(const Mend&)>& visit) const;
    // Every mend, in line order.
    std::vector<Mend> mends() const;

    // The mended file as one text.
    std::string text() const;
    // The mend in one sentence, UTF-8.
    std::string message(const Mend& mend) const;
    void appendMessage(std::string& out, const Mend& mend) const;
};

// Appends the parts to the text, which grows once: reports have a line for
// each of a million mends.
inline void appendAll(std::string& out, std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    std::size_t at = out.size();
    out.resize(at + size);
    for (const std::string_view part : parts) {
        std::memcpy(out.data() + at, part.data(), part.size());
        at += part.size();
    }
}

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
