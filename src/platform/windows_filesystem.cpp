/*
 * Implements the file services on the Win32 wide-character calls and turns their error codes into
 * IoStatus values. Paths arrive as UTF-8 and are widened first, and the reads share readOpened,
 * which refuses folders, pipes and devices before it hands over an open handle. A replace writes a
 * temporary file beside the target and swaps it in as its last step, so the target is not touched
 * until the new text is written out; copy is built from read and replace. The file system object
 * has no data of its own: errors travel in the thread's last error, which must be fetched before
 * another system call changes it.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "core/line_pieces.h"
#include "platform/system_filesystem.h"

namespace rv2 {

namespace {

// The first call only measures. As the length is passed explicitly, the result counts no
// terminating zero, and empty text gives size 0 and an empty string.
std::string utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size, nullptr, nullptr);
    return result;
}

// The system's text for an error code, without the trailing line break and
// full stop (the error box adds its own).
std::string errorText(DWORD error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // fourth-last argument, hence the cast of a pointer to a pointer; LocalFree must release it. A
    // code without a text gives length 0 and ends as, say, "System error 5" for code 5.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return text.empty() ? "System error " + std::to_string(error) : utf8(text);
}

// Only these two codes count as missing, which lets a caller tell an absent file from one that
// exists but cannot be used.
IoStatus fromError(DWORD error) {
    std::string text = errorText(error);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? IoStatus::missing(std::move(text))
               : IoStatus::failure(std::move(text));
}

// Call this straight after the call that failed, since any system call in between may overwrite
// the code.
IoStatus lastError() {
    return fromError(::GetLastError());
}

// The UTF-8 path as the wide string the system takes; false (with the last
// error set) when it is not valid UTF-8.
bool widePath(const std::string& path, std::wstring& wide) {
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    // Size 0 means failure only for a non-empty path; an empty path converts to an empty string.
    if (size == 0 && !path.empty()) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), size);
    return true;
}

DWORD attributesOf(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool isFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Closes a handle when it goes out of scope.
class Handle {
public:
    // Takes ownership of the handle. CreateFileW signals failure with INVALID_HANDLE_VALUE, not
    // null, so that value marks "nothing to close".
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Closes now, reporting what CloseHandle reports.
    bool close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        // Marked as closed whatever CloseHandle said, so the destructor does not close it again.
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Sharing everything, deletion included, lets other programs write, rename or delete the file
// while it is being read. It returns a failed open as an invalid Handle, with the last error still
// set.
Handle openForReading(const std::wstring& path) {
    return Handle(::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in a DWORD, so large text goes out in chunks of at most 1 GiB: 2.5 GiB
        // takes at least three calls. Only the bytes reported as written are dropped from the
        // front, so a short write continues where it stopped.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// For "C:\docs\a.txt" this gives a name like "C:\docs\.a.txt.k3x9q0ab.tmp". Staying in the same
// folder keeps the final swap on one volume. Without a separator find_last_of gives npos, and npos
// + 1 wraps to 0, so the whole path counts as the name.
std::string temporaryNameFor(const std::string& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kDigits[generator() % 36];
    }
    // The system takes "/" as a separator too: the temporary file must be in the target's folder.
    const std::size_t folderEnd = path.find_last_of("\\/:") + 1;
    return path.substr(0, folderEnd) + "." + path.substr(folderEnd) + "." + suffix + ".tmp";
}

// Where the folders that makeFolder may create begin: after a drive ("C:\")
// or after the share of a UNC path ("\\server\share\").
std::size_t firstCreatableFolder(const std::string& path) {
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t at = 2;
        for (int part = 0; part < 2 && at != std::string::npos; ++part) {
            at = path.find_first_of("\\/", at);
            if (at != std::string::npos) {
                ++at;
            }
        }
        return at == std::string::npos ? path.size() : at;
    }
    const std::size_t colon = path.find(':');
    return colon == std::string::npos ? 0 : colon + 1;
}

class WindowsFileSystem final : public FileSystem {
public:
    IoStatus read(const std::string& path, FileBytes& bytes) override {
        bytes = {};
        // The one spare byte lets the end be seen without growing the buffer: a 10-byte file gets
        // room for 11, the first read brings 10 and the next finds 0. If the file has grown, the
        // buffer fills up and doubles. It must grow before the read, because a read with no room
        // would return 0 and look like the end.
        return readOpened(path, [&](HANDLE file, std::size_t size) {
            // Read straight into a buffer that nothing fills first; a file that
            // grows meanwhile is read to its end.
            std::size_t capacity = size + 1;
            std::unique_ptr<char[]> buffer(new char[capacity]);
            std::size_t filled = 0;
            for (;;) {
                if (filled == capacity) {
                    std::unique_ptr<char[]> larger(new char[capacity * 2]);
                    std::memcpy(larger.get(), buffer.get(), filled);
                    buffer = std::move(larger);
                    capacity *= 2;
                }
                const long got = readSome(file, buffer.get() + filled, capacity - filled);
                if (got < 0) {
                    return lastError();
                }
                if (got == 0) {
                    break;
                }
                filled += static_cast<std::size_t>(got);
            }
            // The shared owner goes along with the view, so the text stays alive after the file is
            // closed.
            std::shared_ptr<const char[]> owner(buffer.release());
            bytes = FileBytes(std::string_view(owner.get(), filled), owner);
            return IoStatus::success();
        });
    }

    IoStatus readPieces(const std::string& path, const Piece& piece) override {
        return readOpened(path, [&](HANDLE file, std::size_t) {
            const auto read = [&](char* into, std::size_t room) {
                return readSome(file, into, room);
            };
            return readLinePieces(read, piece) ? IoStatus::success() : lastError();
        });
    }

    IoStatus checkWritable(const std::string& path) override {
        std::wstring target;
        if (!widePath(path, target)) {
            return lastError();
        }
        // Runs the same check as replace, so a target that does not exist yet passes. It does not
        // try to write, so replace can still fail afterwards.
        return replaceProblem(target);
    }

    // The new file takes the old one's attributes and permissions through
    // ReplaceFileW; a new file gets the folder's inherited permissions, as a
    // file saved there by any program does. NewFileMode changes nothing here.
    IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                     NewFileMode) override {
        std::wstring target;
        if (!widePath(path, target)) {
            return lastError();
        }
        if (IoStatus problem = replaceProblem(target); !problem.ok()) {
            return problem;
        }
        // ReplaceFileW needs a target that exists, so a new file has to be moved into place
        // instead.
        const bool existing = attributesOf(target) != INVALID_FILE_ATTRIBUTES;
        std::wstring temporary;
        // The result needs no check: the path has already converted, and the added characters are
        // ASCII.
        widePath(temporaryNameFor(path), temporary);
        // CREATE_NEW fails if the name is taken rather than overwriting someone else's file, and
        // share mode 0 keeps others out while it is written. A missing folder is reported here as
        // missing.
        Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            return lastError();
        }
        bool written = true;
        for (std::string_view piece : pieces) {
            // After one failed piece the rest are skipped, which also keeps that failure's last
            // error for the message below.
            written = written && writeAll(file.get(), piece);
        }
        // The order matters: the flush puts the text on disk before the target's name can lead to
        // it, and the close must precede the swap because the handle shares nothing. The first
        // step that fails stops the chain.
        written = written && ::FlushFileBuffers(file.get()) && file.close() &&
                  (existing ? ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                            : ::MoveFileExW(temporary.c_str(), target.c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        if (!written) {
            // Saved first, since the cleanup may change it. The file is still open if a write or
            // the flush failed, and must be closed before it can be deleted.
            const DWORD error = ::GetLastError();
            if (file.valid()) {
                file.close();
            }
            ::DeleteFileW(temporary.c_str());
            return IoStatus::failure(errorText(error));
        }
        return IoStatus::success();
    }

    IoStatus copy(const std::string& from, const std::string& to) override {
        // Copying a file onto itself would only swap it for an identical new one, so it ends here
        // as a success. If the destination does not exist, sameFile gives false and the copy goes
        // on.
        if (sameFile(from, to)) {
            return IoStatus::success();
        }
        FileBytes bytes;
        if (IoStatus status = read(from, bytes); !status.ok()) {
            return status;
        }
        return replace(to, {bytes.view()}, NewFileMode::Default);
    }

    IoStatus remove(const std::string& path) override {
        std::wstring wide;
        if (!widePath(path, wide)) {
            return lastError();
        }
        // DeleteFileW would refuse a folder with a mere access error; this names the real reason.
        if (isFolder(attributesOf(wide))) {
            return notRegular("a folder");
        }
        if (!::DeleteFileW(wide.c_str())) {
            return lastError();
        }
        return IoStatus::success();
    }

    bool isFile(const std::string& path) override {
        std::wstring wide;
        if (!widePath(path, wide)) {
            return false;
        }
        const DWORD attributes = attributesOf(wide);
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    IoStatus makeFolder(const std::string& path) override {
        const std::size_t start = firstCreatableFolder(path);
        // Creates the folders from the outside in, one prefix per separator. For "C:\a\b" start is
        // 2: the prefix "C:" is no longer than that and is skipped, then "C:\a" and finally the
        // whole path are created. Folders made before a failure are left in place.
        for (std::size_t end = path.find_first_of("\\/", start);;
             end = path.find_first_of("\\/", end + 1)) {
            const std::string prefix = path.substr(0, end);
            std::wstring wide;
            if (!widePath(prefix, wide)) {
                return lastError();
            }
            // Another program may create the folder between the look and the call, so "already
            // exists" is no failure here.
            if (prefix.size() > start && !isFolder(attributesOf(wide)) &&
                !::CreateDirectoryW(wide.c_str(), nullptr) &&
                ::GetLastError() != ERROR_ALREADY_EXISTS) {
                return IoStatus::failure(errorText(::GetLastError()));
            }
            if (end == std::string::npos) {
                break;
            }
        }
        // ERROR_ALREADY_EXISTS also covers a file where the folder should be.
        std::wstring wide;
        widePath(path, wide);
        const DWORD attributes = attributesOf(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return IoStatus::failure(errorText(::GetLastError()));
        }
        return isFolder(attributes) ? IoStatus::success()
                                    : IoStatus::failure(errorText(ERROR_DIRECTORY));
    }

    // A hidden lock file in the folder, ".ravelin2.lock", locked with
    // LockFileEx; it holds the holder's process id for the message of one
    // that waits too long.
    IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) override {
        // Gives up a lock the caller still holds here. A second handle is shut out even within one
        // process, so relocking the same folder would otherwise wait for itself until the
        // deadline.
        held.reset();
        // The lock covers the whole folder, so writers of two different files in it wait for each
        // other. It keeps out only programs that also take this lock, and replace does not take it
        // itself.
        const std::size_t folderEnd = path.find_last_of("\\/:") + 1;
        std::wstring lockPath;
        if (!widePath(path.substr(0, folderEnd) + ".ravelin2.lock", lockPath)) {
            return lastError();
        }
        // Sharing everything lets competing programs open the same lock file, so that they meet at
        // LockFileEx and not at a failed open. From here on each early return closes the handle.
        auto lock = std::make_unique<WindowsLock>(
            ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!lock->file.valid()) {
            return lastError();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            // The offset is passed through OVERLAPPED: a high half of 0x40000000 over a low half
            // of 0 means byte 2^62. Locking beyond the end of a file is allowed.
            OVERLAPPED range{};
            range.OffsetHigh = kLockOffsetHigh;
            if (::LockFileEx(lock->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                             0, 1, 0, &range)) {
                break;
            }
            // Only a lock held elsewhere is worth waiting for; other errors end the wait at once.
            if (::GetLastError() != ERROR_LOCK_VIOLATION) {
                return lastError();
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // Reads at most 31 bytes from the start of the file. The text may be empty if the
                // holder has the lock but has not yet written its id, and the message then leaves
                // the process out.
                char holder[32] = {};
                DWORD got = 0;
                ::ReadFile(lock->file.get(), holder, sizeof holder - 1, &got, nullptr);
                const std::string pid(holder, got);
                return IoStatus::busy("Another program is writing it" +
                                      (pid.empty() ? "" : ": process " + pid) +
                                      ". Nothing was written; try again once it is done");
            }
            ::Sleep(1);  // short polls, as on POSIX: the lock is often free only briefly
        }
        // Written only once the lock is won. The file is emptied first, or a shorter id would keep
        // the tail of the previous one: "678" over "12345" would read "67845".
        const std::string pid = std::to_string(::GetCurrentProcessId());
        DWORD written = 0;
        ::SetFilePointer(lock->file.get(), 0, nullptr, FILE_BEGIN);
        ::SetEndOfFile(lock->file.get());
        ::WriteFile(lock->file.get(), pid.data(), static_cast<DWORD>(pid.size()), &written,
                    nullptr);
        // Handed over last, so held stays empty on each failure.
        held = std::move(lock);
        return IoStatus::success();
    }

private:
    // The lock takes one byte far beyond the text, so that waiters can read the holder.
    static constexpr DWORD kLockOffsetHigh = 0x40000000;

    struct WindowsLock final : FileLock {
        explicit WindowsLock(HANDLE handle) : file(handle) {}
        Handle file;  // closing it releases the lock
    };

    static IoStatus notRegular(std::string_view kind) {
        return IoStatus::notRegular("It is " + std::string(kind) + ", not a regular file");
    }

    // Opens the file for reading and hands it with its size to `readFile`, or
    // says why it is not read: only a file on a disk is.
    static IoStatus readOpened(
        const std::string& path,
        const std::function<IoStatus(HANDLE file, std::size_t size)>& readFile) {
        std::wstring wide;
        if (!widePath(path, wide)) {
            return lastError();
        }
        if (isFolder(attributesOf(wide))) {
            return notRegular("a folder");
        }
        // The handle lives until this function returns, so readFile must not keep it.
        Handle file = openForReading(wide);
        if (!file.valid()) {
            return lastError();
        }
        // A pipe or device opens too.
        if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
            return notRegular("a device or pipe");
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.get(), &size)) {
            return lastError();
        }
        // The size is a snapshot: the file may grow or shrink while it is read.
        return readFile(file.get(), static_cast<std::size_t>(size.QuadPart));
    }

    // One ReadFile of at most `room` bytes: the count read, 0 at the end, -1 on failure.
    static long readSome(HANDLE file, char* into, std::size_t room) {
        // The 1 GiB cap keeps the count within a long, which has 32 bits on Windows, so it cannot
        // be mistaken for the -1 of a failure.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file, into, want, &got, nullptr)) {
            return -1;
        }
        return static_cast<long>(got);
    }

    // Why an existing file may not be replaced: a folder, the read-only
    // attribute, or hard links that a replace would split.
    static IoStatus replaceProblem(const std::wstring& target) {
        const DWORD attributes = attributesOf(target);
        // Nothing to replace, so nothing stands in the way.
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return IoStatus::success();
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return notRegular("a folder");
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            return IoStatus::failure(errorText(ERROR_ACCESS_DENIED) +
                                     ": the file has the read-only attribute");
        }
        Handle file = openForReading(target);
        BY_HANDLE_FILE_INFORMATION info{};
        // If the file cannot be opened or queried, the link count stays unknown and does not block
        // the replace.
        if (file.valid() && ::GetFileInformationByHandle(file.get(), &info) &&
            info.nNumberOfLinks > 1) {
            return IoStatus::failure(
                "It has " + std::to_string(info.nNumberOfLinks) +
                " hard links; saving would give this name a new file and leave the other names "
                "with the old text. Make it a file of its own (copy it) or edit the file the "
                "links share elsewhere");
        }
        return IoStatus::success();
    }

    // Whether both paths name one file, however they are spelt.
    static bool sameFile(const std::string& first, const std::string& second) {
        std::wstring a;
        std::wstring b;
        if (!widePath(first, a) || !widePath(second, b)) {
            return false;
        }
        // Volume serial and file index together identify a file, so different spellings or hard
        // links compare equal. Both handles stay open during the comparison, because an index may
        // be reused once its file is gone.
        Handle fileA = openForReading(a);
        Handle fileB = openForReading(b);
        BY_HANDLE_FILE_INFORMATION infoA{};
        BY_HANDLE_FILE_INFORMATION infoB{};
        return fileA.valid() && fileB.valid() &&
               ::GetFileInformationByHandle(fileA.get(), &infoA) &&
               ::GetFileInformationByHandle(fileB.get(), &infoB) &&
               infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
               infoA.nFileIndexLow == infoB.nFileIndexLow;
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
FileSystem& systemFileSystem() {
    static WindowsFileSystem instance;
    return instance;
}

}  // namespace rv2
