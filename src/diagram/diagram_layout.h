// Layout of a document value as a diagram, apart from any drawing: which boxes and connectors
// exist, where they stand and what the boxes say. Plain C++ over the document value (no Qt), so
// that it is checked without a scene and the drawing only turns pieces into scene items.
#pragma once

#include "json/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

namespace diagram {

// Geometry shared by the layout and the drawing, in scene units.
inline constexpr double kHorizontalSpacing = 300;  // left edge of a box to left edge of its value
inline constexpr double kVerticalSpacing = 100;    // between the rows of neighbouring entries
inline constexpr double kNodeWidth = 180;
inline constexpr double kNodeHeight = 50;
inline constexpr double kNodeRadius = 10;
// Box texts of this many characters or more are cut to kCutKeep characters and "...".
inline constexpr std::size_t kTextLimit = 25;
inline constexpr std::size_t kCutKeep = 22;

struct Piece {
    enum class Kind : std::uint8_t {
        KeyBox,          // bold box: an object key or an array index "[i]"
        ValueBox,        // normal box: the text of a scalar
        ArrowConnector,  // object member: line with an open arrowhead
        PlainConnector,  // array element: line without arrowhead
    };
    Kind kind;
    // Boxes: the top-left corner. Connectors: the top-left corner of the entry box they leave, so
    // the line runs from (x + 180, y + 25) to (x + 300, y + 25).
    double x;
    double y;
    std::string text;  // boxes only, already cut

    bool is_box() const noexcept { return kind == Kind::KeyBox || kind == Kind::ValueBox; }
};

// Height measure: the rows the drawing takes, one per entry holding a scalar or an empty container
// (all levels down), at least 1; a scalar counts 1.
std::size_t tree_height(const json::Value& value);
// Width measure: 1 for a scalar or an empty container, else 1 + the largest measure among its
// entries. Visits every value once without recursion, so any nesting depth is safe.
std::size_t tree_width(const json::Value& value);

// The text of a box as shown: whole below kTextLimit Unicode characters, else cut.
std::string cut_text(std::string_view utf8);
// The text of a scalar's value box (before cutting): strings as they are, numbers as the writer
// writes them (nan, inf, -inf for the non-finite ones), "True", "False", "None".
std::string value_text(const json::Value& scalar);

// The entries of one object or array whose first box stands at (x, y), appended to `out` in
// drawing order (later pieces lie over earlier ones). Nothing for a scalar. Each entry gets as many
// rows, kVerticalSpacing apart, as its subtree needs: its own row when it holds a scalar or an
// empty container (whose value box shows "{}" or "[]"), else the rows of the container's entries,
// the first of which stands on the entry's own row. Walks the value without recursion.
void lay_out_entries(const json::Value& container, double x, double y, std::vector<Piece>& out);

// The whole drawing of a document value.
struct Layout {
    std::size_t height_measure = 1;
    std::size_t width_measure = 1;
    double start_x = 0;  // where the first box stands
    double start_y = 0;
    double scroll_half = 0;  // R: the scrollable area is (-R, -R, 2R, 2R)
    std::vector<Piece> pieces;
};
Layout lay_out(const json::Value& value);

}  // namespace diagram

}  // namespace morvane
