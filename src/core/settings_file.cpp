/*
 * Parses a REGEDIT4-style text into lines, answers reads from the parsed values and edits or adds
 * a value line per write, leaving bytes() to join the lines again. The constructor settles the
 * encoding and fills lines_; reads and writes then look their line up by name through indexOf.
 * StoredValue is the form between the two: parseData makes one from a line's data, and formatData
 * turns one back into data. A line holds both its text and its parsed value, so a write has to set
 * the two together.
 */
#include "core/settings_file.h"

#include <algorithm>
#include <cstddef>

#include "core/encoding.h"
#include "core/ini.h"

#include "core/settings_store.h"

namespace rv2 {

namespace {

constexpr std::string_view kKeySection = "HKEY_CURRENT_USER\\Software\\Ravelin2";
constexpr char kHexDigits[] = "0123456789abcdef";

using ini::trim;

// The campaign list files' rule, where the UTF-16 that this line-based format
// cannot hold counts as bytes of Windows-1252.
TextEncoding encodingOf(std::string_view bytes) {
    const TextEncoding detected = detectEncoding(bytes);
    return detected == TextEncoding::Utf16 ? TextEncoding::Windows1252 : detected;
}

// Removes `prefix` (any ASCII case) from the front of `text`.
bool consumePrefix(std::string_view& text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix does not throw. On a
    // mismatch `text` stays as it was, which lets parseData try the next prefix.
    if (!ini::equalFolded(text.substr(0, prefix.size()), prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// The digit's value, 0 to 15, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = ini::foldCase(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// 1 to 8 hex digits and nothing else.
std::optional<std::uint32_t> parseHexNumber(std::string_view digits) {
    // Eight digits fill the 32 bits; a ninth would push the first one out.
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // "1f" gives 1, then 1 << 4 | 15 = 31.
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// Comma-separated pairs of hex digits, blanks allowed around each pair.
std::optional<std::string> parseHexBytes(std::string_view list) {
    std::string bytes;
    // "hex:" with nothing after it is a value of zero bytes; the loop would refuse it as an empty
    // pair.
    if (trim(list).empty()) {
        return bytes;
    }
    for (;;) {
        const std::size_t comma = list.find(',');
        // Without a comma the rest is the last pair. A trailing comma leaves an empty pair, which
        // is refused.
        const std::string_view pair = trim(list.substr(0, comma));
        if (pair.size() != 2 || hexDigit(pair[0]) < 0 || hexDigit(pair[1]) < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(hexDigit(pair[0]) << 4 | hexDigit(pair[1]));
        if (comma == std::string_view::npos) {
            return bytes;
        }
        list.remove_prefix(comma + 1);
    }
}

// A quoted string with \\ and \" escaped, taken off the front of `text`.
std::optional<std::string> parseQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '"') {
        return std::nullopt;
    }
    std::string result;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            // The view moves only on success, past the closing quote; the caller judges what
            // follows it.
            text.remove_prefix(i + 1);
            return result;
        }
        if (c == '\\') {
            // Stepping over the escaped character here keeps an escaped quote from ending the
            // string.
            if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) {
                return std::nullopt;
            }
            c = text[i];
        }
        result += c;
    }
    return std::nullopt;
}

// The data after "=", outer blanks removed; nullopt when it cannot be read.
std::optional<StoredValue> parseData(std::string_view data) {
    if (!data.empty() && data.front() == '"') {
        std::optional<std::string> text = parseQuoted(data);
        // parseQuoted has cut the string off, so anything left is stray text after the closing
        // quote.
        if (!text || !data.empty()) {
            return std::nullopt;
        }
        return textValue(*text);
    }
    if (consumePrefix(data, "dword:")) {
        const std::optional<std::uint32_t> number = parseHexNumber(data);
        if (!number) {
            return std::nullopt;
        }
        // The cast keeps the bits, so fffffffd reads as -3.
        return numberValue(static_cast<std::int32_t>(*number));
    }
    std::uint32_t type = kBinaryType;
    if (consumePrefix(data, "hex(")) {
        const std::size_t close = data.find(')');
        // The type code is hexadecimal too: "hex(10):" means type 16.
        const std::optional<std::uint32_t> parsed =
            close == std::string_view::npos ? std::nullopt : parseHexNumber(data.substr(0, close));
        if (!parsed) {
            return std::nullopt;
        }
        type = *parsed;
        data.remove_prefix(close + 1);
        if (!consumePrefix(data, ":")) {
            return std::nullopt;
        }
    } else if (!consumePrefix(data, "hex:")) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = parseHexBytes(data);
    if (!bytes) {
        return std::nullopt;
    }
    return StoredValue{type, std::move(*bytes)};
}

std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            result += '\\';
        }
        result += c;
    }
    return result + '"';
}

