#include "core/campaigns.h"

#include <algorithm>
#include <memory>

#include "core/encoding.h"
#include "core/ini.h"
#include "core/project_file.h"

namespace rv2 {

namespace {

constexpr std::string_view kMissingEntry = "values";

// A key that is a number in decimal without leading zeros, as List reads it.
std::optional<std::size_t> listNumber(std::string_view key) {
    if (key.empty() || key.front() == '0' || key.size() > 9) {
        return std::nullopt;
    }
    std::size_t number = 0;
    for (char c : key) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number;
}

// The file's bytes; a missing file reads as empty unless it is an error.
Result<std::string> readListFile(FileSystem& fs, const std::string& path,
                                 MissingListFile missing = MissingListFile::ReadsEmpty) {
    std::string bytes;
    const IoStatus status = fs.read(path, bytes);
    if (status.notFound() && missing == MissingListFile::ReadsEmpty) {
        return std::string();
    }
    if (!status.ok()) {
        return Error{cannotOpenFile(path, status.text)};
    }
    if (detectEncoding(bytes.substr(0, 2)) == TextEncoding::Utf16) {
        return Error{utf16Refused(path)};
    }
    return bytes;
}

// Guards one read-modify-write against another process doing the same.
Result<std::unique_ptr<FileLock>> lockListFile(FileSystem& fs, const std::string& path) {
    std::unique_ptr<FileLock> held;
    if (!fs.lock(path, held).ok()) {
        return Error{unableToWrite(path)};
    }
    return held;
}

// A read-modify-write on the file as a document: `edit` changes it and says
// whether it did.
template <class Edit>
Status editListFile(FileSystem& fs, const std::string& path, Edit&& edit) {
    std::string edited;
    return rewriteListFile(fs, path, MissingListFile::ReadsEmpty,
                           [&](std::string& bytes) -> std::optional<std::string_view> {
                               ini::Document document(std::move(bytes));
                               if (!edit(document)) {
                                   return std::nullopt;
                               }
                               edited = document.bytes();
                               return edited;
                           });
}

struct BattlesEntry {
    std::size_t line;
    std::string_view key;
    std::string_view name;
};

std::vector<BattlesEntry> battlesEntries(const ini::Document& document) {
    std::vector<BattlesEntry> entries;
    if (const auto range = document.findSection(kBattlesSection)) {
        for (std::size_t line = range->header + 1; line < range->end; ++line) {
            const ini::LineInfo info = document.info(line);
            if (info.kind == ini::LineKind::Entry) {
                entries.push_back({line, info.name, ini::unquote(info.value)});
            }
        }
    }
    return entries;
}

// Numbered 1..n without gaps or repeats, in any order.
bool numberedOneToN(const std::vector<BattlesEntry>& entries) {
    std::vector<bool> seen(entries.size() + 1, false);
    for (const BattlesEntry& entry : entries) {
        const auto number = listNumber(entry.key);
        if (!number || *number > entries.size() || seen[*number]) {
            return false;
        }
        seen[*number] = true;
    }
    return true;
}

}  // namespace

std::optional<CampaignKind> kindFromFileName(std::string_view fileName) {
    if (ini::sameName(fileName, "battle.ini")) {
        return CampaignKind::TiberianSun;
    }
    if (ini::sameName(fileName, "battlefs.ini")) {
        return CampaignKind::Firestorm;
    }
    return std::nullopt;
}

std::optional<int> cdPositionFromCode(std::string_view code) {
    const auto at = std::find(kCdCodes.begin(), kCdCodes.end(), code);
    if (at == kCdCodes.end()) {
        return std::nullopt;
    }
    return static_cast<int>(at - kCdCodes.begin());
}

std::optional<bool> addonFromText(std::string_view text) {
    if (text == "1") {
        return true;
    }
    if (text == "0") {
        return false;
    }
    return std::nullopt;
}

Status rewriteListFile(FileSystem& fs, const std::string& path, MissingListFile missing,
                       const std::function<std::optional<std::string_view>(std::string&)>& edit) {
    const Result<std::unique_ptr<FileLock>> lock = lockListFile(fs, path);
    if (!lock) {
        return lock.error();
    }
    Result<std::string> bytes = readListFile(fs, path, missing);
    if (!bytes) {
        return bytes.error();
    }
    const std::optional<std::string_view> edited = edit(*bytes);
    if (edited && !fs.replace(path, *edited).ok()) {
        return Error{unableToWrite(path)};
    }
    return {};
}

std::string unableToWrite(std::string_view path) {
    return "Unable to write to " + std::string(path);
}

std::optional<std::string> campaignNameProblem(std::string_view name) {
    if (name.empty()) {
        return "A campaign name is needed.";
    }
    if (const auto problem = ini::sectionNameProblem(name)) {
        return "The campaign name \"" + std::string(name) + "\" " + *problem +
               "; a campaign list file cannot hold it.";
    }
    if (ini::sameName(name, kBattlesSection)) {
        return "\"" + std::string(name) +
               "\" names the campaign list itself and cannot be a campaign name.";
    }
    return std::nullopt;
}

std::optional<std::string> campaignValuesProblem(const CampaignValues& values) {
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"Scenario", &values.scenario},
        {"FinalMovie", &values.finalMovie},
        {"Description", &values.description},
    };
    for (const auto& [field, value] : fields) {
        if (const auto problem = ini::valueProblem(*value)) {
            return "The " + std::string(field) + " value " + *problem +
                   "; a campaign list file cannot hold it.";
        }
    }
    if (values.cdPosition && (*values.cdPosition < 0 || *values.cdPosition >= 4)) {
        return "The CD position must be one of 0 to 3.";
    }
    return std::nullopt;
}

