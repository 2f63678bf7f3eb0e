// Long work on a large document (generated, about 10 MB): every step that takes a while shows the
// wait cursor and says what it does in the status bar while it runs, a text export can be cancelled
// and then leaves the old file as it was, and closing the window still asks about unsaved changes
// and then ends the process.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/process_end.h"
#include "diagram/json_diagram_view.h"
#include "editor/code_editor.h"
#include "files/export_dialog.h"
#include "json/writer.h"
#include "support/random_documents.h"
#include "support/window_fixture.h"
#include "ui/long_work.h"
#include "ui/settings_keys.h"

namespace morvane {

using morvane::test::WindowTest;

namespace {

// A generated document of about 10 MB in the beautified form the window saves, made once.
const QByteArray& large_document_text() {
    static const QByteArray text = [] {
        morvane::test::RandomDocuments documents(21);
        morvane::json::Array records;
        std::size_t size = 0;
        while (size < (std::size_t(10) << 20)) {
            morvane::json::Value record = documents.container();
            size += morvane::json::write(record).size();
            records.push_back(std::move(record));
        }
        morvane::json::Object root;
        root.set("records", morvane::json::Value(std::move(records)));
        const std::string written = morvane::json::write(morvane::json::Value(std::move(root)));
        return QByteArray(written.data(), static_cast<qsizetype>(written.size()));
    }();
    return text;
}

// What the window shows at one moment: the wait cursor, and the status bar's message.
struct Sighting {
    bool wait_cursor = false;
    QString status;
};

Sighting sight(Morvane& window) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return {cursor != nullptr && cursor->shape() == Qt::WaitCursor, window.statusBar()->currentMessage()};
}

// Whether `seen` holds a sighting of the wait cursor together with `message`.
bool busy_with(const std::vector<Sighting>& seen, const QString& message) {
    for (const Sighting& s : seen) {
        if (s.wait_cursor && s.status == message) {
            return true;
        }
    }
    return false;
}

// Runs `act` on every widget of class T shown while it lives.
template <typename T>
class OnShow : public QObject {
public:
    explicit OnShow(std::function<void(T*)> act) : act_(std::move(act)) { qApp->installEventFilter(this); }
    ~OnShow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (T* widget = qobject_cast<T*>(watched)) {
                act_(widget);
            }
        }
        return false;
    }

private:
    std::function<void(T*)> act_;
};

class LongWorkWindow : public WindowTest {
protected:
    // Collects a sighting whenever the status bar's message changes.
    void watch_status() {
        QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window.get(),
                         [this] { seen.push_back(sight(*window)); });
    }
    // Afterwards: no wait cursor left behind, the status bar quiet again.
    void expect_idle(const char* step) {
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << step;
        EXPECT_EQ(window->statusBar()->currentMessage(), QString()) << step;
        EXPECT_EQ(morvane::ui::LongWork::current_message(), QString()) << step;
    }

    std::vector<Sighting> seen;
};

TEST_F(LongWorkWindow, EveryLongStepShowsTheWaitCursorAndSaysWhatItDoes) {
    const QString file = write_file(QStringLiteral("large.json"), large_document_text());
    watch_status();

    // Opening: seen while the split view's code pane receives the text.
    std::vector<Sighting> during;
    const auto record = [&] { during.push_back(sight(*window)); };
    auto hook = QObject::connect(window->split_text->document(), &QTextDocument::contentsChange, window.get(),
                                 record);
    window->_open_file(file);
    QObject::disconnect(hook);
    ASSERT_EQ(window->current_view, ViewKind::Split);
    ASSERT_TRUE(window->export_action->isEnabled());
    EXPECT_TRUE(busy_with(during, QStringLiteral("Opening large.json..."))) << during.size();
    EXPECT_TRUE(busy_with(seen, QStringLiteral("Opening large.json...")));
    expect_idle("open");

    // Each view switch, seen while the view entered receives the document.
    const struct {
        ViewKind view;
        QObject* receiver;
        const char* message;
    } switches[] = {
        {ViewKind::Tree, window->tree->model(), "Filling the tree view..."},
        {ViewKind::Text, window->text_editor->document(), "Filling the code view..."},
        {ViewKind::Split, window->split_text->document(), "Filling the split view..."},
    };
    for (const auto& step : switches) {
        during.clear();
        if (auto* model = qobject_cast<QAbstractItemModel*>(step.receiver)) {
            hook = QObject::connect(model, &QAbstractItemModel::rowsInserted, window.get(), record);
        } else {
            hook = QObject::connect(qobject_cast<QTextDocument*>(step.receiver),
                                    &QTextDocument::contentsChange, window.get(), record);
        }
        action_for(step.view)->trigger();
        QObject::disconnect(hook);
        ASSERT_EQ(window->current_view, step.view) << step.message;
        EXPECT_TRUE(busy_with(during, QString::fromLatin1(step.message)))
            << step.message << " " << during.size();
        expect_idle(step.message);
    }

    // The diagram of a document this large is drawn on demand: the view is ready at once.
    seen.clear();
    window->diagram_view_action->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Diagram);
    EXPECT_TRUE(window->diagram_view->drawing_on_demand());
    EXPECT_FALSE(window->diagram_view->drawing_rect().isEmpty());
    EXPECT_TRUE(busy_with(seen, QStringLiteral("Drawing the diagram...")));
    expect_idle("diagram");

    // Saving, back in the split view.
    window->split_view_action->trigger();
    ASSERT_EQ(window->current_view, ViewKind::Split);
    seen.clear();
    window->save_file();
    EXPECT_TRUE(busy_with(seen, QStringLiteral("Saving large.json...")));
    expect_idle("save");
    EXPECT_EQ(parse(read_file(file)), parse(large_document_text()));
}

