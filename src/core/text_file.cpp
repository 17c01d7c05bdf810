#include "core/text_file.h"

#include "core/project_file.h"

namespace rv2 {

std::string unableToWrite(std::string_view path) {
    return "Unable to write to " + std::string(path);
}

std::string unableToWrite(std::string_view path, const IoStatus& status) {
    return unableToWrite(path) + ". " + status.text;
}

Result<TextFile> readTextFile(FileSystem& fs, const std::string& path, MissingFile missing) {
    TextFile file;
    const IoStatus status = fs.read(path, file.bytes);
    if (status.notFound() && missing == MissingFile::ReadsEmpty) {
        return file;
    }
    if (!status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    file.encoding = detectEncoding(file.view());
    if (file.encoding == TextEncoding::Utf16) {
        return Error{utf16Refused(path)};
    }
    return file;
}

Result<TextEncoding> scanTextFile(FileSystem& fs, const std::string& path,
                                  const std::function<bool(std::string_view piece)>& piece) {
    EncodingDetector detector;
    bool reading = true;
    const IoStatus status = fs.readPieces(path, [&](std::string_view bytes) {
        detector.feed(bytes);
        reading = reading && piece(bytes);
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
    std::unique_ptr<FileLock> held;
    if (IoStatus locked = fs.lock(to, held); !locked.ok()) {
        return locked;
    }
    return fs.copy(from, to);
}

Status editIniFile(FileSystem& fs, const std::string& path, MissingFile missing,
                   const IniEdit& edit) {
    const Result<std::unique_ptr<FileLock>> lock = lockForWriting(fs, path);
    if (!lock) {
        return lock.error();
    }
    Result<TextFile> file = readTextFile(fs, path, missing);
    if (!file) {
        return file.error();
    }
    const TextEncoding encoding = file->encoding;
    ini::Document document(std::move(file->bytes));
    const Result<bool> changed = edit(document, encoding);
    if (!changed) {
        return changed.error();
    }
    if (!*changed) {
        return {};
    }
    if (const IoStatus writable = fs.checkWritable(path); !writable.ok()) {
        return Error{unableToWrite(path, writable)};
    }
    if (const IoStatus written = fs.replace(path, document.pieces()); !written.ok()) {
        return Error{unableToWrite(path, written)};
    }
    return {};
}

}  // namespace rv2
