/*
 * Measures the room left on the calling thread's stack from its pthread attributes, and runs work
 * on a bigger stack by blocking on a temporary thread.
 */
#include "schema/stack_room.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace morvane::schema {

namespace {

// The lowest address of the calling thread's stack (stacks grow down on every platform built for);
// 0 when unknown.
std::uintptr_t stack_low_end() {
    // Looked up once per thread, then cached, because a thread's stack bounds stay put.
    thread_local std::uintptr_t low = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) {
            return std::uintptr_t{0};
        }
        void* address = nullptr;
        std::size_t size = 0;
        std::uintptr_t result = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0) {
            std::size_t guard = 0;
            pthread_attr_getguardsize(&attr, &guard);
            // The guard pages are not counted as room: base 0x10000 with a 0x1000 guard gives
            // 0x11000.
            result = reinterpret_cast<std::uintptr_t>(address) + guard;
        }
        pthread_attr_destroy(&attr);
        return result;
    }();
    return low;
}

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

std::size_t stack_left() {
    const std::uintptr_t low = stack_low_end();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (low == 0) {
        return std::numeric_limits<std::size_t>::max();
    }
    // Clamped, since the unsigned subtraction would otherwise wrap to a huge value.
    return here > low ? here - low : 0;
}

bool run_on_large_stack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_t thread;
    // Passing the address of `work` is enough, as the join below keeps the caller's object alive
    // until the thread ends.
    const bool made =
        pthread_attr_setstacksize(&attr, bytes) == 0 &&
        pthread_create(&thread, &attr, run_work, const_cast<void*>(static_cast<const void*>(&work))) == 0;
    pthread_attr_destroy(&attr);
    if (made) {
        pthread_join(thread, nullptr);
    }
    return made;
}

}  // namespace morvane::schema
