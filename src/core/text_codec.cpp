/*
 * Converts text between a file's encoding and UTF-8, in both directions. Showing text gives no
 * error, while storing it can fail with a message that names the first character the encoding
 * cannot hold. With raw_ set, text passes unconverted and unchecked.
 */
#include "core/text_codec.h"

#include <cstdio>

namespace rv2 {

namespace {

// Expects the first byte of a valid sequence; a continuation byte would count as 4.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    return (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// The first character of valid UTF-8 text that the encoding cannot hold,
// with its code point as "U+XXXX".
std::string firstUnencodable(std::string_view utf8, TextEncoding encoding) {
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = sequenceLength(lead);
        const std::string_view character = utf8.substr(at, length);
        if (!fromUtf8(character, encoding)) {
            // The mask drops the length bits of the first byte. E4 B8 AD has length 3, so E4 & 0F
            // = 4, then 138 and 4E2D in hex, shown as U+4E2D.
            char32_t code = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t i = 1; i < length; ++i) {
                code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
            }
            char number[16];
            std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code));
            return "\"" + std::string(character) + "\" (" + number + ")";
        }
        at += length;
    }
    return {};
}

}  // namespace

std::string TextCodec::shown(std::string_view fileText) const {
    if (raw_) {
        return std::string(fileText);
    }
    // A byte that is not valid in a UTF-8 file shows as U+FFFD, as JSON shows it.
    return encoding_ == TextEncoding::Utf8 ? validUtf8(fileText) : toUtf8(fileText, encoding_);
}

void TextCodec::appendShown(std::string& out, std::string_view fileText) const {
    // Saves the temporary string that shown() would build.
    if (raw_ || isAscii(fileText)) {
        out.append(fileText);
    } else {
        out += shown(fileText);
    }
}

Result<std::string> TextCodec::stored(std::string_view utf8, std::string_view what) const {
    if (raw_) {
        return std::string(utf8);
    }
    // Has to come before firstUnencodable, which steps by the lengths that the lead bytes give.
    if (!isValidUtf8(utf8)) {
        return Error{std::string(what) + " is not valid UTF-8."};
    }
    if (auto text = fromUtf8(utf8, encoding_)) {
        return std::move(*text);
    }
    return Error{std::string(what) + " holds " + firstUnencodable(utf8, encoding_) + ", which a " +
                 std::string(encodingName(encoding_)) + " file cannot hold."};
}

}  // namespace rv2
