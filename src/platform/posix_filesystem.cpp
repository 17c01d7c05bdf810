#include "platform/posix_filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "core/encoding.h"
#include "core/line_pieces.h"
#include "core/parts.h"
#include "core/paths.h"
#include "platform/system_filesystem.h"

namespace rv2 {

int PosixCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t PosixCalls::read(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}
ssize_t PosixCalls::pread(int fd, void* buffer, size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}
ssize_t PosixCalls::writev(int fd, const iovec* pieces, int count) {
    return ::writev(fd, pieces, count);
}
void* PosixCalls::mmap(void* address, size_t size, int protection, int flags, int fd,
                       off_t offset) {
    return ::mmap(address, size, protection, flags, fd, offset);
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
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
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

// What a path that is not a regular file is, for the message.
IoStatus notRegular(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "no file";
    return IoStatus::notRegular("It is " + std::string(kind) + ", not a regular file");
}

// The file a path names once symbolic links are followed, as a path that is
// no link (it may not exist). A link to a missing file is an error: there is
// no file whose place a new one could take.
struct Target {
    std::string path;
    bool exists = false;
    struct stat info {};
};

constexpr int kMaxLinkDepth = 40;

std::optional<IoStatus> resolve(const std::string& path, Target& target) {
    target.path = path;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        if (::lstat(target.path.c_str(), &target.info) != 0) {
            const int error = errno;
            if (error == ENOENT && depth > 0) {
                return IoStatus::failure("It is a symbolic link to \"" + target.path +
                                         "\", which does not exist");
            }
            if (error == ENOENT) {
                target.exists = false;
                return std::nullopt;
            }
            return fromErrno(error);
        }
        if (!S_ISLNK(target.info.st_mode)) {
            target.exists = true;
            return std::nullopt;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(target.path.c_str(), link.data(), link.size());
        if (size < 0) {
            return fromErrno(errno);
        }
        link.resize(static_cast<std::size_t>(size));
        target.path =
            link.starts_with('/') ? link : folderPart(target.path, PathStyle::Posix) + link;
    }
    return fromErrno(ELOOP);
}

// Why an existing file may not be replaced, if it may not.
std::optional<IoStatus> replaceProblem(const Target& target) {
    if (!target.exists) {
        return std::nullopt;
    }
    const struct stat& info = target.info;
    if (!S_ISREG(info.st_mode)) {
        return notRegular(info.st_mode);
    }
    // rename() needs only the folder's write permission, so ask for the file's.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        return IoStatus::failure(std::string(std::strerror(error)) +
                                 (error == EACCES ? ": the file is read-only for this user" : ""));
    }
    // Root passes every access check; a file without any write bit is read-only for all.
    if ((info.st_mode & 0222) == 0) {
        return IoStatus::failure(std::string(std::strerror(EACCES)) +
                                 ": the file is marked read-only (no write permission for anyone)");
    }
    if (info.st_nlink > 1) {
        return IoStatus::failure(
            "It has " + std::to_string(info.st_nlink) +
            " hard links; saving would give this name a new file and leave the other names with "
            "the old text. Make it a file of its own (copy it) or edit the file the links share "
            "elsewhere");
    }
    if (::geteuid() != 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const bool ownGroup = info.st_gid == ::getegid() ||
                              std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
        if (info.st_uid != ::geteuid() || !ownGroup) {
            return IoStatus::failure(
                "It belongs to user " + std::to_string(info.st_uid) + " and group " +
                std::to_string(info.st_gid) +
                ", which a new file written by this user cannot keep; only its owner (or root) "
                "can save it without changing who owns it");
        }
    }
    return std::nullopt;
}

// Gives the new file the old one's extended attributes, ACLs included.
std::optional<IoStatus> copyAttributes(const std::string& from, int to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0) {
        return errno == ENOTSUP ? std::nullopt : std::optional(fromErrno(errno));
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0) {
        return fromErrno(errno);
    }
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        std::string value(static_cast<std::size_t>(std::max<ssize_t>(length, 0)), '\0');
        if (length < 0 || ::getxattr(from.c_str(), name.c_str(), value.data(), value.size()) < 0 ||
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return IoStatus::failure("Cannot keep its extended attribute \"" + name +
                                     "\": " + std::strerror(errno));
        }
    }
    return std::nullopt;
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

