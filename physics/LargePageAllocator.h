#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kiln {

// An allocator for the big read-only tables that random queries walk (a
// road's prepared hierarchy, grid and triangles): blocks of 2 MiB and more are
// aligned to 2 MiB and offered to the kernel for huge pages, so a query that
// misses the cache on every table it reads does not also miss the address
// translation cache. Smaller blocks come from operator new as usual.
template <typename T>
struct LargePageAllocator {
    using value_type = T;
    static constexpr std::size_t LargePage = std::size_t{2} << 20;

    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LargePage) {
            return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        }
        const std::size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
        void* block = std::aligned_alloc(LargePage, rounded);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Only advice: without huge pages the table works the same.
        madvise(block, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) {
        if (count * sizeof(T) < LargePage) {
            ::operator delete(block, std::align_val_t(alignof(T)));
        } else {
            std::free(block);
        }
    }

    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

template <typename T>
using LargePageVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace kiln
