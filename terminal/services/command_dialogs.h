// The message dialog of command execution: a title, the command it belongs to (when there is one), the message
// or output as plain text in a scrolling area, and one "关闭" button. It is modal to the window it belongs to.
// The running indicator of a captured run: the command's text and a "停止" button, in a non-modal window.
// A running indicator opens where it overlaps no other command window over the same window; the message
// dialogs open a step further down and to the right than any other there, so that none hides another.
#pragma once

#include <QDialog>
#include <QPointer>

class QMessageBox;
class QPushButton;

class CommandMessageDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { error, output };

    CommandMessageDialog(const QString &title, const QString &text, Kind kind, QWidget *parent = nullptr,
                         const QString &command = QString());
};

// Shown while a captured run is under way. It goes when the run ends; "停止" ends the run, and the window's
// close button or Escape ask whether to stop it.
class RunningCommandDialog : public QDialog {
    Q_OBJECT
public:
    RunningCommandDialog(const QString &heading, const QString &command, QWidget *parent = nullptr);

signals:
    void stopRequested();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void askToStop();
    void requestStop();

    QPushButton *m_stop = nullptr;
    QPointer<QMessageBox> m_question;
};

// Both open the dialog over the context's window and return at once; the dialog deletes itself when it
// is closed (connect to finished() to learn when).
CommandMessageDialog *showErrorDialog(QWidget *context, const QString &message, const QString &title);
CommandMessageDialog *showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title,
                                                       const QString &command = QString());
// Opens a running indicator over the context's window without taking the keyboard focus; the caller
// deletes it.
RunningCommandDialog *showRunningCommandDialog(QWidget *context, const QString &heading, const QString &command);

namespace CommandWindows {
// How far each further window is moved down and to the right.
inline constexpr int stackOffset = 28;
} // namespace CommandWindows
