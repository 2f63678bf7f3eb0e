// Images named relative to the program ("resources/app.png") resolved to the compiled-in resource,
// or to the file beside the working folder when none is compiled in.
#pragma once

#include <QString>

namespace morvane {

QString resource_path(const QString& relative_path);

}  // namespace morvane
