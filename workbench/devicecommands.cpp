/*
 * Builds adb command texts for the information buttons, app handling and file transfer, and reads
 * back their outputs. Text meant to reach adb as one argument goes through QuoteArgument. Text
 * that the device's shell reads again is first wrapped by ShellQuote, so folder names are quoted
 * twice. The output checks test plain substrings, with no trimming.
 */
#include "devicecommands.h"

#include <QRegularExpression>

#include <algorithm>

namespace devicecommands {

QString WrapShellCommand(const QString &deviceCommand)
{
    return QStringLiteral("shell \"") + deviceCommand + u'"';
}

QStringList CurrentAppCommands(const QString &androidVersion)
{
    // Only a release starting with "13" uses the single topResumedActivity query; "12", "14" or
    // "erro" get the three older queries.
    if (androidVersion.startsWith(QLatin1String("13")))
        return {QStringLiteral("dumpsys activity | grep 'topResumedActivity'")};
    return {QStringLiteral("dumpsys activity | grep 'mResumedActivity'"),
            QStringLiteral("dumpsys activity | grep 'mResumed'"),
            QStringLiteral("dumpsys activity | grep 'mFocusedActivity'")};
}

bool IsBlankSerial(const QString &serial)
{
    return serial.trimmed().isEmpty();
}

bool IsChipModelOutput(const QString &output)
{
    return output.contains(QLatin1String("CHIP_VERSION"));
}

bool IsEmmcSizeOutput(const QString &output)
{
    return output.contains(QLatin1String("GiB"));
}

QStringList ParseInstalledPackages(const QString &output)
{
    static const QString kSpecial = QStringLiteral("\"&|<>^%");
    QStringList names;
    // For "package:a.b\r" the CR is chopped and "a.b" is kept; "package:x&y" is dropped, and later
    // lines are still read.
    for (QString line : output.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u':');
        if (fields.size() < 2)
            continue;
        const QString &name = fields.at(1);
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return kSpecial.contains(c); }))
            continue;
        names.append(name);
    }
    return names;
}

QString QuoteArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    // Backslashes are counted, not copied, until the next character shows whether they precede a
    // quote: a\"b becomes "a\\\"b", with the one backslash doubled and a third escaping the quote.
    for (QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

QString InstallCommand(const QString &apkPath)
{
    return QStringLiteral("install ") + QuoteArgument(apkPath);
}

QString UninstallCommand(const QString &packageName)
{
    return QStringLiteral("uninstall ") + QuoteArgument(packageName);
}

AppResult ComposeAppResult(const QString &output, const QString &errors, int exitCode)
{
    // The package manager's own verdict line; adb 29 passes a failed removal's one on with exit code 0.
    static const QRegularExpression failureLine(QStringLiteral("(^|\\n)Failure \\["));
    if (exitCode == 0)
        return {output, output.contains(failureLine)};
    QString text = output;
    if (!text.isEmpty() && !errors.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    text += errors;
    return {text, true};
}

QString PushCommand(const QString &localSource, const QString &deviceFolder)
{
    return QStringLiteral("push -p ") + QuoteArgument(localSource) + QStringLiteral("  ") + QuoteArgument(deviceFolder);
}

QString PullCommand(const QString &devicePath, const QString &localFolder)
{
    return QStringLiteral("pull -p ") + QuoteArgument(devicePath) + QStringLiteral("  ") + QuoteArgument(localFolder);
}

QString ShellQuote(const QString &text)
{
    QString quoted = text;
    // Each ' closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString PushFolderListCommand(const QString &deviceFolder)
{
    return QStringLiteral("shell ls -l  ") + QuoteArgument(ShellQuote(deviceFolder)) + QStringLiteral(" -F\"");
}

QString PullFolderListCommand(const QString &deviceFolder)
{
    return QStringLiteral("shell ls -l ") + QuoteArgument(ShellQuote(deviceFolder)) + QStringLiteral(" -F\"");
}

QString SendSourceFromDialog(const QString &chosenPath)
{
    const qsizetype slash = chosenPath.lastIndexOf(u'/');
    // Only a last segment of exactly one blank is stripped: "/sdcard/ " gives "/sdcard", "/ "
    // gives "/", and "/a/b c" is returned unchanged.
    if (slash >= 0 && chosenPath.mid(slash + 1) == QLatin1String(" "))
        return slash == 0 ? QStringLiteral("/") : chosenPath.left(slash); // the root keeps its "/"
    return chosenPath;
}

} // namespace devicecommands
