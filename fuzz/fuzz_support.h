#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lines with their line ends, so that a changed line end counts as a change.
// A UTF-8 byte-order mark counts as a line of its own unless `bomLine` is false.
inline std::vector<std::string_view> linesOf(std::string_view bytes, bool bomLine = true) {
    std::vector<std::string_view> lines;
    if (bomLine && bytes.starts_with("\xef\xbb\xbf")) {
        lines.push_back(bytes.substr(0, 3));
        bytes.remove_prefix(3);
    }
    while (!bytes.empty()) {
        std::size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            end = bytes.size();
        } else {
            end += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
        }
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end);
    }
    return lines;
}

// The shortest edit from one line list to the other: which old lines go and
// which new lines come; every other line is kept, in order.
struct LineDiff {
    std::vector<std::size_t> removed;  // indices into the old lines
    std::vector<std::size_t> added;    // indices into the new lines
};

// Myers' algorithm after the common head and tail are set aside; nullopt when
// more than `maxEdits` lines differ.
inline std::optional<LineDiff> diffLines(std::string_view before, std::string_view after,
                                         std::size_t maxEdits) {
    const std::vector<std::string_view> a = linesOf(before);
    const std::vector<std::string_view> b = linesOf(after);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const long n = static_cast<long>(a.size() - head - tail);
    const long m = static_cast<long>(b.size() - head - tail);
    const auto A = [&](long i) { return a[head + static_cast<std::size_t>(i)]; };
    const auto B = [&](long j) { return b[head + static_cast<std::size_t>(j)]; };
    const long limit = std::min(static_cast<long>(maxEdits), n + m);
    const long offset = limit + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    for (long d = 0; d <= limit; ++d) {
        trace.push_back(v);
        for (long k = -d; k <= d; k += 2) {
            const auto at = [&](long kk) -> long& {
                return v[static_cast<std::size_t>(kk + offset)];
            };
            long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            long y = x - k;
            while (x < n && y < m && A(x) == B(y)) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) {
                // Walk back through the saved rounds.
                LineDiff diff;
                long cx = n;
                long cy = m;
                for (long dd = d; dd > 0; --dd) {
                    const std::vector<long>& pv = trace[static_cast<std::size_t>(dd)];
                    const auto pat = [&](long kk) {
                        return pv[static_cast<std::size_t>(kk + offset)];
                    };
                    const long ck = cx - cy;
                    const bool down = ck == -dd || (ck != dd && pat(ck - 1) < pat(ck + 1));
                    const long pk = down ? ck + 1 : ck - 1;
                    const long px = pat(pk);
                    const long py = px - pk;
                    if (down) {
                        diff.added.push_back(head + static_cast<std::size_t>(py));
                    } else {
                        diff.removed.push_back(head + static_cast<std::size_t>(px));
                    }
                    cx = px;
                    cy = py;
                }
                std::reverse(diff.removed.begin(), diff.removed.end());
                std::reverse(diff.added.begin(), diff.added.end());
                return diff;
            }
        }
    }
    return std::nullopt;
}

// Stops the run, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                          \
    do {                                                               \
        if (!(condition)) {                                            \
            std::fprintf(stderr, "property failed: %s\n", #condition); \
            __builtin_trap();                                          \
        }                                                              \
    } while (false)

// A fuzz input: a file's bytes, optionally followed by the separator FF FE FD
// and fields for the operation, separated by NUL bytes. A plain file (as the
// real fixtures are) has no fields.
struct FuzzInput {
    std::string_view file;
    std::vector<std::string_view> fields;

    std::string_view field(std::size_t i, std::string_view fallback) const {
        return i < fields.size() ? fields[i] : fallback;
    }
};

inline FuzzInput splitInput(const unsigned char* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = bytes.find("\xff\xfe\xfd");
    FuzzInput input{bytes.substr(0, separator), {}};
    if (separator != std::string_view::npos) {
        std::string_view rest = bytes.substr(separator + 3);
        for (;;) {
            const std::size_t end = rest.find('\0');
            input.fields.push_back(rest.substr(0, end));
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
    }
    return input;
}
