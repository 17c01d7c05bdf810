#include "core/campaign_check.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/encoding.h"
#include "core/ini.h"

namespace rv2 {

namespace {

enum class CampaignKey { Cd, Scenario, FinalMovie, RequiredAddon, Description };

constexpr std::pair<std::string_view, CampaignKey> kCampaignKeys[] = {
    {"CD", CampaignKey::Cd},
    {"Scenario", CampaignKey::Scenario},
    {"FinalMovie", CampaignKey::FinalMovie},
    {"RequiredAddon", CampaignKey::RequiredAddon},
    {"Description", CampaignKey::Description},
};

std::optional<CampaignKey> campaignKey(std::string_view key) {
    for (const auto& [name, which] : kCampaignKeys) {
        if (ini::sameName(key, name)) {
            return which;
        }
    }
    return std::nullopt;
}

bool endsWithMap(std::string_view scenario) {
    return scenario.size() >= 4 && ini::sameName(scenario.substr(scenario.size() - 4), ".map");
}

// How List campaigns, which reads the keys 1..count, treats a key of "Battles".
enum class KeyNumber { Read, NotNumber, LeadingZero, OutOfRange };

KeyNumber classifyKey(std::string_view key, std::size_t count, std::size_t& number) {
    const auto parsed = ini::keyNumber(key);
    if (parsed && *parsed <= count) {
        number = *parsed;
        return KeyNumber::Read;
    }
    if (key.empty() ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return KeyNumber::NotNumber;
    }
    return key.size() > 1 && key.front() == '0' ? KeyNumber::LeadingZero : KeyNumber::OutOfRange;
}

struct Section {
    std::size_t header = 0;
    std::string_view name;
    bool battles = false;
    bool campaign = false;  // holds one of the campaign keys
    bool hasCd = false;
    std::size_t scenarioLine = 0;  // 0 when there is no "Scenario"
    std::string_view scenario;
};

struct ListEntry {
    std::size_t line = 0;
    std::string_view key;
    std::string_view name;  // as a read gives it
};

class Checker {
public:
    Checker(std::string_view bytes, CampaignKind kind)
        : bytes_(bytes), kind_(kind), encoding_(detectEncoding(bytes)) {}

    std::vector<Finding> run() {
        if (encoding_ == TextEncoding::Utf16) {
            add(0, Severity::Error, "utf16",
                "The file is UTF-16 text: this editor cannot edit it, and the game expects "
                "single-byte text; save it as Windows-1252 or UTF-8.");
            return std::move(findings_);
        }
        ini::forEachLine(bytes_, [this](const ini::RawLine& line) {
            visitLine(line);
            return true;
        });
        finishEncoding();
        finishList();
        finishSections();
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        return std::move(findings_);
    }

private:
    void add(std::size_t line, Severity severity, std::string_view code, std::string message) {
        findings_.push_back({line, severity, std::string(code), std::move(message)});
    }

    // File text as a message shows it: in UTF-8, control bytes escaped.
    std::string shown(std::string_view text) const {
        std::string out;
        for (char c : toUtf8(text, encoding_)) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
        return out;
    }
    std::string quoted(std::string_view text) const { return "\"" + shown(text) + "\""; }
    std::string section(std::string_view name) const { return "[" + shown(name) + "]"; }

    void visitLine(const ini::RawLine& line) {
        const std::size_t number = line.number + 1;
        checkEncoding(number, line.text);
        const ini::LineInfo info = ini::classifyLine(line.text);
        if (info.kind == ini::LineKind::Section) {
            enterSection(number, info.name);
        } else if (info.kind == ini::LineKind::Entry || info.kind == ini::LineKind::Other) {
            visitKey(number, info, line.text);
        }
    }

    void checkEncoding(std::size_t line, std::string_view text) {
        if (!sawNul_ && text.find('\0') != std::string_view::npos) {
            sawNul_ = true;
            add(line, Severity::Error, "undetectable-encoding",
                "This line holds NUL bytes, so the file's text encoding cannot be told (it may "
                "be UTF-16 without a byte-order mark).");
        }
        if (isAscii(text)) {
            return;
        }
        std::size_t& first = isValidUtf8(text) ? firstUtf8Line_ : firstOtherLine_;
        if (first == 0) {
            first = line;
        }
    }

    void enterSection(std::size_t line, std::string_view name) {
        keys_ = {};
        const auto [at, inserted] =
            sectionIndex_.try_emplace(ini::foldedName(name), sections_.size());
        if (inserted) {
            Section added;
            added.header = line;
            added.name = name;
            added.battles = ini::sameName(name, kBattlesSection);
            sections_.push_back(added);
        }
        current_ = at->second;
        duplicate_ = !inserted;
    }

