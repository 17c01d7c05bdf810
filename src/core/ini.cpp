#include "core/ini.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/encoding.h"
#include "core/filesystem.h"
#include "core/parts.h"

namespace rv2::ini {

namespace {

bool hasAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

const std::string_view kLineBreakOrNul("\r\n\0", 3);

bool hasOuterBlanks(std::string_view text) {
    return !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    return equalFolded(trim(a), trim(b));
}

std::string foldedName(std::string_view name) {
    std::string folded(trim(name));
    for (char& c : folded) {
        c = foldCase(c);
    }
    return folded;
}

std::optional<std::size_t> keyNumber(std::string_view key) {
    if (key.empty() || key.front() == '0') {
        return std::nullopt;
    }
    std::size_t number = 0;
    // Keys are short: a loop over the digits, which cannot overflow, beats a call.
    if (key.size() <= static_cast<std::size_t>(std::numeric_limits<std::size_t>::digits10)) {
        for (const char c : key) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            number = number * 10 + static_cast<std::size_t>(c - '0');
        }
        return number;
    }
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (error != std::errc() || end != key.data() + key.size()) {
        return std::nullopt;
    }
    return number;
}

std::string_view withoutBom(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    return bytes;
}

namespace {

// Where the first section header line of the name begins in text that
// begins at a line start (the first header of any name for nullopt), or npos.
// A header is a line whose first character other than a blank is "[" and
// that reads as a section. One part of the text, searched in this thread.
std::size_t headerStartIn(std::string_view text, std::optional<std::string_view> name) {
    constexpr auto npos = std::string_view::npos;
    for (std::size_t open = text.find('['); open != npos; open = text.find('[', open + 1)) {
        std::size_t start = open;
        while (start > 0 && isLineBlank(text[start - 1])) {
            --start;
        }
        if (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') {
            continue;  // a "[" inside a line
        }
        if (name) {
            // The name follows the "[" and its blanks, and a blank or "]"
            // follows the name: most headers differ there.
            std::size_t at = open + 1;
            while (at < text.size() && isLineBlank(text[at])) {
                ++at;
            }
            const std::size_t after = at + name->size();
            if (after >= text.size() || (text[after] != ']' && !isLineBlank(text[after])) ||
                !equalFolded(text.substr(at, name->size()), *name)) {
                continue;
            }
        }
        const std::size_t end = lineEnd(text, open);
        const LineInfo info = classifyLine(text.substr(start, end - start));
        if (info.kind == LineKind::Section && (!name || equalFolded(info.name, *name))) {
            return start;
        }
        if (end == text.size()) {
            break;
        }
        open = end;
    }
    return npos;
}

// The size of the first line of text with its line end.
std::size_t firstLineSize(std::string_view text) {
    const std::size_t end = lineEnd(text, 0);
    return end + lineEndSize(text, end);
}

// The same search. Past its first MiB, a long text is searched in up to
// eight parts at once (a MiB each at least), each but the first by a thread
// of its own: a section at the end of a large file, or one that is not
// there, is looked for at a cost of a header a few nanoseconds each (a
// look-up of the next "[" and the test of the bytes after it), which leaves
// one core far below the memory's speed. The parts begin at line starts, so
// that each line is searched whole in one of them, and the first part's find
// is the text's.
std::size_t headerStart(std::string_view text, std::optional<std::string_view> name) {
    constexpr std::size_t kAlone = std::size_t{1} << 20;
    constexpr auto npos = std::string_view::npos;
    // The line start at or after `at`.
    const std::size_t first = lineStartFrom(text, kAlone);
    if (first + kAlone >= text.size()) {
        return headerStartIn(text, name);
    }
    if (const std::size_t at = headerStartIn(text.substr(0, first), name); at != npos) {
        return at;
    }
    const std::string_view rest = text.substr(first);
    std::size_t cuts[kMostLineParts + 1];
    const std::size_t parts = lineCuts(rest, kAlone, cuts);
    std::size_t found[kMostLineParts];
    std::fill(found, found + kMostLineParts, npos);
    const auto search = [&](std::size_t k) {
        const std::size_t at = headerStartIn(rest.substr(cuts[k], cuts[k + 1] - cuts[k]), name);
        found[k] = at == npos ? npos : first + cuts[k] + at;
    };
    forEachPart(parts, search);
    return *std::min_element(found, found + parts);
}

}  // namespace

std::size_t sectionBody(std::string_view bytes, std::string_view section) {
    const std::size_t start = headerStart(bytes, trim(section));
    if (start == std::string_view::npos) {
        return start;
    }
    return start + firstLineSize(bytes.substr(start));
}

std::optional<std::vector<Entry>> sectionEntries(std::string_view bytes, std::string_view section) {
    std::vector<Entry> entries;
    const bool found = visitSection(bytes, section, [&](const LineInfo& info) {
        if (info.kind == LineKind::Entry || info.kind == LineKind::Other) {
            entries.push_back({info.name, info.value, info.kind == LineKind::Entry});
        }
        return true;
    });
    if (!found) {
        return std::nullopt;
    }
    return entries;
}

std::optional<std::string_view> findValue(std::string_view bytes, std::string_view section,
                                          std::string_view key) {
    std::optional<std::string_view> value;
    visitSection(bytes, section, [&](const LineInfo& info) {
        if ((info.kind == LineKind::Entry || info.kind == LineKind::Other) &&
            sameName(info.name, key)) {
            if (info.kind == LineKind::Entry) {
                value = info.value;
            }
            return false;
        }
        return true;
    });
    return value;
}

namespace {

std::string valueOrDefault(std::optional<std::string_view> value, std::string_view fallback) {
    if (value) {
        return std::string(unquote(*value));
    }
    // A default loses its trailing spaces and one pair of quotes, as a value does.
    while (!fallback.empty() && fallback.back() == ' ') {
        fallback.remove_suffix(1);
    }
    return std::string(unquote(fallback));
}

}  // namespace

std::string readString(std::string_view bytes, std::string_view section, std::string_view key,
                       std::string_view fallback) {
    return valueOrDefault(findValue(bytes, section, key), fallback);
}

std::optional<std::string_view> findValue(const std::vector<Entry>& entries, std::string_view key) {
    for (const Entry& entry : entries) {
        if (sameName(entry.key, key)) {
            return entry.hasValue ? std::optional<std::string_view>(entry.rawValue) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::string readString(const std::vector<Entry>& entries, std::string_view key,
                       std::string_view fallback) {
    return valueOrDefault(findValue(entries, key), fallback);
}

std::vector<std::string> keyNames(std::string_view bytes, std::string_view section) {
    std::vector<std::string> names;
    if (const auto entries = sectionEntries(bytes, section)) {
        for (const Entry& entry : *entries) {
            if (entry.hasValue) {
                names.emplace_back(entry.key);
            }
        }
    }
    return names;
}

std::vector<std::string> sectionNames(std::string_view bytes) {
    std::vector<std::string> names;
    forEachLine(bytes, [&](const RawLine& line) {
        const LineInfo info = classifyLine(line.text);
        if (info.kind == LineKind::Section && !info.name.empty()) {
            names.emplace_back(info.name);
        }
        return true;
    });
    return names;
}

std::string_view TextStore::keep(std::string_view text) {
    constexpr std::size_t kBlock = std::size_t{64} << 10;
    if (text.empty()) {
        return {};
    }
    if (text.size() > free_) {
        const std::size_t size = std::max(kBlock, text.size());
        blocks_.emplace_back(new char[size]);
        next_ = blocks_.back().get();
        free_ = size;
    }
    std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    free_ -= text.size();
    return kept;
}

void SectionGather::feed(std::string_view piece) {
    reader_.feed(piece, [&](Entry entry) {
        entries_.push_back({text_.keep(entry.key), text_.keep(entry.rawValue), entry.hasValue});
    });
}

void SectionNameGather::feed(std::string_view piece) {
    if (first_) {
        piece = withoutBom(piece);
        first_ = false;
    }
    forEachLineOf(piece, [&](const RawLine& line) {
        const LineInfo info = classifyLine(line.text);
        if (info.kind == LineKind::Section && !info.name.empty()) {
            names_.push_back(text_.keep(info.name));
        }
        return true;
    });
}

namespace {

// What makes any name unreadable: it would vanish, break the line or lose its blanks.
std::optional<std::string> nameProblem(std::string_view name) {
    if (name.empty()) {
        return "is empty";
    }
    if (hasAny(name, kLineBreakOrNul)) {
        return "contains a line break or a NUL character";
    }
    if (hasOuterBlanks(name)) {
        return "begins or ends with a blank";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sectionNameProblem(std::string_view name) {
    if (auto problem = nameProblem(name)) {
        return problem;
    }
    if (hasAny(name, "]")) {
        return "contains \"]\"";
    }
    return std::nullopt;
}

std::optional<std::string> keyNameProblem(std::string_view name) {
    if (auto problem = nameProblem(name)) {
        return problem;
    }
    if (hasAny(name, "=")) {
        return "contains \"=\"";
    }
    if (name.front() == ';' || name.front() == '[') {
        return "begins with \";\" or \"[\"";
    }
    return std::nullopt;
}

std::optional<std::string> valueProblem(std::string_view value) {
    if (hasAny(value, kLineBreakOrNul)) {
        return "contains a line break or a NUL character";
    }
    return std::nullopt;
}

Document::Document(std::string bytes) : Document(FileBytes::holding(std::move(bytes))) {}

namespace {

std::string_view firstLineOf(std::string_view text) {
    return text.substr(0, lineEnd(text, 0));
}

// Where the last line of text begins.
std::size_t lastLineStart(std::string_view text) {
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    const std::size_t before = text.find_last_of("\r\n");
    return before == std::string_view::npos ? 0 : before + 1;
}

bool endsWithLineEnd(std::string_view text) {
    return text.ends_with('\n') || text.ends_with('\r');
}

}  // namespace

Document::Document(FileBytes bytes) : original_(std::move(bytes)) {
    const std::string_view all = original_.view();
    text_ = withoutBom(all);
    bom_ = all.substr(0, all.size() - text_.size());
    if (const std::size_t end = text_.find_first_of("\r\n"); end != std::string_view::npos) {
        eol_ = text_[end] == '\n'                                 ? Eol::Lf
               : end + 1 < text_.size() && text_[end + 1] == '\n' ? Eol::CrLf
                                                                  : Eol::Cr;
    }
    if (!text_.empty()) {
        lines_.push_back({text_, Eol::None, false, true, true});
        // Edits at the end look at the last line's end.
        splitLast(0);
    }
}

std::size_t Document::splitAt(std::size_t line, std::size_t offset) {
    if (line == lines_.size() || !lines_[line].folded || offset == 0) {
        return line;
    }
    const std::string_view text = lines_[line].text;
    if (offset == text.size()) {
        return line + 1;
    }
    Line rest = lines_[line];
    rest.text = text.substr(offset);
    lines_[line].text = text.substr(0, offset);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line) + 1, rest);
    return line + 1;
}

std::size_t Document::splitAt(Spot spot) {
    return splitAt(spot.line, spot.offset);
}

std::size_t Document::splitFirst(std::size_t line) {
    if (!lines_[line].folded) {
        return line;
    }
    const std::string_view text = lines_[line].text;
    splitAt(line, firstLineSize(text));
    Line& first = lines_[line];
    const std::string_view lineText = firstLineOf(first.text);
    first.eol = eolOf(first.text.substr(lineText.size()));
    first.text = lineText;
    first.header = classifyLine(lineText).kind == LineKind::Section;
    first.folded = false;
    return line;
}

std::size_t Document::single(Spot spot) {
    return splitFirst(splitAt(spot));
}

std::size_t Document::splitLast(std::size_t line) {
    if (!lines_[line].folded) {
        return 0;
    }
    const std::size_t last = splitAt(line, lastLineStart(lines_[line].text));
    splitFirst(last);
    return last - line;
}

std::size_t Document::unfold(std::size_t line) {
    if (!lines_[line].folded) {
        return 0;
    }
    const Line folded = lines_[line];
    // Counted first, so that the later lines move once.
    std::size_t count = 0;
    forEachLineOf(folded.text, [&](const RawLine&) {
        ++count;
        return true;
    });
    const std::size_t added = count - 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line) + 1, added, Line{});
    std::size_t at = line;
    forEachLineOf(folded.text, [&](const RawLine& raw) {
        lines_[at] = {raw.text, eolOf(raw.eol), false, folded.asRead};
        ++at;
        return true;
    });
    return added;
}

bool Document::endsBlank(std::size_t line) const {
    std::string_view text = lines_[line].text;
    if (lines_[line].folded) {
        text = text.substr(lastLineStart(text));
        text = firstLineOf(text);
    }
    return classifyLine(text).kind == LineKind::Blank;
}

bool Document::lastWithoutEnd() const {
    if (lines_.empty()) {
        return false;
    }
    const Line& last = lines_.back();
    return last.folded ? !endsWithLineEnd(last.text) : last.eol == Eol::None;
}

char Document::firstByte(std::size_t line) const {
    const Line& at = lines_[line];
    const std::string_view eol = textOf(at.eol);
    return !at.text.empty() ? at.text.front() : eol.empty() ? '\0' : eol.front();
}

char Document::lastByte(std::size_t line) const {
    const Line& at = lines_[line];
    const std::string_view eol = textOf(at.eol);
    return !eol.empty() ? eol.back() : at.text.empty() ? '\0' : at.text.back();
}

Document::Eol Document::eolOf(std::string_view text) {
    if (text == "\r\n") {
        return Eol::CrLf;
    }
    if (text == "\n") {
        return Eol::Lf;
    }
    return text == "\r" ? Eol::Cr : Eol::None;
}

std::string_view Document::textOf(Eol eol) {
    switch (eol) {
        case Eol::Lf:
            return "\n";
        case Eol::Cr:
            return "\r";
        case Eol::CrLf:
            return "\r\n";
        case Eol::None:
            break;
    }
    return "";
}

std::vector<std::string_view> Document::pieces() const {
    std::vector<std::string_view> out;
    if (!bom_.empty()) {
        out.push_back(bom_);
    }
    // Lines that still stand one after the other in the original bytes, each
    // with its own line end, make one run.
    const char* runStart = nullptr;
    const char* runEnd = nullptr;
    const auto flush = [&] {
        if (runStart != runEnd) {
            out.emplace_back(runStart, static_cast<std::size_t>(runEnd - runStart));
        }
    };
    for (const Line& line : lines_) {
        const std::string_view eol = textOf(line.eol);
        const char* start = line.text.data();
        const char* end = start + line.text.size();
        if (line.asRead) {
            if (start != runEnd) {
                flush();
                runStart = start;
            }
            runEnd = end + eol.size();
            continue;
        }
        flush();
        runStart = runEnd = nullptr;
        out.push_back(line.text);
        if (!eol.empty()) {
            out.push_back(eol);
        }
    }
    flush();
    return out;
}

std::size_t lineCuts(std::string_view text, std::size_t leastPart,
                     std::size_t (&cuts)[kMostLineParts + 1]) {
    const std::size_t parts = std::clamp<std::size_t>(
        text.size() / std::max<std::size_t>(1, leastPart), 1, kMostLineParts);
    cuts[0] = 0;
    for (std::size_t k = 1; k < parts; ++k) {
        cuts[k] = std::max(cuts[k - 1], lineStartFrom(text, k * (text.size() / parts)));
    }
    cuts[parts] = text.size();
    return parts;
}

std::size_t lineEndCount(std::string_view text) {
    std::size_t ends = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lf16 = _mm_set1_epi8('\n');
    const __m128i cr16 = _mm_set1_epi8('\r');
    const auto block = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + offset));
    };
    while (at + 17 <= text.size()) {
        const std::size_t blocks = std::min<std::size_t>(255, (text.size() - at - 1) / 16);
        __m128i counts = _mm_setzero_si128();
        for (std::size_t b = 0; b < blocks; ++b, at += 16) {
            const __m128i here = block(at);
            const __m128i marks = _mm_or_si128(
                _mm_cmpeq_epi8(here, lf16),
                _mm_andnot_si128(_mm_cmpeq_epi8(block(at + 1), lf16), _mm_cmpeq_epi8(here, cr16)));
            counts = _mm_sub_epi8(counts, marks);  // a mark is -1
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    const auto word = [&](std::size_t offset) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, text.data() + offset, 8);
        return bits;
    };
    constexpr std::uint64_t kLf = spreadByte('\n');
    constexpr std::uint64_t kCr = spreadByte('\r');
    constexpr std::uint64_t kOnes = spreadByte('\1');
    for (; at + 9 <= text.size(); at += 8) {
        const std::uint64_t here = word(at);
        const std::uint64_t marks =
            zeroBytes(here ^ kLf) | (zeroBytes(here ^ kCr) & ~zeroBytes(word(at + 1) ^ kLf));
        ends += static_cast<std::size_t>((marks >> 7) * kOnes >> 56);
    }
    for (; at < text.size(); ++at) {
        ends += text[at] == '\n' ||
                (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'));
    }
    return ends;
}

std::string Document::bytes() const {
    return joinPieces(pieces());
}

LineInfo Document::info(std::size_t line) const {
    const Line& at = lines_[line];
    return classifyLine(at.folded ? firstLineOf(at.text) : at.text);
}

LineKind Document::kindAt(std::size_t line) const {
    return info(line).kind;
}

std::optional<Document::Range> Document::isolate(std::string_view section) {
    const std::string_view name = trim(section);
    auto searched = std::find_if(searched_.begin(), searched_.end(),
                                 [&](const auto& entry) { return equalFolded(entry.first, name); });
    if (searched == searched_.end()) {
        searched = searched_.insert(searched_.end(), {std::string(name), 0});
    }
    std::size_t& clearBefore = searched->second;
    // The end of the last run of original bytes passed: none before it holds the header.
    std::size_t passed = 0;
    std::optional<std::size_t> header;
    for (std::size_t i = 0; i < lines_.size() && !header; ++i) {
        const Line& line = lines_[i];
        if (!line.folded) {
            if (line.header && equalFolded(info(i).name, name)) {
                clearBefore = std::max(clearBefore, passed);
                header = i;
            }
            continue;
        }
        if (!line.asRead) {
            continue;
        }
        const std::size_t start = static_cast<std::size_t>(line.text.data() - text_.data());
        const std::size_t end = start + line.text.size();
        const std::size_t at =
            end <= clearBefore ? std::string_view::npos : headerStart(line.text, name);
        if (at == std::string_view::npos) {
            passed = end;
            continue;
        }
        clearBefore = start + at;
        header = splitFirst(splitAt(i, at));
    }
    if (!header) {
        clearBefore = std::numeric_limits<std::size_t>::max();
        return std::nullopt;
    }
    // The section's lines run up to the next header.
    std::size_t end = *header + 1;
    while (end < lines_.size()) {
        const Line& line = lines_[end];
        if (!line.folded) {
            if (line.header) {
                break;
            }
        } else if (line.asRead) {
            if (const std::size_t at = headerStart(line.text, std::nullopt);
                at != std::string_view::npos) {
                end = splitAt(end, at);
                break;
            }
        }
        ++end;
    }
    return Range{*header, end};
}

template <class Visit>
void Document::forEachBodyLine(const Range& range, Visit&& visit) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const Line& line = lines_[i];
        if (!line.folded) {
            if (!visit(Spot{i, 0}, RawLine{line.text, textOf(line.eol)})) {
                return;
            }
            continue;
        }
        bool going = true;
        forEachLineOf(line.text, [&](const RawLine& raw) {
            going =
                visit(Spot{i, static_cast<std::size_t>(raw.text.data() - line.text.data())}, raw);
            return going;
        });
        if (!going) {
            return;
        }
    }
}

