// The wait cursor for the life of a scope, with a plain "Working..." in the status bar: see
// LongWork, which names the work in its message.
#pragma once

#include "ui/long_work.h"

namespace morvane {

class BusyCursor {
public:
    BusyCursor() : work_(QStringLiteral("Working...")) {}

private:
    morvane::ui::LongWork work_;
};

}  // namespace morvane
