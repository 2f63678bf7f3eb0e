/*
 * Extends a plain text edit into a JSON editor, with a gutter, a format strip and status rows
 * placed in the margins around the viewport. A document change first reaches
 * follow_contents_change(), which tells the edit listener and then patches a cached copy of the
 * text; textChanged comes after it and has validateJson() check that copy and refresh the status
 * rows. A revision counter ties the last check to the text it was made on. load_text() hands facts
 * about the incoming text to these slots through members that are set only while setPlainText()
 * runs.
 */
#include "editor/code_editor.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "editor/auto_indent.h"
#include "editor/code_folding.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ui/icon_tint.h"
#include "ui/json_text.h"
#include "ui/long_work.h"
#include "ui/resources.h"
#include "ui/settings_keys.h"
#include "ui/theme.h"

namespace morvane {

namespace {

constexpr int kFormatStripHeight = 26;
// Has to stay the height of two status rows (2 × 25), because the JSON row and the cursor row are
// stacked in it without spacing.
constexpr int kStatusAreaHeight = 50;
constexpr int kStatusRowHeight = 25;

// Built once for both themes: the error row does not follow light or dark, which is why its text
// and icon are plain white.
const QString kErrorRowStyle =
    QStringLiteral("QFrame { background-color: %1; padding: 2px; font-size: 12px; }")
        .arg(status_colors::error_background().name(QColor::HexRgb));

// Only the four characters that JSON allows between tokens; a no-break space, for instance, is not
// one of them.
bool is_json_whitespace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool all_json_whitespace(QStringView text) {
    return std::all_of(text.begin(), text.end(), is_json_whitespace);
}

// Replaces every U+2029 by a line feed. This runs over the whole text on every keystroke, so eight
// units at a time where the processor allows (QString::replace() takes ten times as long).
void paragraph_separators_to_line_feeds(char16_t* units, qsizetype n) {
    // Both loops share `i`, so the second one takes up where the first stops. With 19 units the
    // vector loop handles 0 to 15 and the plain loop 16 to 18; without SSE2 the plain loop does
    // the whole text.
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i separator = _mm_set1_epi16(static_cast<short>(0x2029));
    const __m128i line_feed = _mm_set1_epi16(u'\n');
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i found = _mm_cmpeq_epi16(v, separator);
        // A matching lane of `found` is all ones, so the line feed is taken there and the old unit
        // elsewhere. A group without a separator is not written back.
        if (_mm_movemask_epi8(found) != 0) {
            v = _mm_or_si128(_mm_and_si128(found, line_feed), _mm_andnot_si128(found, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), v);
        }
    }
#endif
    for (; i < n; ++i) {
        if (units[i] == 0x2029) {
            units[i] = u'\n';
        }
    }
}

// Characters in `text`, a surrogate pair counting once.
qsizetype character_count(QStringView text) {
    // Starts from the number of code units and takes one off for each complete pair. A surrogate
    // without its partner still counts as one character.
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

}  // namespace

// Parses the trimmed text but reports an error in terms of the untrimmed one. `value` is written
// only when the text is valid, so a caller that reuses an optional has to reset it first, as
// validateJson() does.
JsonTextCheck check_json_text(const QString& text, std::optional<morvane::json::Value>* value) {
    JsonTextCheck check;
    const QStringView trimmed = morvane::ui::trimmed(text);
    // The pointer difference is the length of the removed prefix. It holds only because `trimmed`
    // is a view into the buffer of `text`; a trimmed copy would make it meaningless.
    const qsizetype begin = trimmed.data() - text.constData();
    const qsizetype end = begin + trimmed.size();
    if (begin == end) {
        check.state = JsonTextCheck::State::Empty;
        return check;
    }
    morvane::json::ParseResult result = morvane::json::parse(morvane::ui::to_utf8(trimmed));
    if (result.ok()) {
        check.state = JsonTextCheck::State::Valid;
        // True when trimming took off nothing but JSON whitespace, so that the whole text would
        // also read as JSON without being trimmed.
        check.reads_untrimmed = all_json_whitespace(QStringView(text).first(begin)) &&
                                all_json_whitespace(QStringView(text).sliced(end));
        if (value != nullptr) {
            *value = std::move(result.value);
        }
        return check;
    }

    // Every whitespace character is in the basic plane, so the removed prefix has as many
    // characters as code units. Only its line feeds change the line and column.
    const morvane::json::ParseError& error = result.error;
    const QStringView prefix = QStringView(text).first(begin);
    const qsizetype prefix_line_feeds = prefix.count(u'\n');
    const std::size_t offset = error.offset + static_cast<std::size_t>(begin);
    const std::size_t line = error.line + static_cast<std::size_t>(prefix_line_feeds);
    std::size_t column = error.column;
    if (error.line == 1) {
        // On the trimmed text's first line: count from the last line feed of the prefix, if any.
        const qsizetype last_line_feed = prefix.lastIndexOf(u'\n');
        column = last_line_feed < 0 ? offset + 1 : offset - static_cast<std::size_t>(last_line_feed);
    }
    check.state = JsonTextCheck::State::Invalid;
    check.error_line = static_cast<int>(line);
    check.error_offset = static_cast<qsizetype>(offset);
    check.message = QStringLiteral("%1: line %2 column %3 (char %4)")
                        .arg(QString::fromStdString(error.description))
                        .arg(line)
                        .arg(column)
                        .arg(offset);
    return check;
}

// --- LineNumberArea ------------------------------------------------------------------------------

LineNumberArea::LineNumberArea(CodeEditor* editor) : QWidget(editor), editor(editor) {
    // paletteChanged is deprecated in Qt 6, so the warning is silenced around this one connection.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, &LineNumberArea::update_colors);
    QT_WARNING_POP
    update_colors();
    resize(get_width(), height());
}

// Line numbers here are one-based, like those of JsonTextCheck; paintEvent() adds one to the block
// number before it looks them up.
void LineNumberArea::set_error_lines(const QSet<int>& lines) {
    error_lines = lines;
    update();
}

void LineNumberArea::set_marked_lines(const QSet<int>& lines) {
    // An unchanged set costs no repaint, so callers may pass the same lines again freely.
    if (lines == marked_lines) {
        return;
    }
    marked_lines = lines;
    update();
}

// The gutter grows with the number of digits in the line count. While load_text() runs,
// incoming_lines_ takes part too, so the width suits the new text before its blocks exist: 12000
// incoming lines are divided down through 1200, 120 and 12 to 1, which gives 5 digits.
int LineNumberArea::get_width() const {
    if (!numbers_visible) {
        return 25;
    }
    int digits = 1;
    for (int count = std::max({1, editor->blockCount(), editor->incoming_lines_}); count >= 10; count /= 10) {
        ++digits;
    }
    return 35 + digits * editor->fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

// The editor's viewport margin is derived from this width, so it has to be set again whenever the
// numbers appear or go.
void LineNumberArea::set_numbers_visible(bool visible) {
    numbers_visible = visible;
    resize(get_width(), height());
    editor->updateLineNumberAreaWidth();
}

// The colours are kept in members for paintEvent(), so they have to be fetched again here when the
// palette changes.
void LineNumberArea::update_colors() {
    const bool light = current_theme_is_light();
    bg_color = status_colors::row_background(light);
    text_color = status_colors::row_text(light);
    update();
}

// Walks from the first visible block down to the end of the exposed area, adding up block heights,
// so the cost depends on the lines on screen and not on the length of the document. `number` is
// counted along with the blocks, hidden ones included, to stay equal to the block's own number.
void LineNumberArea::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    QPainter painter(this);
    painter.fillRect(exposed, bg_color);

    const int line_height = editor->fontMetrics().height();
    const int number_width = width() - 25;
    QTextBlock block = editor->firstVisibleBlockPublic();
    int number = block.blockNumber();
    qreal top = editor->blockBoundingGeometryPublic(block).translated(editor->contentOffsetPublic()).top();
    qreal bottom = top + editor->blockBoundingRectPublic(block).height();
    while (block.isValid() && top <= exposed.bottom()) {
        if (block.isVisible() && bottom >= exposed.top()) {
            const int y = static_cast<int>(top);
            // The error dot comes before the square mark: a line in both sets shows only the dot,
            // as the two share the same place.
            if (error_lines.contains(number + 1)) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0xe7, 0x4c, 0x3c));
                painter.drawEllipse(QPoint(8, y + line_height / 2), 4, 4);
                painter.restore();
            } else if (marked_lines.contains(number + 1)) {
                painter.fillRect(4, y + line_height / 2 - 4, 8, 8, QColor(0xe6, 0x7e, 0x22));
            }
            if (numbers_visible) {
                painter.setPen(text_color);
                // The box starts at 20 and is 25 narrower than the gutter, so the right-aligned
                // digits end 5 pixels before the text.
                painter.drawText(20, y, number_width, line_height, Qt::AlignRight,
                                 QString::number(number + 1));
            }
            if (editor->folding->opens_fold(block)) {
                // Pointing down while the lines below are shown, to the right while folded.
                const bool folded = editor->folding->is_folded(number);
                const QPointF c(kFoldMarkerCentre, y + line_height / 2.0);
                QPainterPath arrow;
                if (folded) {
                    arrow.moveTo(c + QPointF(-2, -3.5));
                    arrow.lineTo(c + QPointF(2.5, 0));
                    arrow.lineTo(c + QPointF(-2, 3.5));
                } else {
                    arrow.moveTo(c + QPointF(-3.5, -2));
                    arrow.lineTo(c + QPointF(3.5, -2));
                    arrow.lineTo(c + QPointF(0, 2.5));
                }
                arrow.closeSubpath();
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(text_color);
                painter.drawPath(arrow);
                painter.restore();
            }
        }
        block = block.next();
        ++number;
        // Lines hidden by a fold take no room; asking for their geometry would lay each one out.
        while (block.isValid() && !block.isVisible()) {
            block = block.next();
            ++number;
        }
        // The next visible block starts exactly where this one ended, because the hidden blocks
        // just passed over add no height.
        top = bottom;
        bottom = top + editor->blockBoundingRectPublic(block).height();
    }
}

