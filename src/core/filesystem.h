#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_bytes.h"

namespace rv2 {

// The outcome of one file-system call. `text` is the system's own error text
// (strerror / FormatMessage), or a sentence saying what the path is instead of
// a regular file, who holds its lock or why it may not be replaced, for the
// caller to put into its message.
struct IoStatus {
    enum class Code { Ok, NotFound, Failed, NotRegular, Busy };
    Code code = Code::Ok;
    std::string text;

    bool ok() const { return code == Code::Ok; }
    bool notFound() const { return code == Code::NotFound; }
    static IoStatus success() { return {}; }
    static IoStatus missing(std::string text) { return {Code::NotFound, std::move(text)}; }
    static IoStatus failure(std::string text) { return {Code::Failed, std::move(text)}; }
    static IoStatus notRegular(std::string text) { return {Code::NotRegular, std::move(text)}; }
    static IoStatus busy(std::string text) { return {Code::Busy, std::move(text)}; }
};

// Permissions of a file that a replace creates. An existing file keeps its own.
enum class NewFileMode { Default, OwnerOnly };

// An advisory lock, held until it is destroyed.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// The seam between the core and the operating system. Every call opens,
// works and releases; nothing is held between calls. Tests substitute a
// form that fails at a chosen step, or one that records instead of writing.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The whole file, read once. A missing file (or missing folder) gives
    // NotFound; a folder, FIFO, socket or device gives NotRegular and is not
    // read. A symbolic link is followed; one whose target is missing is NotFound.
    virtual IoStatus read(const std::string& path, FileBytes& bytes) = 0;

    // The whole file as read gives it (and refused as read refuses it), for a
    // reader that writes nothing from the bytes and lets them go when done:
    // where the system can, they are the file's own pages instead of a copy.
    // Another program that cuts or rewrites the file meanwhile changes them
    // under the reader (pages cut off read as zeros), which the bytes'
    // changed() tells once the work is done. A reader that looks at the file
    // once in order, letting go of what it is done with (FileBytes::letGo),
    // looks `InTurn`: then no page is looked at ahead of it, and the bytes are
    // not known to be ASCII. The default reads.
    enum class Look { Whole, InTurn };
    virtual IoStatus readToLook(const std::string& path, FileBytes& bytes,
                                Look look = Look::Whole) {
        (void)look;
        return read(path, bytes);
    }

    // What a read hands to readPieces; returning false ends the read early.
    using Piece = std::function<bool(std::string_view piece)>;

    // The file read once as read does (and refused as read refuses it), handed
    // over in order in pieces that each end just after a line feed, but the
    // last, through memory that is reused: a scan that looks at each byte once
    // never holds the whole file. The default hands the whole file as one piece.
    virtual IoStatus readPieces(const std::string& path, const Piece& piece) {
        FileBytes bytes;
        IoStatus status = read(path, bytes);
        if (status.ok()) {
            piece(bytes.view());
        }
        return status;
    }

    // Whether replace would be allowed to write the file: a missing file is
    // (its folder decides); an existing one must be a regular file that the
    // user may write and whose owner, group and links a replace keeps. Runs
    // no write; replace runs the same check first.
    virtual IoStatus checkWritable(const std::string& path) = 0;

    // Replaces the file's content all-or-nothing with the pieces, one after
    // the other: a temporary file in the folder of the file (of a link's
    // final target) is written, flushed, given the old file's owner, group,
    // permissions and extended attributes, and renamed over it. On failure
    // the old file is whole and no temporary file is left behind.
    virtual IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                             NewFileMode mode = NewFileMode::Default) = 0;

    // The same replace for pieces that point into `storage` only: a form that
    // keeps the pieces after the call, as a dry run does, keeps `storage`
    // instead of a copy of them. The default replaces.
    virtual IoStatus replaceKeeping(const std::string& path,
                                    const std::vector<std::string_view>& pieces,
                                    std::shared_ptr<const void> storage) {
        (void)storage;
        return replace(path, pieces);
    }

    // Copies `from` over `to` all-or-nothing, as replace does. A copy of a file
    // onto itself succeeds and leaves it intact.
    virtual IoStatus copy(const std::string& from, const std::string& to) = 0;

    // Deletes a file. A file that is already absent gives NotFound.
    virtual IoStatus remove(const std::string& path) = 0;

    // Whether a file (not a folder) exists at the path.
    virtual bool isFile(const std::string& path) = 0;

    // Creates the folder and any missing parents; success when it already exists.
    virtual IoStatus makeFolder(const std::string& path) = 0;

    // Takes the advisory lock that guards a read-modify-write of the file at
    // `path` against other processes doing the same. The wait is bounded: when
    // another process keeps it for seconds, the result is Busy, its text
    // naming that process where the system tells it. Forms that no other
    // process shares (test doubles) need none: the default gives no lock.
    virtual IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) {
        (void)path;
        held.reset();
        return IoStatus::success();
    }
};

// The bytes that replace writes from `pieces`, as one text.
inline std::string joinPieces(const std::vector<std::string_view>& pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

}  // namespace rv2