std::optional<Document::Range> Document::findSection(std::string_view section) {
    std::optional<Range> range = isolate(section);
    if (range) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            const std::size_t added = unfold(i);
            i += added;
            range->end += added;
        }
    }
    return range;
}

bool Document::rewriteEntriesWith(std::string_view section,
                                  EntryChange (*change)(const void* context, const LineInfo& entry),
                                  const void* context, const char* from, std::size_t pieceSize) {
    std::optional<Range> range = isolate(section);
    if (!range) {
        return false;
    }
    // The lines before the one that holds `from` stay as they are.
    std::size_t first = range->header + 1;
    const auto p = reinterpret_cast<std::uintptr_t>(from);
    for (std::size_t i = first; from != nullptr && i < range->end; ++i) {
        const std::string_view text = lines_[i].text;
        const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
        if (p < begin || p >= begin + text.size()) {
            continue;
        }
        std::size_t offset = p - begin;
        while (offset > 0 && text[offset - 1] != '\n' && text[offset - 1] != '\r') {
            --offset;
        }
        const std::size_t lines = lines_.size();
        first = splitAt(i, offset);
        range->end += lines_.size() - lines;
        break;
    }
    // The section's lines anew, as runs: lines kept as read stay views of the
    // original bytes, the others are copied into buffers. A long section is
    // cut at line starts into parts, each rewritten by a thread of its own
    // into its own buffer.
    const auto sizeOf = [&](std::size_t i) {
        return lines_[i].text.size() + textOf(lines_[i].eol).size();
    };
    std::size_t room = 0;
    for (std::size_t i = first; i < range->end; ++i) {
        room += sizeOf(i);
    }
    const std::size_t parts = std::clamp<std::size_t>(room / pieceSize, 1, kMostLineParts);
    Spot cuts[kMostLineParts + 1] = {{first, 0}};
    std::size_t cutAt[kMostLineParts + 1] = {};  // byte offsets in the section's lines
    for (std::size_t k = 1, i = first, before = 0; k < parts; ++k) {
        const std::size_t target = k * (room / parts);
        while (i < range->end && before + sizeOf(i) <= target) {
            before += sizeOf(i++);
        }
        Spot cut{i, 0};
        std::size_t at = before;
        if (i < range->end && lines_[i].folded) {
            const std::size_t offset = lineStartFrom(lines_[i].text, target - before);
            cut = offset == lines_[i].text.size() ? Spot{i + 1, 0} : Spot{i, offset};
            at = before + offset;
        }
        if (at < cutAt[k - 1]) {
            cut = cuts[k - 1];
            at = cutAt[k - 1];
        }
        cuts[k] = cut;
        cutAt[k] = at;
    }
    cuts[parts] = {range->end, 0};
    cutAt[parts] = room;
    // Calls visit(Spot, const RawLine&) for each line from one cut to the next.
    const auto forEachLineOfPart = [&](std::size_t k, auto&& visit) {
        const Spot from = cuts[k];
        const Spot to = cuts[k + 1];
        for (std::size_t i = from.line; i < to.line || (i == to.line && to.offset > 0); ++i) {
            const Line& line = lines_[i];
            if (!line.folded) {
                visit(Spot{i, 0}, RawLine{line.text, textOf(line.eol)});
                continue;
            }
            const std::size_t begin = i == from.line ? from.offset : 0;
            const std::size_t end = i == to.line ? to.offset : line.text.size();
            const std::string_view text = line.text.substr(begin, end - begin);
            forEachLineOf(text, [&](const RawLine& raw) {
                visit(Spot{i, begin + static_cast<std::size_t>(raw.text.data() - text.data())},
                      raw);
                return true;
            });
        }
    };
    struct Run {
        const char* original;  // null for a run of a buffer
        std::size_t at;        // where a run of the buffer begins
        std::size_t size;
    };
    // A part's lines anew. Between a lone CR and a LF, a dropped line's end
    // stays (as in eraseLines); where the part has kept no byte before such a
    // LF line, that is told once the parts before are known. Each on cache
    // lines of its own: the parts update theirs for every line.
    struct alignas(64) Rewritten {
        std::string out;
        std::vector<Run> runs;
        bool changed = false;
        bool anyLine = false;
        std::string_view droppedAtEnd;  // the line end of its last line, where dropped
        bool lfFirst = false;           // its first line kept is such a LF line
        std::optional<std::string_view> droppedBeforeLf;  // with lfFirst: a line end dropped here
        bool kept = false;                                // it kept a byte
        char lastKept = '\0';
    };
    Rewritten rewritten[kMostLineParts];
    const auto rewrite = [&](std::size_t k) {
        Rewritten& part = rewritten[k];
        std::string& out = part.out;
        std::vector<Run>& runs = part.runs;
        // Room for the lines as they are: a renumbered list is written again
        // whole, and growing the buffer copies it and faults in fresh pages.
        out.reserve(cutAt[k + 1] - cutAt[k]);
        const auto keepAsRead = [&](const char* at, std::size_t size) {
            if (!runs.empty() && runs.back().original != nullptr &&
                runs.back().original + runs.back().size == at) {
                runs.back().size += size;
            } else {
                runs.push_back({at, 0, size});
            }
        };
        const auto copied = [&](std::size_t from) {
            if (!runs.empty() && runs.back().original == nullptr) {
                runs.back().size += out.size() - from;
            } else {
                runs.push_back({nullptr, from, out.size() - from});
            }
        };
        std::optional<std::string_view> droppedEol;  // unknown until a line of the part is seen
        forEachLineOfPart(k, [&](Spot spot, const RawLine& raw) {
            part.anyLine = true;
            const LineInfo info = classifyLine(raw.text);
            const EntryChange what = info.kind == LineKind::Entry
                                         ? change(context, info)
                                         : EntryChange{EntryChange::Kind::Keep, {}};
            if (what.kind == EntryChange::Kind::Drop) {
                part.changed = true;
                droppedEol = raw.eol;
                part.droppedAtEnd = raw.eol;
                return;
            }
            part.droppedAtEnd = {};
            if (raw.text.empty() && raw.eol == "\n") {
                if (!part.kept) {
                    part.lfFirst = true;
                    part.droppedBeforeLf = droppedEol;
                } else if (droppedEol && !droppedEol->empty() && part.lastKept == '\r') {
                    const std::size_t at = out.size();
                    out += *droppedEol;
                    copied(at);
                }
            }
            droppedEol = std::string_view();
            const std::size_t from = out.size();
            if (what.kind == EntryChange::Kind::Rename) {
                part.changed = true;
                const std::size_t nameAt =
                    static_cast<std::size_t>(info.name.data() - raw.text.data());
                out += raw.text.substr(0, nameAt);
                out += what.key;
                out += raw.text.substr(nameAt + info.name.size());
                out += raw.eol;
                copied(from);
            } else if (lines_[spot.line].asRead) {
                // Its text and line end stand together in the original bytes.
                keepAsRead(raw.text.data(), raw.text.size() + raw.eol.size());
            } else {
                out += raw.text;
                out += raw.eol;
                copied(from);
            }
            if (out.size() > from) {
                part.kept = true;
                part.lastKept = out.back();
            } else if (!raw.eol.empty() || !raw.text.empty()) {
                part.kept = true;
                part.lastKept = raw.eol.empty() ? raw.text.back() : raw.eol.back();
            }
        });
    };
    forEachPart(parts, rewrite);
    bool changed = false;
    for (std::size_t k = 0; k < parts; ++k) {
        changed = changed || rewritten[k].changed;
    }
    if (!changed) {
        return false;
    }
    const bool last = range->end == lines_.size();
    const bool endless = last && lastWithoutEnd();
    std::vector<Line> body;
    const auto addRun = [&](const Run& run, std::string_view buffer) {
        if (run.size == 0) {
            return;
        }
        if (run.original == nullptr) {
            body.push_back(Line{buffer.substr(run.at, run.size), Eol::None, false, false, true});
        } else if (!body.empty() && body.back().asRead &&
                   body.back().text.data() + body.back().text.size() == run.original) {
            body.back().text = {body.back().text.data(), body.back().text.size() + run.size};
        } else {
            body.push_back(Line{{run.original, run.size}, Eol::None, false, true, true});
        }
    };
    // What the lines before each part left: the line end of a line dropped
    // last, and the last byte kept.
    std::string_view dropped;
    char keptLast = lastByte(first - 1);
    for (std::size_t k = 0; k < parts; ++k) {
        Rewritten& part = rewritten[k];
        if (part.lfFirst) {
            const std::string_view eol = part.droppedBeforeLf ? *part.droppedBeforeLf : dropped;
            if (!eol.empty() && keptLast == '\r') {
                addRun({nullptr, 0, eol.size()}, rewritten_.emplace_back(eol));
            }
        }
        if (part.anyLine) {
            dropped = part.droppedAtEnd;
        }
        if (part.kept) {
            keptLast = part.lastKept;
        }
        const std::string_view buffer =
            part.out.empty() ? std::string_view()
                             : std::string_view(rewritten_.emplace_back(std::move(part.out)));
        for (const Run& run : part.runs) {
            addRun(run, buffer);
        }
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first), body.begin(), body.end());
    if (last) {
        // Edits at the end look at the last line's end. A file without a
        // final line end keeps that form: the last line kept, or the header,
        // gives up its line end.
        splitLast(lines_.size() - 1);
        if (endless && !lastWithoutEnd()) {
            lines_.back().eol = Eol::None;
            lines_.back().asRead = false;
        }
    }
    return true;
}

