#include "core/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rv2 {

namespace {

// Windows-1252 bytes 0x80..0x9F; the unassigned ones map to the C1 control
// of the same number, as Windows' own conversion does.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `at`; returns its length, 0 when invalid
// (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t decodeUtf8(std::string_view text, size_t at, char32_t& c) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// UTF-16 without a byte-order mark: NUL bytes in every other place of the
// first characters, as ASCII text has them in UTF-16. Single-byte and UTF-8
// campaign files hold no NUL bytes.
bool looksLikeUtf16(std::string_view bytes) {
    const std::size_t pairs = std::min<std::size_t>(bytes.size() / 2, EncodingDetector::kHead / 2);
    std::size_t evenNuls = 0;
    std::size_t oddNuls = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        evenNuls += bytes[2 * i] == '\0' ? 1 : 0;
        oddNuls += bytes[2 * i + 1] == '\0' ? 1 : 0;
    }
    return pairs > 0 &&
           ((oddNuls * 2 > pairs && evenNuls == 0) || (evenNuls * 2 > pairs && oddNuls == 0));
}

}  // namespace

bool isAscii(std::string_view bytes) {
    // Blocks of 64 bytes: where SSE2 is there (every x86-64) four loads OR-ed
    // and their high bits taken at once; else their eight words OR-ed as a
    // tree, so that no word waits for the one before.
    std::size_t at = 0;
#if defined(__SSE2__)
    const auto block = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at + offset));
    };
    for (; at + 64 <= bytes.size(); at += 64) {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(block(0), block(16)), _mm_or_si128(block(32), block(48)));
        if (_mm_movemask_epi8(any) != 0) {
            return false;
        }
    }
#endif
    const auto word = [&](std::size_t offset) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, bytes.data() + offset, 8);
        return bits;
    };
    for (; at + 64 <= bytes.size(); at += 64) {
        const std::uint64_t any =
            ((word(at) | word(at + 8)) | (word(at + 16) | word(at + 24))) |
            ((word(at + 32) | word(at + 40)) | (word(at + 48) | word(at + 56)));
        if ((any & 0x8080808080808080u) != 0) {
            return false;
        }
    }
    for (; at < bytes.size(); ++at) {
        if (static_cast<unsigned char>(bytes[at]) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isValidUtf8(std::string_view bytes) {
    char32_t c = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = decodeUtf8(bytes, at, c);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

namespace {

// The encoding that the first bytes decide: a byte-order mark or UTF-16 text.
std::optional<TextEncoding> markedEncoding(std::string_view bytes) {
    // A UTF-8 mark says what the file is, whatever zero bytes follow it.
    if (bytes.starts_with(kUtf8Bom)) {
        return TextEncoding::Utf8;
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || looksLikeUtf16(bytes)) {
        return TextEncoding::Utf16;
    }
    return std::nullopt;
}

}  // namespace

TextEncoding detectEncoding(std::string_view bytes) {
    if (const auto marked = markedEncoding(bytes)) {
        return *marked;
    }
    if (isAscii(bytes) || !isValidUtf8(bytes)) {
        return TextEncoding::Windows1252;
    }
    return TextEncoding::Utf8;
}

bool EncodingDetector::feed(std::string_view piece) {
    if (head_.size() < kHead) {
        head_.append(piece.substr(0, kHead - head_.size()));
    }
    const bool ascii = isAscii(piece);
    if (!ascii && !invalidUtf8_) {
        nonAscii_ = true;
        invalidUtf8_ = !isValidUtf8(piece);
    }
    return ascii;
}

TextEncoding EncodingDetector::encoding() const {
    if (const auto marked = markedEncoding(head_)) {
        return *marked;
    }
    return nonAscii_ && !invalidUtf8_ ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

std::string validUtf8(std::string_view text) {
    // Valid runs are copied whole; each byte outside them becomes U+FFFD.
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    char32_t c = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = decodeUtf8(text, at, c);
        if (length != 0) {
            at += length;
            continue;
        }
        out.append(text.substr(run, at - run));
        out += "\xEF\xBF\xBD";
        run = ++at;
    }
    out.append(text.substr(run));
    return out;
}

std::string toUtf8(std::string_view text, TextEncoding encoding) {
    if (encoding != TextEncoding::Windows1252) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (char b : text) {
        const auto byte = static_cast<unsigned char>(b);
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte);
    }
    return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8, TextEncoding encoding) {
    if (!isValidUtf8(utf8)) {
        return std::nullopt;
    }
    if (encoding != TextEncoding::Windows1252) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    char32_t c = 0;
    for (size_t at = 0; at < utf8.size();) {
        at += decodeUtf8(utf8, at, c);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        size_t index = 0;
        while (index < kHighControls.size() && kHighControls[index] != c) {
            ++index;
        }
        if (index == kHighControls.size()) {
            return std::nullopt;
        }
        out += static_cast<char>(0x80 + index);
    }
    return out;
}

std::string utf16Refused(std::string_view path) {
    return "\"" + std::string(path) +
           "\" is UTF-16 text, which Ravelin 2 cannot edit. Save it as UTF-8 or Windows-1252 "
           "first.";
}

std::string_view encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Windows1252:
            return "Windows-1252";
        case TextEncoding::Utf8:
            return "UTF-8";
        case TextEncoding::Utf16:
            return "UTF-16";
    }
    return "";
}

}  // namespace rv2
