// The one document the window holds: its value, the file it belongs to and whether it has unsaved
// changes. Whoever shows or guards the document follows it through the signals.
#pragma once

#include "json/value.h"

#include <QObject>
#include <QString>
#include <optional>

namespace morvane {

namespace ui {

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr) : QObject(parent) {}

    // Read and written in place by the views and the editing (a large value is never copied).
    morvane::json::Value value{morvane::json::Object{}};
    // The document's file; none for a document that has not been saved yet.
    std::optional<QString> path;
    // Whether the document differs from its file.
    bool modified = false;

    // A document taken from a file (unmodified) or restored, or a text that does not read taken to
    // be fixed (modified): `value`, `path` and the flag replace the old ones.
    void open(morvane::json::Value new_value, std::optional<QString> new_path, bool new_modified = false) {
        value = std::move(new_value);
        path = std::move(new_path);
        set_modified(new_modified);
        emit opened();
    }
    // The value read again (revert, reload) or taken from a view; the path stays.
    void replace(morvane::json::Value new_value) {
        value = std::move(new_value);
        emit replaced();
    }
    // The document closed: an empty object, no file and nothing unsaved.
    void close() {
        value = morvane::json::Value(morvane::json::Object{});
        path.reset();
        set_modified(false);
        emit closed();
    }
    // Sets the flag; said every time, also when it does not change (the title follows it).
    void set_modified(bool m) {
        modified = m;
        emit modified_changed(m);
    }

signals:
    void opened();
    void replaced();
    void closed();
    void modified_changed(bool modified);
};

}  // namespace ui

}  // namespace morvane