bool fitsOnALine(std::string_view text) {
    // The length of 3 keeps the NUL in the set; a view made from the pointer alone would end
    // before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Needs at least four bytes, which the callers check. The bytes FD FF FF FF give fffffffd.
std::uint32_t fromLittleEndian(std::string_view fourBytes) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        bits |= std::uint32_t{static_cast<unsigned char>(fourBytes[i])} << (8 * i);
    }
    return bits;
}

// At least `digits` hex digits, more when the number needs them.
std::string hexNumber(std::uint32_t number, std::size_t digits) {
    std::string result;
    // The length test makes 0 come out as "0" for one digit, where the number test alone would
    // give no digits. 26 gives "a", then "1a".
    while (result.size() < digits || number != 0) {
        result.insert(result.begin(), kHexDigits[number & 0xF]);
        number >>= 4;
    }
    return result;
}

// The shortest form that reads back as the same value.
std::string formatData(const StoredValue& value) {
    const std::string_view bytes = value.bytes;
    // The quoted form stands for its characters plus exactly one zero byte, as textValue adds it.
    // Text without that last byte, or with a zero byte before it, has to go out as hex(1) to read
    // back the same.
    if (value.type == kTextType && !bytes.empty() && bytes.back() == '\0' &&
        fitsOnALine(bytes.substr(0, bytes.size() - 1))) {
        return quoted(bytes.substr(0, bytes.size() - 1));
    }
    if (value.type == kNumberType && bytes.size() == 4) {
        return "dword:" + hexNumber(fromLittleEndian(bytes), 8);
    }
    std::string result =
        value.type == kBinaryType ? "hex:" : "hex(" + hexNumber(value.type, 1) + "):";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            result += ',';
        }
        result += hexNumber(static_cast<unsigned char>(bytes[i]), 2);
    }
    return result;
}

}  // namespace

StoredValue textValue(std::string_view text) {
    std::string bytes(text);
    bytes += '\0';
    return {kTextType, std::move(bytes)};
}

StoredValue numberValue(std::int32_t number) {
    const auto bits = static_cast<std::uint32_t>(number);
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        // Lowest byte first: -3 is fffffffd and is stored as FD FF FF FF.
        bytes[i] = static_cast<char>(bits >> (8 * i) & 0xFF);
    }
    return {kNumberType, std::move(bytes)};
}

Result<std::string> textOf(std::string_view name, const std::optional<StoredValue>& value) {
    // Tested before the type, so that a value of zero bytes reads as empty text whatever its type.
    if (!value || value->bytes.empty()) {
        return std::string();
    }
    if (value->type != kTextType && value->type != kExpandTextType) {
        return Error{invalidDataType(name)};
    }
    return value->bytes.substr(0, value->bytes.find('\0'));
}

Result<std::int32_t> numberOf(std::string_view name, const std::optional<StoredValue>& value) {
    // The length goes before the type: a five-byte text fails here, a three-byte one with the
    // message below.
    if (!value || value->bytes.size() > 4) {
        return Error{failedToGetData(name)};
    }
    if (value->type != kNumberType || value->bytes.size() != 4) {
        return Error{invalidDataType(name)};
    }
    return static_cast<std::int32_t>(fromLittleEndian(value->bytes));
}

SettingsFile::SettingsFile(std::string_view bytes) : encoding_(encodingOf(bytes)) {
    const std::string_view text = ini::withoutBom(bytes);
    // Keeps what withoutBom dropped, so that bytes() can put it back.
    bom_ = bytes.substr(0, bytes.size() - text.size());
    bool inKey = false;
    ini::forEachLineOf(text, [&](const ini::RawLine& raw) {
        Line line;
        line.text = raw.text;
        line.eol = raw.eol;
        std::string_view rest = trim(line.text);
        if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']') {
            // Any other heading ends the key's section, and the same heading further down opens it
            // again.
            inKey = ini::sameName(rest.substr(1, rest.size() - 2), kKeySection);
        } else if (std::optional<std::string> name = parseQuoted(rest)) {
            rest = trim(rest);
            if (!rest.empty() && rest.front() == '=') {
                // The name is set even when parseData fails; a name without a value marks a line
                // whose data cannot be read.
                line.name = std::move(name);
                line.value = parseData(trim(rest.substr(1)));
            }
        }
        // Set after the heading test, so the heading itself counts as in the section. write()
        // relies on this to find a section without values.
        line.inKey = inKey;
        lines_.push_back(std::move(line));
        return true;
    });
}

const SettingsFile::Line* SettingsFile::find(std::string_view name) const {
    const std::optional<std::size_t> index = indexOf(name);
    return index ? &lines_[*index] : nullptr;
}

std::optional<std::size_t> SettingsFile::indexOf(std::string_view name) const {
    // Goes from the end so that the last duplicate wins. The index runs one ahead, as an unsigned
    // count cannot go below 0.
    for (std::size_t index = lines_.size(); index > 0; --index) {
        const Line& line = lines_[index - 1];
        if (line.inKey && line.name && ini::equalFolded(*line.name, name)) {
            return index - 1;
        }
    }
    return std::nullopt;
}