// Maps a height in the gutter to the visible block there, using the same geometry as paintEvent().
// A block owns its top edge but not its bottom one, so a point on the border belongs to the lower
// block. Below the last line the result is an invalid block, which callers must test for.
QTextBlock LineNumberArea::block_at(int y) const {
    QTextBlock block = editor->firstVisibleBlockPublic();
    qreal top = editor->blockBoundingGeometryPublic(block).translated(editor->contentOffsetPublic()).top();
    while (block.isValid() && top <= y) {
        if (!block.isVisible()) {
            block = block.next();
            continue;
        }
        const qreal bottom = top + editor->blockBoundingRectPublic(block).height();
        if (y < bottom) {
            return block;
        }
        block = block.next();
        top = bottom;
    }
    return {};
}

void LineNumberArea::mousePressEvent(QMouseEvent* event) {
    // Only the strip that holds the fold markers reacts, and only beside a line that opens a fold.
    // Other presses go on to the base class.
    if (event->button() == Qt::LeftButton && event->position().x() < kFoldClickWidth) {
        const QTextBlock block = block_at(static_cast<int>(event->position().y()));
        if (block.isValid() && editor->folding->opens_fold(block)) {
            editor->folding->toggle(block.blockNumber());
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// --- CodeEditor ----------------------------------------------------------------------------------

CodeEditor::CodeEditor(QSettings* zoom_store, QWidget* parent) : CodeEditor(parent) {
    zoom_store_ = zoom_store;
}

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    // Has to exist before the slots below are connected, since updateLineNumberAreaWidth() and
    // updateLineNumberArea() use it without a null test.
    line_number_area = new LineNumberArea(this);

    format_container = new QFrame(this);
    format_container->setFrameShape(QFrame::NoFrame);
    format_container_layout = new QHBoxLayout(format_container);
    format_container_layout->setContentsMargins(4, 2, 4, 2);
    format_container_layout->setSpacing(4);
    format_button_group = new QButtonGroup(this);
    // In an exclusive group, checking one button unchecks the other. change_mode() relies on this
    // and only ever checks a button.
    format_button_group->setExclusive(true);
    beautify_button = new QPushButton(QStringLiteral("Beautify"), format_container);
    beautify_button->setFixedSize(60, 22);
    beautify_button->setCheckable(true);
    beautify_button->setChecked(true);
    minify_button = new QPushButton(QStringLiteral("Compact"), format_container);
    minify_button->setFixedSize(60, 22);
    minify_button->setCheckable(true);
    format_button_group->addButton(beautify_button);
    format_button_group->addButton(minify_button);
    format_container_layout->addWidget(beautify_button);
    format_container_layout->addWidget(minify_button);
    format_container_layout->addStretch();

    status_container = new QFrame(this);
    status_container->setFrameShape(QFrame::NoFrame);
    auto* status_layout = new QVBoxLayout(status_container);
    status_layout->setContentsMargins(0, 0, 0, 0);
    status_layout->setSpacing(0);

    json_status_frame = new QFrame(status_container);
    json_status_frame->setFrameShape(QFrame::NoFrame);
    json_status_frame->setFixedHeight(kStatusRowHeight);
    json_status_layout = new QHBoxLayout(json_status_frame);
    json_status_layout->setContentsMargins(4, 0, 8, 0);
    json_status_layout->setAlignment(Qt::AlignVCenter);

    cursor_status_frame = new QFrame(status_container);
    cursor_status_frame->setFrameShape(QFrame::NoFrame);
    cursor_status_frame->setFixedHeight(kStatusRowHeight);
    cursor_status_layout = new QHBoxLayout(cursor_status_frame);
    cursor_status_layout->setContentsMargins(8, 0, 8, 0);

    status_layout->addWidget(json_status_frame);
    status_layout->addWidget(cursor_status_frame);

    json_status_icon = new QLabel(json_status_frame);
    json_status_icon->setFixedSize(16, 16);
    json_status_icon->setAlignment(Qt::AlignVCenter);
    // A narrow pane shortens a long error message in its middle, keeping the line and column at its
    // end; the whole message is the row's tooltip.
    json_status_text = new ElidedLabel(json_status_frame);
    json_status_text->setAlignment(Qt::AlignVCenter);
    json_status_layout->addWidget(json_status_icon, 0, Qt::AlignVCenter);
    // The stretch factor gives the message the rest of the row, so its room to be shown follows
    // the width of the pane.
    json_status_layout->addWidget(json_status_text, 1, Qt::AlignVCenter);

    cursor_position_label = new QLabel(cursor_status_frame);
    cursor_status_layout->addWidget(cursor_position_label);
    cursor_status_layout->addStretch();

    // Set ahead of the connections because updateCursorPosition() asks for the format mode to
    // choose how it counts columns.
    current_mode = morvane::editor::format_mode_name(morvane::editor::FormatMode::Beautify);

    // A click on the error message (or its icon) goes to the error.
    for (QWidget* w : {static_cast<QWidget*>(json_status_frame), static_cast<QWidget*>(json_status_icon),
                       static_cast<QWidget*>(json_status_text)}) {
        // Mouse events go to the innermost widget first, so the frame and both of its labels each
        // need the filter.
        w->installEventFilter(this);
    }

    update_status_style();
    // validateJson() at the end of this constructor puts one of these icons into the status row,
    // so they have to be ready by then.
    create_status_icons();

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, &CodeEditor::on_theme_changed);
    QT_WARNING_POP
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::follow_line_count);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateCursorPosition);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::update_bracket_highlight);
    connect(this, &QPlainTextEdit::selectionChanged, this, &CodeEditor::updateSelection);
    // This connection belongs to the current document object. Giving the editor another document
    // would leave the cached text unfollowed unless the connection were made again.
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::follow_contents_change);
    // The document emits contentsChange ahead of the signal behind textChanged, so the cached copy
    // and its revision are already up to date when validateJson() asks for the text.
    connect(this, &QPlainTextEdit::textChanged, this, &CodeEditor::validateJson);
    // A button emits its own clicked() before its group emits buttonClicked(), so change_mode()
    // has run by the time format_json() replaces the text and moves the cursor. The column shown
    // afterwards is therefore counted in the new mode.
    connect(format_button_group, &QButtonGroup::buttonClicked, this, &CodeEditor::format_json);
    connect(beautify_button, &QPushButton::clicked, this, [this] {
        change_mode(morvane::editor::format_mode_name(morvane::editor::FormatMode::Beautify));
    });
    connect(minify_button, &QPushButton::clicked, this,
            [this] { change_mode(morvane::editor::format_mode_name(morvane::editor::FormatMode::Minify)); });

    document()->setDocumentMargin(5);
    // The gutter uses this in painting and in mouse presses without a null test, so it has to be
    // there before the editor is first shown.
    folding = new morvane::editor::CodeFolding(this);
    updateLineNumberAreaWidth();
    // Gives the still empty editor its first status, which also disables both format buttons.
    validateJson();
}

