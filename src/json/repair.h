// Repair of almost-JSON: text that people and programs write in place of JSON (comments, trailing
// commas, single quotes, unquoted keys, Python and JavaScript literals, truncated documents, JSONP
// wrappers, Markdown fences, several documents in a row, a document given as one escaped string)
// turned into JSON text that the reader accepts, keeping every value that can be kept.
// Linear in the length of the text; no Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::json {

enum class RepairKind {
    RemovedByteOrderMark,
    RemovedCodeFence,
    RemovedJsonpWrapper,
    RemovedComment,
    RemovedTrailingComma,
    RemovedExtraComma,
    InsertedComma,
    InsertedColon,
    QuotedKey,
    QuotedString,
    ReplacedQuotes,
    ReplacedLiteral,
    FixedNumber,
    EscapedControlCharacter,
    FixedEscape,
    InsertedMissingValue,
    ClosedString,
    ClosedContainer,
    CompletedLiteral,
    RemovedUnmatchedBracket,
    RemovedUnexpectedText,
    WrappedDocumentsInArray,
    UnwrappedEscapedDocument,
};

struct RepairNote {
    RepairKind kind;
    std::size_t line = 1;  // line of the broken text where the repair was made, counted from 1
};

// One line of text for a repair, e.g. "line 3: removed a trailing comma".
std::string describe(const RepairNote& note);
std::string describe(RepairKind kind);

struct RepairResult {
    std::optional<std::string> text;  // JSON text that json::parse reads; empty when beyond repair
    std::vector<RepairNote> repairs;  // in the order they were made; empty when the text was JSON
    std::string error;                // why the text is beyond repair (when !text)
    std::size_t error_line = 0;
    bool ok() const noexcept { return text.has_value(); }
};

// Repairs UTF-8 text. A text that already is JSON comes back with the same value and no repairs.
// Beyond repair: text that is not UTF-8, text holding no value at all, nesting deeper than the
// reader allows.
RepairResult repair(std::string_view utf8_text);

}  // namespace morvane::json
