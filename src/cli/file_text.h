#pragma once

#include <string>
#include <string_view>

#include "core/encoding.h"
#include "core/filesystem.h"
#include "core/result.h"
#include "core/text_codec.h"

// A file as the commands read it, with the encoding that its text is converted from and to.
namespace rv2::cli {

enum class MissingFile { IsError, ReadsEmpty };

struct FileText {
    std::string bytes;
    TextEncoding encoding = TextEncoding::Windows1252;
};

// The whole file and its encoding. UTF-16 text is refused: the engine reads
// single-byte and UTF-8 text only.
Result<FileText> readFileText(FileSystem& fs, const std::string& path, MissingFile missing);

}  // namespace rv2::cli
