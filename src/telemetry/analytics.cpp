/*
 * Turns an event name and its parameters into one JSON POST and hands it to a detached thread. Two
 * of the senders only obtain an AnalyticsConfig and pass it on to the third, which checks that it
 * is complete and builds address and body on the caller's thread. The finished request is then
 * moved into the worker, so nothing of the caller's has to outlive the call, and neither an answer
 * nor a failure comes back.
 */
#include "telemetry/analytics.h"

#include <QUrl>
#include <QUuid>
#include <chrono>
#include <thread>

#include "json/writer.h"
#include "net/http_client.h"
#include "telemetry/service_config.h"
#include "ui/settings_keys.h"

namespace morvane {

AnalyticsConfig AnalyticsConfig::from_settings(QSettings* settings) {
    AnalyticsConfig c;
    c.endpoint = configured_value(settings, settings_keys::analytics_endpoint, "MORVANE_ANALYTICS_ENDPOINT");
    c.measurement_id = configured_value(settings, settings_keys::analytics_measurement_id,
                                        "MORVANE_ANALYTICS_MEASUREMENT_ID");
    c.api_secret =
        configured_value(settings, settings_keys::analytics_api_secret, "MORVANE_ANALYTICS_API_SECRET");
    return c;
}

std::string analytics_url(const AnalyticsConfig& config) {
    const QString base = service_base_url(config.endpoint);
    // Encoding keeps a value from breaking the query apart: "a&b" becomes "a%26b" instead of
    // starting another parameter. The encoded bytes are plain ASCII, so reading them as Latin-1
    // loses nothing.
    return (base + QStringLiteral("/mp/collect?measurement_id=") +
            QString::fromLatin1(QUrl::toPercentEncoding(config.measurement_id)) +
            QStringLiteral("&api_secret=") + QString::fromLatin1(QUrl::toPercentEncoding(config.api_secret)))
        .toStdString();
}

std::string analytics_body(const std::string& event_name, const morvane::json::Value& params,
                           const std::string& client_id, std::int64_t timestamp_micros) {
    using morvane::json::Array;
    using morvane::json::Object;
    using morvane::json::Value;
    Object event;
    event.set("name", Value(event_name));
    event.set("params", params.is_object() ? params : Value(Object{}));
    Object body;
    body.set("client_id", Value(client_id));
    body.set("timestamp_micros", Value(timestamp_micros));
    body.set("non_personalized_ads", Value(true));
    // The protocol takes a list of events; this one always holds a single entry.
    body.set("events", Value(Array{Value(std::move(event))}));
    return morvane::json::write(Value(std::move(body)), {morvane::json::Layout::Compact});
}

void send_analytics_event(const AnalyticsConfig& config, const std::string& event_name,
                          const morvane::json::Value& params) {
    // Covers the preparation as well as the start of the thread, since std::thread throws when the
    // system cannot create one.
    try {
        if (!config.complete()) {
            return;
        }
        const std::string client_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        morvane::net::HttpRequest request;
        request.method = "POST";
        request.url = analytics_url(config);
        request.headers = {{"Content-Type", "application/json"}};
        request.body = analytics_body(event_name, params, client_id, static_cast<std::int64_t>(micros));
        request.connect_timeout_ms = 10'000;
        request.data_timeout_ms = 10'000;
        request.max_body_bytes = 64 * 1024;
        // Detached: the thread never holds the application open, and its answer does not matter.
        std::thread([request = std::move(request)] {
            // The outer handler cannot catch what is thrown on this thread, and an exception
            // leaving a thread function would end the program through std::terminate.
            try {
                morvane::net::perform(request);
            } catch (...) {
            }
        }).detach();
    } catch (...) {
    }
}

void send_analytics_event(const std::string& event_name, const morvane::json::Value& params) {
    // The store is needed only while the configuration is read; the config holds its own strings,
    // so the worker never touches this local object.
    QSettings settings(settings_keys::organisation, settings_keys::application);
    send_analytics_event(AnalyticsConfig::from_settings(&settings), event_name, params);
}

void send_analytics_event_if_enabled(QSettings* settings, const std::string& event_name,
                                     const morvane::json::Value& params) {
    // Without a settings store nothing is sent, while a store that merely lacks the key falls back
    // to the default.
    if (settings == nullptr ||
        !settings->value(settings_keys::enable_analytics, settings_keys::default_enable_analytics).toBool()) {
        return;
    }
    send_analytics_event(AnalyticsConfig::from_settings(settings), event_name, params);
}

}  // namespace morvane
