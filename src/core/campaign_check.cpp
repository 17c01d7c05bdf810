#include "core/campaign_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/encoding.h"
#include "core/ini.h"

namespace rv2 {

namespace {

// A read of a value fills a buffer of 2,048 bytes, so it returns at most 2,047.
constexpr std::size_t kReadLimit = 2047;
// Names and values in messages are cut to this many characters.
constexpr std::size_t kShownCharacters = 80;
// Offsets and line numbers are held in 32 bits.
constexpr std::size_t kLargestFile = std::numeric_limits<std::uint32_t>::max() - 1;

enum class CampaignKey { None, Cd, Scenario, FinalMovie, RequiredAddon, Description };

// Looked up by length first: most keys of a file are one of these or no match at all.
CampaignKey campaignKey(std::string_view key) {
    std::string_view lower;
    CampaignKey which{};
    switch (key.size()) {
        case 2:
            lower = "cd", which = CampaignKey::Cd;
            break;
        case 8:
            lower = "scenario", which = CampaignKey::Scenario;
            break;
        case 10:
            lower = "finalmovie", which = CampaignKey::FinalMovie;
            break;
        case 11:
            lower = "description", which = CampaignKey::Description;
            break;
        case 13:
            lower = "requiredaddon", which = CampaignKey::RequiredAddon;
            break;
        default:
            return CampaignKey::None;
    }
    // The names are all letters, and a byte with bit 5 set is a lower-case
    // letter exactly when it is the letter in either case.
    for (std::size_t i = 0; i < key.size(); ++i) {
        if ((key[i] | 0x20) != lower[i]) {
            return CampaignKey::None;
        }
    }
    return which;
}

bool endsWithMap(std::string_view scenario) {
    return scenario.size() >= 4 && ini::equalFolded(scenario.substr(scenario.size() - 4), ".map");
}

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How List campaigns, which reads the keys 1..count, treats a key of "Battles".
enum class KeyNumber { Read, NotNumber, LeadingZero, OutOfRange };

KeyNumber classifyKey(std::string_view key, std::size_t count, std::size_t& number) {
    const auto parsed = ini::keyNumber(key);
    if (parsed && *parsed <= count) {
        number = *parsed;
        return KeyNumber::Read;
    }
    if (key.empty() || !isDigits(key)) {
        return KeyNumber::NotNumber;
    }
    return key.size() > 1 && key.front() == '0' ? KeyNumber::LeadingZero : KeyNumber::OutOfRange;
}

// The offset of the first NUL byte or byte above 0x7F, or npos. Most files
// have neither, so it looks at blocks of 64 bytes at a time.
std::size_t firstNulOrHighByte(std::string_view text) {
    constexpr std::size_t kBlock = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    for (; at + kBlock <= text.size(); at += kBlock) {
        unsigned char high = 0;
        unsigned char nul = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            high |= bytes[at + i] & 0x80;
            nul |= bytes[at + i] == 0;
        }
        if (high != 0 || nul != 0) {
            break;
        }
    }
    for (; at < text.size(); ++at) {
        if (bytes[at] == 0 || bytes[at] >= 0x80) {
            return at;
        }
    }
    return std::string_view::npos;
}

// UTF-16 text without a byte-order mark: in its first code units, one byte
// of many is NUL (the high byte of the ASCII characters that INI syntax is
// made of), on the same side of each unit.
bool looksLikeUtf16(std::string_view bytes) {
    const std::string_view start =
        bytes.substr(0, std::min<std::size_t>(bytes.size(), 1024) & ~std::size_t{1});
    std::size_t nulAtEven = 0;
    std::size_t nulAtOdd = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (start[i] == '\0') {
            ++(i % 2 == 0 ? nulAtEven : nulAtOdd);
        }
    }
    const std::size_t units = start.size() / 2;
    const auto oneSide = [&](std::size_t side, std::size_t other) {
        return side >= 2 && side * 4 >= units && other * 4 <= side;
    };
    return oneSide(nulAtOdd, nulAtEven) || oneSide(nulAtEven, nulAtOdd);
}