Document::KeySearch Document::findKey(const Range& range, std::string_view key) const {
    KeySearch search{std::nullopt, Spot{range.header + 1, 0}};
    forEachBodyLine(range, [&](Spot spot, const RawLine& raw) {
        const LineInfo info = classifyLine(raw.text);
        if (info.kind != LineKind::Entry && info.kind != LineKind::Other) {
            return true;
        }
        if (sameName(info.name, key)) {
            search.key = spot;
            return false;
        }
        search.afterEntries = lines_[spot.line].folded
                                  ? Spot{spot.line, spot.offset + raw.text.size() + raw.eol.size()}
                                  : Spot{spot.line + 1, 0};
        return true;
    });
    return search;
}

std::string_view Document::keep(std::string_view text) {
    // New line texts live in blocks that never move, so views into them stay valid.
    constexpr std::size_t kBlockSize = 64 * 1024;
    if (addedFree_ < text.size()) {
        const std::size_t size = std::max(kBlockSize, text.size());
        added_.push_back(std::make_unique<char[]>(size));
        addedNext_ = added_.back().get();
        addedFree_ = size;
    }
    char* at = addedNext_;
    std::copy(text.begin(), text.end(), at);
    addedNext_ += text.size();
    addedFree_ -= text.size();
    return {at, text.size()};
}

