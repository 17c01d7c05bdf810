#pragma once

#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "core/filesystem.h"
#include "core/result.h"
#include "core/text_codec.h"
#include "core/text_file.h"

// The file of a command as it was read once, with the codec between the
// command line's UTF-8 (or raw bytes with --raw) and the file's encoding.
namespace rv2::cli {

struct CommandFile {
    TextFile file;
    TextCodec codec;

    std::string_view bytes() const { return file.view(); }
};

Result<CommandFile> openCommandFile(FileSystem& fs, const std::string& path, MissingFile missing,
                                    const CommandRun& run);

// The codec of a file that the command-line text `given` goes into: text
// that is all ASCII reads the same in every encoding (and --raw converts
// nothing), so the file is read for its encoding only when it is not ASCII.
// A missing file is Windows-1252, as a new one is.
Result<TextCodec> codecFor(FileSystem& fs, const std::string& path, const CommandRun& run,
                           std::string_view given);

// Text from the command line in the file's encoding, or why it cannot be;
// `what` names the text in the message, such as "The --map text".
Result<std::string> storedText(const TextCodec& codec, std::string_view text,
                               std::string_view what);

}  // namespace rv2::cli