// The five bytes that Windows-1252 leaves without a character.
bool isUndefinedIn1252(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A hash under which names that match as the engine matches them are equal:
// eight bytes at a time, each ASCII upper-case letter folded to lower case.
std::uint32_t foldedHash(std::string_view name) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    // Bit 5 set in each byte of `word` that is 'A' to 'Z', and in no other.
    const auto upperCase = [](std::uint64_t word) {
        const std::uint64_t low7 = word & ~kHigh;
        const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'A');
        const std::uint64_t aboveZ = low7 + kOnes * (0x80 - 'Z' - 1);
        return ((atLeastA & ~aboveZ & ~word) & kHigh) >> 2;
    };
    std::uint64_t hash = name.size() * kMix;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ (word | upperCase(word))) * kMix;
        hash ^= hash >> 29;
    }
    if (at < name.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, name.size() - at);
        hash = (hash ^ (word | upperCase(word))) * kMix;
    }
    hash ^= hash >> 32;
    hash *= kMix;
    return static_cast<std::uint32_t>(hash >> 32);
}

// Positions in the caller's list of names, found by a name as the engine
// matches it. It holds each name's hash and position, never the name, so a
// file of a million sections costs at most 16 MB here and no allocation per name.
class NameIndex {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    // The position stored under the name; kNone after storing `position` for it.
    template <class NameAt>
    std::uint32_t findOrAdd(std::string_view name, std::uint32_t position, const NameAt& nameAt) {
        return findOrAdd(name, foldedHash(name), position, nameAt);
    }

    // The same with the name's foldedHash, where the caller has it already.
    template <class NameAt>
    std::uint32_t findOrAdd(std::string_view name, std::uint32_t hash, std::uint32_t position,
                            const NameAt& nameAt) {
        if ((used_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (slot.position == kNone) {
                slot = {hash, position};
                ++used_;
                return kNone;
            }
            if (slot.hash == hash && ini::equalFolded(nameAt(slot.position), name)) {
                return slot.position;
            }
        }
    }

    void clear() {
        slots_ = {};
        used_ = 0;
    }

    // Room for `names` names in all, so that adding them moves nothing.
    void reserve(std::size_t names) {
        std::size_t size = std::max<std::size_t>(16, slots_.size());
        while (names * 4 > size * 3) {
            size *= 2;
        }
        if (size != slots_.size()) {
            resize(size);
        }
    }

    // Asks for the first slot of the name with this foldedHash to be brought
    // into the cache, so that several look-ups can wait for memory at the same time.
    void prefetch(std::uint32_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
        // Computed as a number, with no test of an empty index: GCC 12 drops
        // the prefetch behind such a test. A prefetch never faults.
        const std::uintptr_t first =
            reinterpret_cast<std::uintptr_t>(slots_.data()) + (hash & mask()) * sizeof(Slot);
        __builtin_prefetch(reinterpret_cast<const void*>(first));
#else
        (void)hash;
#endif
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kNone;
    };

    std::size_t mask() const {
        return slots_.size() - 1;
    }

    void grow() {
        resize(std::max<std::size_t>(16, slots_.size() * 2));
    }

    void resize(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position != kNone) {
                std::size_t i = slot.hash & mask();
                while (slots_[i].position != kNone) {
                    i = (i + 1) & mask();
                }
                slots_[i] = slot;
            }
        }
    }

    std::vector<Slot> slots_;  // a power of two in size, at most three quarters used
    std::size_t used_ = 0;
};

// The first section of each name, and each name that [Battles] lists
// without a section. Kept small: a file may hold millions.
struct Section {
    std::uint32_t nameAt = 0;  // offset of the name in the text
    std::uint32_t nameSize = 0;
    std::uint32_t header = 0;    // line of the header; 0 for a name only listed
    std::uint32_t listed = 0;    // line of the first [Battles] entry naming it; 0 for none
    std::uint32_t scenario = 0;  // line of its Scenario; 0 for none
    bool campaign : 1 = false;   // one of the campaign keys
    bool hasCd : 1 = false;
    bool emptyScenario : 1 = false;
    bool scenarioNotMap : 1 = false;
    bool campaignInRepeat : 1 = false;  // a later section of the name holds a campaign key
};

