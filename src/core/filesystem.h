#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rv2 {

// The outcome of one file-system call. `text` is the system's own error text
// (strerror / FormatMessage), for the caller to put into its message.
struct IoStatus {
    enum class Code { Ok, NotFound, Failed };
    Code code = Code::Ok;
    std::string text;

    bool ok() const { return code == Code::Ok; }
    bool notFound() const { return code == Code::NotFound; }
    static IoStatus success() { return {}; }
    static IoStatus missing(std::string text) { return {Code::NotFound, std::move(text)}; }
    static IoStatus failure(std::string text) { return {Code::Failed, std::move(text)}; }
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
// form that fails at a chosen step.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The whole file. A missing file (or missing folder) gives NotFound.
    virtual IoStatus read(const std::string& path, std::string& bytes) = 0;

    // Replaces the file's content all-or-nothing: a temporary file in the same
    // folder is written, flushed and renamed over the target, keeping the
    // target's permissions. On failure the old file is whole and no temporary
    // file is left behind.
    virtual IoStatus replace(const std::string& path, std::string_view bytes,
                             NewFileMode mode = NewFileMode::Default) = 0;

    // Whether replace would be allowed to write the file: success when it may,
    // else the failure that replace gives. Runs no write; replace runs the
    // same check first. Forms that make no such check give success.
    virtual IoStatus checkWritable(const std::string& path) {
        (void)path;
        return IoStatus::success();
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
    // `path` against other processes doing the same, waiting while one holds
    // it. Forms that no other process shares (test doubles) need none: the
    // default gives no lock.
    virtual IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) {
        (void)path;
        held.reset();
        return IoStatus::success();
    }
};

}  // namespace rv2
