#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/filesystem.h"
#include "core/ini.h"
#include "core/result.h"
#include "core/text_file.h"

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
// Inline: the check calls it for every CD, and GCC returns the optional from
// a call through memory, in parts that the caller's load waits for.
inline std::optional<int> cdPositionFromCode(std::string_view code) {
    // Told by their bytes, with no compare of strings.
    static_assert(kCdCodes[0] == "-1" && kCdCodes[1] == "0" && kCdCodes[2] == "1" &&
                  kCdCodes[3] == "2");
    if (code.size() == 2 && code[0] == '-' && code[1] == '1') {
        return 0;
    }
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '2') {
        return code[0] - '0' + 1;
    }
    return std::nullopt;
}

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

// What a save writes: each value given replaces the campaign's; one left out
// keeps what the file holds when the save reads it, and a key that is missing
// then gets empty text (the add-on off). Without a CD position "CD" is kept.
struct CampaignValues {
    std::optional<int> cdPosition;
    std::optional<std::string> scenario;
    std::optional<std::string> finalMovie;  // Tiberian Sun only
    std::optional<bool> addon;              // Firestorm only
    std::optional<std::string> description;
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

// The names that "Battles" lists, one for each of its entries: in number
// order when the keys are 1..n without gaps or repeats, else in file order
// (lists from 0, with gaps, or under names). Lines without "=" list nothing;
// nor does a missing file or section.
Result<std::vector<std::string>> listCampaigns(FileSystem& fs, const std::string& path);
// The same list from the bytes of a file read already.
std::vector<std::string> listCampaigns(std::string_view bytes);

// A list number counted up from 0 in decimal text, so that keys in number
// order are matched as text and need no parsing.
class KeyCounter {
public:
    KeyCounter() { cacheHead(); }
    // At `number`, as if counted up to it.
    explicit KeyCounter(std::size_t number) {
        for (; number != 0; number /= 10) {
            digits_[--from_] = static_cast<char>('0' + number % 10);
        }
        cacheHead();
    }
    void next() {
        std::size_t digit = digits_.size();
        while (digit > from_ && digits_[digit - 1] == '9') {
            digits_[--digit] = '0';
        }
        if (digit == from_) {
            digits_[--from_] = '1';
            cacheHead();
            return;
        }
        ++digits_[digit - 1];
        if (digit == digits_.size() && mask_ != 0) {
            head_ += std::uint64_t{1} << shift(digit - 1 - from_);
        } else {
            cacheHead();
        }
    }
    // Whether the key is the number's text. Keys are a few bytes long: a loop
    // beats a call to memcmp.
    bool matches(std::string_view key) const {
        if (key.size() != digits_.size() - from_) {
            return false;
        }
        std::size_t same = 0;
        while (same < key.size() && key[same] == digits_[from_ + same]) {
            ++same;
        }
        return same == key.size();
    }
    // The number of digits.
    std::size_t size() const { return digits_.size() - from_; }
    // Whether the line's text begins with the number's text and "=", which
    // makes it an entry of that key as ini::classifyLine reads it, its value
    // the rest of the line without outer blanks. False also for an entry of
    // the key with blanks before it or before its "=". The list's usual line
    // is told with one compare of a word, with no search for the "=".
    bool beginsEntry(std::string_view line) const {
        const std::size_t digits = size();
        if (line.size() <= digits) {
            return false;
        }
        if (line.size() >= 8 && mask_ != 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, line.data(), 8);
            return ((word ^ head_) & mask_) == 0;
        }
        return line[digits] == '=' && matches(line.substr(0, digits));
    }
    // Where the line begins an entry of the number (beginsEntry): true, the
    // entry as ini::classifyLine reads it, and the count moved on to the next
    // number.
    bool takeEntry(std::string_view line, ini::LineInfo& entry) {
        if (!beginsEntry(line)) {
            return false;
        }
        const std::size_t digits = size();
        next();
        entry = {ini::LineKind::Entry, line.substr(0, digits), ini::trim(line.substr(digits + 1))};
        return true;
    }

private:
    // Where byte `at` of a word loaded from memory lies in its value.
    static constexpr unsigned shift(std::size_t at) {
        return static_cast<unsigned>(std::endian::native == std::endian::little ? 8 * at
                                                                                : 56 - 8 * at);
    }
    // The number's text and "=" as the first bytes of a word, and a mask of
    // those bytes; both 0 for a number of eight digits or more.
    void cacheHead() {
        head_ = 0;
        mask_ = 0;
        const std::size_t size = digits_.size() - from_;
        for (std::size_t at = 0; size < 8 && at <= size; ++at) {
            const char byte = at < size ? digits_[from_ + at] : '=';
            head_ |= std::uint64_t{static_cast<unsigned char>(byte)} << shift(at);
            mask_ |= std::uint64_t{0xFF} << shift(at);
        }
    }

