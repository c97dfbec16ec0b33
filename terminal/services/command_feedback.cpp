/*
 * Supplies the program's own CommandFeedback as one function-local instance. It passes both dialog
 * requests to the free functions of command_dialogs and writes console lines as UTF-8 to standard
 * output.
 */
#include "services/command_feedback.h"

#include "services/command_dialogs.h"

#include <cstdio>

namespace {

void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // The flush puts each line out at once, not when the buffer fills.
    std::fflush(stdout);
}

class StandardFeedback final : public CommandFeedback {
public:
    void showErrorDialog(QWidget *context, const QString &message, const QString &title) override
    {
        ::showErrorDialog(context, message, title);
    }
    void showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title,
                                          const QString &command) override
    {
        ::showCommandExecutionResultDialog(context, output, title, command);
    }
    void printLine(const QString &line) override { writeLine(line); }
};

} // namespace

CommandFeedback &CommandFeedback::standard()
{
    static StandardFeedback feedback;
    return feedback;
}
