#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace rv2 {

// The per-user settings key and its values.
inline constexpr std::string_view kSettingsKeyPath = "Software\\Ravelin2";
inline constexpr std::string_view kGamePathValue = "TSExe";
inline constexpr std::string_view kLanguageValue = "Lang";
inline constexpr std::string_view kAutosaveValue = "autosave";
inline constexpr std::string_view kShortcutBarValue = "shortcutBar";
inline constexpr std::string_view kHintBarValue = "hintBar";

// The store's three messages; %s is the value name as passed.
std::string failedToGetData(std::string_view name);
std::string failedToSetData(std::string_view name);
std::string invalidDataType(std::string_view name);

// One per-user settings key holding text and 32-bit number values. A user of
// the store starts a use (openCreating or openExisting), performs its
// operations and calls end(); nothing is held between uses. Text is given and
// taken as UTF-8; each store keeps it in its own encoding.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Whether the settings key exists and can be read; never an error.
    virtual bool keyExists() = 0;
    // Opens the key, creating it when missing. The result is not reported.
    virtual void openCreating() = 0;
    // Opens the key only if it exists; otherwise no key is open.
    virtual void openExisting() = 0;

    // Missing value, empty value or no open key: empty text.
    // A value of another type: invalidDataType.
    virtual Result<std::string> readText(std::string_view name) = 0;
    // Missing value, no open key or a value longer than 4 bytes: failedToGetData.
    // Otherwise a value of another type: invalidDataType.
    virtual Result<std::int32_t> readNumber(std::string_view name) = 0;
    // Any failure, no open key included: failedToSetData.
    virtual Status writeText(std::string_view name, std::string_view value) = 0;
    virtual Status writeNumber(std::string_view name, std::int32_t value) = 0;
    // Ends the use: closes the open key, if any.
    virtual void end() = 0;

    // A flag is a number: non-zero reads as true; true is written as 1.
    Result<bool> readFlag(std::string_view name);
    Status writeFlag(std::string_view name, bool value);
};

}  // namespace rv2