void Document::replaceLine(std::size_t line, std::string text) {
    lines_[line].text = keep(text);
    lines_[line].asRead = false;
    lines_[line].header = classifyLine(lines_[line].text).kind == LineKind::Section;
}

void Document::insertLines(std::size_t at, const std::vector<std::string>& texts) {
    // A file without a final line end keeps that form: the new last line
    // takes over the missing end, the old last line gets a proper one.
    Eol lastEol = eol_;
    if (at == lines_.size() && lastWithoutEnd()) {
        lines_.back().eol = eol_;
        lines_.back().asRead = false;
        lastEol = Eol::None;
    }
    std::vector<Line> inserted;
    for (const std::string& text : texts) {
        const std::string_view kept = keep(text);
        inserted.push_back({kept, eol_, classifyLine(kept).kind == LineKind::Section, false});
    }
    if (!inserted.empty()) {
        inserted.back().eol = lastEol;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                  inserted.end());
}

void Document::eraseLines(std::size_t first, std::size_t last) {
    const bool endless = last == lines_.size() && last > first && lastWithoutEnd();
    // A lone CR before the lines and a LF after them would read as one CR LF,
    // joining the lines around them: the last erased line's end stays between.
    if (first > 0 && last > first && last < lines_.size() && lastByte(first - 1) == '\r' &&
        firstByte(last) == '\n') {
        lines_[last - 1] = Line{{}, lines_[last - 1].eol, false, false};
        --last;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(last));
    if (endless && !lines_.empty()) {
        splitLast(lines_.size() - 1);
        lines_.back().eol = Eol::None;
        lines_.back().asRead = false;
    }
}

