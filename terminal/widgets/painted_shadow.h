// Soft box shadows painted by hand under rounded shapes (a drop-shadow effect would need a widget of its own
// for every shape and is clipped to its parent).
#pragma once

#include "config/app_theme.h"

#include <QList>
#include <QPainter>
#include <QRectF>

// Paints the shadows of a rounded rectangle: the shape moved by each shadow's offset and faded out over its
// blur radius.
void paintBoxShadows(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QList<BoxShadow> &shadows);

// The ease-in-out curve the views fade and grow with.
class QEasingCurve;
QEasingCurve easeInOutCurve();
