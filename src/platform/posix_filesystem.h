#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/filesystem.h"

namespace rv2 {

// The system calls through which PosixFileSystem reads, writes and locks, so
// that tests can make any single one fail. The default forms call the system.
class PosixCalls {
public:
    virtual ~PosixCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, size_t size);
    // Called from several threads at once for one file.
    virtual ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
    virtual ssize_t writev(int fd, const iovec* pieces, int count);
    // Maps a file to be read; the anonymous memory of a read is not a call here.
    virtual void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int flock(int fd, int operation);
};

PosixCalls& systemCalls();

// The POSIX file services. A replace writes ".<name>.<pid>-<random>.tmp"
// beside the target; a writer killed before its rename leaves that file, and
// the next replace of the same target first removes those whose process is
// gone, so they never pile up.
// lock() holds flock on the folder of the file's final target: unlike the
// target, which each replace swaps for a new file, the folder stays the same
// object, and locking it leaves no lock file behind. The holder of a lock
// that is not given up in time is looked up in /proc/locks.
// A file with several hard links is not replaced: the rename would give this
// name a new file and leave the other names with the old text.
// readToLook maps a file of kLeastMapped bytes or more: below that, a read's
// copy costs no more than the mapping and its faults (each fault maps 16
// pages). A process that maps a file once guards itself
// against SIGBUS from then on: a page of a mapping of ours that the file no
// longer holds is replaced by zeros and the mapping's bytes report changed();
// any other SIGBUS takes the action that was set before.
class PosixFileSystem final : public FileSystem {
public:
    static constexpr std::size_t kLeastMapped = std::size_t{64} << 10;

    // `lockWait` bounds how long lock() waits for another holder, in milliseconds.
    explicit PosixFileSystem(PosixCalls& calls = systemCalls(), int lockWait = 5000);

    IoStatus read(const std::string& path, FileBytes& bytes) override;
    IoStatus readToLook(const std::string& path, FileBytes& bytes,
                        Look look = Look::Whole) override;
    IoStatus readPieces(const std::string& path, const Piece& piece) override;
    IoStatus checkWritable(const std::string& path) override;
    IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                     NewFileMode mode = NewFileMode::Default) override;
    IoStatus copy(const std::string& from, const std::string& to) override;
    IoStatus remove(const std::string& path) override;
    bool isFile(const std::string& path) override;
    IoStatus makeFolder(const std::string& path) override;
    IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) override;

private:
    // Opens a regular file for reading into `fd` (to be closed by the caller
    // whatever the outcome), or says why not.
    std::optional<IoStatus> openForReading(const std::string& path, int& fd, struct stat& info);
    // Reads the whole of a file opened for reading, whose size `info` gives.
    IoStatus readOpened(int fd, const struct stat& info, FileBytes& bytes);
    // Reads the file's first `size` bytes into `into`; gives how many from
    // the start were read (fewer where it ends first), or -1 with errno set,
    // and whether they are all ASCII.
    ssize_t readStart(int fd, char* into, std::size_t size, bool& ascii);
    bool writeAll(int fd, const std::vector<std::string_view>& pieces);
    void syncFolder(const std::string& path);
    void removeStaleTemporaries(const std::string& path);

    PosixCalls& calls_;
    int lockWait_;
};

}  // namespace rv2
