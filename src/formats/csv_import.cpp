// CSV to a document value: our own dialect detector and record reader.
//
// Dialect detection, on the whole text:
//  1. Quote character: '"' when a '"' begins a field somewhere (at the start of a line, or after
//     one of the candidate delimiters and any spaces); else '\'' when a '\'' begins a field that
//     way; else '"'.
//  2. Delimiter: the candidates are ',', ';', tab and '|', in this order. The first record that is
//     not an empty line (the header) is split with each candidate, quotes respected; candidates
//     that split it into two or more fields qualify. No candidate qualifies: the file has a single
//     column and every record is one field. One qualifies: it is the delimiter. Several qualify:
//     the one for which the most records have as many fields as the header wins, ties going to
//     the earlier candidate.
//  3. Blanks after a delimiter are skipped when every delimiter outside quoted fields that is
//     followed by anything but a line break is followed by a space (and there is at least one).
//  4. Inside a quoted field, a doubled quote character always stands for one quote.
// A text with no record at all has no delimiter to detect: that is the one failure.
//
// Mapping: the header gives the field names; every later record becomes an object of the names
// in header order mapped to the record's values as strings, null for missing values, and the key
// "null" holding an array of any surplus values. A repeated name keeps its first place and takes
// the later column's value. Empty lines are skipped everywhere, before the header too. A
// byte-order mark is an ordinary character of the first name.
//
// Budget: the missing values of a wide header become nulls, so a small text can ask for a huge
// document. The document may hold at most max(200,000, input bytes) values (objects, strings and
// nulls); beyond that the conversion fails.
#include "formats/csv_import.h"

#include "formats/convert.h"
#include "formats/out_of_memory.h"

#include <algorithm>
#include <cstring>

