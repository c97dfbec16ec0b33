// Readable texts in failure messages, and what adb receives for a command text, with or without a serial.
#pragma once

#include "adb/selector.h"
#include "platform/quoting.h"

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(u'|').toStdString() << ']';
}
QT_END_NAMESPACE

inline QStringList AdbArgv(const QString &command, const QString &serial)
{
    return adb::Arguments(command, adb::DeviceSelector(serial));
}

// What reaches adb after the program name (no selector).
inline QStringList Argv(const QString &command)
{
    return platform::SplitWindowsCommandLine(command);
}
