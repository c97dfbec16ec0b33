// A double-click on a point of a widget as the window system delivers it (press, release, double-click,
// release), sent synchronously. QTest::mouseDClick goes through the platform's double-click detection,
// which pairs presses of consecutive calls and so cannot place several double-clicks in a row.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendDoubleClick(QWidget *widget, const QPoint &pos)
{
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}
