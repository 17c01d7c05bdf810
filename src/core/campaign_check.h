#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/campaigns.h"
#include "core/file_bytes.h"

// Finds what would make the game or this editor show a campaign list file
// wrongly, or what looks like a slip. Reads the bytes only.
namespace rv2 {

enum class Severity {
    Error,    // the game or the editor shows the list or a campaign wrongly
    Warning,  // suspicious, or text that readers change
};

// One finding. The codes are stable; a code keeps its meaning, and its
// severity changes only where noted.
//
// About the whole file (line 0; the command line adds "unreadable" and "unknown-kind"):
//   utf16               error    UTF-16 text, with or without a byte-order mark; nothing else
//                                is checked
//   too-large           error    4 GiB or more; nothing else is checked
//   missing-battles     warning  no [Battles] section
// About one line:
//   outside-section     error    an entry before the first section header (warning: other text
//                                there)
//   no-equals           error    a line without "=" in [Battles] (warning: in another section)
//   stray-bom           error    a UTF-8 byte-order mark that hides a header or key (warning:
//                                inside text)
//   nul-byte            error    a NUL byte in the line
//   mixed-encoding      error    a line in another encoding than the rest of the file
//   undefined-byte      warning  bytes that are no character of Windows-1252
//   long-value          warning  a value longer than readers with a 2,048-byte buffer read
//   value-blanks        warning  blanks at either end of a value, which readers drop
//   quoted-value        warning  a value in quotes, which readers remove
//   duplicate-section   warning  a line in a repeated section (error: a repeated [Battles], or
//                                the repeat that holds a listed campaign's keys)
//   duplicate-key       warning  a key repeated in a section
//   key-not-number, leading-zero, key-out-of-range
//                       warning  a [Battles] key outside 1..count, the only keys that the original
//                                editor reads (this one lists such a list in file order)
//   numbering-gap       warning  on the [Battles] header: numbers 1..count without a key
//   empty-name          error    a [Battles] entry that names no campaign
//   missing-section     error    a listed campaign without a section, on the entry that lists it
//                                first
//   duplicate-entry     warning  a campaign listed again
//   keys-in-duplicate   error    on a listed campaign's first header: it holds no campaign key,
//                                a repeat of the section does, and readers see only the first
//   unlisted-campaign   warning  a campaign section that [Battles] does not list
//   missing-scenario    error    a campaign without a Scenario (warning: without a CD either, as
//                                headings and spacers of campaign menus are)
//   scenario-extension  warning  a Scenario that does not end in ".map"
//   bad-cd, bad-addon   error    a CD or RequiredAddon value the game does not know
//   other-kind-key      warning  FinalMovie in battlefs.ini, RequiredAddon in battle.ini
struct Finding {
    std::size_t line = 0;  // 1-based; 0 for the whole file
    Severity severity = Severity::Error;
    std::string code;     // stable short id, such as "missing-section"
    std::string message;  // one sentence, UTF-8; names and values cut to about 80 characters
};

std::string_view severityName(Severity severity);

// How the check looks at lines: the commonest forms decided at once, or every
// line the general way. Both give the same findings; tests and the fuzz target
// compare them.
enum class LineScan { Common, General };

// How the check splits the file: into pieces that end just after the first
// line feed from `pieceBytes` on, which `workers` threads beside the calling
// one look at ahead of the check (none: the pieces are taken in turn). The
// findings are the same for any split.
struct CheckSplit {
    std::size_t workers = 0;
    std::size_t pieceBytes = 0;
};

// The split that pays for a file of this size on this machine.
CheckSplit checkSplitFor(std::size_t fileSize);

// One pass over the file's lines and one over its [Battles] list; the findings
// in line order (whole-file findings first). File text quoted in messages is
// converted to UTF-8. Only the names of the sections and of the listed
// campaigns are noted, as views into the bytes.
std::vector<Finding> checkCampaignFile(std::string_view bytes, CampaignKind kind,
                                       LineScan scan = LineScan::Common);
std::vector<Finding> checkCampaignFile(std::string_view bytes, CampaignKind kind, LineScan scan,
                                       const CheckSplit& split);
// The same, letting go of each piece of the file once it is taken (of the
// [Battles] list's pieces, whose names are looked at again, and of the last
// few pieces of a file whose pieces are summarised ahead, when the file is),
// so that of a file's own pages only those in flight and those looked at
// again stay.
std::vector<Finding> checkCampaignFile(const FileBytes& file, CampaignKind kind);

}  // namespace rv2
