/*
 * Builds a dialog with a read-only, highlighted preview of each example above the Create and
 * Cancel buttons. It only reports acceptance or rejection; the current index of tabs, which equals
 * the index in builtin_examples, tells which example was chosen.
 */
#include "files/examples_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "editor/json_syntax_highlighter.h"
#include "files/examples.h"
#include "ui/json_text.h"

namespace morvane {

ExamplesDialog::ExamplesDialog(bool is_light_theme, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Create from Example"));
    setMinimumSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    // Created without a parent: adding it to the layout makes the dialog its parent, and the
    // dialog then deletes it.
    tabs = new QTabWidget();
    tabs->setObjectName(QStringLiteral("example_tabs"));
    for (const morvane::files::Example& example : morvane::files::builtin_examples()) {
        auto* preview = new QTextEdit();
        preview->setReadOnly(true);
        preview->setFont(QFont(QStringLiteral("Consolas"), 10));
        preview->setPlainText(json_text_for_editor(example.document));
        highlighters_.push_back(new JsonSyntaxHighlighter(preview->document(), is_light_theme));
        tabs->addTab(preview, example.name);
    }
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs);

    // The buttons get the dialog as their parent when this row is added to the main layout below.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    create_button = new QPushButton(QStringLiteral("Create"));
    create_button->setObjectName(QStringLiteral("create_button"));
    buttons->addWidget(create_button);
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    connect(create_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace morvane
