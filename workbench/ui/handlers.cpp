/*
 * Shows the workbench's error dialogs through platform::ShowMessage and starts external programs
 * detached. The starters return an error text that is empty on success. StartProgram hands a
 * two-element /bin/sh command to StartScriptInTerminal, which runs the script inside the terminal
 * that platform::TerminalStart names.
 */
#include "ui/handlers.h"

#include "domain/launchers.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace handlers {

void ShowNoDeviceSelected(QWidget *owner, platform::MsgIcon icon)
{
    platform::ShowMessage(QStringLiteral("未选择任何设备"), QStringLiteral("错误"), platform::MsgButtons::OK, icon,
                          owner);
}

void ShowCommandFailure(const QString &message, QWidget *owner)
{
    platform::ShowMessage(QStringLiteral("执行ADB命令时发生错误: ") + message, QStringLiteral("错误"),
                          platform::MsgButtons::OK, platform::MsgIcon::Error, owner);
}

void ShowError(QWidget *owner, const QString &text)
{
    platform::ShowMessage(text, QStringLiteral("错误"), platform::MsgButtons::OK, platform::MsgIcon::Error, owner);
}

bool CheckDeviceSelected(QWidget *owner)
{
    // A device counts as selected when CliboxHelperClass::CurrentDevice() is not empty; otherwise
    // the user is told, and false tells the caller to stop.
    if (!CliboxHelperClass::CurrentDevice().isEmpty())
        return true;
    ShowNoDeviceSelected(owner);
    return false;
}

QString StartProgram(const QStringList &argv)
{
    if (argv.size() == 2 && argv.first() == QLatin1StringView("/bin/sh"))
        return StartScriptInTerminal(argv.last());
    // The last argument is checked as a path; when it is missing, the message pairs it with
    // strerror's text for ENOENT.
    if (!QFileInfo::exists(argv.last()))
        return QStringLiteral("%1: %2").arg(argv.last(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    QString error;
    // A negative result means failure, and error then holds the reason.
    if (platform::StartDetached(argv.first(), argv.mid(1), true, &error) < 0)
        return QStringLiteral("%1: %2").arg(argv.last(), error);
    return QString();
}

QString StartScriptInTerminal(const QString &script, const QStringList &args)
{
    // /bin/sh would start, and the window open, even when the script is missing.
    if (!QFileInfo(script).isFile())
        return QStringLiteral("%1: %2").arg(script, QString::fromLocal8Bit(std::strerror(ENOENT)));
    const QStringList terminal = platform::TerminalStart();
    // The first element of the terminal command is a program name, resolved here to a path; an
    // empty result means none was found.
    const QString program = platform::FindExecutable(terminal.first());
    if (program.isEmpty())
        return QStringLiteral("no terminal emulator found: ") + terminal.first();
    // the terminal's own options, then what it runs
    const QStringList command =
        QStringList{program} + terminal.mid(1) + launchers::ScriptInTerminal(program, script, args).mid(1);
    QString error;
    // The reported error names the resolved terminal program, not the script.
    if (platform::StartDetached(command.first(), command.mid(1), true, &error) < 0)
        return program + QStringLiteral(": ") + error;
    return QString();
}

} // namespace handlers
