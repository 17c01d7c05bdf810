/*
 * Words the store's three errors and builds flags on the virtual readNumber and writeNumber, so
 * that a store implements only text and numbers.
 */
#include "core/settings_store.h"

namespace rv2 {

std::string failedToGetData(std::string_view name) {
    return "Failed to get data for '" + std::string(name) + "'";
}

std::string failedToSetData(std::string_view name) {
    return "Failed to set data for '" + std::string(name) + "'";
}

std::string invalidDataType(std::string_view name) {
    return "Invalid data type for '" + std::string(name) + "'";
}

Result<bool> SettingsStore::readFlag(std::string_view name) {
    Result<std::int32_t> number = readNumber(name);
    if (!number) {
        // The number's error passes on unchanged, so a missing flag is an error, not false.
        return number.error();
    }
    return *number != 0;
}

Status SettingsStore::writeFlag(std::string_view name, bool value) {
    return writeNumber(name, value ? 1 : 0);
}

}  // namespace rv2
