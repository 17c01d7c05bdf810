/*
 * Keeps settings as values of one registry key of the current user, handing callers UTF-8 while
 * the registry holds text in the ANSI code page. One of the two open calls must come first: it
 * stores the handle in key_, which the reads and writes then share until end() closes it. A failed
 * open reports nothing; it shows up later, when reads see every value as missing and writes return
 * an error.
 */
#include "platform/registry_settings_store.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the MinGW standard library defines it too
#define NOMINMAX
#endif
#include <windows.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/settings_file.h"
#include "platform/user_settings_store.h"

namespace rv2 {

namespace {

// The header declares HKEY__ itself instead of including windows.h, so this stops the build if
// HKEY is ever another type.
static_assert(std::is_same_v<HKEY, HKEY__*>);
// Type numbers pass unchanged between StoredValue and the registry calls, so they must equal the
// system's own.
static_assert(kTextType == REG_SZ && kExpandTextType == REG_EXPAND_SZ &&
              kBinaryType == REG_BINARY && kNumberType == REG_DWORD);

const std::string kKeyPath(kSettingsKeyPath);

// Text between two code pages, through UTF-16; nullopt when `to` cannot hold
// a character of it.
std::optional<std::string> recode(std::string_view text, UINT from, UINT to) {
    // The conversion call fails on a length of zero, so without this an empty setting would count
    // as unconvertible.
    if (text.empty()) {
        return std::string();
    }
    // The system takes lengths as int; a larger size would wrap in the cast below.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    const int size = static_cast<int>(text.size());
    // Malformed UTF-8 is refused rather than turned into replacement characters.
    const DWORD strict = from == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int wide = ::MultiByteToWideChar(from, strict, text.data(), size, nullptr, 0);
    if (wide <= 0) {
        return std::nullopt;
    }
    std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(from, strict, text.data(), size, utf16.data(), wide);
    // Without WC_NO_BEST_FIT_CHARS a character could become a mere look-alike and leave lossy
    // unset. For UTF-8 output the system demands a null pointer here. In code page 1252, "é" goes
    // from two UTF-8 bytes through one UTF-16 unit to one byte, while a Japanese character sets
    // lossy and gives nullopt.
    BOOL lossy = FALSE;
    const bool narrowing = to != CP_UTF8;
    const DWORD exact = narrowing ? WC_NO_BEST_FIT_CHARS : 0;
    const int bytes = ::WideCharToMultiByte(to, exact, utf16.data(), wide, nullptr, 0, nullptr,
                                            narrowing ? &lossy : nullptr);
    if (bytes <= 0 || lossy) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(to, exact, utf16.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

// The value's type and bytes; nullopt when it is missing or cannot be read.
std::optional<StoredValue> query(HKEY key, const std::string& name) {
    // The first call asks only for the size and the second fetches the bytes; another program may
    // change the value between them, so growth starts the round again.
    for (;;) {
        DWORD type = 0;
        DWORD size = 0;
        if (::RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::string bytes(size, '\0');
        const LONG result = ::RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (result == ERROR_MORE_DATA) {
            continue;  // the value grew between the two calls
        }
        if (result != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The value may also have shrunk: if 10 bytes were announced and 6 arrived, the 4 unused
        // ones are cut off.
        bytes.resize(size);
        return StoredValue{static_cast<std::uint32_t>(type), std::move(bytes)};
    }
}

}  // namespace

RegistrySettingsStore::~RegistrySettingsStore() {
    end();
}

// Uses a handle of its own and leaves key_ alone. A key that exists but cannot be opened with
// these rights also gives false.
bool RegistrySettingsStore::keyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath.c_str(), 0,
                        KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | READ_CONTROL,
                        &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

// Opens the key if it is already there. Any key still held is closed first, so its handle does not
// leak, and a failure leaves key_ null.
void RegistrySettingsStore::openCreating() {
    end();
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        key_ = key;
    }
}

void RegistrySettingsStore::openExisting() {
    end();
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath.c_str(), 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        key_ = key;
    }
}

// The registry holds text in the system's ANSI code page; the store gives and
// takes UTF-8.
Result<std::string> RegistrySettingsStore::readText(std::string_view name) {
    // With no key open the value is treated just like a missing one.
    Result<std::string> text = textOf(name, key_ ? query(key_, std::string(name)) : std::nullopt);
    if (!text) {
        return text;
    }
    std::optional<std::string> utf8 = recode(*text, CP_ACP, CP_UTF8);
    if (!utf8) {
        return Error{invalidDataType(name)};
    }
    return std::move(*utf8);
}

Result<std::int32_t> RegistrySettingsStore::readNumber(std::string_view name) {
    return numberOf(name, key_ ? query(key_, std::string(name)) : std::nullopt);
}

Status RegistrySettingsStore::writeText(std::string_view name, std::string_view value) {
    // Text the ANSI code page cannot hold is refused before the registry is touched, so the old
    // value stays.
    const std::optional<std::string> ansi = recode(value, CP_UTF8, CP_ACP);
    if (!ansi) {
        return Error{failedToSetData(name)};
    }
    return write(name, textValue(*ansi));
}

Status RegistrySettingsStore::writeNumber(std::string_view name, std::int32_t value) {
    return write(name, numberValue(value));
}

Status RegistrySettingsStore::write(std::string_view name, const StoredValue& value) {
    // The size is checked before the cast to DWORD, which would otherwise cut it short.
    if (!key_ || value.bytes.size() > std::numeric_limits<DWORD>::max() ||
        ::RegSetValueExA(key_, std::string(name).c_str(), 0, value.type,
                         reinterpret_cast<const BYTE*>(value.bytes.data()),
                         static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS) {
        return Error{failedToSetData(name)};
    }
    return {};
}

// Clearing key_ lets the open calls, the caller and the destructor each call this without closing
// a handle twice.
void RegistrySettingsStore::end() {
    if (key_) {
        ::RegCloseKey(key_);
        key_ = nullptr;
    }
}

std::unique_ptr<SettingsStore> userSettingsStore() {
    return std::make_unique<RegistrySettingsStore>();
}

}  // namespace rv2
