/*
 * Implements the fix command: it checks the options, mends each named file through
 * fixCampaignList, and reports the result as text or JSON. The work runs inside runWriteCommand,
 * which may swap in a dry-run file system and drop the command's own output, so the inner function
 * has to use the run and files it is given. A file that cannot be fixed is reported and skipped,
 * and the others are still handled. The status is worked out once at the end from what happened to
 * each file.
 */
#include "cli/fix_command.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <future>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <variant>

#include "cli/arguments.h"
#include "cli/check_command.h"
#include "cli/dry_run.h"
#include "cli/json.h"
#include "core/campaign_fix.h"
#include "core/paths.h"

namespace rv2::cli {

namespace {

// The options are listed here, in the usage text and in kOptions; a new one belongs in each of
// them.
constexpr std::string_view kHelp =
    R"(usage: ravelin2-cli campaigns fix FILE... [--kind ts|fs] [--list-unlisted]
                         [--drop-dangling] [--normalise-values] [--dry-run] [--json]

Mends what "campaigns check" finds where there is one safe answer, in one
locked all-or-nothing write per file:
  - a numbered [Battles] list with gaps, starting at 0, with a number twice or
    with leading zeros is renumbered 1..n in the order of the file (a list
    numbered 1..n in another order keeps that order); a list whose keys are
    names is left as it is
  - a campaign listed again loses its later entries, unless its section has no
    Scenario (headings and spacers of a campaign menu are listed many times)
  - with --list-unlisted, campaign sections that no entry lists are listed
    after the others, under the lowest free numbers
  - with --drop-dangling, entries that name no section are dropped
  - with --normalise-values, values are written without the blanks around
    them and the one pair of quotes that readers strip (quotes that keep
    blanks or other quotes stay)
Entries without "=", entries before the first section and everything else are
left for a person. Every other byte, comment, blank line, line end and the
encoding stay as they are. A second fix changes nothing.

Each mend is one line, FILE:LINE: fixed: message [code], on its line of the
file as it was; then what check finds in the mended file, on its lines, as
check prints it; then a summary.

Options:
  --kind ts|fs        Tiberian Sun or Firestorm; by default from the file name
                      (battle.ini or battlefs.ini, any case), needed for other names
  --list-unlisted     list the campaign sections that no entry lists
  --drop-dangling     drop the entries that name no section
  --normalise-values  write values without the blanks and quotes readers strip
  --dry-run           write nothing; print the changes as a unified diff
  --json              print one JSON document: per file its mends and findings
                      (with --dry-run: the changed line ranges)
  --raw               with --dry-run: show the diff as the file's bytes

Exit status: 0 every file is left without errors, 1 errors remain or a file
could not be fixed, 2 wrong command line. With --dry-run: 0, or 1 where the
write would fail.
)";

constexpr OptionSpec kOptions[] = {{"--kind", true},
                                   {"--list-unlisted"},
                                   {"--drop-dangling"},
                                   {"--normalise-values"},
                                   {"--dry-run"},
                                   {"--json"},
                                   {"--raw"}};

// The closing 1 and maximum match "FILE...": one file at least, with no upper limit.
constexpr CommandSyntax kSyntax{
    "ravelin2-cli campaigns fix FILE... [--kind ts|fs] [--list-unlisted] [--drop-dangling] "
    "[--normalise-values] [--dry-run] [--json] [--raw]",
    kHelp,
    "ravelin2-cli campaigns fix --help",
    kOptions,
    1,
    std::numeric_limits<std::size_t>::max()};

// Adds a plain s for any number but 1: "0 mends", "1 mend", "2 mends". It suits words with a
// regular plural only.
std::string counted(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The mend lines of one run of the result's mends, as writeText prints them,
// into `lines` (emptied first).
void mendLines(const std::string& path, const FixResult& result, std::size_t run,
               std::string& lines) {
    // Clearing keeps the string's capacity, which is why writeText hands used strings back in.
    lines.clear();
    result.forEachMend(run, [&](const Mend& mend) {
        // Room enough for a 64-bit number, which takes at most 20 characters. to_chars adds no
        // terminating null, so the length comes from `end`.
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, mend.line).ptr;
        appendAll(lines,
                  {path, ":", std::string_view(digits, static_cast<std::size_t>(end - digits)),
                   ": fixed: "});
        result.appendMessage(lines, mend);
        appendAll(lines, {" [", mend.code(), "]\n"});
    });
}

void writeText(const std::string& path, const FixResult& result, std::ostream& out) {
    // A renumbered list has a mend for each entry: the runs of lines are
    // worded a few at the same time, in threads of their own, and go out in
    // order, each run in one write; the texts of the runs written are used
    // again. Where no thread can be started, a run is worded when its turn
    // comes (the deferred policy).
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    // Holds up to `threads` runs, oldest first, which keeps the output in order.
    // hardware_concurrency may give 0 when the number is unknown, hence the lower bound of 1; a
    // machine with 16 gets 8.
    std::deque<std::future<std::string>> pending;
    std::vector<std::string> spare;
    // The second condition drains the queue: the last runs are still pending when `run` reaches
    // mendRuns().
    for (std::size_t run = 0; run < result.mendRuns() || !pending.empty();) {
        while (pending.size() < threads && run < result.mendRuns()) {
            std::string lines;
            if (!spare.empty()) {
                lines = std::move(spare.back());
                spare.pop_back();
            }
            // `run` is captured by value because it is raised right below, while the task may not
            // have started. `path` and `result` are references, which is sound as each future is
            // collected before the function returns.
            pending.push_back(std::async(std::launch::async | std::launch::deferred,
                                         [&path, &result, run, lines = std::move(lines)]() mutable {
                                             mendLines(path, result, run, lines);
                                             // The captured string is not a local variable of the
                                             // lambda, so without std::move it would be copied,
                                             // and its buffer would not travel back for reuse.
                                             return std::move(lines);
                                         }));
            ++run;
        }
        // Waits for the oldest run, or words it here when it was deferred, and rethrows what the
        // task threw. The string goes to `spare` first and is printed from there.
        spare.push_back(pending.front().get());
        out << spare.back();
        pending.pop_front();
    }
    for (const Finding& finding : result.left) {
        writeReportLine(out, path, finding.line, severityName(finding.severity), finding.message,
                        finding.code);
    }
    // With 3 mends and 3 findings left, 1 of them an error, this ends as "battle.ini: 3 mends; 1
    // error, 2 warnings left".
    out << path << ": "
        << (result.mendCount == 0 ? "nothing to fix" : counted(result.mendCount, "mend")) << "; ";
    if (result.left.empty()) {
        out << "no problems found\n";
    } else {
        // Warnings are what remains after the errors, so errorsLeft must not exceed the number of
        // findings.
        out << counted(result.errorsLeft, "error") << ", "
            << counted(result.left.size() - result.errorsLeft, "warning") << " left\n";
    }
}

// Writes one array element without a line feed after it; the caller supplies the separator before
// it and closes the array.
void writeJson(const std::string& path, const FixResult& result, std::string_view separator,
               std::ostream& out) {
    out << separator << "  {\"file\": " << jsonString(path)
        << ", \"changed\": " << (result.changed ? "true" : "false") << ", \"fixed\": [";
    // Declared outside the loop over runs, so the first mend of a later run still gets its comma.
    std::string_view before = "\n";
    for (std::size_t run = 0; run < result.mendRuns(); ++run) {
        result.forEachMend(run, [&](const Mend& mend) {
            out << before << "    {\"line\": " << mend.line
                << ", \"code\": " << jsonString(mend.code())
                << ", \"message\": " << jsonString(result.message(mend)) << "}";
            before = ",\n";
        });
    }
    // An empty list closes as "[]" on the same line; after a mend the bracket goes on a new line.
    // This relies on mendCount being 0 exactly when the loop above printed nothing.
    out << (result.mendCount == 0 ? "]" : "\n  ]") << ", \"errors\": " << result.errorsLeft
        << ", \"warnings\": " << result.left.size() - result.errorsLeft << ", \"findings\": [";
    for (std::size_t f = 0; f < result.left.size(); ++f) {
        out << (f == 0 ? "\n" : ",\n") << "    " << findingJson(result.left[f]);
    }
    out << (result.left.empty() ? "]}" : "\n  ]}");
}

}  // namespace

