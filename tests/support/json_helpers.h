// Short forms for tests that compare document values: J("...") reads a JSON text (failing the test
// when it does not read), show(value) writes the compact form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/writer.h"

namespace morvane {

namespace test {

inline json::Value J(std::string_view text) {
    auto r = json::parse(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error.message());
    return r.ok() ? *r.value : json::Value();
}

inline std::string show(const json::Value& v) {
    return json::write(v, {json::Layout::Compact});
}

}  // namespace test

}  // namespace morvane
