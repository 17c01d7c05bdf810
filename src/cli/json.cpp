#include "cli/json.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/encoding.h"
#include "core/ini.h"

namespace rv2::cli {

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t validSequenceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return isValidUtf8(text.substr(at, length)) && at + length <= text.size() ? length : 0;
}

// Where the run from `at` of bytes that stand as they are ends: ASCII from
// the space up but quotes and backslashes, looked at eight bytes at a time.
std::size_t plainRun(std::string_view text, std::size_t at) {
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        const std::uint64_t special = ini::zeroBytes(word & ini::spreadByte('\xE0')) |
                                      (word & ini::spreadByte('\x80')) |
                                      ini::zeroBytes(word ^ ini::spreadByte('"')) |
                                      ini::zeroBytes(word ^ ini::spreadByte('\\'));
        if (special != 0) {
            return at + ini::firstMarkedByte(special);
        }
    }
    while (at < text.size() && text[at] >= 0x20 && text[at] != '"' && text[at] != '\\') {
        ++at;
    }
    return at;
}

}  // namespace

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    appendJsonText(out, utf8);
    out += '"';
    return out;
}

void appendJsonText(std::string& out, std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t plain = plainRun(utf8, at);
        out.append(utf8.substr(at, plain - at));
        at = plain;
        if (at == utf8.size()) {
            break;
        }
        const char c = utf8[at];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else if (const std::size_t length = validSequenceAt(utf8, at)) {
            out.append(utf8.substr(at, length));
            at += length;
            continue;
        } else {
            out += "\xEF\xBF\xBD";
        }
        ++at;
    }
}

}  // namespace rv2::cli
