// The mirroring program's command line: it takes adb's device selector and the user's argument set.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace adb::mirroring {

// The program's command line as the text " " + the device selector [+ " " + arguments] (arguments absent: the
// plain mirroring), e.g. "  -s <serial> -m 1".
QString ScrcpyArgumentText(const QString &serial, const std::optional<QString> &arguments);
// The argv after the program name: "-s", the serial as one element whatever it holds, then the argument text
// split by Windows command-line rules (the rules the text above would have been read by).
QStringList ScrcpyArgv(const QString &serial, const std::optional<QString> &arguments);

} // namespace adb::mirroring
