#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "../core/test_files.h"
#include "cli/cli.h"
#include "platform/system_filesystem.h"
#include "real_fixtures.h"

namespace rv2::cli::testing {

// The core tests' fresh folder, removed at the end.
using ::TempDir;

// The start of the system's reason why a file cannot be used, where the tests
// check it: POSIX's texts are fixed, Windows' depend on its version and language.
inline std::string systemSays([[maybe_unused]] const std::string& posixText) {
#ifdef _WIN32
    return {};
#else
    return posixText;
#endif
}

// The path of `name` in the folder at `folder`, with the system's own separators.
inline std::string inside(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).make_preferred().string();
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string fixture(const std::string& name) {
    return std::string(FIXTURES_DIR) + "/" + name;
}

inline std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (extension == ".ini" || extension == ".INI") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Run {
    int status = 0;
    std::string out;
    std::string err;
};

inline Run run(const std::vector<std::string>& words, FileSystem& fs = systemFileSystem()) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCli(words, fs, out, err);
    return {status, out.str(), err.str()};
}

// The system's file services, with a replace that fails or is counted, the
// pieces of reads counted, reads that run out of memory, reads whose bytes
// are written over once nothing holds them, and another writer's work run
// just before a lock.
class WatchedFileSystem final : public FileSystem {
public:
    bool failReplace = false;
    bool outOfMemory = false;
    // The bytes of each read are a copy that this file system keeps and fills
    // with '#' once they are let go: a view kept past them shows, and reads
    // no freed memory.
    bool scribbleLetGo = false;
    std::deque<std::string> readCopies;
    std::function<void()> beforeLock;
    // Where set, a look at a file is the system's own, and this runs after it.
    std::function<void(const std::string& path)> afterLook;
    int replaceCalls = 0;
    int piecesRead = 0;

    IoStatus read(const std::string& path, FileBytes& bytes) override {
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        const IoStatus status = systemFileSystem().read(path, bytes);
        if (status.ok() && scribbleLetGo) {
            std::string& copy = readCopies.emplace_back(bytes.view());
            bytes = FileBytes(copy, std::shared_ptr<const void>(copy.data(), [&copy](const void*) {
                                  std::fill(copy.begin(), copy.end(), '#');
                              }));
        }
        return status;
    }
    IoStatus readToLook(const std::string& path, FileBytes& bytes,
                        Look look = Look::Whole) override {
        if (!afterLook) {
            return read(path, bytes);
        }
        const IoStatus status = systemFileSystem().readToLook(path, bytes, look);
        afterLook(path);
        return status;
    }
    IoStatus readPieces(const std::string& path, const Piece& piece) override {
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        return systemFileSystem().readPieces(path, [&](std::string_view bytes) {
            ++piecesRead;
            return piece(bytes);
        });
    }
    IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                     NewFileMode mode) override {
        ++replaceCalls;
        if (failReplace) {
            return IoStatus::failure("No space left on device");
        }
        return systemFileSystem().replace(path, pieces, mode);
    }
    IoStatus checkWritable(const std::string& path) override {
        return systemFileSystem().checkWritable(path);
    }
    IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) override {
        if (beforeLock) {
            beforeLock();
        }
        return systemFileSystem().lock(path, held);
    }
    IoStatus copy(const std::string& from, const std::string& to) override {
        return systemFileSystem().copy(from, to);
    }
    IoStatus remove(const std::string& path) override { return systemFileSystem().remove(path); }
    bool isFile(const std::string& path) override { return systemFileSystem().isFile(path); }
    IoStatus makeFolder(const std::string& path) override {
        return systemFileSystem().makeFolder(path);
    }
};

}  // namespace rv2::cli::testing
