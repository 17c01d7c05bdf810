/*
 * Keeps whole files as strings in a map that a test fills and inspects directly, while the code
 * under test reaches the same entries through the file system interface.
 */
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/filesystem.h"

// Files held in memory, for replaying operations on bytes.
class MemoryFileSystem final : public rv2::FileSystem {
public:
    // Paths match as exact text, so "/f/a" and "/f//a" are two files.
    std::map<std::string, std::string> files;

    rv2::IoStatus read(const std::string& path, rv2::FileBytes& bytes) override {
        const auto file = files.find(path);
        // A missing file leaves the caller's bytes untouched.
        if (file == files.end()) {
            return rv2::IoStatus::missing("No such file or directory");
        }
        bytes = rv2::FileBytes::holding(file->second);
        return rv2::IoStatus::success();
    }
    rv2::IoStatus checkWritable(const std::string&) override { return rv2::IoStatus::success(); }
    rv2::IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                          rv2::NewFileMode) override {
        // Indexing creates the entry for a new path, so even an empty list of pieces leaves an
        // empty file that isFile finds.
        std::string& file = files[path];
        file.clear();
        for (std::string_view piece : pieces) {
            file += piece;
        }
        return rv2::IoStatus::success();
    }
    rv2::IoStatus copy(const std::string& from, const std::string& to) override {
        rv2::FileBytes bytes;
        rv2::IoStatus status = read(from, bytes);
        // A failed read returns before replace, so a missing source creates no target.
        return status.ok() ? replace(to, {bytes.view()}, rv2::NewFileMode::Default) : status;
    }
    rv2::IoStatus remove(const std::string& path) override {
        return files.erase(path) != 0 ? rv2::IoStatus::success()
                                      : rv2::IoStatus::missing("No such file or directory");
    }
    bool isFile(const std::string& path) override { return files.count(path) != 0; }
    // Folders have no entries, so replace works without this call.
    rv2::IoStatus makeFolder(const std::string&) override { return rv2::IoStatus::success(); }
};
