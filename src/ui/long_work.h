// Work that holds the GUI thread long enough to be noticed on a large document (opening, converting
// or saving it, filling a view, formatting, exporting). For as long as a LongWork lives, the wait
// cursor shows and the status bar of the window says what is being done; the message is painted at
// once, without running the event loop, so no input reaches a view while the work runs.
//
// Scopes nest: the newest message shows, and the one before it comes back when it ends.
#pragma once

#include <QString>

class QStatusBar;

namespace morvane {

namespace ui {

class LongWork {
public:
    explicit LongWork(const QString& message);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Ends the indication before the scope does (say, before a message box that reports the
    // outcome, which should not show the wait cursor). Ending twice does nothing.
    void end();

    // The status bar that shows the messages: the main window's. Without one (a widget tested on
    // its own, the command-line tool) only the cursor shows.
    static void set_status_bar(QStatusBar* bar);
    // The message of the newest work in progress, or an empty text when none runs.
    static QString current_message();

private:
    quint64 id_ = 0;
};

}  // namespace ui

}  // namespace morvane