Document::Spot Document::afterLastEntry(const Range& range) const {
    for (std::size_t i = range.end; i > range.header + 1; --i) {
        const Line& line = lines_[i - 1];
        if (!line.folded) {
            const LineKind kind = classifyLine(line.text).kind;
            if (kind == LineKind::Entry || kind == LineKind::Other) {
                return {i, 0};
            }
            continue;
        }
        // The run's lines from its end; a line ends at its first CR or LF,
        // and CR LF is one line end.
        const std::string_view text = line.text;
        for (std::size_t after = text.size(); after > 0;) {
            std::size_t end = after;
            if (text.substr(0, end).ends_with("\r\n")) {
                end -= 2;
            } else if (text[end - 1] == '\r' || text[end - 1] == '\n') {
                --end;
            }
            const std::size_t before =
                end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
            const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
            const LineKind kind = classifyLine(text.substr(start, end - start)).kind;
            if (kind == LineKind::Entry || kind == LineKind::Other) {
                return {i - 1, after};
            }
            after = start;
        }
    }
    return {range.header + 1, 0};
}

void Document::addSection(std::string_view section, std::string_view key, std::string_view value) {
    // One blank line before it, always, so that erasing it again can take
    // exactly that line along.
    std::vector<std::string> texts;
    if (!lines_.empty()) {
        texts.emplace_back();
    }
    texts.push_back("[" + std::string(section) + "]");
    texts.push_back(std::string(key) + "=" + std::string(value));
    insertLines(lines_.size(), texts);
}