Result<std::string> SettingsFile::readText(std::string_view name) const {
    const Line* line = find(name);
    if (line && !line->value) {
        return Error{invalidDataType(name)};
    }
    Result<std::string> text = textOf(name, line ? line->value : std::nullopt);
    if (!text) {
        return text;
    }
    return toUtf8(*text, encoding_);
}

Result<std::int32_t> SettingsFile::readNumber(std::string_view name) const {
    const Line* line = find(name);
    // Unreadable data passes as nullopt and so fails like a missing value, with failedToGetData,
    // where readText gives invalidDataType.
    return numberOf(name, line ? line->value : std::nullopt);
}

Status SettingsFile::writeText(std::string_view name, std::string_view text) {
    // A whole copy, as a try changes lines_ and encoding_; each try starts from it and a refused
    // write returns to it.
    const SettingsFile before = *this;
    // The file's encoding first; the other one where the file's other text
    // reads the same in it, as when it is all ASCII.
    for (const TextEncoding candidate :
         {encoding_,
          encoding_ == TextEncoding::Utf8 ? TextEncoding::Windows1252 : TextEncoding::Utf8}) {
        const std::optional<std::string> stored = fromUtf8(text, candidate);
        *this = before;
        if (!stored || !write(name, textValue(*stored))) {
            continue;
        }
        // The new bytes can change what the file is detected as, so the encoding is taken again as
        // a later load would take it.
        encoding_ = encodingOf(bytes());
        // Text whose Windows-1252 bytes are C3 A9 would make an otherwise ASCII file valid UTF-8
        // and read back as the one character é; this check refuses that try.
        if (readsAsBefore(before, name, text)) {
            return {};
        }
    }
    *this = before;
    return Error{failedToSetData(name)};
}

bool SettingsFile::readsAsBefore(const SettingsFile& before, std::string_view name,
                                 std::string_view text) const {
    // Text reads up to its first zero byte.
    const Result<std::string> written = readText(name);
    if (!written || *written != text.substr(0, text.find('\0'))) {
        return false;
    }
    return std::all_of(before.lines_.begin(), before.lines_.end(), [&](const Line& line) {
        if (!line.inKey || !line.name || ini::equalFolded(*line.name, name)) {
            return true;
        }
        const Result<std::string> was = before.readText(*line.name);
        const Result<std::string> is = readText(*line.name);
        // Each side reads with its own encoding. A value that failed before, such as a number read
        // as text, only has to fail again.
        return was.ok() == is.ok() && (!was.ok() || *was == *is);
    });
}

Status SettingsFile::writeNumber(std::string_view name, std::int32_t number) {
    return write(name, numberValue(number));
}

Status SettingsFile::write(std::string_view name, const StoredValue& value) {
    // A name that is not UTF-8 would make a UTF-8 file read as Windows-1252.
    if (!fitsOnALine(name) || (encoding_ == TextEncoding::Utf8 && !isValidUtf8(name))) {
        return Error{failedToSetData(name)};
    }
    if (const std::optional<std::size_t> existing = indexOf(name)) {
        Line& line = lines_[*existing];
        // Keeps the spelling of the name in the file, which may differ in case from `name`, and
        // leaves the line end alone.
        line.text = quoted(*line.name) + "=" + formatData(value);
        line.value = value;
        return {};
    }
    // After the last non-blank line of the section, else in a new section at the end.
    std::size_t index = lines_.size();
    // With the heading at 2, a value at 3 and a blank line at 4, the search stops at 4, so the new
    // line goes above the blank one. The heading is not blank, so 0 means there is no section.
    while (index > 0 && !(lines_[index - 1].inKey && !trim(lines_[index - 1].text).empty())) {
        --index;
    }
    if (index == 0) {
        // Only a file without lines gets the signature; other content just gets the section added
        // at its end.
        if (lines_.empty()) {
            insert(0, "REGEDIT4", false);
            insert(1, "", false);
        }
        insert(lines_.size(), "[" + std::string(kKeySection) + "]", true);
        index = lines_.size();
    }
    Line& line = insert(index, quoted(name) + "=" + formatData(value), true);
    line.name = std::string(name);
    line.value = value;
    return {};
}

SettingsFile::Line& SettingsFile::insert(std::size_t index, std::string text, bool inKey) {
    std::string eol = "\r\n";
    // The first line end found sets the style; CR LF serves where there is none.
    for (const Line& other : lines_) {
        if (!other.eol.empty()) {
            eol = other.eol;
            break;
        }
    }
    // Without this the new text would run on in the line before it.
    if (index > 0 && lines_[index - 1].eol.empty()) {
        lines_[index - 1].eol = eol;
    }
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    line.inKey = inKey;
    // The reference holds only until lines_ next changes.
    return *lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

std::string SettingsFile::bytes() const {
    std::string result = bom_;
    for (const Line& line : lines_) {
        result += line.text;
        result += line.eol;
    }
    return result;
}

}  // namespace rv2
