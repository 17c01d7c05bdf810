#pragma once

#include <string>
#include <string_view>

namespace rv2::cli {

// The text as a JSON string literal, quotes included. Quotes, backslashes and
// control characters are escaped; a byte that is not part of valid UTF-8
// becomes U+FFFD, so the output is always valid UTF-8 JSON.
std::string jsonString(std::string_view utf8);
// The same text appended to `out` without the quotes. Text cut after any
// ASCII byte gives the same in its parts as whole.
void appendJsonText(std::string& out, std::string_view utf8);

}  // namespace rv2::cli
