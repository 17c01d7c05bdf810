#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/filesystem.h"

namespace rv2::cli {

// `ravelin2-cli campaigns fix FILE... [--kind ts|fs] [--list-unlisted]
// [--drop-dangling] [--normalise-values] [--dry-run] [--json] [--raw]`; args
// are the words after "campaigns fix". Returns 0 when every file is left
// without errors, 1 when errors remain or a file could not be fixed, 2 on
// usage errors; with --dry-run 0 unless a write would fail.
int runCampaignsFix(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                    std::ostream& err);

}  // namespace rv2::cli
