#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "core/text_codec.h"

namespace rv2::cli {

// The text as a JSON string literal, quotes included. Quotes, backslashes and
// control characters are escaped; a byte that is not part of valid UTF-8
// becomes U+FFFD, so the output is always valid UTF-8 JSON.
std::string jsonString(std::string_view utf8);
// The same text appended to `out` without the quotes. Text cut after any
// ASCII byte gives the same in its parts as whole.
void appendJsonText(std::string& out, std::string_view utf8);

// How many bytes of a file's text writeJsonText converts at a time; texts of
// twice as many or more are converted in parts at once.
constexpr std::size_t kJsonPieceSize = std::size_t{1} << 18;
// Text of a file as a JSON string literal, shown as the codec shows it,
// converted and written in blocks, so that no copy of a long text is held.
void writeJsonText(std::ostream& out, std::string_view text, const TextCodec& codec,
                   std::size_t pieceSize = kJsonPieceSize);

}  // namespace rv2::cli