// "Another program is writing it: NAME (process PID)", from the flock entry
// of /proc/locks that names the folder.
std::string lockHolder(int fd) {
    std::string holder;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        char device[32];
        std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev),
                      minor(info.st_dev), static_cast<unsigned long long>(info.st_ino));
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            std::istringstream fields(line);
            std::string number, type, mode, access, pid, file;
            fields >> number >> type >> mode >> access >> pid >> file;
            if (type == "FLOCK" && file == device) {
                std::ifstream comm("/proc/" + pid + "/comm");
                std::string name;
                std::getline(comm, name);
                holder = (name.empty() ? "" : name + " ") + "(process " + pid + ")";
                break;
            }
        }
    }
    return "Another program is writing it" + (holder.empty() ? "" : ": " + holder) +
           ". Nothing was written; try again once it is done";
}

// Memory for a read of `size` bytes, not filled first. A large file goes into
// a mapping of its own that may use huge pages: a read into fresh small pages
// spends more time on page faults than on the copy. The mapping begins on a
// huge page's boundary, which the system does not see to itself: the pages
// before the first boundary would be small ones, and each part of the read
// would share a huge page with the part before, whose fault it waits for.
std::shared_ptr<char> readBuffer(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size >= kHugePage) {
        void* memory = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            const auto at = reinterpret_cast<std::uintptr_t>(memory);
            const std::uintptr_t aligned = (at + kHugePage - 1) / kHugePage * kHugePage;
            if (aligned > at) {
                ::munmap(memory, aligned - at);
            }
            // The tail from the first whole page after the buffer: munmap
            // takes a page's start only, and the deleter's munmap of `size`
            // bytes takes the page that the buffer ends in.
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            const std::uintptr_t tail = (aligned + size + page - 1) / page * page;
            if (tail < at + size + kHugePage) {
                ::munmap(reinterpret_cast<void*>(tail), at + size + kHugePage - tail);
            }
            char* begin = reinterpret_cast<char*>(aligned);
            ::madvise(begin, size, MADV_HUGEPAGE);
            return {begin, [size](char* buffer) { ::munmap(buffer, size); }};
        }
    }
    return {new char[size], std::default_delete<char[]>()};
}

// The mappings of files that readers look at, for the SIGBUS handler: a
// mapped page that the file no longer holds (another program cut it) raises
// SIGBUS when touched, which would end the process. Fixed in size and free
// of locks, as the handler may interrupt any thread at any moment, a
// registration too.
struct MappedRange {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};  // 0 while the range is not in use
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};  // a page was cut off and reads as zeros
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::size_t kMostMappings = 64;
MappedRange mappedRanges[kMostMappings];
std::uintptr_t pageSize = 0;
struct sigaction earlierBusAction {};

// Maps zeros over what is lost of a mapping of ours, from the page touched
// to the end (a cut file has lost all of it), and lets the access go on.
// Any other SIGBUS gets the action set before this handler: one raised by a
// fault meets it as the access is made again, one sent is raised again.
// Only atomics, mmap (a plain system call, as in every such guard), sigaction
// and raise are used here.
void onBusError(int signal, siginfo_t* info, void* context) {
    (void)context;
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const bool fault = info->si_code > 0;
    for (MappedRange& range : mappedRanges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (!fault || begin == 0 || address < begin || address >= end) {
            continue;
        }
        const std::uintptr_t page = address & ~(pageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            range.lost.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
    }
    ::sigaction(signal, &earlierBusAction, nullptr);
    if (!fault) {
        ::raise(signal);
    }
    errno = savedErrno;
}

// Installs the handler once; false where it cannot be.
bool guardBusErrors() {
    static const bool guarded = [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &earlierBusAction) == 0;
    }();
    return guarded;
}

MappedRange* takeRange() {
    for (MappedRange& range : mappedRanges) {
        bool taken = false;
        if (range.taken.compare_exchange_strong(taken, true)) {
            return &range;
        }
    }
    return nullptr;
}

