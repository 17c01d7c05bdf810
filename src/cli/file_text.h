#pragma once

#include <string>
#include <string_view>

#include "encoding.h"
#include "filesystem.h"
#include "result.h"

// A file as the commands read it, and the conversion between the user's
// UTF-8 and the text encoding of the file.
namespace rv2::cli {

enum class MissingFile { IsError, ReadsEmpty };

struct FileText {
    std::string bytes;
    TextEncoding encoding = TextEncoding::Windows1252;
};

// The whole file and its encoding. UTF-16 text is refused: the engine reads
// single-byte and UTF-8 text only.
Result<FileText> readFileText(FileSystem& fs, const std::string& path, MissingFile missing);

// Text is shown and taken as UTF-8, converted from and to the file's encoding;
// raw text passes unchanged both ways.
class TextCodec {
public:
    TextCodec(TextEncoding fileEncoding, bool raw) : encoding_(fileEncoding), raw_(raw) {}

    std::string shown(std::string_view fileText) const;
    // The text in the file's encoding, or why it cannot be; `what` names the
    // text in the message, such as "The --map text".
    Result<std::string> stored(std::string_view utf8, std::string_view what) const;

private:
    TextEncoding encoding_;
    bool raw_;
};

}  // namespace rv2::cli
