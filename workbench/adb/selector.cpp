/*
 * Builds the device selector text and turns selector plus command into adb's argv by Windows
 * command-line splitting.
 */
#include "adb/selector.h"

#include "platform/quoting.h"

namespace adb {

QString DeviceSelector(const QString &serial)
{
    const QString selector = QStringLiteral(" -s ");
    return serial.isEmpty() ? selector : selector + platform::QuoteWindowsArgument(serial);
}

bool IsBlankSerial(const QString &serial)
{
    return serial.trimmed().isEmpty();
}

QStringList Arguments(const QString &command, const QString &selector)
{
    // The blank keeps the selector's last word apart from the command's first.
    return platform::SplitWindowsCommandLine(selector + u' ' + command);
}

} // namespace adb
