// The INI engine: edits that change nothing keep the bytes, a written value
// reads back, and each edit changes only its own lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "fuzz_support.h"

namespace {

using namespace rv2::ini;

bool storable(std::string_view section, std::string_view key) {
    return !sectionNameProblem(section) && !keyNameProblem(key);
}

// A value that a read gives back unchanged.
bool readsBackAsWritten(std::string_view value) {
    return !valueProblem(value) && trim(value) == value && unquote(value) == value;
}

// What every other section lists stays as it was.
void checkOtherSections(std::string_view before, std::string_view after, std::string_view section) {
    for (const std::string& other : sectionNames(before)) {
        if (!sameName(other, section)) {
            FUZZ_CHECK(keyNames(before, other) == keyNames(after, other));
        }
    }
}

void checkSetValue(std::string_view bytes, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (!storable(section, key) || !readsBackAsWritten(value)) {
        return;
    }
    Document document{std::string(bytes)};
    const bool changed = document.setValue(section, key, value);
    const std::string after = document.bytes();
    FUZZ_CHECK(changed == (after != bytes));
    FUZZ_CHECK(readString(after, section, key, "\x01missing") == value);
    // One line replaced, or one entry added (with a blank line and a header
    // for a new section, and a line end for a last line that had none).
    const auto diff = diffLines(bytes, after, 5);
    FUZZ_CHECK(diff && diff->removed.size() <= 1 && diff->added.size() <= 4);
    FUZZ_CHECK(Document(after).bytes() == after);
    Document again{after};
    FUZZ_CHECK(!again.setValue(section, key, value) && again.bytes() == after);
    if (bytes.size() < 4096) {
        checkOtherSections(bytes, after, section);
    }
}

// How many lines of `bytes`, in one run, are missing from `after`, all other
// bytes kept; nullopt when `after` is not that. A run between a lone CR and a
// LF does not count: taking it out would join them into one line end. A file
// without a final line end keeps that shape: the line before a removed last
// line gives up its line end.
std::optional<std::size_t> removedRun(std::string_view bytes, std::string_view after) {
    if (after.size() > bytes.size()) {
        return std::nullopt;
    }
    // after == bytes[0, x) + bytes[y, end) with x and y at line starts.
    std::vector<std::size_t> starts{0};
    for (std::string_view line : linesOf(bytes)) {
        starts.push_back(starts.back() + line.size());
    }
    std::size_t prefix = 0;
    while (prefix < after.size() && bytes[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < after.size() &&
           bytes[bytes.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // Where equal lines stand side by side, several runs explain `after`
    // (a marked file's first line and a copy of it below: the mark, counted
    // as a line of its own, and that line, or the copy alone): the shortest.
    const std::size_t gone = bytes.size() - after.size();
    std::optional<std::size_t> shortest;
    for (std::size_t first = 0; first < starts.size(); ++first) {
        const std::size_t x = starts[first];
        if (x > prefix) {
            break;
        }
        if (after.size() - x > suffix) {
            continue;
        }
        const auto y = std::lower_bound(starts.begin(), starts.end(), x + gone);
        const bool joins =
            x > 0 && bytes[x - 1] == '\r' && x + gone < bytes.size() && bytes[x + gone] == '\n';
        if (y != starts.end() && *y == x + gone && !joins) {
            const auto run = static_cast<std::size_t>(y - starts.begin()) - first;
            shortest = std::min(shortest.value_or(run), run);
        }
    }
    return shortest;
}

std::optional<std::size_t> removedLines(std::string_view bytes, std::string_view after) {
    if (const auto run = removedRun(bytes, after)) {
        return run;
    }
    // Between a lone CR and a LF, a removed line leaves its line end.
    std::size_t start = 0;
    for (std::string_view line : linesOf(bytes)) {
        const std::size_t end = start + line.size();
        const std::size_t eol = line.ends_with("\r\n")                         ? 2
                                : line.ends_with('\n') || line.ends_with('\r') ? 1
                                                                               : 0;
        if (start > 0 && bytes[start - 1] == '\r' && end < bytes.size() && bytes[end] == '\n' &&
            after == std::string(bytes.substr(0, start)) + std::string(bytes.substr(end - eol))) {
            return 1;
        }
        start = end;
    }
    for (std::string_view eol : {"\n", "\r\n", "\r"}) {
        if (const auto run = removedRun(bytes, std::string(after) + std::string(eol))) {
            return run;
        }
    }
    return std::nullopt;
}

void checkRemoveKey(std::string_view bytes, std::string_view section, std::string_view key) {
    if (!storable(section, key)) {
        return;
    }
    Document document{std::string(bytes)};
    const bool removed = document.removeKey(section, key);
    const std::string after = document.bytes();
    // A removed last line that takes the line end of a blank line before it
    // takes that blank line too.
    const auto run = removedLines(bytes, after);
    const bool lastLineOpen = !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
    FUZZ_CHECK(run && (*run == (removed ? 1u : 0u) || (removed && lastLineOpen && *run == 2)));
}

void checkEraseSection(std::string_view bytes, std::string_view section) {
    if (sectionNameProblem(section)) {
        return;
    }
    const auto count = [&](std::string_view text) {
        std::size_t n = 0;
        for (const std::string& name : sectionNames(text)) {
            n += sameName(name, section) ? 1 : 0;
        }
        return n;
    };
    Document document{std::string(bytes)};
    const bool erased = document.eraseSection(section);
    const std::string after = document.bytes();
    FUZZ_CHECK(erased == (after != bytes));
    FUZZ_CHECK(count(after) + (erased ? 1 : 0) == count(bytes));
    FUZZ_CHECK(removedLines(bytes, after));
}

// A rewrite of a section's entries in parts of a few bytes gives the bytes of
// one in a single part: the key's entries dropped, others renamed by their
// value's size.
void checkRewriteInParts(std::string_view bytes, std::string_view section, std::string_view key) {
    const auto change = [&](const LineInfo& entry) {
        using Change = Document::EntryChange;
        static const std::string_view names[] = {"a", "b", "c"};
        if (sameName(entry.name, key)) {
            return Change{Change::Kind::Drop, {}};
        }
        const std::size_t size = entry.value.size();
        return size % 2 == 0 ? Change{} : Change{Change::Kind::Rename, names[size % 3]};
    };
    Document whole{std::string(bytes)};
    const bool changed = whole.rewriteEntries(section, change, nullptr, std::size_t{1} << 30);
    for (const std::size_t pieceSize : {1, 5, 23}) {
        Document parts{std::string(bytes)};
        FUZZ_CHECK(parts.rewriteEntries(section, change, nullptr, pieceSize) == changed);
        FUZZ_CHECK(parts.bytes() == whole.bytes());
    }
}

}  // namespace

// Read in pieces cut after each line feed, the file gives what it gives whole.
void checkPieces(std::string_view bytes, std::string_view section) {
    SectionGather gather{std::string(section)};
    SectionNameGather names;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t feed = bytes.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? bytes.size() : feed + 1;
        gather.feed(bytes.substr(at, end - at));
        names.feed(bytes.substr(at, end - at));
        at = end;
    }
    const auto whole = sectionEntries(bytes, section);
    FUZZ_CHECK(whole.has_value() == (gather.entries() != nullptr));
    if (whole) {
        FUZZ_CHECK(std::equal(whole->begin(), whole->end(), gather.entries()->begin(),
                              gather.entries()->end(), [](const Entry& a, const Entry& b) {
                                  return a.key == b.key && a.rawValue == b.rawValue &&
                                         a.hasValue == b.hasValue;
                              }));
    }
    const std::vector<std::string> sections = sectionNames(bytes);
    FUZZ_CHECK(
        std::equal(sections.begin(), sections.end(), names.names().begin(), names.names().end()));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitInput(data, size);
    const std::string_view bytes = input.file;
    FUZZ_CHECK(Document(std::string(bytes)).bytes() == bytes);

    // Writing what a read gives changes nothing, for the keys the file has.
    const std::vector<std::string> sections = sectionNames(bytes);
    for (std::size_t s = 0; s < sections.size() && s < 6; ++s) {
        const std::vector<std::string> keys = keyNames(bytes, sections[s]);
        for (std::size_t k = 0; k < keys.size() && k < 6; ++k) {
            if (!storable(sections[s], keys[k])) {
                continue;
            }
            // A first key without "=" reads as missing: writing any value is a change.
            const std::optional<std::string_view> raw = findValue(bytes, sections[s], keys[k]);
            const std::string asRead = raw ? std::string(unquote(*raw)) : std::string();
            if (!raw || valueProblem(asRead)) {
                continue;
            }
            Document document{std::string(bytes)};
            FUZZ_CHECK(!document.setValue(sections[s], keys[k], asRead));
            FUZZ_CHECK(document.bytes() == bytes);
        }
    }

    const std::string_view section =
        input.field(0, sections.empty() ? std::string_view("Fuzz") : sections.back());
    checkPieces(bytes, section);
    const std::vector<std::string> keys = keyNames(bytes, section);
    const std::string_view key =
        input.field(1, keys.empty() ? std::string_view("Key") : keys.front());
    checkSetValue(bytes, section, key, input.field(2, "fuzz value"));
    checkSetValue(bytes, section, "NewFuzzKey", input.field(2, "fuzz value"));
    checkRemoveKey(bytes, section, key);
    checkEraseSection(bytes, section);
    checkRewriteInParts(bytes, section, key);
    return 0;
}
