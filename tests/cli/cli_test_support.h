#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/system_filesystem.h"
#include "real_fixtures.h"

namespace rv2::cli::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rv2cli-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string path_;
};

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

// The system's file services, with a replace that fails or is counted.
class WatchedFileSystem final : public FileSystem {
public:
    bool failReplace = false;
    int replaceCalls = 0;

    IoStatus read(const std::string& path, std::string& bytes) override {
        return systemFileSystem().read(path, bytes);
    }
    IoStatus replace(const std::string& path, std::string_view bytes, NewFileMode mode) override {
        ++replaceCalls;
        if (failReplace) {
            return IoStatus::failure("No space left on device");
        }
        return systemFileSystem().replace(path, bytes, mode);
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
