#include "json/arena.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_PLAIN_CHUNKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_PLAIN_CHUNKS 1
#endif

namespace morvane::json::detail {

namespace {

constexpr std::size_t kMinFirstChunk = 256;
constexpr std::size_t kMinChunk = 4096;
// Chunks of a large document all have this size; freed ones are kept for the next documents, up
// to kCachedChunks of them, so that reading a document again (as the editors do on every change)
// reuses memory that is already mapped instead of faulting in fresh pages.
constexpr std::size_t kLargeChunk = std::size_t{1} << 20;

std::atomic<long long> g_bytes_held{0};

#if !defined(MORVANE_PLAIN_CHUNKS)
constexpr std::size_t kCachedChunks = 64;

// Never destroyed: documents may still be freed while the program shuts down.
struct ChunkCache {
    std::mutex mutex;
    std::vector<void*> chunks;
};

ChunkCache& chunk_cache() {
    static ChunkCache* cache = new ChunkCache;
    return *cache;
}
#endif

void* take_chunk(std::size_t size) {
#if !defined(MORVANE_PLAIN_CHUNKS)
    if (size == kLargeChunk) {
        ChunkCache& cache = chunk_cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (!cache.chunks.empty()) {
            void* chunk = cache.chunks.back();
            cache.chunks.pop_back();
            return chunk;
        }
    }
#endif
    void* chunk = std::malloc(size);
    if (chunk == nullptr) {
        throw std::bad_alloc();
    }
    return chunk;
}

void give_back_chunk(void* chunk, std::size_t size) noexcept {
#if !defined(MORVANE_PLAIN_CHUNKS)
    if (size == kLargeChunk) {
        ChunkCache& cache = chunk_cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.chunks.size() < kCachedChunks) {
            try {
                cache.chunks.push_back(chunk);
                return;
            } catch (...) {
                // No room in the list: the chunk is freed below.
            }
        }
    }
#else
    (void)size;
#endif
    std::free(chunk);
}

}  // namespace

long long bytes_held_by_arenas() noexcept {
    return g_bytes_held.load(std::memory_order_relaxed);
}

Arena::Arena(std::size_t first_chunk) {
    std::size_t size = std::clamp(first_chunk, kMinFirstChunk, kLargeChunk);
    add_chunk_of(size);
}

Arena::~Arena() {
    Chunk* chunk = last_;
    while (chunk != nullptr) {
        Chunk* previous = chunk->previous;
        give_back_chunk(chunk, chunk->size);
        chunk = previous;
    }
    g_bytes_held.fetch_sub(static_cast<long long>(held_), std::memory_order_relaxed);
}

void Arena::add_chunk(std::size_t at_least) {
    // The arena grows by half of what it holds (so that at most a third of it is left unused),
    // in chunks of the common large size once it is large. A part that does not fit gets a chunk
    // of its own size.
    std::size_t size = std::clamp(held_ / 2, kMinChunk, kLargeChunk);
    size = std::max(size, at_least + kHeader);
    add_chunk_of(size);
}

void Arena::add_chunk_of(std::size_t size) {
    auto* chunk = static_cast<Chunk*>(take_chunk(size));
    chunk->previous = last_;
    chunk->size = size;
    last_ = chunk;
    held_ += size;
    g_bytes_held.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    cur_ = reinterpret_cast<char*>(chunk) + kHeader;
    end_ = reinterpret_cast<char*>(chunk) + size;
}

}  // namespace morvane::json::detail
