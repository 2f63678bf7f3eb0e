// libFuzzer target for the repair of almost-JSON: whatever the input, the repair ends, and what it
// gives is JSON that the reader accepts; repairing that again changes nothing; valid JSON comes
// back with the same value (apart from the one repair that applies to valid text: a string that
// holds the text of a whole document is read as that document).
#include "json/reader.h"
#include "json/repair.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using morvane::json::parse;
using morvane::json::ParseResult;
using morvane::json::repair;
using morvane::json::RepairResult;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

bool holds_a_document(const ParseResult& parsed) {
    if (!parsed.value->is_string()) {
        return false;
    }
    std::string_view inner = parsed.value->as_string();
    std::size_t lead = inner.find_first_not_of(" \t\r\n");
    return lead != std::string_view::npos && (inner[lead] == '{' || inner[lead] == '[') && parse(inner).ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RepairResult result = repair(text);
    const bool utf8 = morvane::json::is_valid_utf8(text);
    if (!utf8) {
        check(!result.ok(), "text that is not UTF-8 is refused");
        return 0;
    }
    ParseResult original = parse(text);
    if (original.ok()) {
        check(result.ok(), "valid JSON is never beyond repair");
    }
    if (!result.ok()) {
        check(!result.error.empty(), "a refusal has a reason");
        return 0;
    }
    ParseResult repaired = parse(*result.text);
    check(repaired.ok(), "the repaired text is JSON");
    if (original.ok()) {
        if (holds_a_document(original)) {
            check(!result.repairs.empty(), "unwrapping a document is listed");
        } else {
            check(*repaired.value == *original.value, "valid JSON keeps its value");
            check(result.repairs.empty(), "valid JSON needs no repair");
        }
    }
    if (!holds_a_document(repaired)) {
        RepairResult again = repair(*result.text);
        check(again.ok(), "repaired text stays repairable");
        check(again.repairs.empty(), "repaired text needs no more repair");
        ParseResult twice = parse(*again.text);
        check(twice.ok() && *twice.value == *repaired.value, "a second repair keeps the value");
    }
    return 0;
}
