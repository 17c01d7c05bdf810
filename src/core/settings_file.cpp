#include "core/settings_file.h"

#include <cstddef>

#include "core/ini.h"
#include "core/settings_store.h"

namespace rv2 {

namespace {

constexpr std::string_view kKeySection = "HKEY_CURRENT_USER\\Software\\Ravelin2";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char kHexDigits[] = "0123456789abcdef";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Removes `prefix` (any ASCII case) from the front of `text`.
bool consumePrefix(std::string_view& text, std::string_view prefix) {
    if (!ini::equalFolded(text.substr(0, prefix.size()), prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = ini::foldCase(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// 1 to 8 hex digits and nothing else.
std::optional<std::uint32_t> parseHexNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// Comma-separated pairs of hex digits, blanks allowed around each pair.
std::optional<std::string> parseHexBytes(std::string_view list) {
    std::string bytes;
    if (trim(list).empty()) {
        return bytes;
    }
    for (;;) {
        const std::size_t comma = list.find(',');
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
            text.remove_prefix(i + 1);
            return result;
        }
        if (c == '\\') {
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
        return numberValue(static_cast<std::int32_t>(*number));
    }
    std::uint32_t type = kBinaryType;
    if (consumePrefix(data, "hex(")) {
        const std::size_t close = data.find(')');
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
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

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
    while (result.size() < digits || number != 0) {
        result.insert(result.begin(), kHexDigits[number & 0xF]);
        number >>= 4;
    }
    return result;
}

// The shortest form that reads back as the same value.
std::string formatData(const StoredValue& value) {
    const std::string_view bytes = value.bytes;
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
        bytes[i] = static_cast<char>(bits >> (8 * i) & 0xFF);
    }
    return {kNumberType, std::move(bytes)};
}

Result<std::string> textOf(std::string_view name, const std::optional<StoredValue>& value) {
    if (!value || value->bytes.empty()) {
        return std::string();
    }
    if (value->type != kTextType && value->type != kExpandTextType) {
        return Error{invalidDataType(name)};
    }
    return value->bytes.substr(0, value->bytes.find('\0'));
}

Result<std::int32_t> numberOf(std::string_view name, const std::optional<StoredValue>& value) {
    if (!value || value->bytes.size() > 4) {
        return Error{failedToGetData(name)};
    }
    if (value->type != kNumberType || value->bytes.size() != 4) {
        return Error{invalidDataType(name)};
    }
    return static_cast<std::int32_t>(fromLittleEndian(value->bytes));
}

SettingsFile::SettingsFile(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) {
        bom_ = kUtf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    bool inKey = false;
    while (!bytes.empty()) {
        Line line;
        const std::size_t end = bytes.find_first_of("\r\n");
        line.text = bytes.substr(0, end);
        if (end != std::string_view::npos) {
            const std::size_t eolSize = bytes.substr(end, 2) == "\r\n" ? 2 : 1;
            line.eol = bytes.substr(end, eolSize);
            bytes.remove_prefix(end + eolSize);
        } else {
            bytes = {};
        }

        std::string_view text = trim(line.text);
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            inKey = ini::equalFolded(text.substr(1, text.size() - 2), kKeySection);
        } else if (std::optional<std::string> name = parseQuoted(text)) {
            text = trim(text);
            if (!text.empty() && text.front() == '=') {
                line.name = std::move(name);
                line.value = parseData(trim(text.substr(1)));
            }
        }
        line.inKey = inKey;
        lines_.push_back(std::move(line));
    }
}

const SettingsFile::Line* SettingsFile::find(std::string_view name) const {
    const std::optional<std::size_t> index = indexOf(name);
    return index ? &lines_[*index] : nullptr;
}

std::optional<std::size_t> SettingsFile::indexOf(std::string_view name) const {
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
    return textOf(name, line ? line->value : std::nullopt);
}

Result<std::int32_t> SettingsFile::readNumber(std::string_view name) const {
    const Line* line = find(name);
    return numberOf(name, line ? line->value : std::nullopt);
}

Status SettingsFile::writeText(std::string_view name, std::string_view text) {
    return write(name, textValue(text));
}

Status SettingsFile::writeNumber(std::string_view name, std::int32_t number) {
    return write(name, numberValue(number));
}

Status SettingsFile::write(std::string_view name, const StoredValue& value) {
    if (!fitsOnALine(name)) {
        return Error{failedToSetData(name)};
    }
    if (const std::optional<std::size_t> existing = indexOf(name)) {
        Line& line = lines_[*existing];
        line.text = quoted(*line.name) + "=" + formatData(value);
        line.value = value;
        return {};
    }
    // After the last non-blank line of the section, else in a new section at the end.
    std::size_t index = lines_.size();
    while (index > 0 && !(lines_[index - 1].inKey && !trim(lines_[index - 1].text).empty())) {
        --index;
    }
    if (index == 0) {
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
    for (const Line& other : lines_) {
        if (!other.eol.empty()) {
            eol = other.eol;
            break;
        }
    }
    if (index > 0 && lines_[index - 1].eol.empty()) {
        lines_[index - 1].eol = eol;
    }
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    line.inKey = inKey;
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