// Returns the cached copy, building it first if an edit has dropped it. Between edits, repeated
// calls do not go back to the document.
QString CodeEditor::document_text() const {
    if (!text_copy_valid_) {
        // toRawText() keeps no-break spaces, which toPlainText() would turn into ordinary ones;
        // the check has to see the characters that are really there. The price is the separators,
        // replaced below.
        text_copy_ = document()->toRawText();
        // Blocks are separated by paragraph separators; a typed U+2029 always becomes a block
        // break, so every one of them stands for a line feed.
        paragraph_separators_to_line_feeds(reinterpret_cast<char16_t*>(text_copy_.data()), text_copy_.size());
        text_copy_valid_ = true;
    }
    return text_copy_;
}

// Answers from the last check when that check was made on the present revision and `text` is what
// the editor holds. Otherwise the text is parsed here. The revision is compared first because it
// is far cheaper than comparing two long strings.
bool CodeEditor::text_reads_as_json(const QString& text) const {
    if (checked_revision_ == text_revision_ && text == document_text()) {
        return last_check.state == JsonTextCheck::State::Valid && last_check.reads_untrimmed;
    }
    return read_json_text(text).ok();
}

void CodeEditor::set_edit_listener(std::function<void(const TextEdit&)> listener) {
    edit_listener_ = std::move(listener);
    if (edit_listener_) {
        // Called only to fill the cache, so that the first edit reported to the listener can
        // already offer the old text.
        document_text();
    }
}