namespace morvane::formats {

namespace csv {

namespace {

constexpr char kCandidates[] = {',', ';', '\t', '|'};

bool is_candidate(char c) {
    return c == ',' || c == ';' || c == '\t' || c == '|';
}

// True when a quote character q at position i begins a field for some candidate delimiter.
bool begins_field(std::string_view text, std::size_t i) {
    std::size_t j = i;
    while (j > 0 && text[j - 1] == ' ') {
        --j;
    }
    if (j == 0) {
        return true;
    }
    const char before = text[j - 1];
    // Spaces before the quote count only after a delimiter; at a line start they make it literal.
    return is_candidate(before) || ((before == '\n' || before == '\r') && j == i);
}

std::optional<char> quote_beginning_field(std::string_view text, char quote) {
    std::size_t from = 0;
    while (from < text.size()) {
        const void* hit = std::memchr(text.data() + from, quote, text.size() - from);
        if (!hit) {
            return std::nullopt;
        }
        const auto i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (begins_field(text, i)) {
            return quote;
        }
        from = i + 1;
    }
    return std::nullopt;
}

// Walks the fields as the reader would with blanks skipped; a delimiter inside a quoted field is
// text, not a delimiter.
bool every_delimiter_followed_by_space(std::string_view text, char delimiter, char quote) {
    std::size_t seen = 0;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // At the start of a field (blanks after a delimiter already passed).
        if (text[i] == quote) {
            ++i;
            for (;;) {
                const void* hit = std::memchr(text.data() + i, quote, size - i);
                if (!hit) {
                    i = size;
                    break;
                }
                i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
                if (i < size && text[i] == quote) {
                    ++i;
                    continue;
                }
                break;
            }
        }
        while (i < size && text[i] != delimiter && text[i] != '\n' && text[i] != '\r') {
            ++i;
        }
        if (i == size) {
            break;
        }
        ++i;
        if (text[i - 1] != delimiter || i == size || text[i] == '\n' || text[i] == '\r') {
            continue;
        }
        if (text[i] != ' ') {
            return false;
        }
        ++seen;
        while (i < size && text[i] == ' ') {
            ++i;
        }
    }
    return seen > 0;
}

}  // namespace

bool RecordReader::next(std::vector<std::string>& fields, std::size_t& count) {
    count = 0;
    if (pos_ >= text_.size()) {
        return false;
    }
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    const char delimiter = dialect_.single_column ? '\n' : dialect_.delimiter;
    const char quote = dialect_.quote;
    std::size_t i = pos_;

    auto field = [&]() -> std::string& {
        if (count == fields.size()) {
            fields.emplace_back();
        }
        std::string& f = fields[count++];
        f.clear();
        return f;
    };

    // An empty line is a record with no fields.
    if (data[i] == '\n' || data[i] == '\r') {
        i += (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
        ++line_;
        pos_ = i;
        return true;
    }
    for (;;) {
        std::string& f = field();
        if (dialect_.skip_blanks && count > 1) {
            while (i < size && data[i] == ' ') {
                ++i;
            }
        }
        if (i < size && data[i] == quote) {
            const std::size_t start_line = line_;
            ++i;
            for (;;) {
                std::size_t run = i;
                while (run < size && data[run] != quote) {
                    if (data[run] == '\n' ||
                        (data[run] == '\r' && (run + 1 == size || data[run + 1] != '\n'))) {
                        ++line_;
                    }
                    ++run;
                }
                f.append(data + i, run - i);
                if (run == size) {
                    error_ = "the quoted field that starts on line " + std::to_string(start_line) +
                             " is never closed";
                    pos_ = size;
                    return false;
                }
                i = run + 1;
                if (i < size && data[i] == quote) {
                    f.push_back(quote);
                    ++i;
                    continue;
                }
                break;
            }
        }
        // Unquoted text, or what follows a closing quote, up to the delimiter or the line end.
        std::size_t run = i;
        while (run < size && data[run] != delimiter && data[run] != '\n' && data[run] != '\r') {
            ++run;
        }
        f.append(data + i, run - i);
        i = run;
        if (i < size && data[i] == delimiter && !dialect_.single_column) {
            ++i;
            continue;
        }
        if (i < size) {
            i += (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
            ++line_;
        }
        pos_ = i;
        return true;
    }
}

Records read_records(std::string_view text, const Dialect& dialect) {
    Records records;
    RecordReader reader(text, dialect);
    std::vector<std::string> fields;
    std::size_t count = 0;
    while (reader.next(fields, count)) {
        records.rows.emplace_back(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(count));
    }
    records.error = reader.error();
    return records;
}

Detected detect_dialect(std::string_view text) {
    Dialect dialect;
    if (quote_beginning_field(text, '"')) {
        dialect.quote = '"';
    } else if (quote_beginning_field(text, '\'')) {
        dialect.quote = '\'';
    }

    // The header: the first record that is not an empty line.
    std::vector<char> qualifying;
    std::size_t header_fields[sizeof kCandidates] = {};
    bool found_header = false;
    for (std::size_t c = 0; c < sizeof kCandidates; ++c) {
        Dialect trial = dialect;
        trial.delimiter = kCandidates[c];
        RecordReader reader(text, trial);
        std::vector<std::string> fields;
        std::size_t count = 0;
        while (reader.next(fields, count) && count == 0) {
        }
        if (count == 0) {
            continue;  // no record at all (or an error, which reading reports properly)
        }
        found_header = true;
        header_fields[c] = count;
        if (count >= 2) {
            qualifying.push_back(kCandidates[c]);
        }
    }
    if (!found_header) {
        return Detected{std::nullopt, "could not determine the delimiter: the file holds no rows"};
    }
    if (qualifying.empty()) {
        dialect.single_column = true;
        return Detected{dialect, {}};
    }
    char best = qualifying.front();
    if (qualifying.size() > 1) {
        std::size_t best_score = 0;
        for (char candidate : qualifying) {
            Dialect trial = dialect;
            trial.delimiter = candidate;
            std::size_t wanted = 0;
            for (std::size_t c = 0; c < sizeof kCandidates; ++c) {
                if (kCandidates[c] == candidate) {
                    wanted = header_fields[c];
                }
            }
            RecordReader reader(text, trial);
            std::vector<std::string> fields;
            std::size_t count = 0;
            std::size_t score = 0;
            while (reader.next(fields, count)) {
                score += count == wanted;
            }
            if (score > best_score) {
                best_score = score;
                best = candidate;
            }
        }
    }
    dialect.delimiter = best;
    dialect.skip_blanks = every_delimiter_followed_by_space(text, best, dialect.quote);
    return Detected{dialect, {}};
}

}  // namespace csv

namespace {

Converted csv_document(std::string_view text) {
    csv::Detected detected = csv::detect_dialect(text);
    if (!detected.dialect) {
        return Converted::failure(std::move(detected.error));
    }
    csv::RecordReader reader(text, *detected.dialect);
    std::vector<std::string> fields;
    std::size_t count = 0;
    std::vector<std::string> names;
    bool have_names = false;
    json::Array rows;
    // One object per line at most: reserving that keeps the array from moving while it grows. A
    // text of mostly empty lines must not reserve far more than its own size, hence the cap.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    rows.reserve(std::min(lines, text.size() / 8 + 1));
    const std::size_t value_limit = std::max<std::size_t>(200'000, text.size());
    std::size_t values = 1;
    for (std::size_t line = reader.line(); reader.next(fields, count); line = reader.line()) {
        if (count == 0) {
            continue;
        }
        if (!have_names) {
            names.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(count));
            have_names = true;
            continue;
        }
        values += 1 + std::max(count, names.size()) + (count > names.size() ? 1 : 0);
        if (values > value_limit) {
            return Converted::failure("the table holds more than " + std::to_string(value_limit) +
                                      " values (a missing value counts as a null) at line " +
                                      std::to_string(line));
        }
        json::Object row;
        row.reserve(names.size() + (count > names.size() ? 1 : 0));
        for (std::size_t i = 0; i < names.size(); ++i) {
            row.set(names[i], i < count ? json::Value(fields[i]) : json::Value());
        }
        if (count > names.size()) {
            json::Array surplus;
            surplus.reserve(count - names.size());
            for (std::size_t i = names.size(); i < count; ++i) {
                surplus.emplace_back(std::move(fields[i]));
            }
            row.set("null", json::Value(std::move(surplus)));
        }
        rows.emplace_back(std::move(row));
    }
    if (!reader.error().empty()) {
        return Converted::failure(reader.error());
    }
    return Converted::success(json::Value(std::move(rows)));
}

}  // namespace

Converted csv_to_json(std::string_view text) {
    return converted_within_memory([&] { return csv_document(text); });
}

}  // namespace morvane::formats
