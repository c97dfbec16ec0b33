// The device selector of every adb command text, and the argv that a selector and a command text become.
#pragma once

#include <QString>
#include <QStringList>

namespace adb {

// " -s " and the serial, quoted by Windows command-line rules when it holds white space or a quote, so that the
// split always gives it back as one argument. An empty serial gives " -s " alone (adb then reads the next
// word as the serial, as the runners have always sent it).
QString DeviceSelector(const QString &serial);

// True when the serial is empty or only white space: no device is chosen.
bool IsBlankSerial(const QString &serial);

// argv for adb (after the program name): selector + " " + command, split by Windows command-line rules.
QStringList Arguments(const QString &command, const QString &selector);

} // namespace adb
