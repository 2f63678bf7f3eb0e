// The usage-event sender: its body and address, and what reaches a collector started by the test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <chrono>

#include "json/reader.h"
#include "support/json_helpers.h"
#include "support/test_servers.h"
#include "support/test_settings.h"
#include "telemetry/analytics.h"
#include "ui/settings_keys.h"

namespace morvane {

using morvane::test::CaptureServer;
using morvane::test::J;
using morvane::test::StalledServer;

namespace {

// Points the usage-event sender at a loopback collector through three environment variables and
// checks the requests that arrive there. Each test starts with an empty settings store, and the
// variables are unset after it, so neither carries over to the next. Sending returns before
// delivery, so the tests wait on the collector before they read it, or wait a fixed time where
// nothing should come. The test of the body and the address needs no server and calls the two
// builders directly.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the store is opened, so the enabling setting is absent; the tests below
        // rely on events being sent in that state.
        morvane::test::clear_settings();
        settings = std::make_unique<QSettings>(settings_keys::organisation, settings_keys::application);
        qputenv("MORVANE_ANALYTICS_ENDPOINT", QByteArray::fromStdString(collector.base()));
        qputenv("MORVANE_ANALYTICS_MEASUREMENT_ID", "G-TEST123456");
        qputenv("MORVANE_ANALYTICS_API_SECRET", "abcDEF123secret456ghiJ");
    }
    void TearDown() override {
        qunsetenv("MORVANE_ANALYTICS_ENDPOINT");
        qunsetenv("MORVANE_ANALYTICS_MEASUREMENT_ID");
        qunsetenv("MORVANE_ANALYTICS_API_SECRET");
    }
    // Constructed with the fixture, so its port is known by the time SetUp puts the address into
    // the environment.
    CaptureServer collector;
    std::unique_ptr<QSettings> settings;
};

// Wall-clock time since the epoch, the scale of the timestamp_micros member it is compared with.
std::int64_t now_micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TEST(AnalyticsBody, MembersInTheirOrderAndParamsAlwaysAnObject) {
    // Comparing the whole text pins the member order too. The final 1 of the timestamp would be
    // lost if it were rounded to milliseconds.
    EXPECT_EQ(analytics_body("file_open", J(R"({"size": 3, "kind": "json"})"), "id-1", 1700000000000001),
              R"({"client_id":"id-1","timestamp_micros":1700000000000001,"non_personalized_ads":true,)"
              R"("events":[{"name":"file_open","params":{"size":3,"kind":"json"}}]})");
    // Params that are not an object, here an array, are replaced by an empty one.
    EXPECT_EQ(
        analytics_body("x", J("[1]"), "c", 0),
        R"({"client_id":"c","timestamp_micros":0,"non_personalized_ads":true,"events":[{"name":"x","params":{}}]})");

    // A bare host name gets the https scheme.
    AnalyticsConfig c{QStringLiteral("collect.example.test"), QStringLiteral("G-ABCDEFGHIJ"),
                      QStringLiteral("s3cr3t")};
    EXPECT_EQ(analytics_url(c),
              "https://collect.example.test/mp/collect?measurement_id=G-ABCDEFGHIJ&api_secret=s3cr3t");
    // A scheme that is given is kept, and the trailing slash does not lead to a double one before
    // the path.
    c.endpoint = QStringLiteral("http://127.0.0.1:9/");
    c.api_secret = QStringLiteral("a&b=c d");
    EXPECT_EQ(analytics_url(c),
              "http://127.0.0.1:9/mp/collect?measurement_id=G-ABCDEFGHIJ&api_secret=a%26b%3Dc%20d")
        << "a value cannot add query members";
}

