#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "real_fixtures.h"

// The real campaign list files, read from the shared fixtures folder.
struct Fixture {
    std::string name;
    std::string path;
    std::string bytes;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The bytes cut just after every line feed: the finest split into the pieces
// that FileSystem::readPieces hands over.
inline std::vector<std::string_view> linePieces(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t feed = bytes.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? bytes.size() : feed + 1;
        pieces.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return pieces;
}

inline std::vector<Fixture> realFixtures() {
    std::vector<Fixture> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (extension == ".ini" || extension == ".INI") {
            fixtures.push_back({name, entry.path().string(), readBytes(entry.path().string())});
        }
    }
    std::sort(fixtures.begin(), fixtures.end(),
              [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    return fixtures;
}
