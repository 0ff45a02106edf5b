#pragma once
// The about box's two pictures, drawn rather than stored: a length of punched paper tape
// across a dark ground, and a small spindle emblem.

#include <QWidget>

namespace tessel {

class TapePicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SpindlePicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessel
