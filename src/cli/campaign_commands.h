#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/filesystem.h"

// ravelin2-cli campaigns list|show|save|remove (check and fix have files of their own): the
// campaign list files battle.ini and battlefs.ini. Each command takes the words after its name and
// returns the exit status.
namespace rv2::cli {

inline constexpr std::string_view kCampaignsUsage =
    "ravelin2-cli campaigns list|show|save|remove|check|fix FILE... [NAME] [OPTIONS]";
std::string_view campaignsHelp();

int runCampaignsList(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                     std::ostream& err);
int runCampaignsShow(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                     std::ostream& err);
int runCampaignsSave(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                     std::ostream& err);
int runCampaignsRemove(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                       std::ostream& err);

}  // namespace rv2::cli
