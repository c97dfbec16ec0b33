/*
 * Starts captured runs and desktop openings for quick commands, reporting through a
 * CommandFeedback held by pointer. runCaptured wires each run before starting it. A delayed timer
 * may raise the running indicator, and finished or failed lower it, schedule the run's deletion
 * and report to the page, or to the console once the page is gone. planOpen picks the program and
 * arguments, and openExternalProgram starts them detached.
 */
#include "services/command_service.h"

#include "services/command_dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <memory>

CommandService::CommandService(CommandFeedback &feedback, qsizetype streamLimit)
    : m_feedback(&feedback)
    , m_streamLimit(streamLimit)
{
}

CapturedRun *CommandService::executeAndShowPopup(QWidget *context, const QString &value) const
{
    return runCaptured(context, value, RunKind::popup);
}

CapturedRun *CommandService::executePlugin(QWidget *context, const QString &value) const
{
    m_feedback->printLine(QStringLiteral("Attempting to execute plugin with identifier: ") + value);
    return runCaptured(context, value, RunKind::plugin);
}

CapturedRun *CommandService::runCaptured(QWidget *context, const QString &value, RunKind kind) const
{
    // A guarded pointer that turns null when the page is destroyed; each handler checks it before
    // showing a dialog.
    const QPointer<QWidget> page(context);
    // The handlers capture this pointer rather than this, so they do not touch the service after
    // runCaptured returns.
    CommandFeedback *feedback = m_feedback;
    // Owned by the application, not the page: a run outlives a closed page and reports to the console.
    auto *run = new CapturedRun(value, m_streamLimit, QCoreApplication::instance());

    // The running indicator; it belongs to the page's window and goes when the run ends.
    auto indicator = std::make_shared<QPointer<RunningCommandDialog>>();
    // The slot is shared by the timer and every handler, so whichever ends the run sees a dialog
    // the timer made later. Clearing it makes a second call find nothing to delete.
    auto endIndicator = [indicator] {
        if (RunningCommandDialog *shown = indicator->data())
            shown->deleteLater();
        *indicator = nullptr;
    };
    QObject::connect(run, &QObject::destroyed, run, endIndicator);
    // With the run as context, the timer dies with the run. It shows the indicator only if the
    // page remains and the run is still going, so a run that ends within 100 ms never shows one.
    QTimer::singleShot(indicatorDelayMs, run, [run, page, kind, value, indicator] {
        if (!page || !run->isRunning())
            return;
        *indicator = showRunningCommandDialog(
            page, kind == RunKind::plugin ? QStringLiteral("正在运行插件") : QStringLiteral("正在运行命令"), value);
        // With the run as receiver, this connection is cut once the run is destroyed.
        QObject::connect(indicator->data(), &RunningCommandDialog::stopRequested, run, &CapturedRun::stop);
    });

    QObject::connect(run, &CapturedRun::finished, run,
                     [page, feedback, run, kind, value, endIndicator](const CapturedRunResult &result) {
                         endIndicator();
                         run->deleteLater();
                         // A finished run whose page is gone reports nothing; only failures are
                         // printed.
                         if (!page)
                             return;
                         if (kind == RunKind::plugin)
                             feedback->showCommandExecutionResultDialog(
                                 page, QStringLiteral("Plugin Output:\n") + result.text(),
                                 QStringLiteral("Plugin Execution Result"), value);
                         else
                             feedback->showCommandExecutionResultDialog(page, result.text(),
                                                                        QStringLiteral("Command Output"), value);
                     });
    QObject::connect(
        run, &CapturedRun::failed, run, [page, feedback, run, kind, value, endIndicator](const QString &error) {
            endIndicator();
            run->deleteLater();
            const bool plugin = kind == RunKind::plugin;
            // With the page gone, the failure goes to the console, e.g. "Error executing command
            // ls: " followed by the error.
            if (!page) {
                feedback->printLine(
                    (plugin ? QStringLiteral("Error executing plugin ") : QStringLiteral("Error executing command "))
                    + value + QStringLiteral(": ") + error);
                return;
            }
            feedback->showErrorDialog(
                page,
                (plugin ? QStringLiteral("Failed to execute plugin: ") : QStringLiteral("Failed to execute command: "))
                    + value + QStringLiteral("\nError: ") + error,
                plugin ? QStringLiteral("Error Executing Plugin") : QStringLiteral("Error Executing Command"));
        });
    run->start();
    return run;
}

CommandService::OpenPlan CommandService::planOpen(const QString &value)
{
    // A value with a slash is a path, started directly only if it names an executable regular
    // file; a missing or plain file falls through to xdg-open.
    if (value.contains(QLatin1Char('/'))) {
        const QFileInfo file(value);
        if (file.isFile() && file.isExecutable())
            return {file.absoluteFilePath(), {}};
    } else if (!value.isEmpty()) {
        // A bare name is looked up on PATH; an empty value skips the lookup and reaches xdg-open
        // as an empty argument.
        const QString found = QStandardPaths::findExecutable(value);
        if (!found.isEmpty())
            return {found, {}};
    }
    return {QStringLiteral("xdg-open"), {value}};
}

bool CommandService::openExternalProgram(QWidget *context, const QString &value) const
{
    const QPointer<QWidget> page(context);
    const OpenPlan plan = planOpen(value);
    QProcess process;
    process.setProgram(plan.program);
    process.setArguments(plan.arguments);
    // All three streams go to the null device, so the detached program never reads or writes this
    // program's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    const QString error = process.errorString();
    if (!page)
        m_feedback->printLine(QStringLiteral("Error opening program ") + value + QStringLiteral(": ") + error);
    else
        m_feedback->showErrorDialog(
            page, QStringLiteral("Failed to open program: ") + value + QStringLiteral("\nError: ") + error,
            QStringLiteral("Error Opening Program"));
    return false;
}
