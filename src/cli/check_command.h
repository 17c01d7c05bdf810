#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "core/campaign_check.h"
#include "core/campaigns.h"
#include "core/filesystem.h"

namespace rv2::cli {

// The kind that --kind gives (ts or fs, any case), nullopt when it is not
// given; an error for the usage line for any other word.
Result<std::optional<CampaignKind>> kindOption(const Arguments& arguments);

// One line of a report: "FILE:LINE: LABEL: MESSAGE [CODE]", without ":LINE"
// for the whole file (line 0).
void writeReportLine(std::ostream& out, std::string_view path, std::size_t line,
                     std::string_view label, std::string_view message, std::string_view code);

// A finding as a JSON object.
std::string findingJson(const Finding& finding);

// `ravelin2-cli campaigns check FILE... [--kind ts|fs] [--json] [--strict]`;
// args are the words after "campaigns check". Reads only. Returns 0 without
// errors, 1 with errors (with --strict also with warnings), 2 on usage errors.
int runCampaignsCheck(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                      std::ostream& err);

}  // namespace rv2::cli
