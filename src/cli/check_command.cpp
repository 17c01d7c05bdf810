/*
 * Checks one or more campaign list files and reports the findings as text lines or as one JSON
 * document, without changing the files. For each path a report is built by reading the bytes,
 * passing them to checkCampaignFile and counting the results by severity. Text is written as soon
 * as a file is done, whereas JSON waits until all reports are collected. A problem in one file
 * does not stop the others but is remembered for the exit status. The kind option and the
 * formatting of a single finding are kept outside the unnamed namespace, so other commands can
 * share them.
 */
#include "cli/check_command.h"

#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "cli/arguments.h"
#include "cli/json.h"
#include "core/campaign_check.h"
#include "core/campaigns.h"
#include "core/ini.h"
#include "core/paths.h"
#include "core/project_file.h"

namespace rv2::cli {

namespace {

constexpr std::string_view kHelp =
    R"(usage: ravelin2-cli campaigns check FILE... [--kind ts|fs] [--json] [--strict]

Finds what would make the game or this editor show a campaign list wrongly:
entries without a section and sections no entry lists, campaigns listed
twice, numbering that the original editor cannot show whole, [Battles] lines
without "=", entries before the first section header, repeated sections and
keys, CD, RequiredAddon and Scenario values, values that readers change
(blanks at either end, quotes, more than 2,047 bytes), stray byte-order marks,
NUL bytes, bytes that are no character of Windows-1252, and mixed or UTF-16
text. The files are only read.

Each finding is one line, FILE:LINE: error|warning: message [code]; a finding
about the whole file (it cannot be read or changed while it was read, it is
UTF-16, it has no [Battles]) has no LINE: FILE: error|warning: message
[code]. Names and values in messages are cut after 80 characters. After its
findings, each file gets a line FILE: N errors, N warnings, or FILE: no
problems found.

Options:
  --kind ts|fs   Tiberian Sun or Firestorm; by default from the file name
                 (battle.ini or battlefs.ini, any case), needed for other names
  --json         print one JSON document: a list of {"file", "errors",
                 "warnings", "findings"}, each finding {"line", "severity",
                 "code", "message"}; "line" is null for a whole-file finding
  --strict       fail on warnings too

Exit status: 0 no errors, 1 errors found (with --strict also warnings) or a
file that cannot be checked, 2 wrong command line.
)";

constexpr OptionSpec kOptions[] = {{"--kind", true}, {"--json"}, {"--strict"}};

// At least one file is needed, and the largest size_t as the upper limit means that there is
// practically none.
constexpr CommandSyntax kSyntax{
    "ravelin2-cli campaigns check FILE... [--kind ts|fs] [--json] [--strict]",
    kHelp,
    "ravelin2-cli campaigns check --help",
    kOptions,
    1,
    std::numeric_limits<std::size_t>::max()};

// The two counts are filled once the findings are final and together equal their number; code that
// changes the findings later has to count again.
struct FileReport {
    std::string path;
    std::vector<Finding> findings;
    std::size_t errors = 0;
    std::size_t warnings = 0;
};

// The kind is taken by value, so what is derived from one file's name does not carry over to the
// next. A read failure is reported as a finding like any other, which gives it a place in the
// output and in the exit status.
FileReport checkFile(FileSystem& fs, const std::string& path, std::optional<CampaignKind> kind) {
    FileReport report{path, {}};
    if (!kind) {
        kind = kindFromFileName(fileNamePart(path));
    }
    // Without a kind the file is only read, as a file that cannot be read says so first.
    FileBytes bytes;
    // The status is tested before the missing kind, so an unreadable file with an unknown name
    // gets one finding, "unreadable", and not "unknown-kind".
    const IoStatus status = fs.readToLook(path, bytes, FileSystem::Look::InTurn);
    if (!status.ok()) {
        report.findings.push_back(
            {0, Severity::Error, "unreadable", cannotOpenFile(path, status.text)});
    } else if (!kind) {
        report.findings.push_back(
            {0, Severity::Error, "unknown-kind",
             "The file name is neither battle.ini nor battlefs.ini; give --kind ts or --kind fs "
             "to check it."});
    } else {
        // Uses the kind from --kind if there was one, else the one from the file name; the branch
        // above has ruled out that both are missing.
        report.findings = checkCampaignFile(bytes, *kind);
        // The findings of bytes that another program changed meanwhile are of no file.
        if (bytes.changed()) {
            // Replaces the whole list and does not add to it. The test has to follow the check, so
            // that a change during the check is noticed too.
            report.findings = {{0, Severity::Error, "unreadable", changedWhileRead(path)}};
        }
    }
    for (const Finding& finding : report.findings) {
        // The condition picks which of the two counters is raised; any severity other than Error
        // counts as a warning.
        ++(finding.severity == Severity::Error ? report.errors : report.warnings);
    }
    return report;
}

// Gives "0 errors", "1 error", "2 errors": only exactly one goes without the s.
std::string counted(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

void writeText(const FileReport& report, std::ostream& out) {
    for (const Finding& finding : report.findings) {
        writeReportLine(out, report.path, finding.line, severityName(finding.severity),
                        finding.message, finding.code);
    }
    out << report.path << ": ";
    if (report.findings.empty()) {
        out << "no problems found\n";
    } else {
        out << counted(report.errors, "error") << ", " << counted(report.warnings, "warning")
            << "\n";
    }
}

void writeJson(const std::vector<FileReport>& reports, std::ostream& out) {
    out << "[";
    for (std::size_t r = 0; r < reports.size(); ++r) {
        const FileReport& report = reports[r];
        // The comma is written before each report but the first, so none is left over at the end.
        // The findings inside follow the same pattern, and a file without any gets "[]" on its own
        // line.
        out << (r == 0 ? "\n" : ",\n") << "  {\"file\": " << jsonString(report.path)
            << ", \"errors\": " << report.errors << ", \"warnings\": " << report.warnings
            << ", \"findings\": [";
        for (std::size_t f = 0; f < report.findings.size(); ++f) {
            out << (f == 0 ? "\n" : ",\n") << "    " << findingJson(report.findings[f]);
        }
        out << (report.findings.empty() ? "]}" : "\n  ]}");
    }
    out << (reports.empty() ? "]\n" : "\n]\n");
}

}  // namespace

// Has three outcomes: an error for a wrong word, an empty optional when --kind was not given, and
// otherwise the kind. A caller has to test the Result first and then the optional inside it.
Result<std::optional<CampaignKind>> kindOption(const Arguments& arguments) {
    const auto value = arguments.value("--kind");
    if (!value) {
        return std::optional<CampaignKind>();
    }
    if (ini::sameName(*value, "ts")) {
        return std::optional(CampaignKind::TiberianSun);
    }
    if (ini::sameName(*value, "fs")) {
        return std::optional(CampaignKind::Firestorm);
    }
    return Error{"--kind takes ts or fs"};
}

void writeReportLine(std::ostream& out, std::string_view path, std::size_t line,
                     std::string_view label, std::string_view message, std::string_view code) {
    out << path;
    if (line != 0) {
        out << ":" << line;
    }
    out << ": " << label << ": " << message << " [" << code << "]\n";
}

// Returns the bare object without indentation or line break, which are left to the caller. The
// line is a JSON number, and the texts go through jsonString so that quotes in a message cannot
// break the document.
std::string findingJson(const Finding& finding) {
    // A finding about the whole file has no line.
    return "{\"line\": " + (finding.line == 0 ? "null" : std::to_string(finding.line)) +
           ", \"severity\": " + jsonString(severityName(finding.severity)) +
           ", \"code\": " + jsonString(finding.code) +
           ", \"message\": " + jsonString(finding.message) + "}";
}

int runCampaignsCheck(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                      std::ostream& err) {
    return runCommand(args, kSyntax, out, err, [&](const CommandRun& run) {
        // Settled before the loop, so a wrong word ends the command before any file is read or any
        // output is written.
        const Result<std::optional<CampaignKind>> kind = kindOption(run.arguments);
        if (!kind) {
            return run.usage(kind.message());
        }
        const bool json = run.has("--json");
        const bool strict = run.has("--strict");
        std::vector<FileReport> reports;
        bool failed = false;
        for (const std::string& path : run.arguments.positionals) {
            FileReport report = checkFile(fs, path, *kind);
            // Once set it stays set, and the loop still goes on to the remaining files. A file
            // with 0 errors and 2 warnings fails only with --strict.
            failed = failed || report.errors > 0 || (strict && report.warnings > 0);
            if (!json) {
                writeText(report, out);
            }
            // The report is moved away here, so the status and the text output above have to be
            // done with it first.
            reports.push_back(std::move(report));
        }
        if (json) {
            // Written after the loop because all files share one JSON list; in this mode nothing
            // else goes to out from here.
            writeJson(reports, out);
        }
        return failed ? kExitFailure : kExitSuccess;
    });
}

}  // namespace rv2::cli
