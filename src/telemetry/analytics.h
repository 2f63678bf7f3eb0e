// Sender of anonymous usage events (Google Analytics 4 Measurement Protocol). Nothing in the
// program calls it yet. The endpoint and both identifiers are configuration values; while any of
// them is missing nothing is sent.
#pragma once

#include <QSettings>
#include <QString>
#include <cstdint>
#include <string>

#include "json/value.h"

namespace morvane {

struct AnalyticsConfig {
    QString endpoint;  // host name, or a base address with its scheme
    QString measurement_id;
    QString api_secret;

    bool complete() const {
        return !endpoint.isEmpty() && !measurement_id.isEmpty() && !api_secret.isEmpty();
    }
    // From the settings keys analytics_endpoint, analytics_measurement_id and analytics_api_secret,
    // each overridden by MORVANE_ANALYTICS_ENDPOINT, MORVANE_ANALYTICS_MEASUREMENT_ID and
    // MORVANE_ANALYTICS_API_SECRET.
    static AnalyticsConfig from_settings(QSettings* settings);
};

// The collection address: base + "/mp/collect?measurement_id=...&api_secret=..." (the two values
// percent-encoded where they hold anything but letters, digits and "-._~").
std::string analytics_url(const AnalyticsConfig& config);

// The body of one event: client_id, timestamp_micros, non_personalized_ads, events (in this order).
// `params` that is not an object counts as no parameters.
std::string analytics_body(const std::string& event_name, const morvane::json::Value& params,
                           const std::string& client_id, std::int64_t timestamp_micros);

// Posts one event on a background thread of its own and returns at once; every failure is ignored.
// A fresh random client id (version-4 UUID) and the current time go with each event.
void send_analytics_event(const AnalyticsConfig& config, const std::string& event_name,
                          const morvane::json::Value& params = morvane::json::Value(morvane::json::Object{}));
// The same with the configuration of the application's settings store.
void send_analytics_event(const std::string& event_name,
                          const morvane::json::Value& params = morvane::json::Value(morvane::json::Object{}));

// The main window's form: sends only while the setting `enable_analytics` (default true) is on.
void send_analytics_event_if_enabled(
    QSettings* settings, const std::string& event_name,
    const morvane::json::Value& params = morvane::json::Value(morvane::json::Object{}));

}  // namespace morvane
