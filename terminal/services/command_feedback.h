// Where command execution reports to: the modal dialogs and the console. Tests put a recorder here.
#pragma once

#include <QString>

class QWidget;

class CommandFeedback {
public:
    virtual ~CommandFeedback() = default;
    virtual void showErrorDialog(QWidget *context, const QString &message, const QString &title) = 0;
    // `command` is the command line the output belongs to; the dialog names it.
    virtual void showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title,
                                                  const QString &command) = 0;
    virtual void printLine(const QString &line) = 0;

    // The program's own: the dialogs of widgets/command_dialogs and lines on standard output.
    static CommandFeedback &standard();
};
