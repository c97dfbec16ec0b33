/*
 * Composes the adb command texts for reading a box's facts and pulls single values out of their
 * printed output. Most extractors go through FirstGroup, which returns the first capture of a
 * regular expression, or empty when nothing matches. The information namespace adds shell-wrapping
 * and version-based choice of commands.
 */
#include "adb/deviceinfo.h"

#include "platform/quoting.h"

#include <QRegularExpression>

#include <cmath>

namespace adb::deviceinfo {

namespace {

// The pattern is compiled on every call. Because callers splice text such as a property key into
// it, an invalid pattern gives empty text instead of an error.
QString FirstGroup(const QString &pattern, const QString &text,
                   QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    const QRegularExpression re(pattern, options);
    if (!re.isValid())
        return {};
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString MacAddressCommand(const QString &interfaceName)
{
    return QStringLiteral("shell cat /sys/class/net/") + interfaceName + QStringLiteral("/address");
}

QString PropertyCommand(const QString &key)
{
    return QStringLiteral("shell getprop ") + key;
}

QString StorageSizeCommand(const QString &device)
{
    return QStringLiteral("shell cat /sys/class/block/") + device + QStringLiteral("/size");
}

QString ScreencapCommand(const QString &fileName)
{
    return QStringLiteral("shell screencap -p /sdcard/") + fileName;
}

QString PullCommand(const QString &fileName, const QString &localPath)
{
    return QStringLiteral(" pull /sdcard/") + fileName + QStringLiteral(" ")
           + platform::QuoteWindowsArgument(localPath);
}

QString RemoveCommand(const QString &fileName)
{
    return QStringLiteral("shell rm /sdcard/") + fileName;
}

QString ExtractProperty(const QString &output, const QString &key)
{
    // The key is spliced in unescaped. For example, "[ro.build.version.sdk]: [28]" with that key
    // gives "28". A value containing "]" is cut at it, so "[Edge Box [x]]" gives "Edge Box [x".
    return FirstGroup(QStringLiteral("\\[") + key + QStringLiteral("\\]: \\[([^\\]]+)\\]"), output);
}

QString ExtractCpuAbi(const QString &output)
{
    QString abi = FirstGroup(QStringLiteral("\\[ro.product.cpu.abi\\]: \\[([^\\]]+)\\]"), output);
    abi.remove(QLatin1Char(' '));
    return abi;
}

QString ExtractMemTotal(const QString &output)
{
    // For example, "MemTotal:  2023456 kB" gives 2023456 / 1024 = 1976 by integer division.
    const QString digits = FirstGroup(QStringLiteral("MemTotal:\\s*(\\d+)\\s*kB"), output);
    if (digits.isEmpty())
        return {};
    bool ok = false;
    // The captured text is all digits, so toInt fails only when the value is above the int range.
    // That failure becomes an Error.
    const int kb = digits.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("内存大小超出范围：") + digits + QStringLiteral(" kB"));
    return QString::number(kb / 1024);
}

QString ExtractGpuDetails(const QString &output)
{
    // For example, "GLES: ARM, Mali-450 MP, OpenGL ES 2.0" captures " Mali-450 MP", which is then
    // trimmed. A line with no comma after the second field gives empty text.
    return FirstGroup(QStringLiteral("GLES\\s*:\\s*[^,]+,\\s*([^,]+),"), output).trimmed();
}

QString ExtractMacAddress(const QString &output)
{
    // The expression is compiled once. The first match is returned with its original letter case.
    static const QRegularExpression re(QStringLiteral("[0-9A-F]{2}(:[0-9A-F]{2}){5}"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(output);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString FormatCpuMaxFrequency(const QString &output, const QLocale &locale)
{
    bool ok = false;
    const float khz = locale.toFloat(output, &ok);
    if (!ok || !std::isfinite(khz))
        return QStringLiteral("N/A");
    // Single precision on purpose: 1995000 kHz is 1.995 GHz as a float, which shows as 2.00.
    const float ghz = khz / 1000000.0f;
    QLocale format = locale;
    // Grouping is turned off so that large values never gain separators, for example "1234.00"
    // rather than "1,234.00".
    format.setNumberOptions(format.numberOptions() | QLocale::OmitGroupSeparator);
    return format.toString(static_cast<double>(ghz), 'f', 2);
}

int CountProcessors(const QString &cpuinfo)
{
    static const QString needle = QStringLiteral("processor");
    int count = 0;
    // Each search resumes after the end of the previous match, so matches never overlap. Because
    // the search is case-sensitive, "ARMv7 Processor" in a model-name line is not counted.
    for (qsizetype at = cpuinfo.indexOf(needle); at >= 0; at = cpuinfo.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

std::optional<QString> ParseStorageSize(const QString &output)
{
    // A refused read is recognised only by the substrings "Permission" or "No", as in "No such
    // file".
    if (output.contains(QLatin1String("Permission")) || output.contains(QLatin1String("No")))
        return std::nullopt;
    const QString digits = FirstGroup(QStringLiteral("(\\d+)"), output);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong sectors = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // For example, 3000 sectors × 512 / 1048576 = 1.46 MB, which std::round turns into "1".
    const double mb = static_cast<double>(sectors) * 512.0 / 1024.0 / 1024.0;
    return QString::number(std::round(mb), 'f', 0);
}

} // namespace adb::deviceinfo

namespace adb::information {

QString WrapShellCommand(const QString &deviceCommand)
{
    // The command is placed inside double quotes with no escaping. A pipe such as "dumpsys
    // activity | grep 'mResumed'" therefore reaches the box's shell intact.
    return QStringLiteral("shell \"") + deviceCommand + u'"';
}

QStringList CurrentAppCommands(const QString &androidVersion)
{
    // Any release text that begins with "13" uses the single topResumedActivity query. Every other
    // release gets three queries to try in turn.
    if (androidVersion.startsWith(QLatin1String("13")))
        return {QStringLiteral("dumpsys activity | grep 'topResumedActivity'")};
    return {QStringLiteral("dumpsys activity | grep 'mResumedActivity'"),
            QStringLiteral("dumpsys activity | grep 'mResumed'"),
            QStringLiteral("dumpsys activity | grep 'mFocusedActivity'")};
}

bool IsChipModelOutput(const QString &output)
{
    return output.contains(QLatin1String("CHIP_VERSION"));
}

bool IsEmmcSizeOutput(const QString &output)
{
    return output.contains(QLatin1String("GiB"));
}

} // namespace adb::information
