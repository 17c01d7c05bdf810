#include "core/ini.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/encoding.h"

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

std::size_t sectionBody(std::string_view bytes, std::string_view section) {
    constexpr auto npos = std::string_view::npos;
    section = trim(section);
    // A header's name begins after the "[" and its blanks. Its first and last
    // eight bytes, folded, are compared with the section's as words (the
    // first word masked to a shorter name), so that a header of another name
    // is passed over without finding its end or comparing byte by byte.
    const std::size_t size = section.size();
    const auto wordAt = [](const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        return foldWord(word);
    };
    const std::uint64_t mask = size >= 8 ? ~std::uint64_t{0}
                               : std::endian::native == std::endian::little
                                   ? (std::uint64_t{1} << (8 * size)) - 1
                                   : ~(~std::uint64_t{0} >> (8 * size));
    std::uint64_t first = 0;
    if (size > 0) {
        std::memcpy(&first, section.data(), std::min<std::size_t>(size, 8));
    }
    first = foldWord(first) & mask;
    const std::uint64_t last = size >= 8 ? wordAt(section.data() + size - 8) : 0;
    const auto mayBeNamed = [&](std::size_t name) {
        if (bytes.size() - name < std::max<std::size_t>(size, 8)) {
            return bytes.size() - name >= size && equalFolded(bytes.substr(name, size), section);
        }
        return (wordAt(bytes.data() + name) & mask) == first &&
               (size < 8 || wordAt(bytes.data() + name + size - 8) == last) &&
               (size <= 16 || equalFolded(bytes.substr(name, size), section));
    };
    for (std::size_t open = bytes.find('['); open != npos; open = bytes.find('[', open + 1)) {
        std::size_t start = open;
        while (start > 0 && isLineBlank(bytes[start - 1])) {
            --start;
        }
        if (start > 0 && bytes[start - 1] != '\r' && bytes[start - 1] != '\n') {
            continue;  // a "[" inside a line
        }
        std::size_t name = open + 1;
        while (name < bytes.size() && isLineBlank(bytes[name])) {
            ++name;
        }
        if (!mayBeNamed(name)) {
            continue;
        }
        const std::size_t end = lineEnd(bytes, open);
        const LineInfo info = classifyLine(bytes.substr(start, end - start));
        if (info.kind == LineKind::Section && equalFolded(info.name, section)) {
            if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
                bytes[end + 1] == '\n') {
                return end + 2;
            }
            return end < bytes.size() ? end + 1 : end;
        }
    }
    return npos;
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

// Calls visit(start, name) for each section header line of text that does not
// begin a file, `start` being where the line begins. A header is a line whose
// first character other than a blank is "[" and that reads as a section.
template <class Visit>
void forEachHeader(std::string_view text, Visit&& visit) {
    constexpr auto npos = std::string_view::npos;
    const auto lineBlank = [](char c) { return isBlank(c) && c != '\r' && c != '\n'; };
    for (std::size_t open = text.find('['); open != npos; open = text.find('[', open + 1)) {
        std::size_t start = open;
        while (start > 0 && lineBlank(text[start - 1])) {
            --start;
        }
        if (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') {
            continue;  // a "[" inside a line
        }
        std::size_t end = text.find_first_of("\r\n", open);
        if (end == npos) {
            end = text.size();
        }
        const LineInfo info = classifyLine(text.substr(start, end - start));
        if (info.kind == LineKind::Section) {
            visit(start, info.name);
        }
        if (end == text.size()) {
            break;
        }
        open = end;
    }
}

std::string_view firstLineOf(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

Document::Document(FileBytes bytes) : original_(std::move(bytes)) {
    const std::string_view all = original_.view();
    const std::string_view text = withoutBom(all);
    bom_ = all.substr(0, all.size() - text.size());
    if (const std::size_t end = text.find_first_of("\r\n"); end != std::string_view::npos) {
        eol_ = text[end] == '\n'                                ? Eol::Lf
               : end + 1 < text.size() && text[end + 1] == '\n' ? Eol::CrLf
                                                                : Eol::Cr;
    }
    // Each section, and the text before the first, stays one folded line.
    // Room for as many as there are "[": memory that is reserved but never
    // used costs nothing, while growing copies the table again and again.
    std::size_t opens = 0;
    for (std::size_t at = text.find('['); at != std::string_view::npos;
         at = text.find('[', at + 1)) {
        ++opens;
    }
    lines_.reserve(opens + 1);
    headers_.reserve(opens);
    std::size_t chunk = 0;
    std::string_view name;
    bool header = false;
    const auto fold = [&](std::size_t end) {
        if (end > chunk) {
            lines_.push_back({text.substr(chunk, end - chunk), Eol::None, header, true, true});
            if (header) {
                headers_.push_back({lines_.size() - 1, name});
            }
        }
    };
    forEachHeader(text, [&](std::size_t start, std::string_view headerName) {
        fold(start);
        chunk = start;
        name = headerName;
        header = true;
    });
    fold(text.size());
    // Edits at the end look at the last line's end: that section is split now.
    if (!lines_.empty()) {
        unfold(lines_.size() - 1);
    }
}

std::size_t Document::unfold(std::size_t line) {
    if (!lines_[line].folded) {
        return 0;
    }
    const Line folded = lines_[line];
    // Counted first, so that the later lines move once and no second table
    // of the section's lines is built.
    std::size_t count = 0;
    forEachLineOf(folded.text, [&](const RawLine&) {
        ++count;
        return true;
    });
    const std::size_t added = count - 1;
    // Room beyond for the few lines an edit adds next, so that they do not
    // copy the whole table once more.
    constexpr std::size_t kRoom = 256;
    if (lines_.capacity() < lines_.size() + added) {
        lines_.reserve(lines_.size() + added + kRoom);
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line) + 1, added, Line{});
    std::size_t at = line;
    forEachLineOf(folded.text, [&](const RawLine& raw) {
        lines_[at] = {raw.text, eolOf(raw.eol), at == line && folded.header, true};
        ++at;
        return true;
    });
    for (auto h = firstHeaderFrom(line + 1); h != headers_.end(); ++h) {
        h->line += added;
    }
    return added;
}

