// Painting a tree row that shows a 3 MB string, beside a row with a short value (target: under
// 20 ms), and, once, the same long row with Qt's stock delegate (what the trees did before they
// shortened long texts). Offscreen platform; each figure is the median of several paints of the
// viewport.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tree/tree_item_delegate.h"

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;

double paint_ms(QTreeWidget& tree, int rounds) {
    std::vector<double> times;
    QImage image(tree.viewport()->size(), QImage::Format_ARGB32);
    for (int i = 0; i < rounds; ++i) {
        tree.viewport()->update();
        const auto start = Clock::now();
        QPainter painter(&image);
        tree.viewport()->render(&painter);
        painter.end();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void fill(QTreeWidget& tree, const QString& value) {
    tree.clear();
    auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("key"), value});
    tree.addTopLevelItem(item);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.setUniformRowHeights(true);
    tree.resize(800, 400);
    tree.setItemDelegate(new TreeItemDelegate(&tree, {}));
    tree.show();
    QApplication::processEvents();

    const QString long_value(3 * 1024 * 1024, QLatin1Char('7'));
    fill(tree, QStringLiteral("a short value"));
    const double short_ms = paint_ms(tree, 21);
    fill(tree, long_value);
    const double long_ms = paint_ms(tree, 21);

    tree.setItemDelegate(new QStyledItemDelegate(&tree));
    const double stock_ms = paint_ms(tree, 1);

    std::printf("%-52s %10s %12s\n", "figure", "ms", "reference");
    std::printf("%-52s %10.2f %12s\n", "row with a short value", short_ms, "-");
    std::printf("%-52s %10.2f %12s\n", "row with a 3 MB value (shortened)", long_ms, "< 20 ms");
    std::printf("%-52s %10.2f %12s\n", "row with a 3 MB value, stock delegate (before)", stock_ms, "-");
    return 0;
}
