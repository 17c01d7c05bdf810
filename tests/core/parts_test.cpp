// Work split in parts among the kept worker threads.
#include "core/parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rv2 {
namespace {

// Each part runs once, part 0 on the calling thread, from callers one after
// the other, at once and from inside a part.
TEST(ForEachPart, RunsEveryPartOnceFromAnyCaller) {
    const auto runOnce = [](std::size_t parts) {
        std::vector<std::atomic<int>> runs(std::max<std::size_t>(parts, 1));
        std::thread::id first;
        const std::thread::id caller = std::this_thread::get_id();
        forEachPart(parts, [&](std::size_t k) {
            if (k == 0) {
                first = std::this_thread::get_id();
            }
            ++runs[k];
        });
        EXPECT_EQ(first, caller);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k], 1) << k << " of " << parts;
        }
    };
    for (std::size_t parts = 0; parts <= 12; ++parts) {
        runOnce(parts);
    }
    std::vector<std::thread> callers;
    for (int c = 0; c < 6; ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < 50; ++round) {
                runOnce(static_cast<std::size_t>(2 + (round + c) % 7));
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    std::atomic<int> inner{0};
    forEachPart(4, [&](std::size_t) { forEachPart(3, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner, 12);
}

// A part on the calling thread that throws: the call still waits for the
// parts that workers run, which may use the caller's state, starts none
// after it, and passes the exception on.
TEST(ForEachPart, APartThatThrowsHereWaitsForTheWorkersParts) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> finished{0};
        bool thrown = false;
        try {
            forEachPart(8, [&](std::size_t k) {
                if (k == 0) {
                    throw std::runtime_error("part 0");
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++finished;
            });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        const int seen = finished;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(finished, seen) << "a part ran on after the call returned";
        EXPECT_LE(seen, 7);
    }
}

// A part that throws on a worker: the call waits for the other parts that
// have started, starts none after, and throws the exception on the caller.
TEST(ForEachPart, APartThatThrowsOnAWorkerIsThrownHere) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> finished{0};
        std::atomic<bool> onWorker{false};
        const std::thread::id caller = std::this_thread::get_id();
        bool thrown = false;
        try {
            forEachPart(8, [&](std::size_t) {
                if (std::this_thread::get_id() != caller) {
                    onWorker = true;
                    throw std::runtime_error("worker");
                }
                // Time for a worker to take a part.
                for (int wait = 0; !onWorker && wait < 5000; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ++finished;
            });
        } catch (const std::runtime_error& error) {
            thrown = std::string(error.what()) == "worker";
        }
        EXPECT_TRUE(thrown);
        const int seen = finished;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(finished, seen) << "a part ran on after the call returned";
    }
}

// A long text formatted in pieces: the pieces are the text cut at line starts
// (never between CR and LF), about the size asked, their forms emitted in
// order on the calling thread, each form reused from the round before.
TEST(FormatInParts, CutsAtLineStartsAndEmitsInOrder) {
    using namespace std::string_literals;
    const std::string texts[] = {
        "a\nbb\nccc\n",
        "a\rb\r\rc",
        "k=1\r\nk=2\r\n\r\n; note\r\nk=3",
        "\xEF\xBB\xBF[S]\nn\0ul=1\n\xE9=\xC3\xA9\n"s,
        "x\n" + std::string(5000, 'y') + "\r\nz\r",
        std::string(300, '\n'),
    };
    for (const std::string& text : texts) {
        for (const std::size_t pieceSize : {1, 2, 3, 7, 64, 100000}) {
            SCOPED_TRACE(std::to_string(pieceSize) + ": " + text.substr(0, 20));
            std::vector<std::string> pieces;
            const std::thread::id caller = std::this_thread::get_id();
            formatInParts<std::string>(
                text, pieceSize,
                [&](std::string_view piece, std::string& form) { form.assign(piece); },
                [&](const std::string& form) {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                    pieces.push_back(form);
                });
            std::string joined;
            for (const std::string& piece : pieces) {
                ASSERT_FALSE(piece.empty());
                const std::size_t at = joined.size();
                joined += piece;
                EXPECT_TRUE(at == 0 || text[at - 1] == '\n' ||
                            (text[at - 1] == '\r' && text[at] != '\n'))
                    << "cut at " << at;
                // A piece ends at the first line start past its size.
                EXPECT_EQ(at + piece.size(), ini::lineStartFrom(text, at + pieceSize));
            }
            EXPECT_EQ(joined, text);
        }
    }
}

}  // namespace
}  // namespace rv2
