// What the loopback server's socket loop and workers share about a connection: writing an answer,
// reading away what a client still sends, the log form of a request line, the response head, and the
// threads' priority (POSIX sockets, no Qt).
#pragma once

#include "net/http_server.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::net::detail {

using Clock = std::chrono::steady_clock;

// An answered client's leftover body is read for at most this long and this much, then the
// connection is closed.
inline constexpr auto kDrainTime = std::chrono::milliseconds(1000);
inline constexpr std::size_t kDrainLimit = 64 * 1024;

// A request line or header for the log: control bytes escaped, cut after 200 bytes.
std::string printable(std::string_view s);

std::string response_head(const ServerResponse& response, std::size_t body_size);

// An accepted connection starts non-blocking; this makes its reads and writes wait, each for at most
// `timeout_ms` without progress.
void make_blocking(int fd, int option, int timeout_ms);

// Writes all of both parts; false when the peer went away or made no progress in
// `timeout_ms`. A short answer usually fits the socket's buffer at once, so the socket is made
// blocking (with the time-out) only when the buffer fills up; *blocking tells whether it was.
bool send_all(int fd, std::string_view a, std::string_view b, int timeout_ms, bool* blocking);

// Lowers the calling thread's priority by `by` steps of niceness (Linux schedules threads one by one).
void be_nicer(int by);

// Reads and throws away what a non-blocking connection has received; Pending when it may send more.
enum class Drained { Ended, Pending };
Drained read_available(int fd, std::size_t* total = nullptr);

}  // namespace morvane::net::detail
