// The dialogs of broken JSON: the question when a file does not read (open its text to fix by
// hand, repair it, or cancel), and the list of repairs to accept before a repaired text replaces
// anything.
#pragma once

#include <QDialog>
#include <vector>

#include <optional>
#include <string_view>

#include "json/repair.h"
#include "json/value.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace morvane {

class BrokenJsonDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Cancel, OpenAsText, Repair };

    // `message` is the reader's error with its line and column.
    BrokenJsonDialog(const QString& file_name, const QString& message, QWidget* parent = nullptr);

    Choice choice() const { return choice_; }

    QLabel* message_label = nullptr;
    QPushButton* open_as_text_button = nullptr;
    QPushButton* repair_button = nullptr;
    QPushButton* cancel_button = nullptr;

private:
    Choice choice_ = Choice::Cancel;
};

class RepairDialog : public QDialog {
    Q_OBJECT
public:
    explicit RepairDialog(const std::vector<morvane::json::RepairNote>& repairs, QWidget* parent = nullptr);

    QLabel* summary_label = nullptr;
    QListWidget* repairs_list = nullptr;  // one line per repair: "line N: what was done"
    QPushButton* apply_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

// Repairs `text`, shows what changed and returns the repaired document when the user accepts it.
// A text beyond repair is reported in a message box. Nothing when cancelled or beyond repair.
std::optional<morvane::json::Value> repair_with_preview(std::string_view text, QWidget* parent);

}  // namespace morvane