void Document::addEntry(std::string_view section, std::string_view key, std::string_view value) {
    value = trim(value);
    if (const auto range = isolate(section)) {
        insertLines(splitAt(afterLastEntry(*range)), {std::string(key) + "=" + std::string(value)});
    } else {
        addSection(section, key, value);
    }
}

void Document::setValues(std::string_view section,
                         const std::vector<std::pair<std::string, std::string_view>>& entries) {
    if (entries.empty()) {
        return;
    }
    std::size_t first = 0;
    if (!isolate(section)) {
        const auto& [key, value] = entries.front();
        addSection(section, key, trim(value));
        first = 1;
    }
    std::unordered_set<std::string> held;
    forEachBodyLine(*isolate(section), [&](Spot, const RawLine& raw) {
        const LineInfo info = classifyLine(raw.text);
        if (info.kind == LineKind::Entry || info.kind == LineKind::Other) {
            held.insert(foldedName(info.name));
        }
        return true;
    });
    // A key the section holds is set where it stands, which moves no other
    // line; the new ones follow the last entry in order either way.
    std::vector<std::string> added;
    std::string_view firstNew;
    for (std::size_t i = first; i < entries.size(); ++i) {
        const auto& [key, value] = entries[i];
        if (held.contains(foldedName(key))) {
            setValue(section, key, value);
        } else {
            firstNew = added.empty() ? std::string_view(key) : firstNew;
            added.push_back(key + "=" + std::string(trim(value)));
        }
    }
    if (!added.empty()) {
        insertLines(splitAt(findKey(*isolate(section), firstNew).afterEntries), added);
    }
}

