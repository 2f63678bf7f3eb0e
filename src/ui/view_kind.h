// The four views of a document. Inside the program a view is this enum; its name ("split", "tree",
// "text", "diagram") appears only where a view is stored or shown.
#pragma once

#include <QString>
#include <optional>

namespace morvane {

enum class ViewKind { Split, Tree, Text, Diagram };

inline QString view_name(ViewKind view) {
    switch (view) {
        case ViewKind::Split:
            return QStringLiteral("split");
        case ViewKind::Tree:
            return QStringLiteral("tree");
        case ViewKind::Text:
            return QStringLiteral("text");
        case ViewKind::Diagram:
            return QStringLiteral("diagram");
    }
    return QString();
}

inline std::optional<ViewKind> view_from_name(const QString& name) {
    for (ViewKind v : {ViewKind::Split, ViewKind::Tree, ViewKind::Text, ViewKind::Diagram}) {
        if (view_name(v) == name) {
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace morvane
