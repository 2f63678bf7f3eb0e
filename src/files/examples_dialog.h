// "Create from Example": one tab per built-in example, previewed beautified and highlighted.
#pragma once

#include <QDialog>
#include <vector>

class QPushButton;
class QTabWidget;

namespace morvane {

class JsonSyntaxHighlighter;

class ExamplesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExamplesDialog(bool is_light_theme, QWidget* parent = nullptr);

    QTabWidget* tabs = nullptr;
    QPushButton* create_button = nullptr;
    QPushButton* cancel_button = nullptr;

private:
    std::vector<JsonSyntaxHighlighter*> highlighters_;
};

}  // namespace morvane
