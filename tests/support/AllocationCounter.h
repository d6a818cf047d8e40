#pragma once

#include <cstddef>

namespace kiln::test {

// Counts the heap allocations (global operator new, every form) made on this
// thread while it lives; the test binary replaces operator new for this.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t Count() const;
    std::size_t LargestBytes() const;
};

}  // namespace kiln::test
