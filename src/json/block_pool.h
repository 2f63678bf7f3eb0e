// Allocation of the fixed-size heap parts of a document value (the std::string of a string, the
// vector of an array, the Object of an object): 32-byte blocks carved from 64 KB slabs and recycled
// through per-thread free lists, instead of one malloc and one free for each. A parsed document has
// one such part per string and container, so this takes most of the allocator out of reading and
// freeing documents.
//
// Blocks freed on another thread join that thread's list; when a thread ends, its free blocks go to
// a shared list that other threads draw from. Slabs are kept for reuse and never returned to the
// system. Under AddressSanitizer every block is a plain allocation, so misuse is still reported.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace morvane::json::detail {

inline constexpr std::size_t kBlockSize = 32;

void* allocate_block();
void release_block(void* block) noexcept;

// Blocks taken minus blocks given back on the calling thread: what the parts of the values made
// on this thread occupy, for memory measurements.
long long blocks_in_use_on_this_thread() noexcept;

template <typename T, typename... Args>
T* new_block(Args&&... args) {
    static_assert(sizeof(T) <= kBlockSize && alignof(T) <= 16, "type does not fit a pool block");
    void* memory = allocate_block();
    try {
        return ::new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        release_block(memory);
        throw;
    }
}

template <typename T>
void delete_block(T* object) noexcept {
    if (object) {
        object->~T();
        release_block(object);
    }
}

}  // namespace morvane::json::detail
