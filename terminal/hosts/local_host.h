#pragma once

#include "core/host.h"

#include <QStringList>

#include <optional>

class PtyProcess;

// The program a tab starts.
struct _ShellCommand
{
    QString executable;
    QStringList arguments;
};

// The user's shell: $SHELL, else the shell of the user's passwd entry, else /bin/sh. Built anew on each call.
_ShellCommand _platformShell();

// The child's environment: this process's environment plus TERM and LANG where it has none.
QStringList shellEnvironment();

// A session over one pseudo-terminal, which it owns.
class LocalExecutionSession : public ExecutionSession
{
    Q_OBJECT

public:
    explicit LocalExecutionSession(PtyProcess *pty, QObject *parent = nullptr);
    ~LocalExecutionSession() override;

    std::optional<int> exitCode() const override;
    void write(const QByteArray &bytes) override;
    bool resize(int columns, int rows, QString *error = nullptr) override;
    void close() override;
    qint64 processId() const;

    PtyProcess *const pty;
};

// The local machine.
class LocalHost : public Host
{
public:
    // `shellOverride` replaces the user's shell (tests run a given program this way).
    explicit LocalHost(std::optional<_ShellCommand> shellOverride = std::nullopt);
    std::unique_ptr<ExecutionSession> shell(int rows, int columns, QString *error) override;

private:
    std::optional<_ShellCommand> m_shellOverride;
};
