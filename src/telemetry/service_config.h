// Addresses and identifiers of the outside services, read from the settings store and overridden
// by environment variables (which is how tests point them at servers on 127.0.0.1).
#pragma once

#include <QSettings>
#include <QString>

namespace morvane {

// The environment variable when it is set and not empty, else the settings value, trimmed.
QString configured_value(QSettings* settings, const QString& key, const char* environment_variable);

// A base address from a configured host name or address: "https://" in front when no scheme is
// given, no trailing '/'. Empty for an empty value.
QString service_base_url(const QString& configured);

}  // namespace morvane