bool Document::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view asRead = value;
    value = trim(value);
    const auto range = isolate(section);
    if (!range) {
        addSection(section, key, value);
        return true;
    }
    const KeySearch found = findKey(*range, key);
    if (!found.key) {
        insertLines(splitAt(found.afterEntries), {std::string(key) + "=" + std::string(value)});
        return true;
    }
    const std::size_t line = single(*found.key);
    const LineInfo current = info(line);
    if (current.kind == LineKind::Entry && unquote(current.value) == asRead) {
        return false;
    }
    // Keep the key as spelled in the file and the blanks up to the value.
    const std::string_view text = lines_[line].text;
    std::string updated;
    if (current.kind == LineKind::Entry) {
        const std::size_t valueAt =
            text.find('=', static_cast<std::size_t>(current.name.data() - text.data())) + 1;
        std::size_t start = valueAt;
        while (start < text.size() && isBlank(text[start])) {
            ++start;
        }
        updated = std::string(text.substr(0, start));
    } else {
        updated = std::string(trimRight(text)) + "=";
    }
    replaceLine(line, updated + std::string(value));
    return true;
}

bool Document::removeKey(std::string_view section, std::string_view key) {
    const auto range = isolate(section);
    if (!range) {
        return false;
    }
    const KeySearch found = findKey(*range, key);
    if (!found.key) {
        return false;
    }
    const std::size_t line = single(*found.key);
    eraseLines(line, line + 1);
    return true;
}

bool Document::eraseSection(std::string_view section) {
    const auto range = findSection(section);
    if (!range) {
        return false;
    }
    // The run of comments nearest the next header stays: it describes what follows.
    std::size_t end = range->end;
    while (end > range->header + 1 && kindAt(end - 1) == LineKind::Blank) {
        --end;
    }
    if (kindAt(end - 1) == LineKind::Comment) {
        while (end > range->header + 1 && kindAt(end - 1) == LineKind::Comment) {
            --end;
        }
    } else {
        end = range->end;
    }
    // setValue puts one blank line before a section it adds at the end;
    // erasing the last section takes that line away again.
    std::size_t first = range->header;
    if (end == lines_.size() && first > 0 && endsBlank(first - 1)) {
        const std::size_t added = splitLast(first - 1);
        first += added;
        end += added;
        --first;
    }
    eraseLines(first, end);
    return true;
}

}  // namespace rv2::ini
