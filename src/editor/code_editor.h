// The plain-text JSON editor with its line-number gutter, format-mode strip and status rows.
#pragma once

#include "editor/bracket_match.h"
#include "editor/format_mode.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui/elided_label.h"
#include "ui/json_text.h"

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QTextBlock>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class CodeEditor;
namespace editor {
class CodeFolding;
}

// What the JSON status row of an editor says about a text.
struct JsonTextCheck {
    enum class State { Empty, Valid, Invalid };
    State state = State::Empty;
    // Invalid: the reader's message with the offset, line and column counted in the whole text.
    QString message;
    int error_line = 0;  // Invalid: line of the error, counted from 1
    // Invalid: characters (not code units) before the error in the whole text.
    qsizetype error_offset = -1;
    // Whether the text reads as a value as it stands, without trimming (Valid only; whitespace that
    // JSON does not allow, such as a no-break space, may surround a valid text).
    bool reads_untrimmed = false;
};

// Validates `text`: trims Unicode whitespace, reads the rest as JSON and maps an error's position
// back into the whole text. When `value` is given and the text is valid, it receives the value read.
JsonTextCheck check_json_text(const QString& text, std::optional<morvane::json::Value>* value = nullptr);

class LineNumberArea : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberArea(CodeEditor* editor);

    void set_error_lines(const QSet<int>& lines);
    // Lines another check finds fault with (counted from 1), such as a schema: an orange square
    // where a syntax error shows its dot, which wins on a line that has both.
    void set_marked_lines(const QSet<int>& lines);
    int get_width() const;
    void set_numbers_visible(bool visible);
    void update_colors();

    CodeEditor* editor;
    QSet<int> error_lines;
    QSet<int> marked_lines;
    bool numbers_visible = true;
    QColor bg_color;
    QColor text_color;

    QSize sizeHint() const override { return QSize(get_width(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The fold marker's column: between the error dot and the numbers (which start at x = 20).
    static constexpr int kFoldMarkerCentre = 16;
    static constexpr int kFoldClickWidth = 30;
    QTextBlock block_at(int y) const;
};

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);
    // An editor whose zoom (Ctrl+wheel, Ctrl+plus/minus) is stored as the editor font size in
    // `zoom_store`.
    CodeEditor(QSettings* zoom_store, QWidget* parent);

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
    ElidedLabel* json_status_text = nullptr;
    QLabel* cursor_position_label = nullptr;
    QString current_mode = morvane::editor::format_mode_name(morvane::editor::FormatMode::Beautify);
    // The mode `current_mode` names.
    morvane::editor::FormatMode format_mode() const {
        return morvane::editor::format_mode_from_name(current_mode);
    }

    // The document's text exactly as typed. toPlainText() turns no-break spaces into spaces and
    // line separators (U+2028) into line feeds; this keeps them and only ends lines with line feeds.
    // Kept up to date with every change of the document, so that taking it costs no copy (hold on
    // to it only as long as needed: a later edit then has to copy it).
    QString document_text() const;
    // Whether `text` reads as a JSON value as it stands; answered from the last validation when it
    // was of the same text, so that reacting to an edit does not read the text twice.
    bool text_reads_as_json(const QString& text) const;
    // Whether each validation keeps the value it read, for take_validated_value() (off by default:
    // the value is a second copy of the document until it is taken).
    void set_keeps_validated_value(bool keep);
    // The value of the text as it stands, read by the validation of the latest text change, when
    // that text reads as JSON without trimming; nullopt otherwise. The value is handed over once.
    std::optional<morvane::json::Value> take_validated_value();

    // Sets a whole new text, as setPlainText() does, sized up first: the gutter and the scroll bars
    // take the width the text's line count calls for before the text goes in, so that Qt does not
    // lay out every line again for a narrower viewport afterwards. `written_from_value` says the
    // text is the writer's output for a document, which reads as JSON by construction: validation
    // then does not read it again. Returns whether the editor holds the text exactly as given (it
    // does unless the text has characters the editor turns into line breaks, such as U+2029).
    bool load_text(const QString& text, bool written_from_value = false);

    // One change of the text, as the history of edits sees it.
    struct TextEdit {
        // Set by a program (a whole text loaded, a view written from the document) rather than
        // typed: the editor's own undo was off for it.
        bool programmatic = false;
        // The text before the change, when the editor still knew it (nullptr otherwise).
        const QString* old_text = nullptr;
        // Typed edits: where, what went and what came.
        qsizetype from = 0;
        QString removed;
        QString added;
    };
    // Told of every change of the text before the editor takes it in; the editor then keeps its
    // copy of the text current, so that the next change can say what it removed.
    void set_edit_listener(std::function<void(const TextEdit&)> listener);

    // Texts of more lines than this keep the vertical scroll bar shown: they overflow any viewport,
    // and a scroll bar that comes and goes changes the viewport's width.
    static constexpr int kAlwaysScrolledLines = 10000;

    void create_status_icons();
    void update_status_style();
    void zoom_in();
    void zoom_out();

    // One level of indentation: what Enter adds after an opening bracket, what a closing bracket
    // typed on a blank line takes back, and what Tab inserts.
    QString indent_unit = QStringLiteral("    ");

    // The bracket beside the cursor and its partner, as highlighted (positions in the document).
    morvane::editor::BracketPair highlighted_brackets() const { return brackets_; }
    // Reading farther than this from the cursor to find a bracket's partner (on every cursor move)
    // gives up; jumping to the partner on request reads as far as it takes.
    static constexpr qsizetype kBracketHighlightScan = qsizetype(1) << 22;
    // Moves the cursor to just before the partner of the bracket beside it (so that the next jump
    // comes back); false when there is none.
    bool jump_to_matching_bracket();
    // Moves the cursor to where the text stops reading as JSON, shows that line and focuses the
    // editor; false when the text reads (or is empty).
    bool go_to_error();
    // Position of the validation error in the document, -1 when there is none.
    int error_position() const;

    // The object and array folds of this editor.
    morvane::editor::CodeFolding* folding = nullptr;
    void fold_all();
    void unfold_all();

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
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place_companion_areas();
    void show_json_status(const JsonTextCheck& check);
    void store_zoomed_font_size(int size);
    void update_bracket_highlight();
    bool type_closing_bracket(const QString& bracket);
    void break_line_with_indent();

    void follow_contents_change(int position, int removed, int added);
    void follow_text_copy(int position, int removed);
    void follow_line_count(int lines);

    // The document's text as document_text() gives it, once asked for, then kept in step with
    // each change; text_revision_ counts the changes.
    std::function<void(const TextEdit&)> edit_listener_;
    mutable QString text_copy_;
    mutable bool text_copy_valid_ = false;
    quint64 text_revision_ = 0;
    quint64 checked_revision_ = ~quint64(0);
    JsonTextCheck last_check;
    bool keeps_validated_value_ = false;
    std::optional<morvane::json::Value> validated_value_;
    QSettings* zoom_store_ = nullptr;
    // While load_text() sets a text: the text, whether it reads as JSON as given, and its line count.
    const QString* incoming_text_ = nullptr;
    bool incoming_reads_ = false;
    int incoming_lines_ = 0;
    morvane::editor::BracketPair brackets_;

    friend class LineNumberArea;
};

}  // namespace morvane
