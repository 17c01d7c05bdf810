#pragma once

#include <string>
#include <string_view>

#include "core/encoding.h"
#include "core/result.h"

namespace rv2 {

// Text is shown and taken as UTF-8, converted from and to the file's encoding;
// raw text passes unchanged both ways.
class TextCodec {
public:
    explicit TextCodec(TextEncoding fileEncoding, bool raw = false)
        : encoding_(fileEncoding), raw_(raw) {}

    TextEncoding encoding() const { return encoding_; }
    bool raw() const { return raw_; }

    std::string shown(std::string_view fileText) const;
    // The text in the file's encoding, or why it cannot be; `what` names the
    // text in the message, such as "The description".
    Result<std::string> stored(std::string_view utf8, std::string_view what) const;

private:
    TextEncoding encoding_;
    bool raw_;
};

}  // namespace rv2
