// CSV reading: the dialect detector and the record reader behind csv_to_json, exposed for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::formats::csv {

struct Dialect {
    char delimiter = ',';        // ignored when single_column
    bool single_column = false;  // no delimiter: each record is one field
    char quote = '"';
    bool skip_blanks = false;  // spaces right after a delimiter are dropped
};

// Detects the dialect of the whole text; the description of the failure when it cannot.
struct Detected {
    std::optional<Dialect> dialect;
    std::string error;
};
Detected detect_dialect(std::string_view text);

// Reads records one at a time. A quoted field may hold delimiters, line breaks (kept as written)
// and doubled quote characters, which stand for one; characters after its closing quote up to the
// next delimiter are kept. A quote character elsewhere is an ordinary character. A record ends at
// CR LF, LF or CR outside quotes. An empty line gives a record with no fields.
class RecordReader {
public:
    RecordReader(std::string_view text, const Dialect& dialect) : text_(text), dialect_(dialect) {}
    // Fills fields (reusing its strings) and returns true, or returns false at the end of the
    // text or on an error (then error() is set).
    bool next(std::vector<std::string>& fields, std::size_t& count);
    const std::string& error() const { return error_; }
    std::size_t line() const { return line_; }

private:
    std::string_view text_;
    Dialect dialect_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::string error_;
};

// All records of the text, empty lines included as empty records; the error text on failure.
struct Records {
    std::vector<std::vector<std::string>> rows;
    std::string error;
};
Records read_records(std::string_view text, const Dialect& dialect);

}  // namespace morvane::formats::csv
