#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/filesystem.h"

namespace rv2 {

// The system calls through which PosixFileSystem reads, writes and locks, so
// that tests can make any single one fail. The default forms call the system.
class PosixCalls {
public:
    virtual ~PosixCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, size_t size);
    virtual ssize_t write(int fd, const void* data, size_t size);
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
// lock() holds flock on the target's folder: unlike the target, which each
// replace swaps for a new file, the folder stays the same object, and locking
// it leaves no lock file behind.
class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(PosixCalls& calls = systemCalls());

    IoStatus read(const std::string& path, std::string& bytes) override;
    IoStatus replace(const std::string& path, std::string_view bytes,
                     NewFileMode mode = NewFileMode::Default) override;
    // A file without any write bit is read-only for root too, as the
    // read-only attribute is on Windows; otherwise the system decides.
    IoStatus checkWritable(const std::string& path) override;
    IoStatus copy(const std::string& from, const std::string& to) override;
    IoStatus remove(const std::string& path) override;
    bool isFile(const std::string& path) override;
    IoStatus makeFolder(const std::string& path) override;
    IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) override;

private:
    void syncFolder(const std::string& path);
    void removeStaleTemporaries(const std::string& path);

    PosixCalls& calls_;
};

}  // namespace rv2
