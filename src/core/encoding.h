#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rv2 {

// The text encoding of a file's bytes. A file keeps the encoding it has.
enum class TextEncoding {
    Windows1252,  // no byte-order mark and not valid UTF-8 (pure ASCII included)
    Utf8,         // a UTF-8 byte-order mark, or non-ASCII bytes that are all valid UTF-8
    Utf16,        // a UTF-16 byte-order mark, or the NUL bytes of UTF-16: never edited
};

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

TextEncoding detectEncoding(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// The same decision for bytes that arrive in pieces (FileSystem::readPieces):
// pieces split the bytes only just after a line feed, which no UTF-8
// sequence holds, so each piece is checked on its own.
class EncodingDetector {
public:
    // How many bytes at the start tell a byte-order mark or UTF-16 text.
    static constexpr std::size_t kHead = 512;

    // Gives whether the piece is all ASCII.
    bool feed(std::string_view piece);
    TextEncoding encoding() const;
    // Whether the bytes fed so far tell for certain whether the file is UTF-16.
    bool utf16Known() const { return head_.size() >= kHead; }

private:
    std::string head_;  // the first bytes, which marks and UTF-16 show in
    bool nonAscii_ = false;
    bool invalidUtf8_ = false;
};
bool isAscii(std::string_view bytes);

// File text to UTF-8. Windows-1252 maps each byte to one character (the five
// unassigned bytes to the C1 controls of the same number), so every byte
// round-trips. UTF-8 text is passed through.
std::string toUtf8(std::string_view text, TextEncoding encoding);

// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// UTF-8 to file text; nullopt when the input is not valid UTF-8 or holds a
// character the encoding cannot represent.
std::optional<std::string> fromUtf8(std::string_view utf8, TextEncoding encoding);

// The message for a UTF-16 file, which is shown but never edited.
std::string utf16Refused(std::string_view path);

// The name the user sees, such as "Windows-1252".
std::string_view encodingName(TextEncoding encoding);

}  // namespace rv2