    void visitKey(std::size_t line, const ini::LineInfo& info, std::string_view text) {
        if (!current_) {
            return;  // before the first section: no reader looks there
        }
        Section& owner = sections_[*current_];
        if (duplicate_) {
            add(line, owner.battles ? Severity::Error : Severity::Warning, "duplicate-section",
                "This line is in a second " + section(owner.name) +
                    " section (the first is at line " + std::to_string(owner.header) +
                    "); readers see only the first, so they never see " + quoted(info.name) +
                    " here.");
            return;
        }
        if (owner.battles) {
            if (info.kind == ini::LineKind::Entry) {
                list_.push_back({line, info.name, ini::unquote(info.value)});
                checkValueText(line, info, text, true);
            }
            return;
        }
        const auto [first, inserted] = keys_.try_emplace(ini::foldedName(info.name), line);
        if (!inserted) {
            add(line, Severity::Warning, "duplicate-key",
                quoted(info.name) + " appears again in " + section(owner.name) +
                    " (first at line " + std::to_string(first->second) +
                    "); readers use the first one and never see this one.");
            return;
        }
        if (info.kind == ini::LineKind::Entry) {
            checkValueText(line, info, text, false);
            checkCampaignKey(owner, line, info);
        }
    }

    // The profile functions drop blanks at either end of a value and one pair of
    // surrounding quotes; the parsed value is already trimmed, the line is not.
    void checkValueText(std::size_t line, const ini::LineInfo& info, std::string_view text,
                        bool listEntry) {
        const std::string_view raw = text.substr(text.find('=') + 1);
        const bool blanks = !raw.empty() && (ini::isBlank(raw.front()) || ini::isBlank(raw.back()));
        const bool quotes = ini::unquote(info.value).size() != info.value.size();
        if (!blanks && !quotes) {
            return;
        }
        const std::string what =
            (listEntry ? "The campaign name under key " : "The value of ") + quoted(info.name);
        if (blanks) {
            std::string message;
            if (info.value.empty()) {
                message = what + " is only blanks, which readers drop, so it reads as empty.";
            } else if (ini::isBlank(raw.front()) && ini::isBlank(raw.back())) {
                message = what + " starts and ends with blanks, which readers drop.";
            } else if (ini::isBlank(raw.front())) {
                message = what + " starts with a blank, which readers drop.";
            } else {
                message = what + " ends with a blank, which readers drop.";
            }
            add(line, Severity::Warning, "value-blanks", std::move(message));
        }
        if (quotes) {
            add(line, Severity::Warning, "quoted-value",
                what + " is in quotes, which readers remove.");
        }
    }

    void checkCampaignKey(Section& owner, std::size_t line, const ini::LineInfo& info) {
        const auto which = campaignKey(info.name);
        if (!which) {
            return;
        }
        owner.campaign = true;
        const std::string_view value = ini::unquote(info.value);
        switch (*which) {
            case CampaignKey::Cd:
                owner.hasCd = true;
                if (!cdPositionFromCode(value)) {
                    add(line, Severity::Error, "bad-cd",
                        "CD is " + quoted(value) +
                            "; it must be -1 (any CD), 0 (GDI), 1 (Nod) or 2 (Firestorm).");
                }
                break;
            case CampaignKey::Scenario:
                owner.scenarioLine = line;
                owner.scenario = value;
                break;
            case CampaignKey::FinalMovie:
                if (kind_ == CampaignKind::Firestorm) {
                    add(line, Severity::Warning, "other-kind-key",
                        "FinalMovie belongs in battle.ini; nothing reads it from battlefs.ini.");
                }
                break;
            case CampaignKey::RequiredAddon:
                if (kind_ == CampaignKind::TiberianSun) {
                    add(line, Severity::Warning, "other-kind-key",
                        "RequiredAddon belongs in battlefs.ini; this editor does not read it from "
                        "battle.ini.");
                } else if (!addonFromText(value)) {
                    add(line, Severity::Error, "bad-addon",
                        "RequiredAddon is " + quoted(value) + "; it must be 0 or 1.");
                }
                break;
            case CampaignKey::Description:
                break;
        }
    }

    void finishEncoding() {
        if (firstOtherLine_ == 0) {
            return;
        }
        if (bytes_.starts_with(kUtf8Bom)) {
            add(firstOtherLine_, Severity::Error, "mixed-encoding",
                "The file starts with a UTF-8 byte-order mark, but this line is not UTF-8, so "
                "its text shows garbled.");
        } else if (firstUtf8Line_ != 0) {
            add(firstOtherLine_, Severity::Error, "mixed-encoding",
                "This line is not UTF-8 while line " + std::to_string(firstUtf8Line_) +
                    " is: the file mixes two encodings, and the editor reads it all as "
                    "Windows-1252, so the UTF-8 text shows garbled.");
        }
    }

    const Section* battles() const {
        const auto at = sectionIndex_.find(ini::foldedName(kBattlesSection));
        return at == sectionIndex_.end() ? nullptr : &sections_[at->second];
    }

