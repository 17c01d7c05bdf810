#pragma once

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace rv2 {

// Calls work(k) for every k below `parts`: part 0 on the calling thread, the
// others on threads of their own; a part whose thread cannot be started (no
// threads or memory left) is worked on here too. Returns when every part is
// done; every thread is joined even when a part throws.
template <class Work>
void forEachPart(std::size_t parts, const Work& work) {
    struct Joined {
        std::vector<std::thread> threads;
        ~Joined() {
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
    } joined;
    joined.threads.reserve(parts);
    std::size_t k = 1;
    for (; k < parts; ++k) {
        try {
            joined.threads.emplace_back(work, k);
        } catch (const std::exception&) {
            break;
        }
    }
    work(std::size_t{0});
    for (; k < parts; ++k) {
        work(k);
    }
}

}  // namespace rv2