int runCampaignsFix(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                    std::ostream& err) {
    return runCommand(args, kSyntax, out, err, [&](const CommandRun& command) {
        const Result<std::optional<CampaignKind>> kind = kindOption(command.arguments);
        // Wrong options end the command here, before a file is opened.
        if (!kind) {
            return command.usage(kind.message());
        }
        const bool dryRun = command.has("--dry-run");
        if (command.has("--raw") && (!dryRun || command.has("--json"))) {
            return command.usage(
                "--raw shows a dry run's diff as bytes; it needs --dry-run, not --json");
        }
        // A dry run shows the diff only: neither the mends nor what is left are asked.
        const FixOptions options{command.has("--list-unlisted"), command.has("--drop-dangling"),
                                 command.has("--normalise-values"), !dryRun};
        const bool json = command.has("--json");
        return runWriteCommand(command, fs, [&](const CommandRun& run, FileSystem& files) {
            // Kept apart from errorsLeft because the two weigh differently in a dry run.
            bool failed = false;
            bool errorsLeft = false;
            std::string_view separator = "\n";
            if (json) {
                run.out << "[";
            }
            for (const std::string& path : run.arguments.positionals) {
                // A given --kind holds for each file. Without it the name decides file by file, so
                // battle.ini and battlefs.ini can be fixed in one call.
                const std::optional<CampaignKind> fileKind =
                    kind->has_value() ? *kind : kindFromFileName(fileNamePart(path));
                if (!fileKind) {
                    run.failure("cannot tell from the name \"" + fileNamePart(path) +
                                "\" whether it is a Tiberian Sun or a Firestorm file; give "
                                "--kind ts|fs");
                    failed = true;
                    continue;
                }
                const Result<FixResult> result = fixCampaignList(files, *fileKind, path, options);
                if (!result) {
                    run.failure(result.message());
                    // Files mended earlier in the loop stay mended; the failure shows in the exit
                    // status.
                    failed = true;
                    continue;
                }
                errorsLeft = errorsLeft || result->errorsLeft > 0;
                if (json) {
                    writeJson(path, *result, separator, run.out);
                    // Changed only once a file has been printed, so a skipped file leaves no stray
                    // comma.
                    separator = ",\n";
                } else {
                    writeText(path, *result, run.out);
                }
            }
            if (json) {
                // If no file got as far as printing, the array closes as "[]" and stays valid
                // JSON.
                run.out << (separator == "\n" ? "]\n" : "\n]\n");
            }
            // A dry run does not ask what is left, so errorsLeft has no say there and a failed
            // file alone gives 1. runWriteCommand can still turn a 0 into a failure when a file
            // changed meanwhile.
            return failed || (errorsLeft && !dryRun) ? kExitFailure : kExitSuccess;
        });
    });
}

}  // namespace rv2::cli