class Checker {
public:
    Checker(std::string_view bytes, CampaignKind kind)
        : bytes_(bytes), text_(ini::withoutBom(bytes)), kind_(kind) {}

    std::vector<Finding> run() {
        if (bytes_.size() > kLargestFile) {
            add(0, Severity::Error, "too-large",
                "The file is 4 GiB or larger; check reads smaller files only, so it was not "
                "checked.");
            return std::move(findings_);
        }
        special_ = firstNulOrHighByte(text_);
        if (detectEncoding(bytes_.substr(0, 2)) == TextEncoding::Utf16) {
            add(0, Severity::Error, "utf16",
                "The file is UTF-16 text: this editor cannot edit it, and the game expects "
                "single-byte text; save it as Windows-1252 or UTF-8.");
            return std::move(findings_);
        }
        if (special_ != std::string_view::npos && looksLikeUtf16(bytes_)) {
            add(0, Severity::Error, "utf16",
                "The file looks like UTF-16 text without a byte-order mark: neither this editor "
                "nor the game can read it; save it as Windows-1252 or UTF-8.");
            return std::move(findings_);
        }
        encoding_ =
            special_ == std::string_view::npos ? TextEncoding::Windows1252 : detectEncoding(bytes_);
        ini::forEachLineOf(text_, [this](const ini::RawLine& line) {
            visitLine(line);
            return true;
        });
        if (inListBody_) {
            readList(text_.size());
        }
        finishEncoding();
        if (list_ == kNone) {
            add(0, Severity::Warning, "missing-battles",
                "The file has no [Battles] section, so it lists no campaign.");
        }
        finishSections();
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        return std::move(findings_);
    }

private:
    static constexpr std::uint32_t kNone = NameIndex::kNone;

    void add(std::size_t line, Severity severity, std::string_view code, std::string message) {
        findings_.push_back({line, severity, std::string(code), std::move(message)});
    }

    std::uint32_t offsetOf(std::string_view part) const {
        return static_cast<std::uint32_t>(part.data() - text_.data());
    }
    std::string_view nameOf(const Section& section) const {
        return text_.substr(section.nameAt, section.nameSize);
    }
    auto sectionName() const {
        return [this](std::uint32_t at) { return nameOf(sections_[at]); };
    }
    auto keyName() const {
        return [this](std::uint32_t at) { return keys_[at].name; };
    }

