/*
 * Flushes pending state, then ends the process.
 */
#include "app/process_end.h"

#include "app/morvane.h"

#include <cstdio>
#include <cstdlib>

namespace morvane {

namespace app {

void end_process(Morvane& window, int status) {
    window.settings->sync();
    std::fflush(nullptr);
    // Runs no destructors or atexit handlers, so both flushes come first.
    std::_Exit(status);
}

}  // namespace app

}  // namespace morvane
