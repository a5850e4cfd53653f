#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

class QPainter;

// Paints rows of {"x=..,y=..,fontsize=..,fontname=..,color=..", text} into
// an area of that size; returns the box the text covers.
QRect paintTextRows(QPainter& painter, const QSize& area, const QList<QStringList>& rows);
