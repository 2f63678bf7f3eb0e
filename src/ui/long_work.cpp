/*
 * Keeps one process-wide list of running work and shows its last entry in a status bar. Each
 * constructor appends an entry and pushes a wait cursor; end(), which the destructor also calls,
 * removes that entry and pops one cursor. The shared state has no lock, so all of this belongs on
 * the GUI thread.
 */
#include "ui/long_work.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace morvane {

namespace ui {

namespace {

struct Indication {
    // Turns null when the bar is destroyed, so work that ends later does not touch it.
    QPointer<QStatusBar> bar;
    std::vector<std::pair<quint64, QString>> running;  // oldest first
    // Starts at 1 because an id_ of 0 marks work that has ended.
    quint64 next_id = 1;
};

Indication& indication() {
    static Indication instance;
    return instance;
}

// Shows the newest message (or none) and paints it now: the work that follows keeps the event
// loop from painting it later.
void show_newest() {
    Indication& state = indication();
    QStatusBar* bar = state.bar;
    if (bar == nullptr) {
        return;
    }
    if (state.running.empty()) {
        bar->clearMessage();
    } else {
        bar->showMessage(state.running.back().second);
    }
    if (bar->isVisible()) {
        bar->repaint();
    }
}

}  // namespace

LongWork::LongWork(const QString& message) {
    Indication& state = indication();
    id_ = state.next_id++;
    state.running.emplace_back(id_, message);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    show_newest();
}

LongWork::~LongWork() {
    end();
}

void LongWork::end() {
    if (id_ == 0) {
        return;
    }
    Indication& state = indication();
    const quint64 id = std::exchange(id_, 0);
    // Matched by id because scopes may end out of order: with 1, 2 and 3 running, ending 2 leaves
    // 3 showing.
    state.running.erase(std::remove_if(state.running.begin(), state.running.end(),
                                       [id](const auto& work) { return work.first == id; }),
                        state.running.end());
    QGuiApplication::restoreOverrideCursor();
    show_newest();
}

void LongWork::set_status_bar(QStatusBar* bar) {
    indication().bar = bar;
}

QString LongWork::current_message() {
    const Indication& state = indication();
    return state.running.empty() ? QString() : state.running.back().second;
}

}  // namespace ui

}  // namespace morvane
