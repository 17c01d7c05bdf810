#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/filesystem.h"
#include "core/ini.h"
#include "core/result.h"

// Reading a text file once, and editing it under its lock: the one way in
// which the core and the command-line tool read and change a user's file.
namespace rv2 {

enum class MissingFile { IsError, ReadsEmpty };

// A file's bytes as one read gave them, with the encoding that its text is
// converted from and to.
struct TextFile {
    FileBytes bytes;
    TextEncoding encoding = TextEncoding::Windows1252;

    std::string_view view() const { return bytes.view(); }
};

// The encoding of a file's bytes as detectEncoding finds it; bytes that the
// read found all ASCII are told by their first bytes alone (marks, UTF-16).
TextEncoding detectEncoding(const FileBytes& bytes);

// The file, read once. A missing file is an error or reads as empty; what is
// not a regular file, what cannot be read and UTF-16 text are refused with
// messages that name the path.
Result<TextFile> readTextFile(FileSystem& fs, const std::string& path, MissingFile missing);

// The file read once in pieces (FileSystem::readPieces), each handed to
// `piece`, refused as readTextFile refuses it; gives the file's encoding,
// which is known only once the last piece is read. A piece that returns false
// ends the read as soon as the bytes read tell whether the file is UTF-16; the
// encoding is then what those bytes show, which differs from the whole file's
// only in how non-ASCII text is shown. A missing file is an error.
struct PieceFacts {
    bool plain = false;  // the bytes so far show the file is no UTF-16 text (which is refused)
    bool ascii = false;  // the piece is all ASCII
};
using ScanPiece = std::function<bool(std::string_view piece, PieceFacts facts)>;
Result<TextEncoding> scanTextFile(FileSystem& fs, const std::string& path, const ScanPiece& piece);

// "Unable to write to PATH", and with a status the reason: "... . REASON".
std::string unableToWrite(std::string_view path);
std::string unableToWrite(std::string_view path, const IoStatus& status);

// The lock of one read-modify-write of the file, or the failure to take it
// (the message says who holds it where the system tells).
Result<std::unique_ptr<FileLock>> lockForWriting(FileSystem& fs, const std::string& path);

// Copies `from` over `to` while holding the lock of `to`, as every writer of
// `to` does; a lock that cannot be taken is the copy's failure.
IoStatus lockedCopy(FileSystem& fs, const std::string& from, const std::string& to);

// What an edit of an INI file does to the document read under the lock:
// whether it changed it, or why it cannot be made (nothing is written then).
using IniEdit = std::function<Result<bool>(ini::Document& document, TextEncoding encoding)>;

// One read-modify-write of an INI file: takes its lock, reads it once, lets
// `edit` change the document and, when it did, checks that the file may be
// written and replaces it with the document's pieces, all under the lock.
Status editIniFile(FileSystem& fs, const std::string& path, MissingFile missing,
                   const IniEdit& edit);

// The new bytes of a file as pieces written one after the other, views into
// the bytes read and into `storage`, which the write may keep.
struct NewBytes {
    std::vector<std::string_view> pieces;
    std::shared_ptr<const void> storage;
};

// What an edit of a file's bytes does: the new bytes, nullopt when nothing
// changes, or why it cannot be made.
using TextEdit = std::function<Result<std::optional<NewBytes>>(const TextFile& file)>;

// The same read-modify-write for an edit of the file's bytes.
Status editTextFile(FileSystem& fs, const std::string& path, MissingFile missing,
                    const TextEdit& edit);

}  // namespace rv2
