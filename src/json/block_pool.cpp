#include "json/block_pool.h"

#include <cstdlib>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_PLAIN_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_PLAIN_BLOCKS 1
#endif

namespace morvane::json::detail {

namespace {
thread_local long long t_blocks_in_use = 0;
}  // namespace

long long blocks_in_use_on_this_thread() noexcept {
    return t_blocks_in_use;
}

#if defined(MORVANE_PLAIN_BLOCKS)

void* allocate_block() {
    void* block = ::operator new(kBlockSize);
    ++t_blocks_in_use;
    return block;
}

void release_block(void* block) noexcept {
    if (block != nullptr) {
        --t_blocks_in_use;
        ::operator delete(block);
    }
}

#else

namespace {

constexpr std::size_t kSlabSize = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Free blocks left behind by threads that have ended. Never destroyed: values may still be freed
// while the program shuts down.
struct SharedList {
    std::mutex mutex;
    FreeBlock* head = nullptr;
};

SharedList& shared_list() {
    static SharedList* list = new SharedList;
    return *list;
}

// Per-thread state; trivially destructible so that it stays usable while the thread ends.
struct LocalPool {
    FreeBlock* free = nullptr;
    char* bump = nullptr;
    char* bump_end = nullptr;
    bool registered = false;  // the thread-exit hand-over is set up
    bool retired = false;     // the thread is ending: blocks go straight to the shared list
};

thread_local LocalPool t_pool;

void push_shared(FreeBlock* first, FreeBlock* last) {
    SharedList& shared = shared_list();
    std::lock_guard<std::mutex> lock(shared.mutex);
    last->next = shared.head;
    shared.head = first;
}

// Hands the thread's free blocks, and what is left of its slab, to the shared list.
struct Retirer {
    ~Retirer() {
        LocalPool& pool = t_pool;
        pool.retired = true;
        while (pool.bump != nullptr && pool.bump + kBlockSize <= pool.bump_end) {
            auto* block = reinterpret_cast<FreeBlock*>(pool.bump);
            pool.bump += kBlockSize;
            block->next = pool.free;
            pool.free = block;
        }
        if (pool.free != nullptr) {
            FreeBlock* last = pool.free;
            while (last->next != nullptr) {
                last = last->next;
            }
            push_shared(pool.free, last);
            pool.free = nullptr;
        }
    }
};

thread_local Retirer t_retirer;

// First use of the pool on this thread: constructing the thread_local Retirer registers its
// destructor for the end of the thread.
void register_thread(LocalPool& pool) {
    pool.registered = true;
    [[maybe_unused]] Retirer& retirer = t_retirer;
}

void* allocate_slow(LocalPool& pool) {
    if (!pool.registered) {
        register_thread(pool);
    }
    {
        SharedList& shared = shared_list();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.head != nullptr) {
            pool.free = shared.head;
            shared.head = nullptr;
        }
    }
    if (pool.free != nullptr) {
        FreeBlock* block = pool.free;
        pool.free = block->next;
        return block;
    }
    auto* slab = static_cast<char*>(::operator new (kSlabSize, std::align_val_t{64}));
    pool.bump = slab + kBlockSize;
    pool.bump_end = slab + kSlabSize;
    return slab;
}

}  // namespace

void* allocate_block() {
    ++t_blocks_in_use;
    LocalPool& pool = t_pool;
    if (pool.free != nullptr) {
        FreeBlock* block = pool.free;
        pool.free = block->next;
        return block;
    }
    if (pool.bump != nullptr && pool.bump + kBlockSize <= pool.bump_end) {
        void* block = pool.bump;
        pool.bump += kBlockSize;
        return block;
    }
    if (pool.retired) {
        return ::operator new(kBlockSize);  // unreachable in practice: no values are made while a thread ends
    }
    return allocate_slow(pool);
}

void release_block(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    --t_blocks_in_use;
    LocalPool& pool = t_pool;
    auto* free_block = static_cast<FreeBlock*>(block);
    if (pool.retired) {
        free_block->next = nullptr;
        push_shared(free_block, free_block);
        return;
    }
    if (!pool.registered) {
        register_thread(pool);
    }
    free_block->next = pool.free;
    pool.free = free_block;
}

#endif

}  // namespace morvane::json::detail
