// The dialog that fetches a JSON document over HTTP(S) and previews it beautified and highlighted.
// The request runs on a worker thread while a local event loop keeps the window painting; the
// address row is disabled meanwhile, and closing the dialog cancels the request.
#pragma once

#include "json/value.h"

#include <QDialog>
#include <cstddef>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace morvane {

class JsonSyntaxHighlighter;

class OpenUrlDialog : public QDialog {
    Q_OBJECT
public:
    // Largest answer accepted: 16 MiB. Anything bigger would not preview in a usable time and is
    // refused like any other failed load.
    static constexpr std::size_t kMaxBodyBytes = std::size_t{16} * 1024 * 1024;

    explicit OpenUrlDialog(bool is_light_theme, QWidget* parent = nullptr);

    // Fetches the address of the address row. Time-outs in milliseconds, for connecting and for
    // each wait for data (10 seconds unless a caller sets them).
    void load_url();
    int timeout_ms = 10'000;

    // The value of the last successful load.
    const std::optional<morvane::json::Value>& loaded_value() const { return loaded_; }

    QComboBox* scheme_combo = nullptr;
    QLineEdit* url_edit = nullptr;
    QPushButton* load_button = nullptr;
    QTextEdit* preview = nullptr;
    QPushButton* open_button = nullptr;
    QPushButton* cancel_button = nullptr;

    void reject() override;

private:
    void show_failure(const QString& description);

    std::optional<morvane::json::Value> loaded_;
    JsonSyntaxHighlighter* highlighter_ = nullptr;
    bool loading_ = false;
    bool cancelled_ = false;
};

}  // namespace morvane
