#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rv2 {

// The bytes of a file as one read gave them, in a buffer shared by every
// view taken from it and never copied.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(std::string_view bytes, std::shared_ptr<const void> owner)
        : bytes_(bytes), owner_(std::move(owner)) {}
    // Bytes that a string holds, taken over without a copy.
    static FileBytes holding(std::string bytes) {
        auto owned = std::make_shared<const std::string>(std::move(bytes));
        return {*owned, owned};
    }

    std::string_view view() const { return bytes_; }

private:
    std::string_view bytes_;
    std::shared_ptr<const void> owner_;
};

}  // namespace rv2
