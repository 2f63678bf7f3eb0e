#include "schema/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace morvane::schema {
namespace {

constexpr std::uint32_t kMatchLimit = 2'000'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
constexpr std::uint32_t kDepthLimit = 100'000;

struct MatchState {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kMatchLimit);
        pcre2_set_heap_limit(c, kHeapLimitKiB);
        pcre2_set_depth_limit(c, kDepthLimit);
        return c;
    }();
    ~MatchState() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
    }
};

MatchState& state() {
    thread_local MatchState s;
    return s;
}

}  // namespace

struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

Regex Regex::compile(std::string_view pattern) {
    Regex r;
    r.pattern_ = std::string(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_parens_nest_limit(context, 250);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF, &error,
                      &offset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        r.error_ = reinterpret_cast<const char*>(buffer);
        r.error_ += " at offset " + std::to_string(offset);
        return r;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is absent
    r.code_ = std::make_shared<Code>();
    r.code_->code = code;
    return r;
}

Regex::Result Regex::search(std::string_view text) const {
    if (!code_) {
        return Result::Error;
    }
    MatchState& s = state();
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, s.data,
                         s.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_NO_JIT,
                         s.data, s.context);
    }
    if (rc >= 0) {
        return Result::Match;
    }
    return rc == PCRE2_ERROR_NOMATCH ? Result::NoMatch : Result::Error;
}

}  // namespace morvane::schema
