/*
 * Sends a signal for a left click or a focus change, then hands the event to QLineEdit, so cursor
 * placement and editing work as usual.
 */
#include "filterlineedit.h"

#include <QMouseEvent>

FilterLineEdit::FilterLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void FilterLineEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QLineEdit::mousePressEvent(event);
}

void FilterLineEdit::focusInEvent(QFocusEvent* event)
{
    Q_EMIT focusIn();
    QLineEdit::focusInEvent(event);
}

void FilterLineEdit::focusOutEvent(QFocusEvent* event)
{
    Q_EMIT focusOut();
    QLineEdit::focusOutEvent(event);
}
