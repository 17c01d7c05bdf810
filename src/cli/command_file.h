#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "core/filesystem.h"
#include "core/ini.h"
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

// The file of a command that only reads it, read once in pieces, each handed
// to `piece`; gives the codec of the file's encoding, known after the last piece.
// A piece that returns false ends the read early (scanTextFile).
Result<TextCodec> scanCommandFile(FileSystem& fs, const std::string& path, const CommandRun& run,
                                  const ScanPiece& piece);

// The first section of a name given on the command line, read from the file
// once in pieces (scanCommandFile). Which bytes the name is in the file
// depends on the file's encoding, which the read tells only at its end, so
// each form that the name may take is looked for.
class SectionLookup {
public:
    // The name in the file's encoding, or why it cannot be.
    using StoredName = std::function<Result<std::string>(const TextCodec& codec)>;

    // Reads the file and looks for the section. The read stops once the rest
    // of the file cannot change the answer: the section has ended, and its
    // name and what it holds read the same in every encoding (ASCII, or bytes
    // taken --raw); `toTheEnd` reads on for text whose form in the file the
    // whole file's encoding decides (a key that is not ASCII). Fails when the
    // file cannot be read or the name cannot be in a file of its encoding.
    static Result<SectionLookup> read(FileSystem& fs, const std::string& path,
                                      const CommandRun& run, StoredName storedName,
                                      bool toTheEnd = false);

    // The codec of the file's encoding.
    const TextCodec& codec() const { return codec_; }
    // The section's entries, null when the file has no such section.
    const std::vector<ini::Entry>* entries() const { return gathers_[found_].entries(); }

private:
    SectionLookup(const CommandRun& run, StoredName storedName);
    // Gives false once the rest of the file cannot change the answer.
    bool feed(std::string_view piece);

    StoredName storedName_;
    bool raw_;
    bool oneForm_ = false;  // every encoding stores the name as the same bytes
    std::vector<std::string> forms_;
    std::vector<ini::SectionGather> gathers_;  // one for each form
    TextCodec codec_;
    std::size_t found_ = 0;  // the form in the file's encoding
};

// Output text gathered into large writes; what is left goes out with flush().
// A plain buffer rather than a string: names are added one by one, and a
// string's checks and calls on each cost as much as the rest of a listing.
class OutputBuffer {
public:
    explicit OutputBuffer(std::ostream& out);
    void add(std::string_view bytes) {
        if (bytes.size() > static_cast<std::size_t>(end_ - next_)) {
            makeRoom(bytes.size());
        }
        if (!bytes.empty()) {
            std::memcpy(next_, bytes.data(), bytes.size());
            next_ += bytes.size();
        }
    }
    // The bytes and a line feed.
    void line(std::string_view bytes) {
        if (bytes.size() >= static_cast<std::size_t>(end_ - next_)) {
            makeRoom(bytes.size() + 1);
        }
        if (!bytes.empty()) {
            std::memcpy(next_, bytes.data(), bytes.size());
            next_ += bytes.size();
        }
        *next_++ = '\n';
    }
    // The file text as the codec shows it, and a line feed.
    void line(const TextCodec& codec, std::string_view fileText);
    void flush();

private:
    // Writes out what is held, and grows the buffer for text larger than it.
    void makeRoom(std::size_t size);

    std::ostream& out_;
    std::unique_ptr<char[]> buffer_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::string shown_;
};

// Each name on a line of its own as the codec shows it, in large writes.
void printLines(std::ostream& out, const TextCodec& codec,
                const std::vector<std::string_view>& names);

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
