/*
 * Reads, scans, locks and edits text files through a FileSystem, turning failures into messages
 * that name the path. Reads and scans refuse UTF-16. Both edit functions share one path: take the
 * lock, read, let the caller's edit produce new content as pieces, then replace the file, all
 * while the lock is held. An edit that reports no change ends before anything is written.
 */
#include "core/text_file.h"

#include <memory>
#include <utility>

#include "core/project_file.h"

namespace rv2 {

std::string unableToWrite(std::string_view path) {
    return "Unable to write to " + std::string(path);
}

std::string unableToWrite(std::string_view path, const IoStatus& status) {
    // The status text goes last, with no full stop added: "a.ini" and "Disk full" give "Unable to
    // write to a.ini. Disk full".
    return unableToWrite(path) + ". " + status.text;
}

TextEncoding detectEncoding(const FileBytes& bytes) {
    const std::string_view view = bytes.view();
    // Content known to be ASCII is judged by its first kHead bytes, sparing a pass over the rest;
    // substr clamps, so shorter content goes in whole.
    return detectEncoding(bytes.knownAscii() ? view.substr(0, EncodingDetector::kHead) : view);
}

Result<TextFile> readTextFile(FileSystem& fs, const std::string& path, MissingFile missing) {
    TextFile file;
    const IoStatus status = fs.read(path, file.bytes);
    // Only a missing file may count as empty; one that exists but can't be read is still an error.
    if (status.notFound() && missing == MissingFile::ReadsEmpty) {
        return file;
    }
    if (!status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    file.encoding = detectEncoding(file.bytes);
    if (file.encoding == TextEncoding::Utf16) {
        return Error{utf16Refused(path)};
    }
    return file;
}

Result<TextEncoding> scanTextFile(FileSystem& fs, const std::string& path, const ScanPiece& piece) {
    EncodingDetector detector;
    bool reading = true;
    const IoStatus status = fs.readPieces(path, [&](std::string_view bytes) {
        const bool ascii = detector.feed(bytes);
        const bool plain = detector.utf16Known() && detector.encoding() != TextEncoding::Utf16;
        // Once `piece` returns false it isn't called again, but blocks still go to the detector
        // until UTF-16 is settled. If it declines the first block while that is open, the second
        // is fed to the detector alone. `piece` may thus have seen blocks of a file that is
        // refused in the end, so its results count only on success.
        reading = reading && piece(bytes, {plain, ascii});
        return reading || !detector.utf16Known();
    });
    if (!status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    const TextEncoding encoding = detector.encoding();
    if (encoding == TextEncoding::Utf16) {
        return Error{utf16Refused(path)};
    }
    return encoding;
}

Result<std::unique_ptr<FileLock>> lockForWriting(FileSystem& fs, const std::string& path) {
    std::unique_ptr<FileLock> held;
    if (const IoStatus status = fs.lock(path, held); !status.ok()) {
        return Error{unableToWrite(path, status)};
    }
    return held;
}

IoStatus lockedCopy(FileSystem& fs, const std::string& from, const std::string& to) {
    // Declared outside the `if` so that the lock lasts through the copy. Only `to` is locked, not
    // `from`.
    std::unique_ptr<FileLock> held;
    if (IoStatus locked = fs.lock(to, held); !locked.ok()) {
        return locked;
    }
    return fs.copy(from, to);
}

namespace {

// A file's new content, nullopt when nothing changes.
using NewContent = std::optional<NewBytes>;

// Under the file's lock: reads it, lets `edit` give the new content, checks
// that the file may be written and replaces it.
Status rewriteUnderLock(FileSystem& fs, const std::string& path, MissingFile missing,
                        const std::function<Result<NewContent>(TextFile& file)>& edit) {
    const Result<std::unique_ptr<FileLock>> lock = lockForWriting(fs, path);
    if (!lock) {
        // A file that must be there and is not is named as missing, not as unwritable.
        if (missing == MissingFile::IsError) {
            if (const Result<TextFile> file = readTextFile(fs, path, missing); !file) {
                return file.error();
            }
        }
        return lock.error();
    }
    Result<TextFile> file = readTextFile(fs, path, missing);
    if (!file) {
        return file.error();
    }
    const Result<NewContent> pieces = edit(*file);
    if (!pieces) {
        return pieces.error();
    }
    // The outer Result tells failure, the inner optional tells no change. This comes before the
    // writability check, so an edit that changes nothing succeeds on a read-only file too.
    if (!*pieces) {
        return {};
    }
    if (const IoStatus writable = fs.checkWritable(path); !writable.ok()) {
        return Error{unableToWrite(path, writable)};
    }
    // The pieces point into the bytes read as well: a form that keeps them
    // keeps those too, as it may not hold them itself (a dry run's file read
    // again after its recorded write).
    auto storage = std::make_shared<const std::pair<FileBytes, std::shared_ptr<const void>>>(
        file->bytes, (*pieces)->storage);
    if (const IoStatus written = fs.replaceKeeping(path, (*pieces)->pieces, std::move(storage));
        !written.ok()) {
        return Error{unableToWrite(path, written)};
    }
    return {};
}

}  // namespace

Status editIniFile(FileSystem& fs, const std::string& path, MissingFile missing,
                   const IniEdit& edit) {
    return rewriteUnderLock(fs, path, missing, [&](TextFile& file) -> Result<NewContent> {
        const TextEncoding encoding = file.encoding;
        // The bytes move into the document, leaving `file.bytes` without them, so the document is
        // returned as the storage that keeps its pieces valid.
        auto document = std::make_shared<ini::Document>(std::move(file.bytes));
        const Result<bool> changed = edit(*document, encoding);
        if (!changed) {
            return changed.error();
        }
        // The flag decides: changes made to the document are dropped if `edit` returns false.
        return *changed ? NewContent(NewBytes{document->pieces(), document}) : std::nullopt;
    });
}

Status editTextFile(FileSystem& fs, const std::string& path, MissingFile missing,
                    const TextEdit& edit) {
    return rewriteUnderLock(fs, path, missing,
                            [&](TextFile& file) -> Result<NewContent> { return edit(file); });
}

}  // namespace rv2
