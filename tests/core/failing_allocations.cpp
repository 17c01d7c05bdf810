/*
 * Replaces the global operator new and delete so that a test can make allocations fail on demand.
 * The throwing new asks fails(), which goes by a mode that a FailingAllocations sets when made and
 * clears when destroyed; otherwise memory comes from malloc and goes back through free. Mode,
 * owner and count are shared by the whole program, so a second object would overwrite the settings
 * of the first.
 */
#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace rv2 {

namespace {

enum class Mode { None, OtherThreads, ThisThread };

std::atomic<Mode> mode{Mode::None};
std::thread::id owner;  // set before the mode, which publishes it
std::atomic<std::ptrdiff_t> allowedLeft{0};

bool fails() {
    // Pairs with the release store in the constructor: a thread that sees the new mode also sees
    // the owner and the count written before it.
    const Mode now = mode.load(std::memory_order_acquire);
    if (now == Mode::None) {
        return false;
    }
    const bool mine = std::this_thread::get_id() == owner;
    if (now == Mode::OtherThreads) {
        return !mine;
    }
    // Other threads do not use up the count, as && stops before it. With 2 allowed, fetch_sub
    // returns 2, 1, 0: two allocations succeed and the third fails.
    return mine && allowedLeft.fetch_sub(1) <= 0;
}

}  // namespace

FailingAllocations::FailingAllocations(Where where, std::size_t allowed) {
    owner = std::this_thread::get_id();
    allowedLeft = static_cast<std::ptrdiff_t>(allowed);
    mode.store(where == Where::OtherThreads ? Mode::OtherThreads : Mode::ThisThread,
               std::memory_order_release);
}

FailingAllocations::~FailingAllocations() {
    mode.store(Mode::None, std::memory_order_release);
}

}  // namespace rv2

// Every form without an alignment, so that what these allocate is always
// freed here too, also where a sanitizer brings its own.
void* operator new(std::size_t size) {
    if (rv2::fails()) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a lack of memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
