#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/filesystem.h"
#include "core/result.h"

// The campaign list files battle.ini (Tiberian Sun) and battlefs.ini
// (Firestorm): the section "Battles" lists the campaigns, and each campaign
// has a section of its own. Every operation reads the file once, works on its
// bytes and, when it changes them, replaces the file all-or-nothing.
namespace rv2 {

enum class CampaignKind { TiberianSun, Firestorm };

inline constexpr std::string_view kBattlesSection = "Battles";

// The kind that a file name stands for: "battle.ini" or "battlefs.ini" in any case.
std::optional<CampaignKind> kindFromFileName(std::string_view fileName);

// CD positions 0..3 and their codes and row texts.
inline constexpr std::array<std::string_view, 4> kCdCodes = {"-1", "0", "1", "2"};
inline constexpr std::array<std::string_view, 4> kCdRowTexts = {"(Any CD)", "GDI", "Nod",
                                                                "Firestorm"};
// The position of a code read from a file; exact comparison, nullopt for any other text.
std::optional<int> cdPositionFromCode(std::string_view code);

// "1" is on, "0" off, anything else no value.
std::optional<bool> addonFromText(std::string_view text);

// The values of one campaign as read, every field as text.
struct CampaignRecord {
    std::string cd;
    std::string scenario;
    std::string finalMovie;     // Tiberian Sun only
    std::string requiredAddon;  // Firestorm only
    std::string description;
};

using KeyValue = std::pair<std::string, std::string>;

// What a save writes. Without a CD position no "CD" is written.
struct CampaignValues {
    std::optional<int> cdPosition;
    std::string scenario;
    std::string finalMovie;  // Tiberian Sun only
    bool addon = false;      // Firestorm only
    std::string description;
    // Keys beyond the record's (LongDescription, Side, ...), as key and value,
    // written after the record's keys in this order.
    std::vector<KeyValue> otherKeys{};
};

// The keys that the record of a kind reads and a save writes.
std::span<const std::string_view> campaignFieldKeys(CampaignKind kind);

// Why a campaign name or a field value cannot be written, as a complete
// message, or nullopt when it can.
std::optional<std::string> campaignNameProblem(std::string_view name);
std::optional<std::string> campaignValuesProblem(const CampaignValues& values);
// The same for other keys: also a key that repeats another or names a key of
// the kind's record.
std::optional<std::string> otherKeysProblem(CampaignKind kind, std::span<const KeyValue> otherKeys);

std::string unableToWrite(std::string_view path);

// The names that "Battles" lists, one for each of its entries: in number
// order when the keys are 1..n without gaps or repeats, else in file order
// (lists from 0, with gaps, or under names). Lines without "=" list nothing;
// nor does a missing file or section.
Result<std::vector<std::string>> listCampaigns(FileSystem& fs, const std::string& path);

// The campaign's values; a missing key gives its kind's default (empty for
// Tiberian Sun; "desc", "map", "disc", "addon" for Firestorm).
Result<CampaignRecord> readCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                                    std::string_view name);

// What a campaign without a section reads as.
CampaignRecord defaultCampaignRecord(CampaignKind kind);

// Writes the campaign's values into its section and lists the campaign in
// "Battles" when no entry names it yet, under the lowest free positive number.
Status saveCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                    std::string_view name, const CampaignValues& values);

enum class MissingListFile { ReadsEmpty, IsError };

// One read-modify-write of a campaign list file under its lock: `edit` gets
// the bytes as read, which it may take, and gives the new bytes, which must
// outlive the call, or nullopt to leave the file as it is. UTF-16 text is refused.
Status rewriteListFile(FileSystem& fs, const std::string& path, MissingListFile missing,
                       const std::function<std::optional<std::string_view>(std::string&)>& edit);

// Erases the campaign's section and every "Battles" entry that names it. A
// list numbered 1..n closes the gap; a list of any other form keeps its keys.
Status removeCampaign(FileSystem& fs, const std::string& path, std::string_view name);

}  // namespace rv2
