#include "files/examples_dialog.h"

#include "editor/json_syntax_highlighter.h"
#include "formats/convert.h"
#include "formats/examples.h"
#include "json/writer.h"
#include "settings/settings_keys.h"
#include "ui/theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

ExamplesDialog::ExamplesDialog(QSettings* settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Create from Example"));
    setMinimumSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("examples_tabs"));
    const bool light = current_theme_is_light();
    for (const morvane::formats::Example& example : morvane::formats::examples()) {
        auto* preview = new QTextEdit(tabs_);
        preview->setReadOnly(true);
        preview->setFont(QFont(QStringLiteral("Consolas"), 10));
        // The highlighter first, so that the text is coloured as it is set.
        highlighters_.push_back(new JsonSyntaxHighlighter(preview->document(), light));
        preview->setPlainText(QString::fromStdString(morvane::json::write(example.document)));
        previews_.push_back(preview);
        tabs_->addTab(preview, QString::fromStdString(example.name));
    }
    layout->addWidget(tabs_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* create = new QPushButton(QStringLiteral("Create"), this);
    create->setObjectName(QStringLiteral("create_button"));
    create->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, &ExamplesDialog::create_from_current_tab);
}

ExamplesDialog::~ExamplesDialog() = default;

QTextEdit* ExamplesDialog::preview(int index) const {
    return index >= 0 && index < static_cast<int>(previews_.size())
               ? previews_[static_cast<std::size_t>(index)]
               : nullptr;
}

void ExamplesDialog::create_from_current_tab() {
    const std::vector<morvane::formats::Example> list = morvane::formats::examples();
    const int index = tabs_->currentIndex();
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return;
    }
    const QString start =
        settings_->value(settings_keys::last_directory, QDir::home().filePath(QStringLiteral("Desktop")))
            .toString();
    QWidget* owner = parentWidget() ? parentWidget() : this;
    const QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Save Example As"),
                                                      QDir(start).filePath(QStringLiteral("untitled.json")),
                                                      QStringLiteral("JSON files (*.json);;All files (*.*)"));
    if (path.isEmpty()) {
        return;
    }
    if (auto error =
            morvane::formats::write_json_file(path, list[static_cast<std::size_t>(index)].document)) {
        QMessageBox::critical(
            owner, QStringLiteral("Error"),
            QStringLiteral("Failed to create file: %1").arg(QString::fromStdString(*error)));
        return;
    }
    settings_->setValue(settings_keys::last_directory, QFileInfo(path).absolutePath());
    emit example_saved(path);
}