Result<std::vector<std::string>> listCampaigns(FileSystem& fs, const std::string& path) {
    Result<std::string> bytes = readListFile(fs, path);
    if (!bytes) {
        return bytes.error();
    }
    // The listed count is the number of keys; position i shows the first key named i.
    struct Numbered {
        std::size_t number;
        std::string_view value;
        bool hasValue;  // false for a key without "=", which reads as missing
    };
    std::vector<Numbered> numbered;
    std::size_t count = 0;
    ini::visitSection(*bytes, kBattlesSection, [&](const ini::LineInfo& info) {
        const bool entry = info.kind == ini::LineKind::Entry;
        if (entry || info.kind == ini::LineKind::Other) {
            count += entry ? 1 : 0;
            if (const auto number = listNumber(info.name)) {
                numbered.push_back({*number, info.value, entry});
            }
        }
        return true;
    });
    std::vector<const Numbered*> first(count, nullptr);
    for (const Numbered& key : numbered) {
        if (key.number <= count && first[key.number - 1] == nullptr) {
            first[key.number - 1] = &key;
        }
    }
    std::vector<std::string> names;
    names.reserve(count);
    for (const Numbered* key : first) {
        names.emplace_back(key == nullptr || !key->hasValue ? kMissingEntry
                                                            : ini::unquote(key->value));
    }
    return names;
}

namespace {

CampaignRecord recordFrom(CampaignKind kind, const std::vector<ini::Entry>& entries) {
    const auto read = [&](std::string_view key, std::string_view fallback) {
        return ini::readString(entries, key, fallback);
    };
    CampaignRecord record;
    if (kind == CampaignKind::TiberianSun) {
        record.cd = read("CD", "");
        record.scenario = read("Scenario", "");
        record.finalMovie = read("FinalMovie", "");
        record.description = read("Description", "");
    } else {
        record.description = read("Description", "desc");
        record.scenario = read("Scenario", "map");
        record.cd = read("CD", "disc");
        record.requiredAddon = read("RequiredAddon", "addon");
    }
    return record;
}

}  // namespace