TEST_F(LongWorkWindow, ACancelledTextExportLeavesTheOldFileAsItWas) {
    window->_open_file(write_file(QStringLiteral("large.json"), large_document_text()));
    ASSERT_EQ(window->current_view, ViewKind::Split);
    const QByteArray old_content("the file as it was before the export\n");
    const QString target = write_file(QStringLiteral("export.json"), old_content);
    const QStringList files_before = QDir(dir.path()).entryList(QDir::Files);

    watch_status();
    bool progress_shown = false;
    QString progress_label;
    // The progress of the write: cancelled the moment it shows.
    OnShow<QProgressDialog> cancel_at_once([&](QProgressDialog* progress) {
        progress_shown = true;
        progress_label = progress->labelText();
        progress->cancel();
    });
    answerer.answer_dialog<ExportDialog>([&](ExportDialog* d) {
        // At once here, as after a second for a slow write.
        d->progress_after_ms = 0;
        d->export_button->click();
    });
    answerer.answer_file(target);
    window->export_action->trigger();

    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_FALSE(answerer.unexpected_dialog);
    EXPECT_TRUE(progress_shown);
    EXPECT_EQ(progress_label, QStringLiteral("Exporting the data..."));
    // Cancelled: no message box, the old file byte for byte, no temporary file left.
    for (const auto& dialog : answerer.seen) {
        EXPECT_NE(dialog.kind, QStringLiteral("message")) << dialog.text.toStdString();
    }
    EXPECT_EQ(read_file(target), old_content);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files_before);
    // The preview was made with the wait cursor and a message, then everything went quiet.
    EXPECT_TRUE(busy_with(seen, QStringLiteral("Preparing the export...")));
    expect_idle("export");

    // Not cancelled, the same export writes the whole text.
    answerer.answer_dialog<ExportDialog>([&](ExportDialog* d) { d->export_button->click(); });
    answerer.answer_file(target);
    answerer.answer_message(QMessageBox::Ok);  // "Data exported successfully!"
    {
        OnShow<QProgressDialog> not_cancelled([](QProgressDialog*) {});
        window->export_action->trigger();
    }
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(parse(read_file(target)), parse(large_document_text()));
}

// Closing with unsaved edits of a large document still asks first; Cancel keeps the window.
TEST_F(LongWorkWindow, ClosingALargeEditedDocumentStillAsks) {
    window->_open_file(write_file(QStringLiteral("large.json"), large_document_text()));
    window->set_modified(true);
    answerer.answer_message(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(answerer.seen.last().title, QStringLiteral("Unsaved Changes"));
    answerer.answer_message(QMessageBox::No);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(answerer.pending(), 0);
}

// The program's own end: the window closed with a large document open, the process ends from the
// event loop (without taking the document apart), with the settings written.
TEST(WindowClose, TheProcessEndsRightAfterTheWindowClosesOnALargeDocument) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The test runs again in the child process, which finds the folder named by its parent.
    const char* kFolder = "MORVANE_CLOSE_TEST_FOLDER";
    QTemporaryDir own;
    const bool parent = qEnvironmentVariableIsEmpty(kFolder);
    if (parent) {
        qputenv(kFolder, own.path().toUtf8());
    }
    const QString folder = qEnvironmentVariable(kFolder);
    const QString document = QDir(folder).filePath(QStringLiteral("large.json"));
    if (parent) {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(large_document_text());
    }
    EXPECT_EXIT(
        {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
            auto* window = new Morvane;
            window->show();
            window->_open_file(document);
            if (window->current_view != ViewKind::Split || !window->export_action->isEnabled()) {
                std::_Exit(3);
            }
            QTimer::singleShot(0, window, &QWidget::close);
            morvane::app::end_process(*window, QApplication::exec());
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv(kFolder);
    // The close stored the window's geometry, and it reached the file before the process ended.
    const QSettings written(QDir(folder).filePath(QStringLiteral("Quillmarsh/Morvane.conf")),
                            QSettings::IniFormat);
    EXPECT_TRUE(written.contains(settings_keys::window_geometry));
    EXPECT_FALSE(written.value(settings_keys::window_geometry).toByteArray().isEmpty());
}

}  // namespace

}  // namespace morvane
