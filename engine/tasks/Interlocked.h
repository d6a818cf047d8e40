#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

// Atomic access to a plain integer field (a record field that is also saved
// or serialised), for fields that several threads raise at once. Every access
// to such a field while other threads may touch it goes through these.
struct Interlocked {
    // Returns the new value.
    static std::int32_t Increment(std::int32_t& value) { return std::atomic_ref<std::int32_t>(value).fetch_add(1) + 1; }
    static std::int32_t Read(std::int32_t& value) { return std::atomic_ref<std::int32_t>(value).load(); }
};

}  // namespace engine
