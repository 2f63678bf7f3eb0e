// The Export entry of the window: it takes the document as the current view shows it, including the
// diagram view (whose tree view holds nothing while another view is shown), and writes the text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "files/export_dialog.h"
#include "support/window_fixture.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

TEST_F(WindowTest, ExportTakesTheDocumentOfEveryView) {
    window->_open_file(write_file(QStringLiteral("doc.json"), R"({"a":1})"));
    window->split_text->selectAll();
    window->split_text->insertPlainText(QStringLiteral("{\"edited\": [1, 2]}"));
    const ViewKind views[] = {ViewKind::Split, ViewKind::Tree, ViewKind::Text, ViewKind::Diagram};
    for (ViewKind view : views) {
        window->switch_view(view);
        ASSERT_EQ(window->current_view, view);
        const QString target = path(QStringLiteral("out-%1.json").arg(view_name(view)));
        QString previewed;
        answerer.answer_dialog<ExportDialog>([&](ExportDialog* d) {
            d->beautify_check->setChecked(false);
            previewed = d->preview->toPlainText();
            d->export_button->click();
        });
        answerer.answer_file(target);
        answerer.answer_message(QMessageBox::Ok);  // "Data exported successfully!"
        window->export_action->trigger();
        EXPECT_EQ(answerer.pending(), 0) << view_name(view).toStdString();
        EXPECT_FALSE(answerer.unexpected_dialog) << view_name(view).toStdString();
        EXPECT_EQ(read_file(target), QByteArray(R"({"edited": [1, 2]})")) << view_name(view).toStdString();
        EXPECT_EQ(QString::fromUtf8(read_file(target)), previewed);
    }
}

// The diagram view draws the document as it stands when it is entered, and "Diagram" in the export
// dialog switches there and writes the picture.
TEST_F(WindowTest, DiagramShowsTheDocumentAndExportsItsPicture) {
    window->_open_file(write_file(QStringLiteral("doc.json"), R"({"a":1})"));
    window->split_text->selectAll();
    window->split_text->insertPlainText(QStringLiteral("{\"edited\": [1, 2]}"));
    window->diagram_view_action->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Diagram);
    ASSERT_TRUE(window->diagram_view->last_data.has_value());
    EXPECT_EQ(*window->diagram_view->last_data, window->data);
    EXPECT_FALSE(window->save_action->isEnabled());

    window->switch_view(ViewKind::Tree);
    ASSERT_EQ(window->current_view, ViewKind::Tree);
    const QString picture = path(QStringLiteral("diagram.png"));
    answerer.answer_dialog<ExportDialog>([&](ExportDialog* d) {
        d->diagram_radio->click();
        d->export_button->click();
    });
    answerer.answer_file(picture);
    answerer.answer_message(QMessageBox::Ok);  // "Diagram exported successfully!"
    window->export_action->trigger();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
    EXPECT_EQ(window->current_view, ViewKind::Diagram);
    EXPECT_TRUE(window->diagram_view_action->isChecked());
    EXPECT_EQ(answerer.seen.last().text, QStringLiteral("Diagram exported successfully!"));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_GT(image.width(), 200);
}

// A code text that does not read keeps its view: its action stays checked and Save stays enabled.
TEST_F(WindowTest, AFailedSwitchKeepsTheViewsActionsAsTheyWere) {
    window->_open_file(write_file(QStringLiteral("doc.json"), R"({"a":1})"));
    window->split_text->selectAll();
    window->split_text->insertPlainText(QStringLiteral("{\"broken\": "));
    answerer.answer_message(QMessageBox::Ok);
    window->diagram_view_action->trigger();
    EXPECT_EQ(window->current_view, ViewKind::Split);
    EXPECT_TRUE(window->split_view_action->isChecked());
    EXPECT_TRUE(window->save_action->isEnabled());
    EXPECT_TRUE(window->swap_layout_action->isEnabled());
}

}  // namespace

}  // namespace morvane
