#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/filesystem.h"
#include "core/result.h"
#include "core/text_codec.h"

// Converts between the window's Unicode and the text encoding of one campaign
// list file for the length of one command. ASCII text is the same in every
// encoding the file can have, so the file is read for its encoding only once a
// text is not ASCII: a keystroke on a large file reads the file only once.
class FileCodec {
public:
    FileCodec(rv2::FileSystem& fileSystem, std::string path)
        : fileSystem_(fileSystem), path_(std::move(path)) {}

    QString shown(std::string_view fileText);
    // The text in the file's encoding, or why the file cannot hold it; `what`
    // names the text in the message, such as "The description".
    rv2::Result<std::string> stored(const QString& text, std::string_view what);

private:
    // A file that cannot be read counts as Windows-1252; the operation that
    // reads it next reports the failure.
    const rv2::TextCodec& codec();

    rv2::FileSystem& fileSystem_;
    std::string path_;
    std::optional<rv2::TextCodec> codec_;
};