Result<CampaignRecord> readCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                                    std::string_view name) {
    Result<std::string> bytes = readListFile(fs, path);
    if (!bytes) {
        return bytes.error();
    }
    return recordFrom(kind, ini::sectionEntries(*bytes, name).value_or(std::vector<ini::Entry>{}));
}

CampaignRecord defaultCampaignRecord(CampaignKind kind) {
    return recordFrom(kind, {});
}

Status saveCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                    std::string_view name, const CampaignValues& values) {
    if (auto problem = campaignNameProblem(name)) {
        return Error{std::move(*problem)};
    }
    if (auto problem = campaignValuesProblem(values)) {
        return Error{std::move(*problem)};
    }
    return editListFile(fs, path, [&](ini::Document& document) {
        bool changed = false;
        const auto set = [&](std::string_view section, std::string_view key,
                             std::string_view value) {
            changed = document.setValue(section, key, value) || changed;
        };

        // A new campaign is listed under the lowest positive number no key uses.
        // A file without a list gets it before the campaign's own section.
        const std::vector<BattlesEntry> entries = battlesEntries(document);
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const BattlesEntry& e) {
            return ini::sameName(e.name, name);
        });
        const auto addListEntry = [&] {
            std::vector<bool> used(entries.size() + 2, false);
            for (const BattlesEntry& entry : entries) {
                if (const auto number = listNumber(entry.key); number && *number < used.size()) {
                    used[*number] = true;
                }
            }
            std::size_t free = 1;
            while (used[free]) {
                ++free;
            }
            set(kBattlesSection, std::to_string(free), name);
        };
        const bool listFirst = !listed && !document.findSection(kBattlesSection);
        if (listFirst) {
            addListEntry();
        }

        const std::string_view cd =
            values.cdPosition ? kCdCodes[static_cast<std::size_t>(*values.cdPosition)] : "";
        if (kind == CampaignKind::TiberianSun) {
            if (values.cdPosition) {
                set(name, "CD", cd);
            }
            set(name, "Scenario", values.scenario);
            set(name, "FinalMovie", values.finalMovie);
            set(name, "Description", values.description);
        } else {
            set(name, "Description", values.description);
            set(name, "Scenario", values.scenario);
            if (values.cdPosition) {
                set(name, "CD", cd);
            }
            set(name, "RequiredAddon", values.addon ? "1" : "0");
        }
        if (!listed && !listFirst) {
            addListEntry();
        }
        return changed;
    });
}

Status removeCampaign(FileSystem& fs, const std::string& path, std::string_view name) {
    if (auto problem = campaignNameProblem(name)) {
        return Error{std::move(*problem)};
    }
    return editListFile(fs, path, [&](ini::Document& document) {
        const std::vector<BattlesEntry> entries = battlesEntries(document);
        std::vector<std::size_t> removedLines;
        std::vector<std::size_t> removedNumbers;
        for (const BattlesEntry& entry : entries) {
            if (ini::sameName(entry.name, name)) {
                removedLines.push_back(entry.line);
                if (const auto number = listNumber(entry.key)) {
                    removedNumbers.push_back(*number);
                }
            }
        }
        bool changed = !removedLines.empty();
        if (changed && numberedOneToN(entries)) {
            std::sort(removedNumbers.begin(), removedNumbers.end());
            for (const BattlesEntry& entry : entries) {
                const std::size_t number = *listNumber(entry.key);
                const auto below = static_cast<std::size_t>(
                    std::lower_bound(removedNumbers.begin(), removedNumbers.end(), number) -
                    removedNumbers.begin());
                if (below > 0 &&
                    !std::binary_search(removedNumbers.begin(), removedNumbers.end(), number)) {
                    document.renameKey(entry.line, std::to_string(number - below));
                }
            }
        }
        for (auto line = removedLines.rbegin(); line != removedLines.rend(); ++line) {
            document.eraseLines(*line, *line + 1);
        }
        // A repeated section would come to light once the first is gone: erase them all.
        while (document.eraseSection(name)) {
            changed = true;
        }
        return changed;
    });
}

}  // namespace rv2
