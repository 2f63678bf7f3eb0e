// What a subsystem may ask of the window that holds the document: the value, the modified flag,
// the view the user works in with its tree and code editor, and a place to report an error. The
// main window implements it; subsystems get it in their constructor and never see the window.
#pragma once

#include "json/value.h"
#include "ui/view_kind.h"

#include <QString>

class QTreeWidget;
class QWidget;

namespace morvane {

class CodeEditor;

class DocumentHost {
public:
    virtual ~DocumentHost() = default;

    // The document value.
    virtual morvane::json::Value& document() = 0;
    virtual void set_document(morvane::json::Value value) = 0;

    // The modified flag (the window title follows it).
    virtual bool is_modified() const = 0;
    virtual void set_modified(bool modified = true) = 0;

    // The view the user works in, its tree (tree and split views) and its code editor (code and
    // split views); nullptr where the view has none.
    virtual ViewKind view() const = 0;
    virtual QTreeWidget* view_tree() const = 0;
    virtual CodeEditor* view_code_editor() const = 0;

    // Parent for the dialogs and message boxes a subsystem shows.
    virtual QWidget* dialog_parent() = 0;
    // A critical message box titled "Error".
    virtual void show_error(const QString& text) = 0;
};

}  // namespace morvane
