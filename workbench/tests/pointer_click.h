// A click at a point of a widget as the pointer gives it: delivered to its window at that point through the window
// system's path, so that the widget under the pointer gets it, and a modal window in the way holds it back.
#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

inline void ClickAt(QWidget *widget, QPoint pos = QPoint())
{
    if (pos.isNull())
        pos = widget->rect().center();
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, pos));
}
