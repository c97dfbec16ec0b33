// The modal message dialog of command execution: a title, the message or output as plain text in a
// scrolling area, and one "关闭" button.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class CommandMessageDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { error, output };

    CommandMessageDialog(const QString &title, const QString &text, Kind kind, QWidget *parent = nullptr);

    QString text() const;
    QPlainTextEdit *textView() const { return m_text; }
    QPushButton *closeButton() const { return m_close; }

private:
    QPlainTextEdit *m_text;
    QPushButton *m_close;
};

// Both open the dialog over the context's window and return at once; the dialog deletes itself when it
// is closed (connect to finished() to learn when).
CommandMessageDialog *showErrorDialog(QWidget *context, const QString &message, const QString &title);
CommandMessageDialog *showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title);
