/*
 * Loads the campaign list files of one folder into memory for tests: realFixtures walks
 * FIXTURES_DIR and reads each match whole through readBytes.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "real_fixtures.h"

// The real campaign list files, read from the shared fixtures folder.
struct Fixture {
    std::string name;
    std::string path;
    std::string bytes;
};

inline std::string readBytes(const std::string& path) {
    // Binary mode keeps CRLF line ends as they are. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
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
    // A directory iterator promises no order; sorting by name keeps runs alike.
    std::sort(fixtures.begin(), fixtures.end(),
              [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    return fixtures;
}
