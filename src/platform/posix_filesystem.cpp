#include "platform/posix_filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <random>

#include "core/paths.h"
#include "platform/system_filesystem.h"

namespace rv2 {

int PosixCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t PosixCalls::read(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}
ssize_t PosixCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
int PosixCalls::fsync(int fd) {
    return ::fsync(fd);
}
int PosixCalls::close(int fd) {
    return ::close(fd);
}
int PosixCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int PosixCalls::unlink(const char* path) {
    return ::unlink(path);
}
int PosixCalls::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

PosixCalls& systemCalls() {
    static PosixCalls calls;
    return calls;
}

namespace {

IoStatus fromErrno(int error) {
    std::string text = std::strerror(error);
    return error == ENOENT || error == ENOTDIR ? IoStatus::missing(std::move(text))
                                               : IoStatus::failure(std::move(text));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    Descriptor(PosixCalls& calls, int fd) : calls_(calls), fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            calls_.close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting what close reports (a deferred write error).
    int close() {
        const int result = calls_.close(fd_);
        fd_ = -1;
        return result;
    }

private:
    PosixCalls& calls_;
    int fd_;
};

bool writeAll(PosixCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string folderOf(const std::string& path) {
    std::string folder = folderPart(path, PathStyle::Posix);
    return folder.empty() ? "./" : folder;
}

// ".<name>." and ".tmp" around "<pid>-<random>".
std::string temporaryPrefix(const std::string& path) {
    return "." + fileNamePart(path, PathStyle::Posix) + ".";
}
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporaryNameFor(const std::string& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = std::to_string(::getpid()) + "-";
    for (int i = 0; i < 8; ++i) {
        suffix += kDigits[generator() % 36];
    }
    return folderPart(path, PathStyle::Posix) + temporaryPrefix(path) + suffix +
           std::string(kTemporarySuffix);
}

// The writer's process of a temporary file name of the target, if it is one.
std::optional<pid_t> temporaryWriter(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix) || !entry.ends_with(kTemporarySuffix)) {
        return std::nullopt;
    }
    entry.remove_prefix(prefix.size());
    const std::size_t dash = entry.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + dash, pid);
    if (error != std::errc() || end != entry.data() + dash || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

class FolderLock final : public FileLock {
public:
    FolderLock(PosixCalls& calls, int fd) : fd_(calls, fd) {}

private:
    Descriptor fd_;  // closing it releases the lock
};

}  // namespace

PosixFileSystem::PosixFileSystem(PosixCalls& calls) : calls_(calls) {}

IoStatus PosixFileSystem::read(const std::string& path, std::string& bytes) {
    Descriptor fd(calls_, calls_.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (fd.get() < 0) {
        return fromErrno(errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return fromErrno(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return IoStatus::failure(std::strerror(EISDIR));
    }
    // Read straight into the result; a file that grows meanwhile is read to its end.
    std::size_t size = 0;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    for (;;) {
        if (size == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = calls_.read(fd.get(), bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            bytes.clear();
            return fromErrno(error);
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return IoStatus::success();
}

IoStatus PosixFileSystem::checkWritable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        return IoStatus::failure(std::strerror((info.st_mode & 0222) == 0 ? EACCES : errno));
    }
    // The temporary file is made in the folder.
    if (::access(folderOf(path).c_str(), W_OK | X_OK) != 0) {
        return IoStatus::failure(std::strerror(errno));
    }
    return IoStatus::success();
}

IoStatus PosixFileSystem::replace(const std::string& path, std::string_view bytes,
                                  NewFileMode mode) {
    if (IoStatus status = checkWritable(path); !status.ok()) {
        return status;
    }
    mode_t permissions = mode == NewFileMode::OwnerOnly ? 0600 : 0666;
    struct stat info {};
    const bool existing = ::stat(path.c_str(), &info) == 0;
    if (existing && S_ISDIR(info.st_mode)) {
        return IoStatus::failure(std::strerror(EISDIR));
    }
    if (!existing && errno != ENOENT) {
        return fromErrno(errno);
    }

    removeStaleTemporaries(path);
    const std::string temporary = temporaryNameFor(path);
    Descriptor fd(calls_, calls_.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                      permissions));
    if (fd.get() < 0) {
        return fromErrno(errno);
    }
    // open() applies the umask; an existing file keeps its own owner and bits.
    if (existing) {
        [[maybe_unused]] const int owned = ::fchown(fd.get(), info.st_uid, info.st_gid);
    }
    const bool written = writeAll(calls_, fd.get(), bytes) &&
                         (!existing || ::fchmod(fd.get(), info.st_mode & 07777) == 0) &&
                         calls_.fsync(fd.get()) == 0 && fd.close() == 0 &&
                         calls_.rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        const int error = errno;
        calls_.unlink(temporary.c_str());
        return IoStatus::failure(std::strerror(error));
    }
    syncFolder(path);
    return IoStatus::success();
}

IoStatus PosixFileSystem::copy(const std::string& from, const std::string& to) {
    struct stat source {};
    struct stat target {};
    if (::stat(from.c_str(), &source) == 0 && ::stat(to.c_str(), &target) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        return IoStatus::success();
    }
    std::string bytes;
    if (IoStatus status = read(from, bytes); !status.ok()) {
        return status;
    }
    return replace(to, bytes, NewFileMode::Default);
}

IoStatus PosixFileSystem::remove(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return IoStatus::failure(std::strerror(EISDIR));
    }
    if (calls_.unlink(path.c_str()) != 0) {
        return fromErrno(errno);
    }
    return IoStatus::success();
}

bool PosixFileSystem::isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

IoStatus PosixFileSystem::makeFolder(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return IoStatus::failure(std::strerror(errno));
        }
        if (end == std::string::npos) {
            break;
        }
    }
    // EEXIST also covers a file where the folder should be.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return IoStatus::failure(std::strerror(errno));
    }
    return S_ISDIR(info.st_mode) ? IoStatus::success() : IoStatus::failure(std::strerror(ENOTDIR));
}

IoStatus PosixFileSystem::lock(const std::string& path, std::unique_ptr<FileLock>& held) {
    held.reset();
    const int fd = calls_.open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return fromErrno(errno);
    }
    auto folderLock = std::make_unique<FolderLock>(calls_, fd);
    while (calls_.flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // A file system without locks: work unguarded, as every program there must.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
            return IoStatus::success();
        }
        return fromErrno(errno);
    }
    held = std::move(folderLock);
    return IoStatus::success();
}

void PosixFileSystem::syncFolder(const std::string& path) {
    Descriptor fd(calls_,
                  calls_.open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() >= 0) {
        calls_.fsync(fd.get());
    }
}

// A writer that was killed between creating its temporary file and renaming it
// left the file behind. Only files of processes that no longer run are taken,
// so a write in progress elsewhere is never disturbed.
void PosixFileSystem::removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string prefix = temporaryPrefix(path);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::optional<pid_t> writer = temporaryWriter(entry->d_name, prefix);
        if (writer && *writer != ::getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH) {
            calls_.unlink((folder + entry->d_name).c_str());
        }
    }
    ::closedir(listing);
}

FileSystem& systemFileSystem() {
    static PosixFileSystem instance;
    return instance;
}

}  // namespace rv2
