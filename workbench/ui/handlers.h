// What the handlers of every tab share: the line on standard output, the failure text and the no-device and
// command-failure messages.
#pragma once

#include "platform/dialogs.h"
#include "platform/failure.h"
#include "platform/printout.h"

#include <QString>
#include <QStringList>

#include <exception>

class QWidget;

namespace handlers {

using platform::FailureText;

// what() of a caught standard exception.
inline QString FailureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

using platform::PrintOut;

// "未选择任何设备" with the caption "错误".
void ShowNoDeviceSelected(QWidget *owner, platform::MsgIcon icon = platform::MsgIcon::Error);

// "执行ADB命令时发生错误: " and the message, with the caption "错误".
void ShowCommandFailure(const QString &message, QWidget *owner);

// The text with the caption "错误" and the error icon.
void ShowError(QWidget *owner, const QString &text);

// True when a device is selected; otherwise shows the no-device message.
bool CheckDeviceSelected(QWidget *owner);

// Starts a program file as a process of its own: no shell string, no arguments, not waited for. A shell script
// (argv "/bin/sh", script) runs in a terminal window of its own, as a console program opens its console.
// Returns the failure's message, empty when it started.
QString StartProgram(const QStringList &argv);

// Runs a script with /bin/sh in a terminal window of its own (the user's terminal emulator), detached; every
// argument stays one argument. Returns the failure's message (a missing script, no terminal), empty when it
// started.
QString StartScriptInTerminal(const QString &script, const QStringList &args = {});

} // namespace handlers