    std::array<char, 24> digits_{};
    std::size_t from_ = digits_.size();
    std::uint64_t head_ = 0;
    std::uint64_t mask_ = 0;
};

// The same list from the entries of "Battles" as they arrive one at a time
// (ini::SectionReader). Each name goes to `listed(name)` in list order as soon
// as its place is settled: at once while the list so far is 1..n in order or
// the list cannot be numbered (a key that is no number), else at finish().
// A name added with `showable` false waits for finish(), and so do all after
// it. `listed` is a template parameter, so that the usual case, a name printed
// at once, costs no call through a function object.
class CampaignLister {
public:
    template <class Listed>
    void add(ini::Entry entry, bool showable, Listed&& listed) {
        if (!entry.hasValue) {
            return;
        }
        const std::string_view name = ini::unquote(entry.rawValue);
        if (place(entry.key) && held_.empty() && showable) {
            listed(name);
            ++passed_;
            return;
        }
        hold(name, showable);
        if (fileOrder_) {
            for (; heldFrom_ < held_.size() && held_[heldFrom_].showable; ++heldFrom_) {
                listed(held_[heldFrom_].name);
                ++passed_;
            }
            if (heldFrom_ == held_.size()) {
                held_.clear();
                heldFrom_ = 0;
            }
        }
    }
    template <class Listed>
    void finish(Listed&& listed) {
        for (const std::string_view name : rest()) {
            listed(name);
        }
        passed_ = count_;
        held_.clear();
        heldFrom_ = 0;
    }

private:
    struct Held {
        std::size_t number;  // 0 for a key that is no list number
        std::string_view name;
        bool showable;
    };
    // Takes the key of the next name: whether the name's place is settled.
    // The next number in order is matched as text, which spares parsing most keys.
    bool place(std::string_view key) {
        ++count_;
        nextKey_.next();
        if (!inOrder_ || !nextKey_.matches(key)) {
            return placeOutOfOrder(key);
        }
        number_ = count_;
        return true;
    }
    bool placeOutOfOrder(std::string_view key);
    void hold(std::string_view name, bool showable);
    // The names not handed on yet, in list order.
    std::vector<std::string_view> rest() const;

    std::size_t count_ = 0;   // names added
    KeyCounter nextKey_;      // count_
    std::size_t number_ = 0;  // the number of the name placed last, 0 for none
    std::size_t passed_ = 0;  // names handed on
    bool inOrder_ = true;     // the names so far are numbered 1..count_
    bool fileOrder_ = false;  // a key that is no number: the list stays in file order
    ini::TextStore text_;
    std::vector<Held> held_;
    std::size_t heldFrom_ = 0;  // held_ before this have been handed on
};

// The campaign's values; a missing key gives its kind's default (empty for
// Tiberian Sun; "desc", "map", "disc", "addon" for Firestorm).
Result<CampaignRecord> readCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                                    std::string_view name);
// The same values from the entries of a section read already (sectionEntries).
CampaignRecord readCampaign(CampaignKind kind, const std::vector<ini::Entry>& entries);

// What a campaign without a section reads as.
CampaignRecord defaultCampaignRecord(CampaignKind kind);

// Writes the campaign's values into its section and lists the campaign in
// "Battles" when no entry names it yet, under the lowest free positive number.
// The whole save runs under the file's lock, on the file as read under it.
Status saveCampaign(FileSystem& fs, CampaignKind kind, const std::string& path,
                    std::string_view name, const CampaignValues& values);

// Whether the file lists the campaign in "Battles" or has a section of its name.
Result<bool> holdsCampaign(FileSystem& fs, const std::string& path, std::string_view name);

// Erases the campaign's section and every "Battles" entry that names it. A
// list numbered 1..n closes the gap; a list of any other form keeps its keys.
// A long list is read and rewritten in parts of about `pieceSize` bytes at
// once; tests make them small.
Status removeCampaign(FileSystem& fs, const std::string& path, std::string_view name,
                      std::size_t pieceSize = ini::kRewritePieceSize);

}  // namespace rv2