bool Document::endsBlank(std::size_t line) const {
    std::string_view text = lines_[line].text;
    if (lines_[line].folded) {
        // It ends with its last line's end; the last line follows the one before.
        text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
        const std::size_t before = text.find_last_of("\r\n");
        text = before == std::string_view::npos ? text : text.substr(before + 1);
    }
    return classifyLine(text).kind == LineKind::Blank;
}

bool Document::lastWithoutEnd() const {
    return !lines_.empty() && !lines_.back().folded && lines_.back().eol == Eol::None;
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

std::string Document::bytes() const {
    const std::vector<std::string_view> runs = pieces();
    std::size_t size = 0;
    for (std::string_view run : runs) {
        size += run.size();
    }
    std::string out;
    out.reserve(size);
    for (std::string_view run : runs) {
        out += run;
    }
    return out;
}

LineInfo Document::info(std::size_t line) const {
    const Line& at = lines_[line];
    return classifyLine(at.folded ? firstLineOf(at.text) : at.text);
}

LineKind Document::kindAt(std::size_t line) const {
    return info(line).kind;
}

std::vector<Document::Header>::iterator Document::firstHeaderFrom(std::size_t line) {
    return std::lower_bound(headers_.begin(), headers_.end(), line,
                            [](const Header& h, std::size_t at) { return h.line < at; });
}

void Document::rebuildHeaders() {
    headers_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].header) {
            headers_.push_back({i, info(i).name});
        }
    }
}

std::optional<Document::Range> Document::findSection(std::string_view section) {
    section = trim(section);
    for (std::size_t h = 0; h < headers_.size(); ++h) {
        if (equalFolded(headers_[h].name, section)) {
            unfold(headers_[h].line);
            return Range{headers_[h].line,
                         h + 1 < headers_.size() ? headers_[h + 1].line : lines_.size()};
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> Document::findKey(const Range& range, std::string_view key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const LineKind kind = kindAt(i);
        if ((kind == LineKind::Entry || kind == LineKind::Other) && sameName(info(i).name, key)) {
            return i;
        }
    }
    return std::nullopt;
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
    const bool header = classifyLine(lines_[line].text).kind == LineKind::Section;
    const bool headerChanged = header != lines_[line].header;
    lines_[line].header = header;
    if (headerChanged) {
        rebuildHeaders();
    }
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
    // Headers after the insertion move down; new headers join in order.
    auto later = firstHeaderFrom(at);
    for (auto h = later; h != headers_.end(); ++h) {
        h->line += inserted.size();
    }
    std::vector<Header> added;
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        if (inserted[i].header) {
            added.push_back({at + i, classifyLine(inserted[i].text).name});
        }
    }
    headers_.insert(later, added.begin(), added.end());
}

void Document::eraseLines(std::size_t first, std::size_t last) {
    const bool endless = last == lines_.size() && last > first && lastWithoutEnd();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(last));
    if (endless && !lines_.empty()) {
        unfold(lines_.size() - 1);
        lines_.back().eol = Eol::None;
        lines_.back().asRead = false;
    }
    // Headers inside the range go; those after it move up.
    const auto from = firstHeaderFrom(first);
    const auto to = firstHeaderFrom(last);
    for (auto h = to; h != headers_.end(); ++h) {
        h->line -= last - first;
    }
    headers_.erase(from, to);
}

void Document::renameKey(std::size_t line, std::string_view key) {
    const std::string_view text = lines_[line].text;
    const std::string_view name = info(line).name;
    const std::size_t nameAt = static_cast<std::size_t>(name.data() - text.data());
    std::string renamed(text.substr(0, nameAt));
    renamed += key;
    renamed += text.substr(nameAt + name.size());
    replaceLine(line, std::move(renamed));
}

bool Document::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view asRead = value;
    value = trim(value);
    const auto range = findSection(section);
    if (!range) {
        // One blank line before it, always, so that erasing it again can take
        // exactly that line along.
        std::vector<std::string> texts;
        if (!lines_.empty()) {
            texts.emplace_back();
        }
        texts.push_back("[" + std::string(section) + "]");
        texts.push_back(std::string(key) + "=" + std::string(value));
        insertLines(lines_.size(), texts);
        return true;
    }
    if (const auto line = findKey(*range, key)) {
        const LineInfo current = info(*line);
        if (current.kind == LineKind::Entry && unquote(current.value) == asRead) {
            return false;
        }
        // Keep the key as spelled in the file and the blanks up to the value.
        const std::string_view text = lines_[*line].text;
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
        replaceLine(*line, updated + std::string(value));
        return true;
    }
    std::size_t at = range->header + 1;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (kindAt(i) == LineKind::Entry || kindAt(i) == LineKind::Other) {
            at = i + 1;
        }
    }
    insertLines(at, {std::string(key) + "=" + std::string(value)});
    return true;
}

bool Document::removeKey(std::string_view section, std::string_view key) {
    const auto range = findSection(section);
    if (!range) {
        return false;
    }
    const auto line = findKey(*range, key);
    if (!line) {
        return false;
    }
    eraseLines(*line, *line + 1);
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
        const std::size_t added = unfold(first - 1);
        first += added;
        end += added;
        --first;
    }
    eraseLines(first, end);
    return true;
}

}  // namespace rv2::ini