    // File text as a message shows it: in UTF-8, control bytes and bytes
    // that are no UTF-8 (in a file that is UTF-8 elsewhere) escaped, cut after
    // kShownCharacters characters.
    std::string shown(std::string_view text) const {
        // No character takes more than 4 bytes, so this keeps every character shown.
        const std::string_view head = text.substr(0, (kShownCharacters + 1) * 4);
        const std::string converted = isAscii(head) ? std::string(head) : toUtf8(head, encoding_);
        const std::string_view utf8 = converted;
        std::string out;
        std::size_t characters = 0;
        for (std::size_t i = 0; i < utf8.size();) {
            if (characters == kShownCharacters) {
                return out + "\u2026";
            }
            ++characters;
            const auto byte = static_cast<unsigned char>(utf8[i]);
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > 1 && isValidUtf8(utf8.substr(i, length))) {
                out += utf8.substr(i, length);
                i += length;
            } else if (byte >= 0x20 && byte < 0x7F) {
                out += utf8[i++];
            } else {
                constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
                ++i;
            }
        }
        if (head.size() < text.size()) {
            out += "\u2026";
        }
        return out;
    }
    std::string quoted(std::string_view text) const { return "\"" + shown(text) + "\""; }
    std::string section(std::string_view name) const { return "[" + shown(name) + "]"; }

    void visitLine(const ini::RawLine& line) {
        const std::size_t number = line.number + 1;
        bool markFirst = false;
        if (special_ != std::string_view::npos &&
            offsetOf(line.text) + line.text.size() + line.eol.size() > special_) {
            markFirst = checkBytes(number, line.text);
        }
        const ini::LineInfo info = ini::classifyLine(line.text);
        if (info.kind == ini::LineKind::Section) {
            enterSection(number, info.name, line);
        } else if (info.kind == ini::LineKind::Entry || info.kind == ini::LineKind::Other) {
            visitKey(number, info, line.text, markFirst);
        }
    }

    // Looks at the bytes of a line that is not plain ASCII; returns whether
    // a stray byte-order mark begins it.
    bool checkBytes(std::size_t line, std::string_view text) {
        if (text.find('\0') != std::string_view::npos) {
            add(line, Severity::Error, "nul-byte",
                "This line holds a NUL byte, where readers take the text to end, so what "
                "follows it on the line is lost.");
        }
        if (isAscii(text)) {
            return false;
        }
        bool markFirst = false;
        if (const std::size_t mark = text.find(kUtf8Bom); mark != std::string_view::npos) {
            markFirst = checkStrayMark(line, text, mark);
        }
        const bool utf8 = isValidUtf8(text);
        std::size_t& first = utf8 ? firstUtf8Line_ : firstOtherLine_;
        if (first == 0) {
            first = line;
        }
        if (!utf8 && encoding_ == TextEncoding::Windows1252) {
            checkUndefinedBytes(line, text);
        }
        return markFirst;
    }

    bool checkStrayMark(std::size_t line, std::string_view text, std::size_t mark) {
        const std::string what =
            "A UTF-8 byte-order mark (EF BB BF) stands inside the file here, as where two files "
            "were pasted together; readers take it as text";
        const bool first = ini::trim(text.substr(0, mark)).empty();
        const ini::LineInfo behind = ini::classifyLine(text.substr(mark + kUtf8Bom.size()));
        if (first && behind.kind == ini::LineKind::Section) {
            add(line, Severity::Error, "stray-bom",
                what + ", so " + section(behind.name) + " behind it is no section header to them.");
        } else if (first && behind.kind == ini::LineKind::Entry) {
            add(line, Severity::Error, "stray-bom",
                what + ", so they do not see the key " + quoted(behind.name) + " behind it.");
        } else {
            add(line, Severity::Warning, "stray-bom", what + ".");
        }
        return first;
    }

    void checkUndefinedBytes(std::size_t line, std::string_view text) {
        std::array<bool, 256> seen{};
        std::string named;
        std::size_t count = 0;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (isUndefinedIn1252(byte) && !seen[byte]) {
                seen[byte] = true;
                constexpr char kHex[] = "0123456789ABCDEF";
                named +=
                    std::string(count == 0 ? "" : ", ") + "0x" + kHex[byte >> 4] + kHex[byte & 0xF];
                ++count;
            }
        }
        if (count > 0) {
            add(line, Severity::Warning, "undefined-byte",
                "This line holds " + std::string(count == 1 ? "the byte " : "the bytes ") + named +
                    ", which " + (count == 1 ? "is" : "are") +
                    " no character in Windows-1252; readers keep " + (count == 1 ? "it" : "them") +
                    ", but other programs may show or save the text differently.");
        }
    }

    void enterSection(std::size_t line, std::string_view name, const ini::RawLine& raw) {
        if (inListBody_) {
            readList(offsetOf(raw.text));
        }
        keys_.clear();
        keyIndex_.clear();
        const auto position = static_cast<std::uint32_t>(sections_.size());
        std::uint32_t found = kNone;
        // Campaign sections mostly follow in list order: the name listed after
        // the last section's is tried before the index.
        if (expected_ < sections_.size() && sections_[expected_].header == 0 &&
            ini::equalFolded(nameOf(sections_[expected_]), name)) {
            found = expected_;
        } else {
            found = sectionIndex_.findOrAdd(name, position, sectionName());
        }
        repeat_ = found != kNone && sections_[found].header != 0;
        if (repeat_) {
            current_ = found;
            repeatHeader_ = static_cast<std::uint32_t>(line);
            return;
        }
        if (found != kNone) {
            current_ = found;
            expected_ = found + 1;
            sections_[found].header = static_cast<std::uint32_t>(line);
            return;
        }
        current_ = position;
        Section added;
        added.nameAt = offsetOf(name);
        added.nameSize = static_cast<std::uint32_t>(name.size());
        added.header = static_cast<std::uint32_t>(line);
        sections_.push_back(added);
        if (list_ == kNone && ini::equalFolded(name, kBattlesSection)) {
            list_ = position;
            inListBody_ = true;
            listBody_ = offsetOf(raw.text) + raw.text.size() + raw.eol.size();
            listFirstLine_ = line + 1;
        }
    }

    void visitKey(std::size_t line, const ini::LineInfo& info, std::string_view text,
                  bool markFirst) {
        const bool entry = info.kind == ini::LineKind::Entry;
        if (current_ == kNone) {
            if (entry) {
                add(line, Severity::Error, "outside-section",
                    "The entry " + quoted(info.name) +
                        " stands before the first section header, where readers look for no "
                        "key, so it is never read; is a header such as [Battles] missing above "
                        "it?");
            } else if (!markFirst) {
                add(line, Severity::Warning, "outside-section",
                    "This line stands before the first section header and is no comment; "
                    "readers ignore it.");
            }
            return;
        }
        Section& owner = sections_[current_];
        if (repeat_) {
            visitRepeatedKey(line, info, owner);
            return;
        }
        if (current_ == list_) {
            if (entry) {
                ++listCount_;
                checkValueText(line, info, text, true);
            } else if (!markFirst) {
                add(line, Severity::Error, "no-equals",
                    "This line in [Battles] has no \"=\", so readers skip it and " +
                        quoted(info.name) + " lists no campaign.");
            }
            return;
        }
        const auto position = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back({info.name, static_cast<std::uint32_t>(line)});
        if (const std::uint32_t first = findKey(info.name, position); first != kNone) {
            keys_.pop_back();
            add(line, Severity::Warning, "duplicate-key",
                quoted(info.name) + " appears again in " + section(nameOf(owner)) +
                    " (first at line " + std::to_string(keys_[first].line) +
                    "); readers use the first one and never see this one.");
            return;
        }
        if (!entry) {
            if (!markFirst) {
                add(line, Severity::Warning, "no-equals",
                    "This line in " + section(nameOf(owner)) + " has no \"=\", so readers see no " +
                        "value for " + quoted(info.name) + ".");
            }
            return;
        }
        checkValueText(line, info, text, false);
        checkCampaignKey(owner, line, info);
    }

    // The earlier key of the current section with the name, or kNone. A
    // section of many keys gets an index, so a huge one is not quadratic.
    std::uint32_t findKey(std::string_view name, std::uint32_t position) {
        constexpr std::size_t kScanned = 16;
        if (keys_.size() > kScanned) {
            if (position == kScanned) {
                for (std::uint32_t k = 0; k < position; ++k) {
                    keyIndex_.findOrAdd(keys_[k].name, k, keyName());
                }
            }
            return keyIndex_.findOrAdd(name, position, keyName());
        }
        for (std::uint32_t k = 0; k < position; ++k) {
            if (ini::equalFolded(keys_[k].name, name)) {
                return k;
            }
        }
        return kNone;
    }

    void visitRepeatedKey(std::size_t line, const ini::LineInfo& info, Section& owner) {
        const bool list = current_ == list_;
        if (!list && !owner.campaignInRepeat && info.kind == ini::LineKind::Entry &&
            campaignKey(info.name) != CampaignKey::None) {
            owner.campaignInRepeat = true;
            campaignRepeats_.push_back({current_, repeatHeader_});
        }
        if (!list) {
            repeatFindings_.push_back({findings_.size(), current_});
        }
        add(line, list ? Severity::Error : Severity::Warning, "duplicate-section",
            "This line is in a second " + section(nameOf(owner)) +
                " section (the first is at line " + std::to_string(owner.header) +
                "); readers see only the first, so they never see " + quoted(info.name) + " here.");
    }

    // The profile functions drop blanks at either end of a value and one pair of
    // surrounding quotes; the parsed value is already trimmed, the line is not.
    // The value is a view into the line, so what stands beside it tells.
    void checkValueText(std::size_t line, const ini::LineInfo& info, std::string_view text,
                        bool listEntry) {
        const char* end = text.data() + text.size();
        const bool leading =
            info.value.empty() ? text.back() != '=' : ini::isBlank(info.value.data()[-1]);
        const bool trailing = !info.value.empty() && info.value.data() + info.value.size() != end;
        const bool blanks = leading || trailing;
        const std::string_view value = ini::unquote(info.value);
        const bool quotes = value.size() != info.value.size();
        const bool tooLong = value.size() > kReadLimit;
        if (!blanks && !quotes && !tooLong) {
            return;
        }
        const std::string what =
            (listEntry ? "The campaign name under key " : "The value of ") + quoted(info.name);
        if (blanks) {
            std::string message;
            if (info.value.empty()) {
                message = what + " is only blanks, which readers drop, so it reads as empty.";
            } else if (leading && trailing) {
                message = what + " starts and ends with blanks, which readers drop.";
            } else if (leading) {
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
        if (tooLong) {
            add(line, Severity::Warning, "long-value",
                what + " is " + std::to_string(value.size()) +
                    " bytes long; the original editor, and readers that read at most 2,047 "
                    "bytes, cut it there.");
        }
    }

    void checkCampaignKey(Section& owner, std::size_t line, const ini::LineInfo& info) {
        const CampaignKey which = campaignKey(info.name);
        if (which == CampaignKey::None) {
            return;
        }
        owner.campaign = true;
        const std::string_view value = ini::unquote(info.value);
        switch (which) {
            case CampaignKey::Cd:
                owner.hasCd = true;
                if (!cdPositionFromCode(value)) {
                    add(line, Severity::Error, "bad-cd",
                        "CD is " + quoted(value) +
                            "; it must be -1 (any CD), 0 (GDI), 1 (Nod) or 2 (Firestorm).");
                }
                break;
            case CampaignKey::Scenario:
                owner.scenario = static_cast<std::uint32_t>(line);
                owner.emptyScenario = value.empty();
                owner.scenarioNotMap = !endsWithMap(value);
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
            case CampaignKey::None:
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

    // The entries of the first [Battles], read again from its lines once it
    // ends: List campaigns reads the keys 1..count, count being the number of
    // entries. Each listed name gets its entry among the sections here, so
    // the sections that follow in list order find theirs without the index.
    void readList(std::size_t end) {
        inListBody_ = false;
        expected_ = static_cast<std::uint32_t>(sections_.size());
        const std::size_t count = listCount_;
        const std::string range =
            count == 1 ? "the key 1" : "the keys 1 to " + std::to_string(count);
        const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
        std::vector<std::uint32_t> lineOfNumber(count + 1, 0);
        sections_.reserve(sections_.size() + count);
        sectionIndex_.reserve(sections_.size() + count);
        // Entries go in small batches, their slots of the index fetched
        // ahead, so that the look-ups of a batch wait for memory together.
        constexpr std::size_t kBatch = 64;
        struct Listed {
            std::size_t line;
            ini::LineInfo info;
            std::uint32_t hash;  // of the name as matched
        };
        std::vector<Listed> batch;
        batch.reserve(kBatch);
        const auto checkBatch = [&] {
            for (const Listed& listed : batch) {
                checkListEntry(listed.line, listed.info, listed.hash, range, entries, lineOfNumber);
            }
            batch.clear();
        };
        ini::forEachLineOf(text_.substr(listBody_, end - listBody_), [&](const ini::RawLine& raw) {
            const ini::LineInfo info = ini::classifyLine(raw.text);
            if (info.kind == ini::LineKind::Entry) {
                const std::uint32_t hash = foldedHash(ini::trim(ini::unquote(info.value)));
                sectionIndex_.prefetch(hash);
                batch.push_back({listFirstLine_ + raw.number, info, hash});
                if (batch.size() == kBatch) {
                    checkBatch();
                }
            }
            return true;
        });
        checkBatch();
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
            add(sections_[list_].header, Severity::Warning, "numbering-gap",
                "[Battles] has " + entries + " but " + missing +
                    ": this editor lists them in file order, but the original editor reads " +
                    range + " and shows \"values\" in " +
                    (number == last ? "its place." : "their places."));
            number = last;
        }
    }

    void checkListEntry(std::size_t line, const ini::LineInfo& info, std::uint32_t hash,
                        const std::string& range, const std::string& entries,
                        std::vector<std::uint32_t>& lineOfNumber) {
        std::size_t number = 0;
        const auto key = [&] { return "Key " + quoted(info.name); };
        // This editor lists any other form of list in file order; the
        // original editor reads the keys 1..count only.
        const auto notShown = [&](std::string_view how) {
            return ": this editor lists the entries in file order, but for " + entries +
                   " the original editor reads only " + range + std::string(how) +
                   " and does not show this one.";
        };
        switch (classifyKey(info.name, lineOfNumber.size() - 1, number)) {
            case KeyNumber::NotNumber:
                add(line, Severity::Warning, "key-not-number",
                    key() + " is not a number" + notShown(""));
                break;
            case KeyNumber::LeadingZero:
                add(line, Severity::Warning, "leading-zero",
                    key() + " has a leading zero" + notShown(", written without one"));
                break;
            case KeyNumber::OutOfRange:
                add(line, Severity::Warning, "key-out-of-range",
                    key() + " is outside the numbering" + notShown(""));
                break;
            case KeyNumber::Read:
                if (lineOfNumber[number] != 0) {
                    add(line, Severity::Warning, "duplicate-key",
                        key() + " appears again (first at line " +
                            std::to_string(lineOfNumber[number]) +
                            "): this editor lists both entries, but readers that look the key up "
                            "get only the first.");
                } else {
                    lineOfNumber[number] = static_cast<std::uint32_t>(line);
                }
                break;
        }
        checkListedName(line, info.name, ini::unquote(info.value), hash);
    }

    // `hash` is the foldedHash of the name without outer blanks.
    void checkListedName(std::size_t line, std::string_view key, std::string_view name,
                         std::uint32_t hash) {
        if (name.empty()) {
            add(line, Severity::Error, "empty-name",
                "Key " + quoted(key) + " names no campaign, so the list shows an empty entry.");
            return;
        }
        const std::string_view matched = ini::trim(name);
        const auto position = static_cast<std::uint32_t>(sections_.size());
        const std::uint32_t at = sectionIndex_.findOrAdd(matched, hash, position, sectionName());
        if (at == kNone) {
            Section listedOnly;  // until its header comes, if it does
            listedOnly.nameAt = offsetOf(matched);
            listedOnly.nameSize = static_cast<std::uint32_t>(matched.size());
            listedOnly.listed = static_cast<std::uint32_t>(line);
            sections_.push_back(listedOnly);
            return;
        }
        Section& listed = sections_[at];
        if (listed.listed != 0) {
            add(line, Severity::Warning, "duplicate-entry",
                "Campaign " + quoted(name) + " is listed again (first at line " +
                    std::to_string(listed.listed) + "), so the list shows it twice.");
        } else {
            listed.listed = static_cast<std::uint32_t>(line);
        }
    }

    // A listed campaign whose first section holds no campaign key while a
    // repeat of it does: readers see only the first.
    static bool keysHiddenInRepeat(const Section& s) {
        return s.listed != 0 && !s.campaign && s.campaignInRepeat;
    }

    void finishSections() {
        std::sort(campaignRepeats_.begin(), campaignRepeats_.end());
        for (const auto& [finding, at] : repeatFindings_) {
            if (keysHiddenInRepeat(sections_[at])) {
                findings_[finding].severity = Severity::Error;
            }
        }
        for (std::uint32_t at = 0; at < sections_.size(); ++at) {
            const Section& s = sections_[at];
            if (s.header == 0) {
                add(s.listed, Severity::Error, "missing-section",
                    "Campaign " + quoted(nameOf(s)) + " is listed but has no " +
                        section(nameOf(s)) + " section, so it has no map, CD or description.");
                continue;
            }
            if (at == list_) {
                continue;
            }
            const bool listed = s.listed != 0;
            if (s.campaign && !listed) {
                add(s.header, Severity::Warning, "unlisted-campaign",
                    "Campaign section " + section(nameOf(s)) +
                        " is not listed in [Battles], so neither the game nor the editor offers "
                        "it.");
            }
            if (!s.campaign && !listed) {
                continue;
            }
            if (keysHiddenInRepeat(s)) {
                add(s.header, Severity::Error, "keys-in-duplicate",
                    "Campaign " + section(nameOf(s)) +
                        " holds none of its keys here, and readers see only this first section "
                        "of the name: the keys in the later one at line " +
                        std::to_string(campaignRepeatOf(at)) +
                        " are never read, so the campaign has no map.");
                continue;
            }
            checkScenario(s);
        }
    }

    // The header of the first repeat of the section that holds a campaign key.
    std::uint32_t campaignRepeatOf(std::uint32_t at) const {
        return std::lower_bound(campaignRepeats_.begin(), campaignRepeats_.end(),
                                std::pair<std::uint32_t, std::uint32_t>(at, 0))
            ->second;
    }

    void checkScenario(const Section& s) {
        if (s.scenario == 0 || s.emptyScenario) {
            const std::size_t line = s.scenario != 0 ? s.scenario : s.header;
            const std::string what =
                s.scenario != 0 ? " has an empty Scenario" : " has no Scenario";
            if (s.hasCd) {
                add(line, Severity::Error, "missing-scenario",
                    "Campaign " + section(nameOf(s)) + what + ", so the game has no map to start.");
            } else {
                add(line, Severity::Warning, "missing-scenario",
                    section(nameOf(s)) + what +
                        " and no CD: fine for a heading or spacer in a campaign menu, but the "
                        "game cannot start it.");
            }
        } else if (s.scenarioNotMap) {
            add(s.scenario, Severity::Warning, "scenario-extension",
                "Scenario " + quoted(scenarioOf(s)) +
                    " does not end in \".map\", so the game may not find the map.");
        }
    }

    // The Scenario of a section, read again from its line: kept only for the
    // few sections that have a finding about it.
    std::string_view scenarioOf(const Section& s) const {
        std::size_t start = s.nameAt;
        while (start > 0 && text_[start - 1] != '\n' && text_[start - 1] != '\r') {
            --start;
        }
        std::string_view value;
        ini::forEachLineOf(text_.substr(start), [&](const ini::RawLine& raw) {
            if (s.header + raw.number != s.scenario) {
                return true;
            }
            value = ini::unquote(ini::classifyLine(raw.text).value);
            return false;
        });
        return value;
    }

    struct Key {
        std::string_view name;
        std::uint32_t line;
    };

    std::string_view bytes_;
    std::string_view text_;  // the bytes without a leading byte-order mark
    CampaignKind kind_;
    TextEncoding encoding_ = TextEncoding::Windows1252;
    std::size_t special_ = std::string_view::npos;  // first NUL or non-ASCII byte of text_
    std::vector<Finding> findings_;

    std::vector<Section> sections_;
    NameIndex sectionIndex_;
    std::uint32_t current_ = kNone;   // section of the lines being read; kNone before any
    std::uint32_t expected_ = kNone;  // the section listed after the last one met
    bool repeat_ = false;             // the current section repeats an earlier one
    std::vector<Key> keys_;           // keys of the current section
    NameIndex keyIndex_;              // the same, for a section of many keys
    // Findings on lines of repeated sections, whose severity depends on the list.
    std::vector<std::pair<std::size_t, std::uint32_t>> repeatFindings_;
    std::uint32_t repeatHeader_ = 0;  // line of the current section's header when it repeats
    // Each section whose repeat holds a campaign key, with that repeat's
    // header line; sorted by section before it is looked up.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> campaignRepeats_;

    std::uint32_t list_ = kNone;  // the first [Battles]
    bool inListBody_ = false;
    std::size_t listBody_ = 0;  // offset of its first line
    std::size_t listFirstLine_ = 0;
    std::size_t listCount_ = 0;  // its entries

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
