// I-Regexp (the interoperable regular expressions of JSONPath's match() and search()), checked
// against its grammar and run by PCRE2 in Unicode mode. No Qt.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::query {

// The PCRE2 form of an I-Regexp: '.' never matches a line feed or carriage return, '^' and '$'
// anchor at the start and the end of the text (as common implementations read them), groups do
// not capture, every other character outside escapes stands for itself. Empty when the text is
// not an I-Regexp.
std::optional<std::string> iregexp_to_pcre(std::string_view pattern);

// A compiled I-Regexp. Matching has a budget, so that no pattern runs away with the time; a
// match over the budget, or over text that is not UTF-8, counts as no match.
class IRegexp {
public:
    enum class Mode { WholeText, Anywhere };
    // Empty when the pattern is not an I-Regexp.
    static std::optional<IRegexp> compile(std::string_view pattern, Mode mode);

    bool matches(std::string_view text) const;

private:
    struct Code;
    explicit IRegexp(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
    std::shared_ptr<const Code> code_;
};

}  // namespace morvane::query
