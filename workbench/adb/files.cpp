/*
 * Builds the adb command texts for app install, removal and listing, file sending and fetching,
 * and device folder lists, and reads back the installed-apps list and the install verdict. Every
 * path and package name passes through quoted, so each reaches adb as one argument after the
 * runner's split.
 */
#include "adb/files.h"

#include "platform/quoting.h"

#include <QRegularExpression>

#include <algorithm>

namespace adb::files {

namespace {

QString quoted(const QString &argument)
{
    return platform::QuoteWindowsArgument(argument, platform::WindowsQuoting::Always);
}

} // namespace

QStringList ParseInstalledPackages(const QString &output)
{
    static const QString kSpecial = QStringLiteral("\"&|<>^%");
    QStringList names;
    for (QString line : output.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Only the second field is kept: "package:com.a:x" splits into three fields and yields
        // "com.a", while a line with no colon has one field and is skipped.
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

QString InstallCommand(const QString &apkPath)
{
    return QStringLiteral("install ") + quoted(apkPath);
}

QString UninstallCommand(const QString &packageName)
{
    return QStringLiteral("uninstall ") + quoted(packageName);
}

AppResult ComposeAppResult(const QString &output, const QString &errors, int exitCode)
{
    // The package manager's own verdict line; adb 29 passes a failed removal's one on with exit code 0.
    static const QRegularExpression failureLine(QStringLiteral("(^|\\n)Failure \\["));
    if (exitCode == 0)
        return {output, output.contains(failureLine)};
    QString text = output;
    // The newline is added only when both texts are non-empty and the output lacks one, so the
    // output and the error text land on separate lines without a blank line between them.
    if (!text.isEmpty() && !errors.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    text += errors;
    return {text, true};
}

QString PushCommand(const QString &localSource, const QString &deviceFolder)
{
    return QStringLiteral("push -p ") + quoted(localSource) + QStringLiteral("  ") + quoted(deviceFolder);
}

QString PullCommand(const QString &devicePath, const QString &localFolder)
{
    return QStringLiteral("pull -p ") + quoted(devicePath) + QStringLiteral("  ") + quoted(localFolder);
}

QString PushFolderListCommand(const QString &deviceFolder)
{
    // The folder is single-quoted for the device's shell, then double-quoted for the splitter, so
    // "My Files" reaches adb as one argument and the device's shell as one word.
    return QStringLiteral("shell ls -l  ") + quoted(platform::ShellQuote(deviceFolder)) + QStringLiteral(" -F\"");
}

QString PullFolderListCommand(const QString &deviceFolder)
{
    return QStringLiteral("shell ls -l ") + quoted(platform::ShellQuote(deviceFolder)) + QStringLiteral(" -F\"");
}

} // namespace adb::files
