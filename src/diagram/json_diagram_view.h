// The page of the diagram view. Drawing the document as a diagram lands with the diagram work; for
// now the page is a graphics view with an empty scene that shares the window's settings store.
#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSettings>

class JsonDiagramView : public QGraphicsView {
    Q_OBJECT
public:
    explicit JsonDiagramView(QSettings* settings, QWidget* parent = nullptr)
        : QGraphicsView(parent), settings(settings), scene_(new QGraphicsScene(this)) {
        setScene(scene_);
    }

    QSettings* settings;

private:
    QGraphicsScene* scene_;
};
