#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/filesystem.h"

namespace rv2::cli {

// Runs ravelin2-cli with the words after the program name; returns the exit status.
int runCli(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
           std::ostream& err);

}  // namespace rv2::cli