// A file's pages mapped for reading, with the descriptor that fstat asks at
// the end whether the file changed. The mapping is let go of with the
// system's own calls: the bytes may outlive the calls of the file system.
class FileMapping final : public FileBytes::Watch {
public:
    FileMapping(int fd, const struct stat& info, std::string_view bytes, MappedRange& range)
        : fd_(fd), info_(info), bytes_(bytes), range_(range) {
        const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
        range_.lost.store(false);
        range_.end.store(begin + bytes.size(), std::memory_order_release);
        range_.begin.store(begin, std::memory_order_release);
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping() override {
        range_.begin.store(0, std::memory_order_release);
        ::munmap(const_cast<char*>(bytes_.data()), bytes_.size());
        range_.end.store(0);
        range_.taken.store(false, std::memory_order_release);
        ::close(fd_);
    }

    // A page cut off, or another size or time of last change than when mapped.
    bool changed() const override {
        struct stat now {};
        return range_.lost.load(std::memory_order_acquire) || ::fstat(fd_, &now) != 0 ||
               now.st_size != info_.st_size || now.st_mtim.tv_sec != info_.st_mtim.tv_sec ||
               now.st_mtim.tv_nsec != info_.st_mtim.tv_nsec;
    }

    // The whole pages inside the part just drop: the mapping is private and
    // never written, so a later touch maps them again from the page cache
    // (or meets the guard, where the file was cut meanwhile).
    void letGo(std::string_view part) const override {
        const auto begin =
            (reinterpret_cast<std::uintptr_t>(part.data()) + pageSize - 1) & ~(pageSize - 1);
        const auto end =
            (reinterpret_cast<std::uintptr_t>(part.data()) + part.size()) & ~(pageSize - 1);
        if (begin < end) {
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
        }
    }

private:
    int fd_;
    struct stat info_;
    std::string_view bytes_;
    MappedRange& range_;
};

// Whether a mapped file is all ASCII, found in up to eight parts at once, a
// MiB each at least: the first touch of each page maps it, and those faults
// then share cores as a read's do. The encoding of an all-ASCII file is then
// told by its first bytes, as after a read.
bool asciiInParts(std::string_view bytes) {
    constexpr std::size_t kLeastPart = std::size_t{1} << 20;
    constexpr std::size_t kMostParts = 8;
    const std::size_t parts = std::clamp<std::size_t>(bytes.size() / kLeastPart, 1, kMostParts);
    bool ascii[kMostParts];
    forEachPart(parts, [&](std::size_t k) {
        const std::size_t begin = bytes.size() / parts * k;
        const std::size_t end = k + 1 == parts ? bytes.size() : bytes.size() / parts * (k + 1);
        ascii[k] = isAscii(bytes.substr(begin, end - begin));
    });
    return std::all_of(ascii, ascii + parts, [](bool part) { return part; });
}

class FolderLock final : public FileLock {
public:
    FolderLock(PosixCalls& calls, int fd) : fd_(calls, fd) {}

private:
    Descriptor fd_;  // closing it releases the lock
};

}  // namespace

PosixFileSystem::PosixFileSystem(PosixCalls& calls, int lockWait)
    : calls_(calls), lockWait_(lockWait) {}

std::optional<IoStatus> PosixFileSystem::openForReading(const std::string& path, int& fd,
                                                        struct stat& info) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    fd = calls_.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        return fromErrno(errno);
    }
    if (::fstat(fd, &info) != 0) {
        return fromErrno(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return notRegular(info.st_mode);
    }
    return std::nullopt;
}

