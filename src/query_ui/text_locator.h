// Where a value sits in the JSON text of a code editor: the range of characters (UTF-16 code units,
// as QTextCursor counts them) that the value at a location spans. The text is scanned once, skipping
// every value that is not on the way; no value is built. No widgets.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace morvane {

namespace query_ui {

// One step of a location: a member key or an array index.
struct LocationStep {
    QString key;  // when !is_index
    qsizetype index = 0;
    bool is_index = false;
};

struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;  // one past the last character
};

// The range of the value at `location` in `text`, a JSON text (blanks, including Unicode ones, may
// surround it). A repeated key locates its last occurrence, whose value the document keeps.
// nullopt when the text holds no such value (or does not read as JSON along the way).
std::optional<TextRange> locate_in_text(QStringView text, const std::vector<LocationStep>& location);

}  // namespace query_ui

}  // namespace morvane
