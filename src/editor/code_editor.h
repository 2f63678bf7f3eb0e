// The plain-text JSON editor with its line-number gutter, format-mode strip and status rows.
#pragma once

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QWidget>

class CodeEditor;

class LineNumberArea : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberArea(CodeEditor* editor);

    void set_error_lines(const QSet<int>& lines);
    int get_width() const;
    void set_numbers_visible(bool visible);
    void update_colors();

    CodeEditor* editor;
    QSet<int> error_lines;
    bool numbers_visible = true;
    QColor bg_color;
    QColor text_color;

    QSize sizeHint() const override { return QSize(get_width(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    LineNumberArea* line_number_area = nullptr;
    QFrame* format_container = nullptr;
    QHBoxLayout* format_container_layout = nullptr;
    QButtonGroup* format_button_group = nullptr;
    QPushButton* beautify_button = nullptr;
    QPushButton* minify_button = nullptr;
    QFrame* status_container = nullptr;
    QFrame* json_status_frame = nullptr;
    QHBoxLayout* json_status_layout = nullptr;
    QFrame* cursor_status_frame = nullptr;
    QHBoxLayout* cursor_status_layout = nullptr;
    QPixmap valid_icon;
    QPixmap invalid_icon;
    QLabel* json_status_icon = nullptr;
    QLabel* json_status_text = nullptr;
    QLabel* cursor_position_label = nullptr;
    QString current_mode = QStringLiteral("beautify");

    void create_status_icons();
    void update_status_style();
    void zoom_in();
    void zoom_out();

    // Needed by the gutter, which paints in the editor's block geometry.
    QTextBlock firstVisibleBlockPublic() const { return firstVisibleBlock(); }
    QRectF blockBoundingGeometryPublic(const QTextBlock& b) const { return blockBoundingGeometry(b); }
    QRectF blockBoundingRectPublic(const QTextBlock& b) const { return blockBoundingRect(b); }
    QPointF contentOffsetPublic() const { return contentOffset(); }

public slots:
    void updateLineNumberAreaWidth();
    void updateLineNumberArea(const QRect& rect, int dy);
    void updateCursorPosition();
    void updateSelection();
    void on_theme_changed(const QPalette& palette);
    void validateJson();
    void change_mode(const QString& mode);
    void format_json(QAbstractButton* button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
