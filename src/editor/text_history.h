// Code edits as undo steps of the document's history: each typed change of a code editor is kept
// as the text it replaced and the text it put in (typing in a row makes one step). The editor's own
// undo is not used: Undo and Redo in the editor go to the document's history, so that code edits
// and tree edits are undone in the order they were made.
#pragma once

#include "ui/document_history.h"

#include <QObject>
#include <QPointer>

namespace morvane {

class CodeEditor;

class TextHistory : public QObject {
    Q_OBJECT
public:
    TextHistory(morvane::ui::DocumentHistory& history, CodeEditor* editor, QObject* parent = nullptr);
    ~TextHistory() override;

    // The code edits of this editor still kept as text become one value step (before the view is
    // left, say).
    void seal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    morvane::ui::DocumentHistory& history_;
    QPointer<CodeEditor> editor_;
};

}  // namespace morvane