IoStatus PosixFileSystem::readPieces(const std::string& path, const Piece& piece) {
    int opened = -1;
    struct stat info {};
    const std::optional<IoStatus> refused = openForReading(path, opened, info);
    const Descriptor fd(calls_, opened);
    if (refused) {
        return *refused;
    }
    const auto readSome = [&](char* into, std::size_t room) {
        for (;;) {
            const ssize_t got = calls_.read(fd.get(), into, room);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    };
    if (!readLinePieces(readSome, piece)) {
        return fromErrno(errno);
    }
    return IoStatus::success();
}

ssize_t PosixFileSystem::readStart(int fd, char* into, std::size_t size, bool& ascii) {
    // A large file is read by up to four threads at once, each taking the
    // next span of one huge page until none is left: the faults that clear
    // the fresh pages of the buffer, and the copy into them, then run on
    // several cores, and a thread that is held up (clearing fresh pages takes
    // from one to several times as long from run to run on a virtual
    // machine) leaves the rest to the others instead of holding up the read.
    // Each span is read in chunks that are checked for ASCII while they are
    // still in the core's cache, which spares the encoding a pass of its own.
    constexpr std::size_t kSpan = std::size_t{2} << 20;
    constexpr std::size_t kLeastPart = std::size_t{2} << 20;
    constexpr std::size_t kMostThreads = 4;
    const std::size_t threadCount = std::clamp<std::size_t>(size / kLeastPart, 1, kMostThreads);
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t got = 0;
        int error = 0;
        bool ascii = true;
    };
    std::vector<Span> spans(std::max<std::size_t>((size + kSpan - 1) / kSpan, 1));
    for (std::size_t k = 0; k < spans.size(); ++k) {
        spans[k].begin = std::min(size, k * kSpan);
        spans[k].end = std::min(size, (k + 1) * kSpan);
    }
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    const auto readSpan = [&](Span& span) {
        while (span.begin + span.got < span.end) {
            const std::size_t at = span.begin + span.got;
            const ssize_t got = calls_.pread(fd, into + at, std::min(span.end - at, kChunk),
                                             static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                span.error = errno;
            }
            if (got <= 0) {
                return;
            }
            span.ascii = span.ascii && isAscii({into + at, static_cast<std::size_t>(got)});
            span.got += static_cast<std::size_t>(got);
        }
    };
    std::atomic<std::size_t> next{0};
    const auto readSpans = [&] {
        for (std::size_t k = next++; k < spans.size(); k = next++) {
            readSpan(spans[k]);
        }
    };
    // Each reader takes the next span as it finishes one.
    forEachPart(threadCount, [&](std::size_t) { readSpans(); });
    // The bytes from the start up to the first span that fell short: a file
    // that shrank meanwhile ends there.
    std::size_t whole = 0;
    ascii = true;
    for (const Span& span : spans) {
        if (span.error != 0) {
            errno = span.error;
            return -1;
        }
        ascii = ascii && span.ascii;
        whole = span.begin + span.got;
        if (whole < span.end) {
            break;
        }
    }
    return static_cast<ssize_t>(whole);
}

IoStatus PosixFileSystem::read(const std::string& path, FileBytes& bytes) {
    bytes = {};
    int opened = -1;
    struct stat info {};
    const std::optional<IoStatus> refused = openForReading(path, opened, info);
    const Descriptor fd(calls_, opened);
    if (refused) {
        return *refused;
    }
    return readOpened(fd.get(), info, bytes);
}

IoStatus PosixFileSystem::readToLook(const std::string& path, FileBytes& bytes, Look look) {
    bytes = {};
    int opened = -1;
    struct stat info {};
    const std::optional<IoStatus> refused = openForReading(path, opened, info);
    Descriptor fd(calls_, opened);
    if (refused) {
        return *refused;
    }
    // Where the file cannot be mapped (too small to gain, a file system
    // without mappings, no room left), it is read.
    MappedRange* range = nullptr;
    if (static_cast<std::size_t>(info.st_size) >= kLeastMapped && guardBusErrors() &&
        (range = takeRange()) != nullptr) {
        void* memory = calls_.mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                                   MAP_PRIVATE, fd.get(), 0);
        if (memory != MAP_FAILED) {
            const std::string_view view(static_cast<const char*>(memory),
                                        static_cast<std::size_t>(info.st_size));
            // Known to the guard before the ASCII check first touches a page.
            auto mapping = std::make_shared<const FileMapping>(fd.release(), info, view, *range);
            bytes = FileBytes::watched(view, std::move(mapping),
                                       look == Look::Whole && asciiInParts(view));
            return IoStatus::success();
        }
        range->taken.store(false);
    }
    return readOpened(fd.get(), info, bytes);
}

IoStatus PosixFileSystem::readOpened(int fd, const struct stat& info, FileBytes& bytes) {
    // Read straight into a buffer that nothing fills first; one more byte than
    // the size tells a file that grows meanwhile, which is read to its end.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    std::shared_ptr<char> buffer = readBuffer(capacity);
    bool ascii = true;
    const ssize_t start = readStart(fd, buffer.get(), capacity - 1, ascii);
    if (start < 0) {
        return fromErrno(errno);
    }
    // Then on to the end, which may lie further out.
    auto size = static_cast<std::size_t>(start);
    for (;;) {
        if (size == capacity) {
            std::shared_ptr<char> larger = readBuffer(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), size);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const ssize_t got =
            calls_.pread(fd, buffer.get() + size, capacity - size, static_cast<off_t>(size));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fromErrno(errno);
        }
        if (got == 0) {
            break;
        }
        ascii = ascii && isAscii({buffer.get() + size, static_cast<std::size_t>(got)});
        size += static_cast<std::size_t>(got);
    }
    const std::string_view read(buffer.get(), size);
    bytes = FileBytes(read, std::move(buffer), ascii);
    return IoStatus::success();
}