TEST_F(AnalyticsTest, EachEventIsPostedWithAFreshClientIdAndTheCurrentTime) {
    // Taken before the first send and again after both arrivals, so each event's timestamp must
    // lie between the two.
    const std::int64_t before = now_micros();
    send_analytics_event_if_enabled(settings.get(), "file_open", J(R"({"size": 3})"));
    send_analytics_event_if_enabled(settings.get(), "file_save");
    ASSERT_TRUE(collector.wait_for(2, 5000));
    const std::int64_t after = now_micros();

    // The fixed 4 is the UUID version, and the 8, 9, a or b that opens the fourth group is its
    // variant.
    const QRegularExpression uuid4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    std::vector<std::string> ids;
    std::vector<std::string> names;
    for (const auto& r : collector.requests()) {
        EXPECT_EQ(
            r.head.rfind("POST /mp/collect?measurement_id=G-TEST123456&api_secret=abcDEF123secret456ghiJ "
                         "HTTP/1.1\r\n",
                         0),
            0u)
            << r.head;
        // The leading line break makes the match start at the beginning of a header line.
        EXPECT_NE(r.head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << r.head;
        const auto parsed = morvane::json::parse(r.body);
        ASSERT_TRUE(parsed.ok()) << r.body;
        const auto& members = parsed.value->as_object().members();
        ASSERT_EQ(members.size(), 4u);
        EXPECT_EQ(members[0].key, "client_id");
        EXPECT_EQ(members[1].key, "timestamp_micros");
        EXPECT_EQ(members[2].key, "non_personalized_ads");
        EXPECT_EQ(members[3].key, "events");
        const std::string id = members[0].value.as_string();
        EXPECT_TRUE(uuid4.match(QString::fromStdString(id)).hasMatch()) << id;
        ids.push_back(id);
        const std::int64_t t = members[1].value.as_int64();
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
        EXPECT_EQ(members[2].value, morvane::json::Value(true));
        const auto& events = members[3].value.as_array();
        ASSERT_EQ(events.size(), 1u);
        names.push_back(events[0].as_object().find("name")->as_string());
        const auto* params = events[0].as_object().find("params");
        ASSERT_NE(params, nullptr);
        // The requests may arrive in either order, so the expected params are chosen by event
        // name; file_save was sent without any. The names are sorted below for the same reason.
        EXPECT_EQ(*params, names.back() == "file_open" ? J(R"({"size": 3})") : J("{}"));
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]) << "no client is recognised twice";
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file_open", "file_save"}));
}

TEST_F(AnalyticsTest, NothingIsSentWhileTheSettingIsOffOrAConfigurationValueIsMissing) {
    settings->setValue(settings_keys::enable_analytics, false);
    send_analytics_event_if_enabled(settings.get(), "off");
    // Back to the default, under which events are sent, so in the loop only the missing variable
    // can stop them.
    settings->remove(settings_keys::enable_analytics);

    for (const char* variable :
         {"MORVANE_ANALYTICS_ENDPOINT", "MORVANE_ANALYTICS_MEASUREMENT_ID", "MORVANE_ANALYTICS_API_SECRET"}) {
        // One variable is missing at a time and is put back afterwards; both entry points are
        // tried with each.
        const QByteArray kept = qgetenv(variable);
        qunsetenv(variable);
        send_analytics_event_if_enabled(settings.get(), variable);
        send_analytics_event(variable);
        qputenv(variable, kept);
    }
    // An absence cannot be waited for, so any request wrongly sent above gets 300 ms to show up.
    QTest::qWait(300);
    EXPECT_TRUE(collector.requests().empty());

    // Values from the settings store serve as well as the environment's.
    qunsetenv("MORVANE_ANALYTICS_API_SECRET");
    // With the variable unset, the stored value is the only source of the secret.
    settings->setValue(settings_keys::analytics_api_secret, QStringLiteral("fromSettings"));
    settings->sync();
    send_analytics_event("stored");  // reads the application's own store
    ASSERT_TRUE(collector.wait_for(1, 5000));
    // The space ends the request target, so the match covers the whole secret and not just its
    // start.
    EXPECT_NE(collector.requests()[0].head.find("api_secret=fromSettings "), std::string::npos);
}

TEST_F(AnalyticsTest, TheCallerNeverWaits) {
    StalledServer stalled;
    // An empty path leaves the bare address, to which the sender adds its own path.
    qputenv("MORVANE_ANALYTICS_ENDPOINT", QByteArray::fromStdString(stalled.url("")));
    QElapsedTimer t;
    t.start();
    // Several sends in a row also show that an unanswered one does not hold up the next.
    for (int i = 0; i < 5; ++i) {
        send_analytics_event_if_enabled(settings.get(), "slow");
    }
    // The server never answers: a send that waited would hold the caller for its 10 s timeout.
    EXPECT_LT(t.elapsed(), 5000);
}

}  // namespace morvane
