#pragma once

#include <cstddef>

namespace rv2 {

// While one of these lives, allocations through operator new throw
// std::bad_alloc: those of every thread but the one that made it, or those of
// that thread once it has made `allowed` more. One at a time.
class FailingAllocations {
public:
    enum class Where { OtherThreads, ThisThread };

    explicit FailingAllocations(Where where, std::size_t allowed = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace rv2
