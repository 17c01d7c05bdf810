#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/campaigns.h"

// Finds what would make the game or this editor show a campaign list file
// wrongly, or what looks like a slip. Reads the bytes only.
namespace rv2 {

enum class Severity {
    Error,    // the game or the editor shows the list or a campaign wrongly
    Warning,  // suspicious, or text that readers change
};

struct Finding {
    std::size_t line = 0;  // 1-based; 0 for the whole file
    Severity severity = Severity::Error;
    std::string code;     // stable short id, such as "missing-section"
    std::string message;  // one sentence, UTF-8
};

std::string_view severityName(Severity severity);

// One pass over the file's lines; the findings in line order (whole-file
// findings first). File text quoted in messages is converted to UTF-8.
std::vector<Finding> checkCampaignFile(std::string_view bytes, CampaignKind kind);

}  // namespace rv2
