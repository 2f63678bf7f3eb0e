// The end of the program once its window has closed.
#pragma once

namespace morvane {

class Morvane;

namespace app {

// Writes out the settings store and flushed output, then ends the process with `status` without
// taking the window apart: a large document's trees, code text and diagram take seconds to destroy
// item by item, and nothing of that needs doing when the process ends anyway. Call it with the
// result of the application's event loop, after the window's close (which asks about unsaved
// changes and stores the window's state) has been accepted.
[[noreturn]] void end_process(Morvane& window, int status);

}  // namespace app

}  // namespace morvane
