// Regular expressions of schemas ("pattern", "patternProperties", format "regex"), run by PCRE2 in
// UTF-8 mode with the ECMAScript readings that PCRE2 offers (\uXXXX escapes, "$" only at the end,
// ASCII \d and \w). Every match runs under a step and memory budget, so that a pathological pattern
// ends with an error instead of hanging.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace morvane::schema {

class Regex {
public:
    enum class Result { Match, NoMatch, Error };

    static Regex compile(std::string_view pattern);

    bool ok() const { return code_ != nullptr; }
    const std::string& error() const { return error_; }  // why the pattern did not compile
    const std::string& pattern() const { return pattern_; }
    // Unanchored search, as schemas mean it. Error when the budget ran out or the text is not UTF-8.
    Result search(std::string_view text) const;

private:
    struct Code;
    std::shared_ptr<Code> code_;
    std::string pattern_;
    std::string error_;
};

}  // namespace morvane::schema
