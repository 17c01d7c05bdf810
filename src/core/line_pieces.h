#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

// Cutting a stream of bytes into pieces that end just after a line feed, for
// the file systems' readPieces.
namespace rv2 {

// Reads with readSome(char* into, std::size_t room), which gives the count of
// bytes read, 0 at the end or a negative count on failure, and hands what it
// read to piece(std::string_view) in pieces that each end just after a line
// feed, but the last. One buffer serves the whole read; it grows only for a
// line longer than it. Returns false when a read failed; a piece that returns
// false ends the read with success.
template <class ReadSome, class Piece>
bool readLinePieces(ReadSome&& readSome, Piece&& piece) {
    // 256 KiB: small enough that the scan after each read finds the bytes
    // still in the core's cache, and that a small file's read does not fault
    // in and clear a MiB of fresh pages; large enough that calls are few.
    std::size_t capacity = std::size_t{256} << 10;
    // Not filled first: every byte handed on was read into it.
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t held = 0;
    for (;;) {
        if (held == capacity) {
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), buffer.get(), held);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const auto got = readSome(buffer.get() + held, capacity - held);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            if (held > 0) {
                piece(std::string_view(buffer.get(), held));
            }
            return true;
        }
        const std::size_t start = held;
        held += static_cast<std::size_t>(got);
        const std::string_view fresh(buffer.get() + start, held - start);
        const std::size_t lastFeed = fresh.rfind('\n');
        if (lastFeed == std::string_view::npos) {
            continue;
        }
        const std::size_t cut = start + lastFeed + 1;
        if (!piece(std::string_view(buffer.get(), cut))) {
            return true;
        }
        std::memmove(buffer.get(), buffer.get() + cut, held - cut);
        held -= cut;
    }
}

}  // namespace rv2
