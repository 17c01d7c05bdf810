#include "cli/command_file.h"

#include "core/encoding.h"

namespace rv2::cli {

Result<CommandFile> openCommandFile(FileSystem& fs, const std::string& path, MissingFile missing,
                                    const CommandRun& run) {
    Result<TextFile> file = readTextFile(fs, path, missing);
    if (!file) {
        return file.error();
    }
    const TextCodec codec(file->encoding, run.has("--raw"));
    return CommandFile{std::move(*file), codec};
}

Result<TextCodec> codecFor(FileSystem& fs, const std::string& path, const CommandRun& run,
                           std::string_view given) {
    const bool raw = run.has("--raw");
    if (raw || isAscii(given)) {
        return TextCodec(TextEncoding::Windows1252, raw);
    }
    const Result<CommandFile> file = openCommandFile(fs, path, MissingFile::ReadsEmpty, run);
    if (!file) {
        return file.error();
    }
    return file->codec;
}

Result<std::string> storedText(const TextCodec& codec, std::string_view text,
                               std::string_view what) {
    if (!codec.raw() && !isValidUtf8(text)) {
        return Error{std::string(what) +
                     " is not valid UTF-8; give --raw to pass its bytes unchanged."};
    }
    return codec.stored(text, what);
}

}  // namespace rv2::cli
