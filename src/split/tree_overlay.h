// A dark, translucent cover over the split view's tree pane while the code pane holds text that is
// not valid JSON. It takes the mouse events itself, so no click reaches the tree beneath.
#pragma once

#include <QLabel>
#include <QWidget>

namespace morvane {

class TreeOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TreeOverlay(QWidget* parent = nullptr);

    QLabel* error_label = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane
