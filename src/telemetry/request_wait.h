// Runs one HTTP request on a worker thread while a local event loop keeps the window painting and
// answering; returns once the response is there. User input waits meanwhile, so the whole request
// gets a deadline: its own total_timeout_ms when that is set and shorter, else kMaxWaitMs.
#pragma once

#include "net/http_client.h"

namespace morvane {

inline constexpr int kMaxWaitMs = 5000;

morvane::net::HttpResponse run_with_event_loop(morvane::net::HttpRequest request);

}  // namespace morvane