// The listener has to be called before the copy is patched, because it is shown the text from
// before the edit. `old_text` points straight at the cached copy, so it is good only during the
// call; a listener that needs it later must copy it.
void CodeEditor::follow_contents_change(int position, int removed, int added) {
    if (edit_listener_) {
        TextEdit edit;
        // setPlainText() fills a document with undo switched off, which is how a text replaced as
        // a whole is told from typing, even when it does not come through load_text(). Such an
        // edit carries no position or pieces.
        edit.programmatic = incoming_text_ != nullptr || !document()->isUndoRedoEnabled();
        edit.old_text = text_copy_valid_ ? &text_copy_ : nullptr;
        if (!edit.programmatic && text_copy_valid_) {
            const qsizetype size = document()->characterCount() - 1;
            const qsizetype old_size = text_copy_.size();
            const qsizetype taken = std::clamp<qsizetype>(removed, 0, old_size - position);
            // The inserted length is worked out from the sizes, not taken from `added`. Example:
            // "abc" replaced by "xy" may arrive as 4 removed at position 0, counting the final
            // separator. `taken` is held to 3, and `put` is 2 - (3 - 3) = 2.
            const qsizetype put = size - (old_size - taken);
            if (position >= 0 && position <= old_size && put >= 0 && position + put <= size) {
                edit.from = position;
                edit.removed = text_copy_.mid(position, taken);
                if (put > 0) {
                    QTextCursor cursor(document());
                    cursor.setPosition(position);
                    cursor.setPosition(static_cast<int>(position + put), QTextCursor::KeepAnchor);
                    edit.added = cursor.selectedText();
                    paragraph_separators_to_line_feeds(reinterpret_cast<char16_t*>(edit.added.data()),
                                                       edit.added.size());
                }
            } else {
                // The counts do not fit the copy, so it is not offered as the old text either.
                edit.old_text = nullptr;
            }
        }
        edit_listener_(edit);
    }
    (void)added;
    follow_text_copy(position, removed);
    // With a listener the copy must be there before the next edit, since after that edit the old
    // text can no longer be had. Without one it is rebuilt only when somebody asks.
    if (edit_listener_ && !text_copy_valid_) {
        document_text();
    }
}

// Brings the cached copy in line with the document after an edit: it adopts the text being loaded,
// patches the changed range, or drops the copy so that document_text() builds it afresh. Dropping
// is the fallback whenever a patch cannot be shown to fit.
void CodeEditor::follow_text_copy(int position, int removed) {
    // Counted up on each of the paths below, so a check made before this edit no longer passes for
    // one of the present text.
    ++text_revision_;
    if (incoming_text_ != nullptr) {
        // The whole text replaced by load_text(), which made sure that the editor holds it as given.
        text_copy_ = *incoming_text_;
        text_copy_valid_ = true;
        return;
    }
    if (!text_copy_valid_) {
        return;
    }
    // The counts may include the separator after the last block, which the text does not hold:
    // the part added is what makes the sizes agree.
    const qsizetype size = document()->characterCount() - 1;
    const qsizetype old_size = text_copy_.size();
    const qsizetype from = position;
    const qsizetype taken = std::min<qsizetype>(removed, old_size - from);
    const qsizetype put = size - (old_size - taken);
    // A patch is made only if both ranges lie inside their texts. `taken` turns negative when
    // `from` is past the old end, which lands here too.
    if (from < 0 || from > old_size || taken < 0 || put < 0 || from + put > size) {
        text_copy_valid_ = false;
        text_copy_.clear();
        return;
    }
    // Both limits must be passed. In a text of 20000 units a quarter is 5000, so a paste of 4500
    // is still patched in and one of 6000 drops the copy; up to 4096 units are patched in whatever
    // the size.
    if (put > 4096 && put > size / 4) {
        // Most of the text is new (a whole text set, say): copied afresh when next asked for,
        // which is quicker than collecting the new part.
        text_copy_valid_ = false;
        text_copy_.clear();
        return;
    }
    QString piece;
    if (put > 0) {
        QTextCursor cursor(document());
        // Setting the position and then moving it with KeepAnchor selects exactly the inserted
        // range, so only that part is read from the document.
        cursor.setPosition(static_cast<int>(from));
        cursor.setPosition(static_cast<int>(from + put), QTextCursor::KeepAnchor);
        piece = cursor.selectedText();
        paragraph_separators_to_line_feeds(reinterpret_cast<char16_t*>(piece.data()), piece.size());
    }
    text_copy_.replace(from, taken, piece);
}

namespace {

struct TextLines {
    // An empty text is still one line, just as an empty document has one block.
    int lines = 1;
    // Whether the text has characters that the editor's document turns into line breaks besides
    // the line feed: a carriage return, U+2029, or the frame marks U+FDD0 and U+FDD1.
    bool other_breaks = false;
};

// Collects both facts in one pass, without leaving early, because the line count needs the whole
// text anyway.
TextLines lines_of(const QString& text) {
    TextLines result;
    qsizetype line_feeds = 0;
    bool other = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        line_feeds += c == u'\n';
        other = other || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
    }
    // The count is capped at the largest int, as block counts and line numbers are ints.
    result.lines = static_cast<int>(std::min<qsizetype>(line_feeds + 1, std::numeric_limits<int>::max()));
    result.other_breaks = other;
    return result;
}

}  // namespace

