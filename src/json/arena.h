// The arena of a document read from text: its parts are carved from a few large chunks, all of
// them freed at once with the arena.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::json::detail {

class Arena {
public:
    // first_chunk: bytes of the first chunk, within bounds (later chunks grow with the total).
    explicit Arena(std::size_t first_chunk);
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // n bytes aligned to 8.
    void* allocate(std::size_t n) {
        // Aligning may step past the end of a chunk whose size is not a multiple of 8.
        const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(cur_) + 7) & ~std::uintptr_t{7};
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(end_);
        char* p = reinterpret_cast<char*>(aligned);
        if (aligned > end || end - aligned < n) {
            add_chunk(n);
            p = cur_;
        }
        cur_ = p + n;
        return p;
    }

    // n bytes of text, unaligned.
    char* allocate_text(std::size_t n) {
        if (static_cast<std::size_t>(end_ - cur_) < n) {
            add_chunk(n);
        }
        char* p = cur_;
        cur_ += n;
        return p;
    }

    // n bytes of text, unaligned, with at least slack bytes writable from their start.
    char* allocate_text_with_slack(std::size_t n, std::size_t slack) {
        if (static_cast<std::size_t>(end_ - cur_) < slack) {
            add_chunk(slack);
        }
        char* p = cur_;
        cur_ += n;
        return p;
    }

    // Bytes taken from the system.
    std::size_t bytes_held() const noexcept { return held_; }

    // Set once a part of the document may have been changed in place: freeing the document then
    // visits its parts, to free what changes put on the heap.
    bool changed = false;

private:
    void add_chunk(std::size_t at_least);
    void add_chunk_of(std::size_t size);

    struct Chunk {
        Chunk* previous;
        std::size_t size;
    };
    static constexpr std::size_t kHeader = 16;  // sizeof(Chunk), keeping the space after it aligned
    Chunk* last_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    std::size_t held_ = 0;
};

// Bytes of all chunks held by the arenas of live documents, for memory measurements.
long long bytes_held_by_arenas() noexcept;

}  // namespace morvane::json::detail