IoStatus PosixFileSystem::checkWritable(const std::string& path) {
    Target target;
    if (auto problem = resolve(path, target)) {
        return *problem;
    }
    if (auto problem = replaceProblem(target)) {
        return *problem;
    }
    return IoStatus::success();
}

bool PosixFileSystem::writeAll(int fd, const std::vector<std::string_view>& pieces) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (std::string_view piece : pieces) {
        if (!piece.empty()) {
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
    }
    std::size_t first = 0;
    while (first < vectors.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
        ssize_t written = calls_.writev(fd, vectors.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write leaves the rest of a piece and the pieces after it.
        while (written > 0) {
            iovec& vector = vectors[first];
            const std::size_t taken = std::min(static_cast<std::size_t>(written), vector.iov_len);
            vector.iov_base = static_cast<char*>(vector.iov_base) + taken;
            vector.iov_len -= taken;
            written -= static_cast<ssize_t>(taken);
            if (vector.iov_len == 0) {
                ++first;
            }
        }
    }
    return true;
}

IoStatus PosixFileSystem::replace(const std::string& path,
                                  const std::vector<std::string_view>& pieces, NewFileMode mode) {
    Target target;
    if (auto problem = resolve(path, target)) {
        return *problem;
    }
    if (auto problem = replaceProblem(target)) {
        return *problem;
    }
    const struct stat& info = target.info;

    removeStaleTemporaries(target.path);
    const std::string temporary = temporaryNameFor(target.path);
    const mode_t permissions = mode == NewFileMode::OwnerOnly ? 0600 : 0666;
    Descriptor fd(calls_, calls_.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                      permissions));
    if (fd.get() < 0) {
        return fromErrno(errno);
    }
    const auto fail = [&](IoStatus status) {
        calls_.unlink(temporary.c_str());
        return status;
    };
    // open() applies the umask and makes this user the owner; an existing
    // file keeps its own owner, group, bits and attributes.
    if (target.exists) {
        struct stat made {};
        if (::fchown(fd.get(), info.st_uid, info.st_gid) != 0 &&
            (::fstat(fd.get(), &made) != 0 || made.st_uid != info.st_uid ||
             made.st_gid != info.st_gid)) {
            return fail(IoStatus::failure("Cannot keep its owner and group: " +
                                          std::string(std::strerror(errno))));
        }
        if (::fchmod(fd.get(), info.st_mode & 07777) != 0) {
            return fail(fromErrno(errno));
        }
        if (auto problem = copyAttributes(target.path, fd.get())) {
            return fail(*problem);
        }
    }
    const bool written = writeAll(fd.get(), pieces) && calls_.fsync(fd.get()) == 0 &&
                         fd.close() == 0 &&
                         calls_.rename(temporary.c_str(), target.path.c_str()) == 0;
    if (!written) {
        return fail(IoStatus::failure(std::strerror(errno)));
    }
    syncFolder(target.path);
    return IoStatus::success();
}

IoStatus PosixFileSystem::copy(const std::string& from, const std::string& to) {
    struct stat source {};
    struct stat target {};
    if (::stat(from.c_str(), &source) == 0 && ::stat(to.c_str(), &target) == 0 &&
        source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
        return IoStatus::success();
    }
    FileBytes bytes;
    if (IoStatus status = read(from, bytes); !status.ok()) {
        return status;
    }
    return replace(to, {bytes.view()}, NewFileMode::Default);
}

IoStatus PosixFileSystem::remove(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return notRegular(info.st_mode);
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
    // The folder where replace renames: that of the link's final target.
    Target target;
    const std::string folder = folderOf(resolve(path, target) ? path : target.path);
    const int fd = calls_.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return fromErrno(errno);
    }
    auto folderLock = std::make_unique<FolderLock>(calls_, fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWait_);
    while (calls_.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // A file system without locks: work unguarded, as every program there must.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
            return IoStatus::success();
        }
        if (errno != EWOULDBLOCK) {
            return fromErrno(errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return IoStatus::busy(lockHolder(fd));
        }
        // Short polls: writers that take the lock back at once leave it free only
        // for moments, and a waiter that looks seldom would miss them all.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
