#pragma once

#include <QSlider>

// A slider that also reports where it was pressed, so a click beside the
// handle can jump there.
class ControlWidgetSlider : public QSlider
{
    Q_OBJECT

public:
    explicit ControlWidgetSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value under x in a slider width pixels wide.
    static int valueAt(int x, int width, int minimum, int maximum);

Q_SIGNALS:
    void clicked(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
