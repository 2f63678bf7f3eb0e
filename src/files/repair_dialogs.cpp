/*
 * Builds the two dialogs shown for text that does not read as JSON, and runs the repair itself.
 * BrokenJsonDialog changes nothing and just records which button was pressed, for its caller to
 * read through choice(). repair_with_preview repairs and parses the text first, then shows the
 * repair notes in a RepairDialog, and hands back the parsed value only after Apply.
 */
#include "files/repair_dialogs.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "json/reader.h"
#include "ui/busy_cursor.h"

namespace morvane {

BrokenJsonDialog::BrokenJsonDialog(const QString& file_name, const QString& message, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Invalid JSON"));
    auto* layout = new QVBoxLayout(this);
    message_label = new QLabel(
        QStringLiteral(
            "%1 does not read as JSON:\n%2\n\nOpen its text to fix it by hand, or let it be repaired?")
            .arg(file_name, message),
        this);
    message_label->setWordWrap(true);
    message_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_label);
    auto* buttons = new QDialogButtonBox(this);
    open_as_text_button = buttons->addButton(QStringLiteral("Open as Text"), QDialogButtonBox::AcceptRole);
    repair_button = buttons->addButton(QStringLiteral("Repair"), QDialogButtonBox::AcceptRole);
    cancel_button = buttons->addButton(QDialogButtonBox::Cancel);
    repair_button->setDefault(true);
    layout->addWidget(buttons);
    // This button and Repair both end in accept(), so the dialog's result code cannot tell them
    // apart. choice_ is set first, so it is already right when accept() emits its signals.
    connect(open_as_text_button, &QPushButton::clicked, this, [this] {
        choice_ = Choice::OpenAsText;
        accept();
    });
    connect(repair_button, &QPushButton::clicked, this, [this] {
        choice_ = Choice::Repair;
        accept();
    });
    // Rejecting leaves choice_ at its initial Choice::Cancel, and Escape takes the same way out.
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

RepairDialog::RepairDialog(const std::vector<morvane::json::RepairNote>& repairs, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Repair JSON"));
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    summary_label = new QLabel(
        repairs.empty() ? QStringLiteral("The text is already JSON: nothing to repair.")
        : repairs.size() == 1
            ? QStringLiteral("1 repair makes the text JSON:")
            : QStringLiteral("%1 repairs make the text JSON:").arg(static_cast<qulonglong>(repairs.size())),
        this);
    layout->addWidget(summary_label);
    repairs_list = new QListWidget(this);
    // Lets the view measure one item and reuse its size, which keeps thousands of rows quick to
    // lay out.
    repairs_list->setUniformItemSizes(true);
    // A text broken everywhere can need a repair for every token; the list shows the first ones.
    constexpr std::size_t kShown = 10000;
    for (std::size_t i = 0; i < repairs.size() && i < kShown; ++i) {
        repairs_list->addItem(QString::fromStdString(morvane::json::describe(repairs[i])));
    }
    // With 10,250 repairs the list gets 10,000 described rows and a last one reading "... and 250
    // more", while the summary still gives the full count.
    if (repairs.size() > kShown) {
        repairs_list->addItem(
            QStringLiteral("... and %1 more").arg(static_cast<qulonglong>(repairs.size() - kShown)));
    }
    layout->addWidget(repairs_list);
    auto* buttons = new QDialogButtonBox(this);
    apply_button = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    cancel_button = buttons->addButton(QDialogButtonBox::Cancel);
    apply_button->setDefault(true);
    layout->addWidget(buttons);
    connect(apply_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<morvane::json::Value> repair_with_preview(std::string_view text, QWidget* parent) {
    std::optional<morvane::json::Value> value;
    morvane::json::RepairResult repaired;
    {
        // The cursor object lives only in this block, so it is destroyed before a message box or
        // dialog waits for the user.
        BusyCursor busy;
        repaired = morvane::json::repair(text);
        if (repaired.ok()) {
            // The repair yields text, not a value, so the reader has to accept it too. value stays
            // empty if either step fails, and the single test below catches both.
            morvane::json::ParseResult parsed = morvane::json::parse(*repaired.text);
            if (parsed.ok()) {
                value = std::move(*parsed.value);
            }
        }
    }
    if (!value) {
        const QString reason = repaired.ok() ? QStringLiteral("the repair did not give JSON")
                                             : QStringLiteral("%1 (line %2)")
                                                   .arg(QString::fromStdString(repaired.error))
                                                   .arg(static_cast<qulonglong>(repaired.error_line));
        QMessageBox::critical(parent, QStringLiteral("Repair JSON"),
                              QStringLiteral("The text is beyond repair: %1").arg(reason));
        return std::nullopt;
    }
    // Shown even when the list of repairs is empty; the summary then says that nothing needed
    // repair.
    RepairDialog dialog(repaired.repairs, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return value;
}

}  // namespace morvane
