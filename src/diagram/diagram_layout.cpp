#include "diagram/diagram_layout.h"

#include "json/writer.h"

#include <algorithm>
#include <utility>

namespace morvane {

namespace diagram {

namespace {

std::size_t entry_count(const json::Value& value) {
    if (value.is_object()) {
        return value.as_object().size();
    }
    if (value.is_array()) {
        return value.as_array().size();
    }
    return 0;
}

const json::Value& entry_value(const json::Value& container, std::size_t i) {
    return container.is_object() ? container.as_object()[i].value : container.as_array()[i];
}

}  // namespace

namespace {

struct Measures {
    std::size_t rows = 1;
    std::size_t width = 1;
};

// Both measures in one depth-first walk over the containers, with an explicit stack: every entry
// holding a scalar or an empty container takes a row (an entry holding a non-empty container
// shares the row of that container's first entry), and the width is the deepest level of a
// non-empty container plus one for its entries.
Measures measure(const json::Value& value) {
    struct Frame {
        const json::Value* container;
        std::size_t next;
        std::size_t depth;  // levels down to and including this container's entries
    };
    Measures m;
    if (entry_count(value) == 0) {
        return m;
    }
    m.rows = 0;
    m.width = 2;
    std::vector<Frame> stack;
    stack.push_back({&value, 0, 2});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::size_t n = entry_count(*top.container);
        if (top.next == n) {
            stack.pop_back();
            continue;
        }
        const json::Value& child = entry_value(*top.container, top.next++);
        if (entry_count(child) > 0) {
            const std::size_t depth = top.depth + 1;
            m.width = std::max(m.width, depth);
            stack.push_back({&child, 0, depth});
        } else {
            ++m.rows;
        }
    }
    return m;
}

}  // namespace

std::size_t tree_height(const json::Value& value) {
    return measure(value).rows;
}

std::size_t tree_width(const json::Value& value) {
    return measure(value).width;
}

std::string cut_text(std::string_view utf8) {
    // Counts code points by their lead bytes; the reader only lets well-formed UTF-8 in.
    std::size_t characters = 0;
    std::size_t keep_bytes = utf8.size();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (characters == kCutKeep) {
                keep_bytes = i;
            }
            ++characters;
        }
    }
    if (characters < kTextLimit) {
        return std::string(utf8);
    }
    std::string cut(utf8.substr(0, keep_bytes));
    cut += "...";
    return cut;
}

std::string value_text(const json::Value& scalar) {
    switch (scalar.kind()) {
        case json::Value::Kind::Null:
            return "None";
        case json::Value::Kind::Bool:
            return scalar.as_bool() ? "True" : "False";
        default:
            return json::display_form(scalar);
    }
}

namespace {

// How many pieces the entries of `container` make, all levels down: a key box and a connector per
// entry, and a value box per scalar entry. Reserving them up front spares the layout from moving
// a million pieces each time its list grows.
std::size_t piece_count(const json::Value& container) {
    std::size_t count = 0;
    std::vector<const json::Value*> stack{&container};
    while (!stack.empty()) {
        const json::Value* top = stack.back();
        stack.pop_back();
        const std::size_t n = entry_count(*top);
        for (std::size_t i = 0; i < n; ++i) {
            const json::Value& child = entry_value(*top, i);
            count += entry_count(child) > 0 ? 2 : 3;
            if (entry_count(child) > 0) {
                stack.push_back(&child);
            }
        }
    }
    return count;
}

}  // namespace

void lay_out_entries(const json::Value& container, double x, double y, std::vector<Piece>& out) {
    // A tidy tree read left to right: the rows are handed out in the order the entries are met,
    // depth first. An entry stands on the next free row; an entry holding a non-empty container
    // shares that row with the container's first entry, so its connector runs straight to it; an
    // entry holding a scalar or an empty container takes the row for itself. Every subtree thus
    // covers its own band of rows, and no two boxes meet.
    struct Frame {
        const json::Value* container;
        std::size_t next;
        std::size_t count;
        double x;
    };
    if (entry_count(container) == 0) {
        return;
    }
    out.reserve(out.size() + piece_count(container));
    double row = y;
    std::vector<Frame> stack;
    stack.push_back({&container, 0, entry_count(container), x});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.count) {
            stack.pop_back();
            continue;
        }
        const std::size_t i = top.next++;
        const bool in_object = top.container->is_object();
        const double column = top.x;
        std::string key =
            in_object ? cut_text(top.container->as_object()[i].key) : "[" + std::to_string(i) + "]";
        out.push_back({Piece::Kind::KeyBox, column, row, std::move(key)});
        const Piece::Kind connector = in_object ? Piece::Kind::ArrowConnector : Piece::Kind::PlainConnector;
        const json::Value& value = entry_value(*top.container, i);
        const std::size_t n = entry_count(value);
        if (n > 0) {
            out.push_back({connector, column, row, {}});
            // `top` may dangle after this push; nothing below uses it.
            stack.push_back({&value, 0, n, column + kHorizontalSpacing});
            continue;
        }
        // A scalar, or an empty container shown as "{}" or "[]" so that its connector ends on a box.
        std::string text = value.is_object()  ? std::string("{}")
                           : value.is_array() ? std::string("[]")
                                              : cut_text(value_text(value));
        out.push_back({Piece::Kind::ValueBox, column + kHorizontalSpacing, row, std::move(text)});
        out.push_back({connector, column, row, {}});
        row += kVerticalSpacing;
    }
}

Layout lay_out(const json::Value& value) {
    Layout layout;
    const Measures measures = measure(value);
    layout.height_measure = measures.rows;
    layout.width_measure = measures.width;
    const double h = static_cast<double>(layout.height_measure) * kVerticalSpacing;
    const double w = static_cast<double>(layout.width_measure) * kHorizontalSpacing;
    layout.scroll_half = 3 * std::max(w, h);
    layout.start_x = -w / 3;
    layout.start_y = -h / 2;
    lay_out_entries(value, layout.start_x, layout.start_y, layout.pieces);
    return layout;
}

}  // namespace diagram

}  // namespace morvane