    void finishList() {
        const Section* list = battles();
        if (list == nullptr) {
            add(0, Severity::Warning, "missing-battles",
                "The file has no [Battles] section, so it lists no campaign.");
            return;
        }
        // List campaigns reads the keys 1..count, count being the number of keys.
        const std::size_t count = list_.size();
        const std::string range =
            count == 1 ? "the key 1" : "the keys 1 to " + std::to_string(count);
        const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
        std::vector<std::size_t> lineOfNumber(count + 1, 0);
        for (const ListEntry& entry : list_) {
            std::size_t number = 0;
            const std::string key = "Key " + quoted(entry.key);
            switch (classifyKey(entry.key, count, number)) {
                case KeyNumber::NotNumber:
                    add(entry.line, Severity::Error, "key-not-number",
                        key + " is not a number; for " + entries + " the editor reads only " +
                            range + ", so it does not show this entry.");
                    break;
                case KeyNumber::LeadingZero:
                    add(entry.line, Severity::Error, "leading-zero",
                        key + " has a leading zero; for " + entries + " the editor reads only " +
                            range + ", written without one, so it does not show this entry.");
                    break;
                case KeyNumber::OutOfRange:
                    add(entry.line, Severity::Error, "key-out-of-range",
                        key + " is outside the numbering; for " + entries +
                            " the editor reads only " + range +
                            ", so it does not show this entry.");
                    break;
                case KeyNumber::Read:
                    if (lineOfNumber[number] != 0) {
                        add(entry.line, Severity::Error, "duplicate-key",
                            key + " appears again (first at line " +
                                std::to_string(lineOfNumber[number]) +
                                "); readers use the first one, so this entry is never shown.");
                    } else {
                        lineOfNumber[number] = entry.line;
                    }
                    break;
            }
            checkListedName(entry);
        }
        for (std::size_t number = 1; number <= count; ++number) {
            if (lineOfNumber[number] != 0) {
                continue;
            }
            std::size_t last = number;
            while (last < count && lineOfNumber[last + 1] == 0) {
                ++last;
            }
            const std::string missing = number == last ? "no key " + std::to_string(number)
                                                       : "no keys " + std::to_string(number) +
                                                             " to " + std::to_string(last);
            add(list->header, Severity::Error, "numbering-gap",
                "[Battles] has " + entries + ", so the editor reads " + range + "; it finds " +
                    missing + " and shows \"values\" in " +
                    (number == last ? "its place." : "their places."));
            number = last;
        }
    }

    void checkListedName(const ListEntry& entry) {
        if (entry.name.empty()) {
            add(entry.line, Severity::Error, "empty-name",
                "Key " + quoted(entry.key) +
                    " names no campaign, so the list shows an empty entry.");
            return;
        }
        std::string name = ini::foldedName(entry.name);
        if (!sectionIndex_.contains(name)) {
            add(entry.line, Severity::Error, "missing-section",
                "Campaign " + quoted(entry.name) + " is listed but has no " + section(entry.name) +
                    " section, so it has no map, CD or description.");
        }
        const auto [first, inserted] = listed_.try_emplace(std::move(name), entry.line);
        if (!inserted) {
            add(entry.line, Severity::Warning, "duplicate-entry",
                "Campaign " + quoted(entry.name) + " is listed again (first at line " +
                    std::to_string(first->second) + "), so the list shows it twice.");
        }
    }

    void finishSections() {
        for (const Section& s : sections_) {
            if (s.battles) {
                continue;
            }
            const bool listed = listed_.contains(ini::foldedName(s.name));
            if (s.campaign && !listed) {
                add(s.header, Severity::Warning, "unlisted-campaign",
                    "Campaign section " + section(s.name) +
                        " is not listed in [Battles], so neither the game nor the editor offers "
                        "it.");
            }
            if (!s.campaign && !listed) {
                continue;
            }
            if (s.scenario.empty()) {
                const std::size_t line = s.scenarioLine != 0 ? s.scenarioLine : s.header;
                const std::string what =
                    s.scenarioLine != 0 ? " has an empty Scenario" : " has no Scenario";
                if (s.hasCd) {
                    add(line, Severity::Error, "missing-scenario",
                        "Campaign " + section(s.name) + what +
                            ", so the game has no map to start.");
                } else {
                    add(line, Severity::Warning, "missing-scenario",
                        section(s.name) + what +
                            " and no CD: fine for a heading or spacer in a campaign menu, but "
                            "the game cannot start it.");
                }
            } else if (!endsWithMap(s.scenario)) {
                add(s.scenarioLine, Severity::Warning, "scenario-extension",
                    "Scenario " + quoted(s.scenario) +
                        " does not end in \".map\", so the game may not find the map.");
            }
        }
    }

    std::string_view bytes_;
    CampaignKind kind_;
    TextEncoding encoding_;
    std::vector<Finding> findings_;

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> first section
    std::optional<std::size_t> current_;
    bool duplicate_ = false;  // the current section repeats an earlier one
    std::unordered_map<std::string, std::size_t> keys_;  // keys of the current section -> line

    std::vector<ListEntry> list_;                          // entries of the first [Battles]
    std::unordered_map<std::string, std::size_t> listed_;  // folded name -> first entry's line

    bool sawNul_ = false;
    std::size_t firstUtf8Line_ = 0;
    std::size_t firstOtherLine_ = 0;  // first line that is neither ASCII nor UTF-8
};

}  // namespace

std::string_view severityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

std::vector<Finding> checkCampaignFile(std::string_view bytes, CampaignKind kind) {
    return Checker(bytes, kind).run();
}

}  // namespace rv2
