/*
 * Declares a settings store that holds at most one open registry key, set by an open call, shared
 * by the reads and writes, and closed by end() or the destructor.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings_store.h"

// Declared by hand to keep windows.h and its macros out of every includer.
struct HKEY__;

namespace rv2 {

struct StoredValue;

// The settings key "Software\Ravelin2" under HKEY_CURRENT_USER.
class RegistrySettingsStore final : public SettingsStore {
public:
    RegistrySettingsStore() = default;
    // A copy would close the same handle a second time.
    RegistrySettingsStore(const RegistrySettingsStore&) = delete;
    RegistrySettingsStore& operator=(const RegistrySettingsStore&) = delete;
    ~RegistrySettingsStore() override;

    bool keyExists() override;
    void openCreating() override;
    void openExisting() override;
    Result<std::string> readText(std::string_view name) override;
    Result<std::int32_t> readNumber(std::string_view name) override;
    Status writeText(std::string_view name, std::string_view value) override;
    Status writeNumber(std::string_view name, std::int32_t value) override;
    void end() override;

private:
    Status write(std::string_view name, const StoredValue& value);

    // Null while no key is open.
    HKEY__* key_ = nullptr;
};

}  // namespace rv2