// Replaces the whole text and returns whether the document holds it exactly as given; false means
// that some characters became line breaks. `written_from_value` is the caller's word that the text
// is valid JSON, and it spares the parse. It is ignored for a text with other breaks, since the
// document's text then differs from the one vouched for.
bool CodeEditor::load_text(const QString& text, bool written_from_value) {
    const TextLines shape = lines_of(text);
    incoming_lines_ = shape.lines;
    // The scroll bar policy and gutter width are settled for the new line count before the text
    // arrives, so that it is not laid out at one width and then again at another.
    follow_line_count(shape.lines);
    updateLineNumberAreaWidth();
    if (!shape.other_breaks) {
        // Only a pointer is kept, not a copy. It is read by the slots that run inside
        // setPlainText(), while the caller's string is certain to be alive.
        incoming_text_ = &text;
        incoming_reads_ = written_from_value;
    }
    setPlainText(text);
    // Has to be cleared as soon as the text is in: a later edit would otherwise be taken for part
    // of this load, and the pointer could outlive the string.
    incoming_text_ = nullptr;
    incoming_reads_ = false;
    incoming_lines_ = 0;
    return !shape.other_breaks;
}

// Above kAlwaysScrolledLines the bar stays on, so that its coming and going cannot change the
// width of the viewport in a long document.
void CodeEditor::follow_line_count(int lines) {
    const Qt::ScrollBarPolicy policy =
        lines > kAlwaysScrolledLines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    if (verticalScrollBarPolicy() != policy) {
        setVerticalScrollBarPolicy(policy);
    }
}

void CodeEditor::updateLineNumberAreaWidth() {
    const int width = line_number_area->get_width();
    // The margins come first, because place_companion_areas() reads the viewport geometry that
    // results from them.
    setViewportMargins(width, kFormatStripHeight, 0, kStatusAreaHeight);
    place_companion_areas();
}

// On scrolling, the pixels already painted are moved along and only the strip laid bare is painted
// again. Any other update repaints the whole gutter.
void CodeEditor::updateLineNumberArea(const QRect& /*rect*/, int dy) {
    if (dy != 0) {
        line_number_area->scroll(0, dy);
    } else {
        line_number_area->update();
    }
}

void CodeEditor::place_companion_areas() {
    const QRect cr = contentsRect();
    const int gutter_width = line_number_area->get_width();
    format_container->setGeometry(cr.left() + gutter_width, cr.top(), 140, kFormatStripHeight);
    // The status rows take the bottom margin of the viewport, which lies above the horizontal
    // scroll bar whenever that shows; the gutter runs beside the viewport.
    const QRect view = viewport()->geometry();
    line_number_area->setGeometry(cr.left(), view.top(), gutter_width, view.height());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a viewport with top 26
    // and height 300 has its bottom at 325, and the status rows start at 326.
    status_container->setGeometry(cr.left(), view.bottom() + 1, cr.width(), kStatusAreaHeight);
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    if (lineWrapMode() == QPlainTextEdit::NoWrap && event->size().width() > event->oldSize().width()) {
        // Lines that do not wrap keep their layout at any width, and the width Qt lays them out at
        // only sets the least width of the document, which a wider viewport covers anyway. Qt would
        // lay out every line again (and keep a layout object for each of them ever after): passed on
        // as a change of height only.
        QResizeEvent height_only(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QPlainTextEdit::resizeEvent(&height_only);
    } else {
        QPlainTextEdit::resizeEvent(event);
    }
    // Comes after the base class, which sets the new viewport geometry that the gutter and status
    // rows are placed by.
    updateLineNumberAreaWidth();
}

void CodeEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The digit advance follows the font, so a zoom step re-measures the gutter at once.
    if (event->type() == QEvent::FontChange && line_number_area != nullptr) {
        updateLineNumberAreaWidth();
    }
}

// Builds the whole label anew from the cursor, and also serves selection changes through
// updateSelection().
void CodeEditor::updateCursorPosition() {
    const QTextCursor cursor = textCursor();
    const int line = cursor.blockNumber() + 1;
    // columnNumber() counts from the start of a wrapped row, and compact text is wrapped. There
    // the position in the whole document is shown instead: a cursor at position 12 gives column
    // 13.
    const int column = format_mode() == morvane::editor::FormatMode::Minify ? cursor.position() + 1
                                                                            : cursor.columnNumber() + 1;
    QString text = QStringLiteral("Line: %1    Column: %2").arg(line).arg(column);
    if (cursor.hasSelection()) {
        // selectedText() has one separator for each line break, so a break counts as one
        // character.
        text += QStringLiteral("    Selected: %1").arg(character_count(cursor.selectedText()));
    }
    cursor_position_label->setText(text);
}

void CodeEditor::updateSelection() {
    updateCursorPosition();
}

