/*
 * Paints soft box shadows as stacks of translucent rounded rectangles, and builds the shared
 * ease-in-out curve. Each shadow's rectangle is first moved by its offset and grown by its spread.
 * Rings are then drawn from the blur's outer edge inward, each with an equal share of the colour's
 * alpha, so where they overlap in the middle the full alpha builds up.
 */
#include "widgets/painted_shadow.h"

#include <QEasingCurve>
#include <QPainterPath>

#include <cmath>

void paintBoxShadows(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QList<BoxShadow> &shadows)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const BoxShadow &shadow : shadows) {
        const QRectF base =
            rect.translated(shadow.offset)
                .adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius);
        // Rings from the blur's outer edge inwards, each adding a little of the colour: the middle gets the
        // full alpha, the edge fades to nothing.
        const int steps = qMax(1, int(std::ceil(shadow.blurRadius / 2)));
        const qreal reach = shadow.blurRadius / 2;
        QColor ring = shadow.color;
        ring.setAlphaF(shadow.color.alphaF() / steps);
        painter.setBrush(ring);
        for (int i = 0; i < steps; ++i) {
            // With blurRadius 8 there are 4 steps and reach is 4, so grow is 3, 1, -1 and -3, and
            // each ring gets a quarter of the alpha.
            const qreal grow = reach - 2 * reach * (i + 0.5) / steps;
            const QRectF r = base.adjusted(-grow, -grow, grow, grow);
            if (r.width() <= 0 || r.height() <= 0)
                continue;
            const qreal radius = qMax<qreal>(0, cornerRadius + grow);
            painter.drawRoundedRect(r, radius, radius);
        }
    }
    painter.restore();
}

QEasingCurve easeInOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}
