#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QString>

// A widget found the way a test outside the class sees it: by its object name under a parent. Finding none,
// or more than one, fails the calling test (and gives null for none).
template <typename T>
T *namedChild(const QObject *parent, const QString &name)
{
    const QList<T *> found = parent->findChildren<T *>(name);
    if (found.size() != 1)
        ADD_FAILURE() << found.size() << " children named " << name.toStdString();
    return found.value(0);
}

// Every widget of that name under the parent, in the order they were added.
template <typename T>
QList<T *> namedChildren(const QObject *parent, const QString &name)
{
    return parent->findChildren<T *>(name);
}
