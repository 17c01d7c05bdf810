#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/result.h"

namespace rv2 {

// Type codes of stored values, numbered as the registry numbers them.
inline constexpr std::uint32_t kTextType = 1;        // REG_SZ
inline constexpr std::uint32_t kExpandTextType = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t kBinaryType = 3;      // REG_BINARY
inline constexpr std::uint32_t kNumberType = 4;      // REG_DWORD

// A value as the registry keeps it: a type code and its bytes. Text holds its
// characters followed by one zero byte; a number its 4 bytes, little-endian.
struct StoredValue {
    std::uint32_t type = 0;
    std::string bytes;

    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

StoredValue textValue(std::string_view text);
StoredValue numberValue(std::int32_t number);

// What the store's reads give for a value, nullopt meaning a missing value.
// Text: missing or 0 bytes is empty text; text types stop at the first zero
// byte; other types are invalidDataType.
Result<std::string> textOf(std::string_view name, const std::optional<StoredValue>& value);
// Number: missing or longer than 4 bytes is failedToGetData; anything but a
// 4-byte number is invalidDataType.
Result<std::int32_t> numberOf(std::string_view name, const std::optional<StoredValue>& value);

// The first lines of a new settings file.
inline constexpr std::string_view kSettingsFileHeader =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ravelin2]\r\n";

// The per-user settings file: a REGEDIT4-style text whose section
// "[HKEY_CURRENT_USER\Software\Ravelin2]" holds the settings key's values:
//   "TSExe"="C:\\Games\\SUN.EXE"     text, with \\ and \" escaped
//   "autosave"=dword:fffffffd       number, 8 hex digits (1 to 8 are read)
//   "Path"=hex(2):41,00             any type code, as hex bytes (hex: is binary)
// Text holding CR, LF or NUL is written as hex(1) bytes, as no quoted line can
// hold it. Every line is kept, so bytes() gives back the bytes parsed until a
// write replaces or adds the one line of its value (a last line without a line
// end gets one when a line is added after it). A line whose name reads but
// whose data does not is that value's line: reading it fails with the store's
// messages, writing the value replaces it. Lines that are not value lines of
// the section are never changed. Value names match without regard to ASCII case;
// of duplicates the last counts.
//
// Text is read and written as UTF-8 and kept in the file's encoding, by the rule
// of the campaign list files: Windows-1252 unless the file has a UTF-8 byte-order
// mark or its bytes are valid UTF-8. So a value that is read and written back
// unchanged keeps its bytes. A text is written in the other encoding where the
// file's other text reads the same in it (an all-ASCII file); a text the file
// cannot hold that way is refused, as is a name no UTF-8 file can hold.
class SettingsFile {
public:
    explicit SettingsFile(std::string_view bytes);

    Result<std::string> readText(std::string_view name) const;
    Result<std::int32_t> readNumber(std::string_view name) const;
    // failedToSetData when the name holds CR, LF or NUL, which no line can hold.
    Status writeText(std::string_view name, std::string_view text);
    Status writeNumber(std::string_view name, std::int32_t number);

    std::string bytes() const;

private:
    struct Line {
        std::string text;                  // without its line end
        std::string eol;                   // "\r\n", "\n", "\r" or "" for a last line without one
        bool inKey = false;                // lies in the settings key's section
        std::optional<std::string> name;   // set for a value line
        std::optional<StoredValue> value;  // nullopt when the data cannot be read
    };

    // The line of the value: the last value line of that name in the section.
    const Line* find(std::string_view name) const;
    std::optional<std::size_t> indexOf(std::string_view name) const;
    Status write(std::string_view name, const StoredValue& value);
    // A new line, with the file's line end; the line before it gets one too.
    Line& insert(std::size_t index, std::string text, bool inKey);
    // Whether the value reads as `text` and every other text value as in `before`.
    bool readsAsBefore(const SettingsFile& before, std::string_view name,
                       std::string_view text) const;

    TextEncoding encoding_;
    std::string bom_;  // a UTF-8 byte-order mark before the first line
    std::vector<Line> lines_;
};

}  // namespace rv2
