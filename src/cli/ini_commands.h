#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/filesystem.h"

// ravelin2-cli ini get|keys|sections|set|delete: any INI file, through the
// same engine as the campaign files. Each command takes the words after its
// name and returns the exit status.
namespace rv2::cli {

inline constexpr std::string_view kIniUsage =
    "ravelin2-cli ini get|keys|sections|set|delete FILE [SECTION [KEY [VALUE]]] [OPTIONS]";
std::string_view iniHelp();

int runIniGet(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
              std::ostream& err);
int runIniKeys(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
               std::ostream& err);
int runIniSections(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                   std::ostream& err);
int runIniSet(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
              std::ostream& err);
int runIniDelete(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                 std::ostream& err);

}  // namespace rv2::cli
