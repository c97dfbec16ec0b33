// Reading and writing small fixture files in the workbench's tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// The whole file, or an empty text when it cannot be read.
inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file with data; executable adds the owner's execute permission.
inline void WriteFile(const QString &path, const QByteArray &data, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
    f.close();
    if (executable) {
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner)) << path.toStdString();
    }
}

// A shell command (ending in "; ") that waits until the file named by the shell word `file` exists, for a script
// that may go on only when the test lets it; it gives up after a minute, so that a test that never lets it go
// still ends. `file` as the shell reads it: a quoted path, or a word such as "\"$0.go\"".
inline QString WaitForFileCommand(const QString &file)
{
    return "i=0; while [ ! -e " + file + " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; ";
}
