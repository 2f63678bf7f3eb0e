// A one-line label that, when its text does not fit, shows it shortened in the middle ("start…end")
// instead of cut at its right edge, so that both the beginning and the end of a long message stay
// readable. text() keeps the whole text.
#pragma once

#include <QLabel>

namespace morvane {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as painted at the label's current width.
    QString shown_text() const;
    // Whether the text is shortened at the current width.
    bool is_elided() const { return shown_text() != text(); }

    // As narrow as an ellipsis: the layout may shorten the text rather than overflow.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane
