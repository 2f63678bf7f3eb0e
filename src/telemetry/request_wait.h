// Runs one HTTP request on a worker thread while a local event loop keeps the window painting and
// answering; returns once the response is there.
#pragma once

#include "net/http_client.h"

morvane::net::HttpResponse run_with_event_loop(morvane::net::HttpRequest request);
