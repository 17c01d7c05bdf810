#include "cli/json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/encoding.h"
#include "core/ini.h"
#include "core/parts.h"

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

namespace {

// Appends the text's JSON form to `json`, converted and escaped in blocks that
// each end at an ASCII byte, after which both the conversion and the escapes
// go on as in the whole text; calls flush(json) after each block.
template <class Flush>
void appendConverted(std::string& json, std::string& shown, std::string_view text,
                     const TextCodec& codec, const Flush& flush) {
    constexpr std::size_t kBlock = 1 << 16;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + kBlock);
        while (end < text.size() && static_cast<unsigned char>(text[end - 1]) >= 0x80) {
            ++end;
        }
        shown.clear();
        codec.appendShown(shown, text.substr(at, end - at));
        appendJsonText(json, shown);
        flush(json);
        at = end;
    }
}

}  // namespace

void writeJsonText(std::ostream& out, std::string_view text, const TextCodec& codec,
                   std::size_t pieceSize) {
    const auto write = [&](std::string& json) {
        out.write(json.data(), static_cast<std::streamsize>(json.size()));
        json.clear();
    };
    std::string json = "\"";
    std::string shown;
    if (text.size() < 2 * pieceSize) {
        appendConverted(json, shown, text, codec, write);
    } else {
        // Pieces cut at line starts, which follow an ASCII byte.
        write(json);
        struct Form {
            std::string json;
            std::string shown;
        };
        formatInParts<Form>(
            text, pieceSize,
            [&](std::string_view piece, Form& form) {
                form.json.clear();
                appendConverted(form.json, form.shown, piece, codec, [](std::string&) {});
            },
            [&](const Form& form) {
                out.write(form.json.data(), static_cast<std::streamsize>(form.json.size()));
            });
    }
    json += '"';
    write(json);
}

}  // namespace rv2::cli