// Sets the theme's colours on both status rows and the format buttons. In the constructor it runs
// before validateJson(), which then restyles the JSON row by its state.
void CodeEditor::update_status_style() {
    const bool light = current_theme_is_light();
    const QString row_style =
        QStringLiteral("QFrame { background-color: %1; color: %2; padding: 2px; font-size: 12px; }")
            .arg(status_colors::row_background(light).name(QColor::HexRgb).toUpper(),
                 status_colors::row_text(light).name(QColor::HexRgb).toUpper());
    json_status_frame->setStyleSheet(row_style);
    cursor_status_frame->setStyleSheet(row_style);

    const QString disabled_colours = light ? QStringLiteral(
                                                 "color: rgba(0, 0, 0, 180); "
                                                 "background-color: rgba(255, 255, 255, 180);")
                                           : QStringLiteral(
                                                 "color: rgba(255, 255, 255, 180); "
                                                 "background-color: rgba(45, 45, 45, 180);");
    // The chosen mode is unmistakable in both themes: the checked button is filled with an accent
    // colour, the other one is plain.
    const QString enabled_colours =
        light
            ? QStringLiteral(
                  "QPushButton { background-color: #F5F5F5; color: #202020; border: 1px solid #B0B0B0; } "
                  "QPushButton:checked { background-color: #2A65A8; color: #FFFFFF; border-color: #2A65A8; }")
            : QStringLiteral(
                  "QPushButton { background-color: #333333; color: #E0E0E0; border: 1px solid #5A5A5A; } "
                  "QPushButton:checked { background-color: #2F6FB8; color: #FFFFFF; border-color: #6FA8DC; "
                  "}");
    // Both selectors for the disabled state are needed: `:disabled:checked` is more specific than
    // `:checked`, so the chosen button also loses its accent while it is disabled. The two
    // arguments are put in by number, not by the order in which they stand in the sheet.
    const QString button_style = QStringLiteral(
                                     "QPushButton { font-size: 11px; border-radius: 3px; } %2 "
                                     "QPushButton:disabled, QPushButton:disabled:checked { %1 }")
                                     .arg(disabled_colours, enabled_colours);
    beautify_button->setStyleSheet(button_style);
    minify_button->setStyleSheet(button_style);
}

void CodeEditor::on_theme_changed(const QPalette& /*palette*/) {
    update_status_style();
    create_status_icons();
}

void CodeEditor::create_status_icons() {
    const QSize size(14, 14);
    // The tick follows the theme because the valid row does; the icon for errors is white in both
    // themes.
    valid_icon = tinted_pixmap(QIcon(resource_path(QStringLiteral("resources/icons/validate/valid.png"))),
                               size, status_colors::valid_text(current_theme_is_light()));
    invalid_icon = tinted_pixmap(QIcon(resource_path(QStringLiteral("resources/icons/validate/invalid.png"))),
                                 size, QColor(0xff, 0xff, 0xff));
}

namespace {

// The modifiers must be exactly Ctrl, so Ctrl+Shift+M is left for other uses.
bool is_bracket_jump_key(const QKeyEvent* event) {
    return event->key() == Qt::Key_M && event->modifiers() == Qt::ControlModifier;
}

}  // namespace

