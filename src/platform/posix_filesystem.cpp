#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "paths.h"
#include "system_filesystem.h"

namespace rv2 {

namespace {

IoStatus fromErrno(int error) {
    std::string text = std::strerror(error);
    return error == ENOENT || error == ENOTDIR ? IoStatus::missing(std::move(text))
                                               : IoStatus::failure(std::move(text));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now, reporting what close reports (a deferred write error).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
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

std::string temporaryNameFor(const std::string& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kDigits[generator() % 36];
    }
    return folderPart(path, PathStyle::Posix) + "." + fileNamePart(path, PathStyle::Posix) + "." +
           suffix + ".tmp";
}

class PosixFileSystem final : public FileSystem {
public:
    IoStatus read(const std::string& path, std::string& bytes) override {
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
            const ssize_t got = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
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

    IoStatus replace(const std::string& path, std::string_view bytes, NewFileMode mode) override {
        mode_t permissions = mode == NewFileMode::OwnerOnly ? 0600 : 0666;
        struct stat info {};
        const bool existing = ::stat(path.c_str(), &info) == 0;
        if (existing && S_ISDIR(info.st_mode)) {
            return IoStatus::failure(std::strerror(EISDIR));
        }
        if (!existing && errno != ENOENT) {
            return fromErrno(errno);
        }

        const std::string temporary = temporaryNameFor(path);
        Descriptor fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
        if (fd.get() < 0) {
            return fromErrno(errno);
        }
        // open() applies the umask; an existing file keeps its own owner and bits.
        if (existing) {
            [[maybe_unused]] const int owned = ::fchown(fd.get(), info.st_uid, info.st_gid);
        }
        const bool written = writeAll(fd.get(), bytes) &&
                             (!existing || ::fchmod(fd.get(), info.st_mode & 07777) == 0) &&
                             ::fsync(fd.get()) == 0 && fd.close() == 0 &&
                             ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!written) {
            const int error = errno;
            ::unlink(temporary.c_str());
            return IoStatus::failure(std::strerror(error));
        }
        syncFolder(path);
        return IoStatus::success();
    }

    IoStatus copy(const std::string& from, const std::string& to) override {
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

    IoStatus remove(const std::string& path) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return IoStatus::failure(std::strerror(EISDIR));
        }
        if (::unlink(path.c_str()) != 0) {
            return fromErrno(errno);
        }
        return IoStatus::success();
    }

    bool isFile(const std::string& path) override {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    IoStatus makeFolder(const std::string& path) override {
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
        return S_ISDIR(info.st_mode) ? IoStatus::success()
                                     : IoStatus::failure(std::strerror(ENOTDIR));
    }

private:
    static void syncFolder(const std::string& path) {
        std::string folder = folderPart(path, PathStyle::Posix);
        if (folder.empty()) {
            folder = ".";
        }
        Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() >= 0) {
            ::fsync(fd.get());
        }
    }
};

}  // namespace

FileSystem& systemFileSystem() {
    static PosixFileSystem instance;
    return instance;
}

}  // namespace rv2
