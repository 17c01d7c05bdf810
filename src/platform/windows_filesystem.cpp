#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <random>

#include "platform/system_filesystem.h"

namespace rv2 {

namespace {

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

IoStatus fromError(DWORD error) {
    std::string text = errorText(error);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? IoStatus::missing(std::move(text))
               : IoStatus::failure(std::move(text));
}

IoStatus lastError() {
    return fromError(::GetLastError());
}

// The UTF-8 path as the wide string the system takes; false (with the last
// error set) when it is not valid UTF-8.
bool widePath(const std::string& path, std::wstring& wide) {
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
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
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

Handle openForReading(const std::wstring& path) {
    return Handle(::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        bytes.remove_prefix(written);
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
    IoStatus read(const std::string& path, std::string& bytes) override {
        std::wstring wide;
        if (!widePath(path, wide)) {
            return lastError();
        }
        if (isFolder(attributesOf(wide))) {
            return fromError(ERROR_DIRECTORY);
        }
        Handle file = openForReading(wide);
        if (!file.valid()) {
            return lastError();
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.get(), &size)) {
            return lastError();
        }
        // Read straight into the result; a file that grows meanwhile is read to its end.
        std::size_t filled = 0;
        bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
        for (;;) {
            if (filled == bytes.size()) {
                bytes.resize(bytes.size() * 2);
            }
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(file.get(), bytes.data() + filled, want, &got, nullptr)) {
                const DWORD error = ::GetLastError();
                bytes.clear();
                return fromError(error);
            }
            if (got == 0) {
                break;
            }
            filled += got;
        }
        bytes.resize(filled);
        return IoStatus::success();
    }

    // A file with the read-only attribute is not replaced, though a rename could.
    IoStatus checkWritable(const std::string& path) override {
        std::wstring target;
        if (!widePath(path, target)) {
            return lastError();
        }
        const DWORD attributes = attributesOf(target);
        if (isFolder(attributes)) {
            return fromError(ERROR_DIRECTORY);
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            return fromError(ERROR_ACCESS_DENIED);
        }
        return IoStatus::success();
    }

    // The new file takes the folder's inherited permissions, as a file saved
    // there by any program does; NewFileMode changes nothing on this system.
    IoStatus replace(const std::string& path, std::string_view bytes, NewFileMode) override {
        if (IoStatus allowed = checkWritable(path); !allowed.ok()) {
            return allowed;
        }
        std::wstring target;
        widePath(path, target);
        std::wstring temporary;
        widePath(temporaryNameFor(path), temporary);
        Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            return lastError();
        }
        const bool written = writeAll(file.get(), bytes) && ::FlushFileBuffers(file.get()) &&
                             file.close() &&
                             ::MoveFileExW(temporary.c_str(), target.c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!written) {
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
        if (sameFile(from, to)) {
            return IoStatus::success();
        }
        std::string bytes;
        if (IoStatus status = read(from, bytes); !status.ok()) {
            return status;
        }
        return replace(to, bytes, NewFileMode::Default);
    }

    IoStatus remove(const std::string& path) override {
        std::wstring wide;
        if (!widePath(path, wide)) {
            return lastError();
        }
        if (isFolder(attributesOf(wide))) {
            return fromError(ERROR_DIRECTORY);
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
        for (std::size_t end = path.find_first_of("\\/", start);;
             end = path.find_first_of("\\/", end + 1)) {
            const std::string prefix = path.substr(0, end);
            std::wstring wide;
            if (!widePath(prefix, wide)) {
                return lastError();
            }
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

private:
    // Whether both paths name one file, however they are spelt.
    static bool sameFile(const std::string& first, const std::string& second) {
        std::wstring a;
        std::wstring b;
        if (!widePath(first, a) || !widePath(second, b)) {
            return false;
        }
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

FileSystem& systemFileSystem() {
    static WindowsFileSystem instance;
    return instance;
}

}  // namespace rv2
