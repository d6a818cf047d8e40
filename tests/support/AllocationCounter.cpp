/*
 * Replaces the program's global operator new and delete with versions built on malloc and free
 * that can count. Each form of new passes through Allocate or AllocateAligned, which report the
 * size to Note. Note counts only while an AllocationCounter is alive on the calling thread, and
 * the counter reads those thread-local totals back.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Number of counters alive on this thread. These start from constants, so touching them inside
// operator new needs no allocation.
thread_local int tDepth = 0;
thread_local std::size_t tCount = 0;
thread_local std::size_t tLargest = 0;

// Runs before the memory is requested, so an attempt that then fails is counted too.
void Note(std::size_t size) {
    if (tDepth > 0) {
        ++tCount;
        if (size > tLargest) {
            tLargest = size;
        }
    }
}

void* Allocate(std::size_t size) {
    Note(size);
    // operator new must not return null for size 0, but malloc(0) may, and that would look like a
    // failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Note(size);
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become (100 + 63) / 64 * 64 = 128.
    const std::size_t rounded = (size + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// free releases memory from both malloc and aligned_alloc, so every form of delete can ignore size
// and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace kiln::test {

AllocationCounter::AllocationCounter() {
    // Only the outermost counter clears the totals; a nested one goes on from them and reads the
    // same figures.
    if (tDepth++ == 0) {
        tCount = 0;
        tLargest = 0;
    }
}

// Must run on the thread that made the counter, since the depth is per thread.
AllocationCounter::~AllocationCounter() { --tDepth; }

std::size_t AllocationCounter::Count() const { return tCount; }

std::size_t AllocationCounter::LargestBytes() const { return tLargest; }

}  // namespace kiln::test
