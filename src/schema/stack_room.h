// How deep a recursive walk may still go on the calling thread, measured on the thread's real stack
// instead of guessed as a nesting count: the frames of the validator differ by build (optimised,
// sanitised) and the stacks by thread (8 MB on the main thread, less on most workers).
#pragma once

#include <cstddef>
#include <functional>

namespace morvane::schema {

// Bytes of the calling thread's stack left below the current frame; a very large number when the
// thread's stack cannot be found out.
std::size_t stack_left();

// A walk stops once fewer bytes than this are left: room for the deepest single step and for the
// error reporting that follows, with sanitizers enlarging every frame.
inline constexpr std::size_t kStackReserve = 512u << 10;

// The stack of the thread a walk moves to when the caller's runs out.
inline constexpr std::size_t kLargeStack = 512u << 20;

// Runs `work` on a new thread with a stack of `bytes` and waits for it. False (and `work` not run)
// when no such thread can be made.
bool run_on_large_stack(std::size_t bytes, const std::function<void()>& work);

}  // namespace morvane::schema
