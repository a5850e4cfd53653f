#include "controlwidget_slider.h"

#include <QMouseEvent>

ControlWidgetSlider::ControlWidgetSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

int ControlWidgetSlider::valueAt(int x, int width, int minimum, int maximum)
{
    if (width <= 0)
        return minimum;
    return int(minimum + double(x) / width * (maximum - minimum));
}

void ControlWidgetSlider::mousePressEvent(QMouseEvent* event)
{
    // The usual press first: on the handle it starts a drag (sliderPressed).
    QSlider::mousePressEvent(event);
    Q_EMIT clicked(valueAt(qRound(event->localPos().x()), width(), minimum(), maximum()));
}