bool CodeEditor::event(QEvent* event) {
    // The editor's own key: taken before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && is_bracket_jump_key(static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, which
        // keyPressEvent() then handles, instead of setting off a shortcut.
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    // Shift+Tab arrives as Key_Backtab and so passes this test by. In a read-only editor Tab goes
    // to the base class.
    if (event->key() == Qt::Key_Tab && !isReadOnly()) {
        textCursor().insertText(indent_unit);
        event->accept();
        return;
    }
    // This key and F8 only move the cursor, so they also work in a read-only editor.
    if (is_bracket_jump_key(event)) {
        jump_to_matching_bracket();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F8 && event->modifiers() == Qt::NoModifier) {
        go_to_error();
        event->accept();
        return;
    }
    // The Enter key of the keypad carries KeypadModifier; taking it out lets that key count as
    // unmodified, while Shift+Enter still goes to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!isReadOnly() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        break_line_with_indent();
        event->accept();
        return;
    }
    // Looks at the typed text and not the key code, as the key for a bracket depends on the
    // keyboard layout. type_closing_bracket() stands last because it edits the document when it
    // succeeds; when it returns false, the base class types the bracket.
    if (!isReadOnly() && (event->text() == QLatin1String("}") || event->text() == QLatin1String("]")) &&
        (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 &&
        type_closing_bracket(event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::break_line_with_indent() {
    QTextCursor cursor = textCursor();
    // The insertion replaces a selection, so the line and column that matter are those where the
    // selection starts.
    const int start = cursor.selectionStart();
    const QTextBlock block = document()->findBlock(start);
    const QString line = block.text();
    // The column is relative to the block: with the block at 10 and the cursor at 14, it is 4.
    const QString inserted = morvane::editor::line_break_for(line, start - block.position(), indent_unit);
    // One change of the text, and so one step to undo.
    cursor.insertText(inserted);
    // textCursor() returns a copy, so the editor's own cursor moves only when the copy is set
    // back.
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Returns true only if it has put the bracket in itself. With a selection, or with anything but
// indentation before the cursor, it changes nothing and leaves the typing to the caller.
bool CodeEditor::type_closing_bracket(const QString& bracket) {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        return false;
    }
    const QTextBlock block = cursor.block();
    const int column = cursor.positionInBlock();
    // The view refers to the temporary string from block.text(), which lives until the end of this
    // statement; only the count is kept.
    const qsizetype taken =
        morvane::editor::outdent_before_closing(QStringView(block.text()).first(column), indent_unit);
    if (taken == 0) {
        return false;
    }
    // The indentation taken back and the bracket put in as one change.
    const int position = cursor.position();
    // Selects the indentation so that the insertion replaces it: at position 20 with 4 to take
    // back, 16 to 20 is selected.
    cursor.setPosition(position - static_cast<int>(taken));
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    cursor.insertText(bracket);
    setTextCursor(cursor);
    return true;
}

// Recomputes the highlighted pair on each cursor move and stores it for paintEvent(). A selection,
// a missing partner or one beyond kBracketHighlightScan leaves no highlight.
void CodeEditor::update_bracket_highlight() {
    morvane::editor::BracketPair pair;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        // Only a bracket beside the cursor starts a search; most moves end next to none. (Asking
        // the document for two characters copies no line, however long.)
        const int position = cursor.position();
        const bool beside =
            (position > 0 && morvane::editor::is_bracket(document()->characterAt(position - 1))) ||
            morvane::editor::is_bracket(document()->characterAt(position));
        if (beside) {
            pair =
                morvane::editor::bracket_pair_at(document_text(), cursor.position(), kBracketHighlightScan);
        }
    }
    if (!pair.matched()) {
        pair = {};  // a bracket without a partner gets no highlight
    }
    // Most moves change nothing here, and the viewport is repainted only if the pair differs from
    // the one shown.
    if (pair.bracket != brackets_.bracket || pair.match != brackets_.match) {
        brackets_ = pair;
        viewport()->update();
    }
}

// Searches without a limit, so it can reach a partner too far away to be highlighted. In `[1]`, a
// jump from position 0 lands on 2, just before the closing bracket, and a second jump returns to
// 0.
bool CodeEditor::jump_to_matching_bracket() {
    const QTextCursor cursor = textCursor();
    const morvane::editor::BracketPair pair =
        morvane::editor::bracket_pair_at(document_text(), cursor.position(), morvane::editor::kUnboundedScan);
    if (!pair.matched()) {
        return false;
    }
    // The cursor lands just before the partner, where the next jump starts from.
    QTextCursor moved(document());
    moved.setPosition(static_cast<int>(pair.match));
    setTextCursor(moved);
    ensureCursorVisible();
    return true;
}

int CodeEditor::error_position() const {
    if (last_check.state != JsonTextCheck::State::Invalid || last_check.error_offset < 0) {
        return -1;
    }
    // The reader counts characters; the document counts UTF-16 code units.
    const QString text = document_text();
    // Example: with one emoji, stored as a surrogate pair, among the three characters before the
    // error, a character offset of 3 becomes position 4. An offset past the end stops at the size
    // of the text.
    qsizetype characters = 0;
    qsizetype i = 0;
    while (i < text.size() && characters < last_check.error_offset) {
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        ++characters;
    }
    return static_cast<int>(i);
}

// Returns false, with cursor and focus untouched, when the last check found no error.
bool CodeEditor::go_to_error() {
    const int position = error_position();
    if (position < 0) {
        return false;
    }
    QTextCursor cursor(document());
    // characterCount() includes the final separator, so one less is the last position a cursor can
    // take.
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
    ensureCursorVisible();
    // A click on the status row can lead here, so the keyboard focus is brought to the text, ready
    // for typing.
    setFocus(Qt::OtherFocusReason);
    return true;
}

void CodeEditor::fold_all() {
    // Declared outside the condition so that the notice, once shown, lasts until the folding is
    // done. It appears only above 1048576 characters.
    std::optional<morvane::ui::LongWork> busy;
    if (document()->characterCount() > (1 << 20)) {
        busy.emplace(QStringLiteral("Folding..."));
    }
    folding->fold_all();
}

void CodeEditor::unfold_all() {
    folding->unfold_all();
}

// While an error is shown, a left click on the status row is consumed whole, and the cursor moves
// on release. In other states the events pass through untouched.
bool CodeEditor::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((press || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        last_check.state == JsonTextCheck::State::Invalid &&
        (watched == json_status_frame || watched == json_status_icon || watched == json_status_text)) {
        if (!press) {
            go_to_error();
        }
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void CodeEditor::paintEvent(QPaintEvent* event) {
    // The text is painted first and the highlight over it; the fill is mostly transparent, so the
    // bracket stays readable.
    QPlainTextEdit::paintEvent(event);
    if (!brackets_.matched()) {
        return;
    }
    // Painting goes to the viewport, since that is the widget the text is drawn on; cursorRect()
    // below gives viewport coordinates too.
    QPainter painter(viewport());
    const bool light = current_theme_is_light();
    const QColor fill = light ? QColor(0x2A, 0x65, 0xA8, 60) : QColor(0x6F, 0xA8, 0xDC, 80);
    const QColor edge = light ? QColor(0x2A, 0x65, 0xA8) : QColor(0x6F, 0xA8, 0xDC);
    for (const qsizetype position : {brackets_.bracket, brackets_.match}) {
        const QChar c = document()->characterAt(static_cast<int>(position));
        QTextCursor at(document());
        at.setPosition(static_cast<int>(position));
        if (!morvane::editor::is_bracket(c) || !at.block().isVisible()) {
            continue;  // the text changed under the highlight, or the line is folded away
        }
        const QRect caret = cursorRect(at);
        // The caret rectangle is only as wide as a caret, so the width of the box is taken from
        // the character.
        const QRect box(caret.left(), caret.top(), fontMetrics().horizontalAdvance(c), caret.height());
        if (!box.intersects(event->rect())) {
            continue;
        }
        painter.fillRect(box, fill);
        painter.setPen(edge);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle on the right
        // and below. Shrinking a box of 10 by 16 to 9 by 15 keeps the edge on the filled area.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
}

void CodeEditor::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->angleDelta().y() > 0) {
            zoom_in();
        } else {
            zoom_out();
        }
        // Consumed here, so a zoom step does not scroll the text as well.
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

namespace {
int point_size_of(const QFont& font) {
    // pointSize() is -1 for a font whose size was set in pixels; QFontInfo then gives the size in
    // points of the font really used.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}
}  // namespace

// Goes up one point at a time as far as the maximum, where nothing is set or stored. setFont()
// causes the font change event through which changeEvent() measures the gutter again.
void CodeEditor::zoom_in() {
    QFont f = font();
    const int size = point_size_of(f);
    if (size < settings_keys::max_font_size) {
        f.setPointSize(size + 1);
        setFont(f);
        store_zoomed_font_size(size + 1);
    }
}

void CodeEditor::zoom_out() {
    QFont f = font();
    const int size = point_size_of(f);
    if (size > settings_keys::min_font_size) {
        f.setPointSize(size - 1);
        setFont(f);
        store_zoomed_font_size(size - 1);
    }
}

void CodeEditor::store_zoomed_font_size(int size) {
    // Only an editor given a store carries the preference; an editor in a dialog zooms on its own.
    if (zoom_store_ != nullptr) {
        zoom_store_->setValue(settings_keys::editor_font_size, size);
    }
}

// Drops whatever value was held. After switching this on, a value becomes available only once the
// text has been validated again.
void CodeEditor::set_keeps_validated_value(bool keep) {
    keeps_validated_value_ = keep;
    validated_value_.reset();
}

std::optional<morvane::json::Value> CodeEditor::take_validated_value() {
    std::optional<morvane::json::Value> value = std::move(validated_value_);
    // Moving from an optional leaves it holding a moved-from value, so it has to be emptied. A
    // second call returns nothing until the next validation fills it.
    validated_value_.reset();
    // The value was read from the trimmed text. It is withheld when the text as it stands would
    // not give the same result.
    if (value && !last_check.reads_untrimmed) {
        return std::nullopt;
    }
    return value;
}

void CodeEditor::validateJson() {
    // Clears the value of the previous text first, because check_json_text() leaves it alone when
    // the new text is empty or invalid.
    validated_value_.reset();
    if (incoming_reads_) {
        // The writer's text for a document, set by load_text(): it reads as JSON as it stands.
        last_check = JsonTextCheck{};
        last_check.state = JsonTextCheck::State::Valid;
        last_check.reads_untrimmed = true;
        // Recorded on this path as well, so that text_reads_as_json() can answer from the cached
        // result.
        checked_revision_ = text_revision_;
        show_json_status(last_check);
        return;
    }
    last_check = check_json_text(document_text(), keeps_validated_value_ ? &validated_value_ : nullptr);
    checked_revision_ = text_revision_;
    show_json_status(last_check);
}

// Shows a check result in the status row, the gutter and the format buttons. Each state sets the
// icon, text, tooltip and error lines afresh, so nothing of the state before is left behind.
void CodeEditor::show_json_status(const JsonTextCheck& check) {
    // Style sheets are re-applied only when they change: re-polishing the row on every keystroke
    // costs more than the comparison.
    auto set_style = [](QWidget* widget, const QString& style) {
        if (widget->styleSheet() != style) {
            widget->setStyleSheet(style);
        }
    };
    switch (check.state) {
        case JsonTextCheck::State::Empty:
            set_style(json_status_frame, kErrorRowStyle);
            json_status_icon->setPixmap(invalid_icon);
            json_status_text->setText(QStringLiteral("Empty file"));
            json_status_text->setToolTip(QString());
            set_style(json_status_text, QStringLiteral("color: white"));
            line_number_area->set_error_lines({});
            break;
        case JsonTextCheck::State::Valid: {
            const QString row_style = current_theme_is_light()
                                          ? QStringLiteral(
                                                "QFrame { background-color: #FFFFFF; padding: 2px; "
                                                "font-size: 12px; }")
                                          : QStringLiteral(
                                                "QFrame { background-color: #2B2B2B; padding: 2px; "
                                                "font-size: 12px; }");
            set_style(json_status_frame, row_style);
            json_status_icon->setPixmap(valid_icon);
            json_status_text->setText(QStringLiteral("Valid data"));
            json_status_text->setToolTip(QString());
            set_style(json_status_text,
                      QStringLiteral("color: %1")
                          .arg(status_colors::valid_text(current_theme_is_light()).name(QColor::HexRgb)));
            line_number_area->set_error_lines({});
            break;
        }
        case JsonTextCheck::State::Invalid:
            set_style(json_status_frame, kErrorRowStyle);
            json_status_icon->setPixmap(invalid_icon);
            json_status_text->setText(check.message);
            json_status_text->setToolTip(check.message);
            set_style(json_status_text, QStringLiteral("color: white"));
            // Exactly one line is marked, the one-based line of the error; the other two states
            // clear the set.
            line_number_area->set_error_lines({check.error_line});
            break;
    }
    // The error message takes a click to go to the error.
    const Qt::CursorShape shape =
        check.state == JsonTextCheck::State::Invalid ? Qt::PointingHandCursor : Qt::ArrowCursor;
    // The cursor shape is compared first for the same reason as the style sheets: this runs on
    // each keystroke, and the shape rarely changes.
    if (json_status_frame->cursor().shape() != shape) {
        json_status_frame->setCursor(shape);
    }
    const bool valid = check.state == JsonTextCheck::State::Valid;
    // Formatting starts from a parsed value, so the buttons are offered only for a text that has
    // one.
    beautify_button->setEnabled(valid);
    minify_button->setEnabled(valid);
}

void CodeEditor::change_mode(const QString& mode) {
    current_mode = mode;
    QPushButton* button =
        format_mode() == morvane::editor::FormatMode::Beautify ? beautify_button : minify_button;
    // setChecked() does not emit clicked(), so switching the mode from code neither formats the
    // text nor calls this function again.
    button->setChecked(true);
}

// Parses the document's text as it stands, untrimmed, and leaves the document alone if that fails.
// On success the text is written anew from the value in the chosen layout.
void CodeEditor::format_json(QAbstractButton* button) {
    const bool beautify = button == beautify_button;
    const morvane::ui::LongWork busy(beautify ? QStringLiteral("Beautifying...")
                                              : QStringLiteral("Minifying..."));
    // Kept in a variable because the string view given to the parser points into it.
    const QByteArray utf8 = document_text().toUtf8();
    const morvane::json::ParseResult result =
        morvane::json::parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!result.ok()) {
        return;
    }
    // Taken before setPlainText(), which puts the cursor back to the start.
    const int offset = textCursor().position();
    const QString text = json_text_for_editor(
        *result.value, beautify ? morvane::json::Layout::Beautified : morvane::json::Layout::Compact);
    // The wrap mode is changed before the text, so that the new text is laid out only in the mode
    // it will be shown in. Compact text is wrapped to the width of the view and therefore needs no
    // horizontal scroll bar.
    if (beautify) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    setPlainText(text);
    QTextCursor cursor = textCursor();
    // The old offset is kept as a plain number and held to the new end: 500 in a text that shrinks
    // to 320 characters becomes 320. The cursor can thus stand at another place in the data than
    // before.
    cursor.setPosition(std::min(offset, document()->characterCount() - 1));
    setTextCursor(cursor);
}

}  // namespace morvane
