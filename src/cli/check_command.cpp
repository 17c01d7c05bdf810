#include "check_command.h"

#include <optional>
#include <string_view>

#include "campaign_check.h"
#include "campaigns.h"
#include "paths.h"

namespace rv2 {

namespace {

constexpr std::string_view kUsage =
    "usage: ravelin2-cli campaigns check FILE... [--kind ts|fs] [--json] [--strict]";

struct CheckOptions {
    bool json = false;
    bool strict = false;
    std::optional<CampaignKind> kind;
    std::vector<std::string> files;
};

std::optional<CampaignKind> kindFromOption(std::string_view value) {
    if (value == "ts") {
        return CampaignKind::TiberianSun;
    }
    if (value == "fs") {
        return CampaignKind::Firestorm;
    }
    return std::nullopt;
}

// The options, or nullopt after a usage message on err.
std::optional<CheckOptions> parseOptions(const std::vector<std::string>& args, std::ostream& err) {
    CheckOptions options;
    bool filesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (filesOnly || arg.size() < 2 || arg.front() != '-') {
            options.files.push_back(arg);
        } else if (arg == "--") {
            filesOnly = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--kind" || arg.starts_with("--kind=")) {
            std::string_view value;
            if (arg != "--kind") {
                value = std::string_view(arg).substr(7);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            }
            options.kind = kindFromOption(value);
            if (!options.kind) {
                err << "--kind takes ts (battle.ini) or fs (battlefs.ini).\n" << kUsage << "\n";
                return std::nullopt;
            }
        } else {
            err << "Unknown option \"" << arg << "\".\n" << kUsage << "\n";
            return std::nullopt;
        }
    }
    if (options.files.empty()) {
        err << "No file to check.\n" << kUsage << "\n";
        return std::nullopt;
    }
    return options;
}

struct FileReport {
    std::string path;
    std::vector<Finding> findings;
    std::size_t errors = 0;
    std::size_t warnings = 0;
};

FileReport checkFile(FileSystem& fs, const std::string& path, std::optional<CampaignKind> kind) {
    FileReport report{path, {}};
    std::string bytes;
    const IoStatus status = fs.read(path, bytes);
    if (!kind) {
        kind = kindFromFileName(fileNamePart(path));
    }
    if (!status.ok()) {
        report.findings.push_back({0, Severity::Error, "unreadable",
                                   "Cannot open file \"" + path + "\". " + status.text});
    } else if (!kind) {
        report.findings.push_back(
            {0, Severity::Error, "unknown-kind",
             "The file name is neither battle.ini nor battlefs.ini; give --kind ts or --kind fs "
             "to check it."});
    } else {
        report.findings = checkCampaignFile(bytes, *kind);
    }
    for (const Finding& finding : report.findings) {
        ++(finding.severity == Severity::Error ? report.errors : report.warnings);
    }
    return report;
}

std::string counted(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

void writeText(const FileReport& report, std::ostream& out) {
    for (const Finding& finding : report.findings) {
        out << report.path;
        if (finding.line != 0) {
            out << ":" << finding.line;
        }
        out << ": " << severityName(finding.severity) << ": " << finding.message << " ["
            << finding.code << "]\n";
    }
    out << report.path << ": ";
    if (report.findings.empty()) {
        out << "no problems found\n";
    } else {
        out << counted(report.errors, "error") << ", " << counted(report.warnings, "warning")
            << "\n";
    }
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void writeJson(const std::vector<FileReport>& reports, std::ostream& out) {
    out << "[";
    for (std::size_t r = 0; r < reports.size(); ++r) {
        const FileReport& report = reports[r];
        out << (r == 0 ? "\n" : ",\n") << "  {\"file\": " << jsonString(report.path)
            << ", \"errors\": " << report.errors << ", \"warnings\": " << report.warnings
            << ", \"findings\": [";
        for (std::size_t f = 0; f < report.findings.size(); ++f) {
            const Finding& finding = report.findings[f];
            out << (f == 0 ? "\n" : ",\n") << "    {\"line\": " << finding.line
                << ", \"severity\": " << jsonString(severityName(finding.severity))
                << ", \"code\": " << jsonString(finding.code)
                << ", \"message\": " << jsonString(finding.message) << "}";
        }
        out << (report.findings.empty() ? "]}" : "\n  ]}");
    }
    out << (reports.empty() ? "]\n" : "\n]\n");
}

}  // namespace

int runCampaignsCheck(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                      std::ostream& err) {
    const std::optional<CheckOptions> options = parseOptions(args, err);
    if (!options) {
        return 2;
    }
    std::vector<FileReport> reports;
    bool failed = false;
    for (const std::string& path : options->files) {
        FileReport report = checkFile(fs, path, options->kind);
        failed = failed || report.errors > 0 || (options->strict && report.warnings > 0);
        if (!options->json) {
            writeText(report, out);
        }
        reports.push_back(std::move(report));
    }
    if (options->json) {
        writeJson(reports, out);
    }
    return failed ? 1 : 0;
}

}  // namespace rv2
