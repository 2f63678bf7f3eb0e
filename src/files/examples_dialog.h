// "Create from Example": one tab per built-in example, previewed as highlighted JSON; "Create"
// saves the example of the current tab where the user chooses and reports the saved path.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QSettings;
class QTabWidget;
class QTextEdit;
class JsonSyntaxHighlighter;

class ExamplesDialog : public QDialog {
    Q_OBJECT
public:
    // settings: the store holding last_directory (read when asking for the file, written after
    // a successful write). The previews are coloured for the application palette's theme.
    ExamplesDialog(QSettings* settings, QWidget* parent = nullptr);
    ~ExamplesDialog() override;

    QTabWidget* tabs() const { return tabs_; }
    QTextEdit* preview(int index) const;

    // Asks for the target file and writes the example of the current tab there (beautified, through
    // QSaveFile), then stores its folder as last_directory and emits example_saved. A cancelled file
    // dialog does nothing; a failed write shows "Failed to create file: {error}". Runs when the
    // dialog is accepted ("Create").
    void create_from_current_tab();

signals:
    // The example was written to this path: the caller opens it.
    void example_saved(const QString& path);

private:
    QSettings* settings_;
    QTabWidget* tabs_ = nullptr;
    std::vector<QTextEdit*> previews_;
    std::vector<JsonSyntaxHighlighter*> highlighters_;
};
