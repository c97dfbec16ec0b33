// Runs the command values of the quick commands: a captured run shown in a dialog, a plugin run (the
// same, with its own texts), or a program, document, folder or address opened on the desktop.
// Stateless: every run stands alone and reports through the given feedback, which must outlive it.
#pragma once

#include "services/captured_run.h"
#include "services/command_feedback.h"

#include <QString>
#include <QStringList>

class QWidget;

class CommandService {
public:
    explicit CommandService(CommandFeedback &feedback = CommandFeedback::standard(),
                            qsizetype streamLimit = CapturedRun::defaultStreamLimit);

    // How long a run goes before its running indicator shows (a quick run shows only its result).
    static constexpr int indicatorDelayMs = 300;

    // Start at once and return; context is the page the dialogs belong to. A dialog is only shown while
    // the page still exists; once it is gone, failures are printed instead. A run that is still going
    // after a moment shows a running indicator with the command and "停止" over the page, until it ends.
    // The returned run deletes itself after reporting.
    CapturedRun *executeAndShowPopup(QWidget *context, const QString &value) const;
    CapturedRun *executePlugin(QWidget *context, const QString &value) const;
    // Returns whether the program (or the desktop opener) was started.
    bool openExternalProgram(QWidget *context, const QString &value) const;

    // How a value is opened: an executable file named by a path, or found on PATH by a bare name, starts
    // by itself with no arguments; anything else is handed whole, as one argument, to xdg-open.
    struct OpenPlan {
        QString program;
        QStringList arguments;
        bool operator==(const OpenPlan &) const = default;
    };
    static OpenPlan planOpen(const QString &value);

private:
    enum class RunKind { popup, plugin };
    CapturedRun *runCaptured(QWidget *context, const QString &value, RunKind kind) const;

    CommandFeedback *m_feedback;
    qsizetype m_streamLimit;
};
