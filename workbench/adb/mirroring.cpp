/*
 * Gives the mirroring program's arguments in two forms: as one text built on adb's device
 * selector, and as an argv in which the serial stays one element.
 */
#include "adb/mirroring.h"

#include "adb/selector.h"
#include "platform/quoting.h"

namespace adb::mirroring {

QString ScrcpyArgumentText(const QString &serial, const std::optional<QString> &arguments)
{
    QString text = QStringLiteral(" ") + DeviceSelector(serial);
    if (arguments)
        text += QStringLiteral(" ") + *arguments;
    return text;
}

QStringList ScrcpyArgv(const QString &serial, const std::optional<QString> &arguments)
{
    QStringList argv{QStringLiteral("-s"), serial};
    if (arguments)
        argv += platform::SplitWindowsCommandLine(*arguments);
    return argv;
}

} // namespace adb::mirroring
