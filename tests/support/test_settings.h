// Helpers for widget tests: a clean settings store per test.
#pragma once

#include <QSettings>

namespace morvane {

namespace test {

// Removes every key of the editor's settings store (which ui_test_main points at a private folder).
inline void clear_settings() {
    QSettings s(QStringLiteral("Quillmarsh"), QStringLiteral("Morvane"));
    s.clear();
    s.sync();
}

}  // namespace test

}  // namespace morvane
