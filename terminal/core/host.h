// The session interfaces that tabs use: a host that starts a shell and the running session it gives (output,
// exit, input, size, end). Interfaces only; the local machine's implementation is in hosts/.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One running session on a terminal: its output, its exit code, and input, size and end.
class ExecutionSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ExecutionSession() override = default;

    // The exit code once the process has ended (after its last output), else nothing.
    virtual std::optional<int> exitCode() const = 0;
    // Hands the bytes to the process as terminal input, unchanged.
    virtual void write(const QByteArray &bytes) = 0;
    // Tells the terminal its new size. Returns false with a reason when it cannot.
    virtual bool resize(int columns, int rows, QString *error = nullptr) = 0;
    // Ends the session's process. Nothing is emitted after this call.
    virtual void close() = 0;

signals:
    // The bytes the process wrote to its terminal, in order, as they arrive.
    void output(const QByteArray &chunk);
    // Emitted once when the process has ended, after its last output.
    void exited(int exitCode);
};

// A machine that can start sessions.
class Host {
public:
    virtual ~Host() = default;
    // Starts the user's shell on a terminal of `rows` x `columns`. On failure returns null and sets `error`.
    virtual std::unique_ptr<ExecutionSession> shell(int rows, int columns, QString *error) = 0;
};
