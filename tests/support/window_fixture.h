// A real main window under the offscreen platform, with a temporary folder for documents and a
// modal-dialog answerer.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/morvane.h"
#include "support/json_helpers.h"
#include "support/modal_answerer.h"
#include "support/test_settings.h"
#include "ui/menu_texts.h"

namespace morvane {

namespace test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_settings();
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<Morvane>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        if (window) {
            window->has_unsaved_changes = false;  // no question when the window goes
        }
        window.reset();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // The action that switches to `view`.
    QAction* action_for(ViewKind view) const {
        switch (view) {
            case ViewKind::Split:
                return window->split_view_action;
            case ViewKind::Tree:
                return window->tree_view_action;
            case ViewKind::Text:
                return window->text_view_action;
            case ViewKind::Diagram:
                return window->diagram_view_action;
        }
        return nullptr;
    }

    // The item `text` of the menu `menu` of the menu bar, both named without their mnemonic marker
    // and ellipsis ("File", "Open File"); nullptr when there is none.
    QAction* menu_item(const QString& menu, const QString& text) const {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->menu() == nullptr || ui::plain_menu_text(top->text()) != menu) {
                continue;
            }
            for (QAction* a : top->menu()->actions()) {
                if (!a->isSeparator() && ui::plain_menu_text(a->text()) == text) {
                    return a;
                }
            }
        }
        return nullptr;
    }

    QString write_file(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    static QByteArray read_file(const QString& file_path) {
        QFile f(file_path);
        if (!f.open(QIODevice::ReadOnly)) {
            return "<unreadable>";
        }
        return f.readAll();
    }

    static json::Value parse(const QByteArray& bytes) {
        return J(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

    QTemporaryDir dir;
    std::unique_ptr<Morvane> window;
    ModalAnswerer answerer;
};

}  // namespace test

}  // namespace morvane
