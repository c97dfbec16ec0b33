/*
 * Builds the connection command texts and reads what adb prints for connect, pair, devices and the
 * root test. Each reading uses plain substring tests and line splitting, with no I/O.
 * ParseDeviceList also filters serials through an ASCII allow-list before they are returned.
 */
#include "adb/connection.h"

#include "platform/quoting.h"

namespace adb::connection {

bool IsConnected(const QString &output)
{
    // Any output containing this substring gives true, for example both "already connected to" and
    // "disconnected".
    return output.contains(QLatin1String("connected"), Qt::CaseSensitive);
}

bool IsServerOutOfDate(const QString &output)
{
    return output.contains(QLatin1String("adb server is out of date"), Qt::CaseSensitive);
}

bool IsPaired(const QString &output)
{
    return output.contains(QLatin1String("Successfully paired"), Qt::CaseSensitive)
           || output.contains(QStringLiteral("配对成功"), Qt::CaseSensitive)
           || output.contains(QLatin1String("paired"), Qt::CaseSensitive);
}

namespace {

bool isAdmittedSerial(const QString &serial)
{
    if (serial.isEmpty())
        return false;
    for (QChar c : serial) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                        || u == '_' || u == ':' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QStringList ParseDeviceList(const QString &output)
{
    QStringList lines;
    // Splitting on LF and then chopping a trailing CR handles both LF and CRLF output. Blank
    // lines, including the trailing one, are dropped.
    for (QString line : output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }

    QStringList serials;
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("error")))
        return serials;
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // The header line has no tab. Any line mentioning "emulator", such as
        // "emulator-5554\tdevice", is skipped even though it has a tab.
        if (tab < 0 || line.contains(QLatin1String("emulator")))
            continue;
        const QString serial = line.left(tab);
        if (isAdmittedSerial(serial))
            serials.append(serial);
    }
    return serials;
}

RootRights ClassifyRootTest(const QString &output)
{
    // The order of the tests matters. "error: device unauthorized" gives Unauthorized,
    // "uid=0(root)" gives Root, and "uid=2000(shell)" gives Shell.
    if (output.contains(QLatin1String("unauthorized")))
        return RootRights::Unauthorized;
    if (output.contains(QLatin1String("root")))
        return RootRights::Root;
    if (output.contains(QLatin1String("shell")))
        return RootRights::Shell;
    return RootRights::Unknown;
}

QString ConnectCommand(const QString &address)
{
    return QStringLiteral("connect ") + address;
}

QString PairCommand(const QString &address, const QString &code)
{
    return QStringLiteral("pair ") + platform::QuoteWindowsArgument(address) + QLatin1Char(' ')
           + platform::QuoteWindowsArgument(code);
}

} // namespace adb::connection
