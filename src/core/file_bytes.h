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
    // `ascii`: the reader found every byte below 0x80 as it read them.
    FileBytes(std::string_view bytes, std::shared_ptr<const void> owner, bool ascii = false)
        : bytes_(bytes), owner_(std::move(owner)), ascii_(ascii) {}
    // Bytes that a string holds, taken over without a copy.
    static FileBytes holding(std::string bytes) {
        auto owned = std::make_shared<const std::string>(std::move(bytes));
        return {*owned, owned};
    }

    std::string_view view() const { return bytes_; }
    // Whether every byte is known to be ASCII; false also where the reader did not look.
    bool knownAscii() const { return ascii_; }

private:
    std::string_view bytes_;
    std::shared_ptr<const void> owner_;
    bool ascii_ = false;
};

}  // namespace rv2
