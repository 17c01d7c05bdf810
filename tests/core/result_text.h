#pragma once

#include <string>
#include <type_traits>

#include "core/result.h"

namespace rv2 {

// The value, or "!" followed by the error message.
template <class T>
std::string describe(const Result<T>& result) {
    if (!result) {
        return "!" + result.message();
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return *result;
    } else {
        return std::to_string(*result);
    }
}

// "ok", or "!" followed by the error message.
inline std::string describe(const Status& status) {
    return status ? "ok" : "!" + status.message();
}

}  // namespace rv2
