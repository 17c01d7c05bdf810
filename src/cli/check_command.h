#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/filesystem.h"

namespace rv2::cli {

// `ravelin2-cli campaigns check FILE... [--kind ts|fs] [--json] [--strict]`;
// args are the words after "campaigns check". Reads only. Returns 0 without
// errors, 1 with errors (with --strict also with warnings), 2 on usage errors.
int runCampaignsCheck(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                      std::ostream& err);

}  // namespace rv2::cli
