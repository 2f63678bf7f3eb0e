/*
 * Picks a configured text by precedence and normalises an address so that a path starting with '/'
 * can be appended.
 */
#include "telemetry/service_config.h"

namespace morvane {

QString configured_value(QSettings* settings, const QString& key, const char* environment_variable) {
    // Trimming comes first, so a variable holding only spaces counts as unset.
    QString from_environment = qEnvironmentVariable(environment_variable).trimmed();
    if (!from_environment.isEmpty()) {
        return from_environment;
    }
    return settings ? settings->value(key).toString().trimmed() : QString();
}

QString service_base_url(const QString& configured) {
    QString base = configured.trimmed();
    if (base.isEmpty()) {
        return {};
    }
    if (!base.contains(QStringLiteral("://"))) {
        base.prepend(QStringLiteral("https://"));
    }
    // Removes repeated slashes too: "host//" loses both.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

}  // namespace morvane
