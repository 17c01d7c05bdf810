/*
 * Ties text from the command line to the bytes of a file through a TextCodec, which depends on the
 * file's encoding and on --raw. A file is read whole or in pieces; SectionLookup prepares the name
 * in each possible encoding, feeds the pieces to one gather per form, and picks the right form
 * once the encoding is known. OutputBuffer collects output and must be flushed at the end, as its
 * destructor writes nothing.
 */
#include "cli/command_file.h"

#include <algorithm>
#include <ostream>

#include "core/encoding.h"

namespace rv2::cli {

Result<CommandFile> openCommandFile(FileSystem& fs, const std::string& path, MissingFile missing,
                                    const CommandRun& run) {
    Result<TextFile> file = readTextFile(fs, path, missing);
    if (!file) {
        return file.error();
    }
    // Made before the file is moved from in the next statement.
    const TextCodec codec(file->encoding, run.has("--raw"));
    return CommandFile{std::move(*file), codec};
}

Result<TextCodec> scanCommandFile(FileSystem& fs, const std::string& path, const CommandRun& run,
                                  const ScanPiece& piece) {
    const Result<TextEncoding> encoding = scanTextFile(fs, path, piece);
    if (!encoding) {
        return encoding.error();
    }
    return TextCodec(*encoding, run.has("--raw"));
}

// codec_ is a placeholder until read() sets the file's own. raw_ is declared before codec_, so it
// is ready when codec_ is built from it.
SectionLookup::SectionLookup(const CommandRun& run, StoredName storedName)
    : storedName_(std::move(storedName)),
      raw_(run.has("--raw")),
      codec_(TextEncoding::Windows1252, raw_) {
    int stored = 0;
    for (const TextEncoding encoding : {TextEncoding::Windows1252, TextEncoding::Utf8}) {
        Result<std::string> form = storedName_(TextCodec(encoding, raw_));
        // No error yet: the name may fit the encoding that the file turns out to have. read() asks
        // again with that one.
        if (!form) {
            continue;
        }
        ++stored;
        // forms_ and gathers_ grow together, so found_ indexes both.
        if (std::find(forms_.begin(), forms_.end(), *form) == forms_.end()) {
            gathers_.emplace_back(*form);
            forms_.push_back(std::move(*form));
        }
    }
    // An ASCII name converts to the same bytes twice: stored is 2 with one form. A name with é
    // becomes E9 or C3 A9, two forms, so the read cannot stop early.
    oneForm_ = stored == 2 && forms_.size() == 1;
}

Result<SectionLookup> SectionLookup::read(FileSystem& fs, const std::string& path,
                                          const CommandRun& run, StoredName storedName,
                                          bool toTheEnd) {
    SectionLookup lookup(run, std::move(storedName));
    // feed() has to stand first: with toTheEnd on the left, || would skip it and nothing would be
    // gathered.
    const Result<TextCodec> codec = scanCommandFile(
        fs, path, run,
        [&](std::string_view piece, PieceFacts) { return lookup.feed(piece) || toTheEnd; });
    if (!codec) {
        return codec.error();
    }
    const Result<std::string> form = lookup.storedName_(*codec);
    if (!form) {
        return form.error();
    }
    lookup.codec_ = *codec;
    // entries() uses this index unchecked, so storedName must give the same form here as it gave
    // the constructor for that encoding.
    lookup.found_ = static_cast<std::size_t>(
        std::find(lookup.forms_.begin(), lookup.forms_.end(), *form) - lookup.forms_.begin());
    return lookup;
}

bool SectionLookup::feed(std::string_view piece) {
    for (ini::SectionGather& gather : gathers_) {
        gather.feed(piece);
    }
    if (!oneForm_ || !gathers_.front().complete()) {
        return true;
    }
    const std::vector<ini::Entry>& entries = *gathers_.front().entries();
    // True asks for more pieces. Text that is not ASCII needs the encoding, which the whole file
    // decides; an empty section ends the read at once.
    return !raw_ && !std::all_of(entries.begin(), entries.end(), [](const ini::Entry& entry) {
        return isAscii(entry.key) && isAscii(entry.rawValue);
    });
}

namespace {
constexpr std::size_t kWrite = std::size_t{256} << 10;
}

OutputBuffer::OutputBuffer(std::ostream& out)
    : out_(out), buffer_(new char[kWrite]), next_(buffer_.get()), end_(buffer_.get() + kWrite) {}

// Flushing first leaves nothing to carry over, so the buffer can be replaced without a copy. It
// keeps its larger size afterwards.
void OutputBuffer::makeRoom(std::size_t size) {
    flush();
    const auto capacity = static_cast<std::size_t>(end_ - buffer_.get());
    if (size > capacity) {
        buffer_.reset(new char[size]);
        next_ = buffer_.get();
        end_ = next_ + size;
    }
}

void OutputBuffer::line(const TextCodec& codec, std::string_view fileText) {
    shown_.clear();
    codec.appendShown(shown_, fileText);
    line(shown_);
}

void OutputBuffer::flush() {
    out_.write(buffer_.get(), next_ - buffer_.get());
    next_ = buffer_.get();
}

void printLines(std::ostream& out, const TextCodec& codec,
                const std::vector<std::string_view>& names) {
    OutputBuffer buffer(out);
    for (const std::string_view name : names) {
        buffer.line(codec, name);
    }
    buffer.flush();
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
    // Checked before the conversion, so that the message can point to --raw.
    if (!codec.raw() && !isValidUtf8(text)) {
        return Error{std::string(what) +
                     " is not valid UTF-8; give --raw to pass its bytes unchanged."};
    }
    return codec.stored(text, what);
}

}  // namespace rv2::cli
