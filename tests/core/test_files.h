#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/filesystem.h"
#include "platform/system_filesystem.h"

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        std::mt19937_64 random{std::random_device{}()};
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("rv2-test-" + std::to_string(random() % 1'000'000'000));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of a file in the folder, with the system's own separators.
    std::string file(const std::string& name) const {
        return (path_ / name).make_preferred().string();
    }
    const std::filesystem::path& path() const { return path_; }

    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // How many entries the folder holds (temporary files left behind count
    // too; the lock file that the Windows file services keep does not).
    std::size_t entryCount() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            count += entry.path().filename() == ".ravelin2.lock" ? 0 : 1;
        }
        return count;
    }

private:
    std::filesystem::path path_;
};

// The system's file services, with chosen calls failing as a full disk would.
class FaultyFileSystem final : public rv2::FileSystem {
public:
    bool failRead = false;
    bool failReplace = false;
    int replaceCalls = 0;

    rv2::IoStatus read(const std::string& path, rv2::FileBytes& bytes) override {
        if (failRead) {
            return rv2::IoStatus::failure("Input/output error");
        }
        return rv2::systemFileSystem().read(path, bytes);
    }
    rv2::IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                          rv2::NewFileMode mode) override {
        ++replaceCalls;
        if (failReplace) {
            return rv2::IoStatus::failure("No space left on device");
        }
        return rv2::systemFileSystem().replace(path, pieces, mode);
    }
    rv2::IoStatus checkWritable(const std::string& path) override {
        return rv2::systemFileSystem().checkWritable(path);
    }
    rv2::IoStatus lock(const std::string& path, std::unique_ptr<rv2::FileLock>& held) override {
        return rv2::systemFileSystem().lock(path, held);
    }
    rv2::IoStatus copy(const std::string& from, const std::string& to) override {
        return rv2::systemFileSystem().copy(from, to);
    }
    rv2::IoStatus remove(const std::string& path) override {
        return rv2::systemFileSystem().remove(path);
    }
    bool isFile(const std::string& path) override { return rv2::systemFileSystem().isFile(path); }
    rv2::IoStatus makeFolder(const std::string& path) override {
        return rv2::systemFileSystem().makeFolder(path);
    }
};
