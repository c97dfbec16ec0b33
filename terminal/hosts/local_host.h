// The local machine as a host: the user's shell, the child's environment (TERM and LANG added where absent) and
// the session over a pseudo-terminal. The pseudo-terminal itself is PtyProcess; tabs see only the interfaces of
// core/host.h.
#pragma once

#include "core/host.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

#include <optional>

class PtyProcess;

// The program a tab starts.
struct _ShellCommand {
    QString executable;
    QStringList arguments;
};

// The user's shell: $SHELL, else the shell of the user's passwd entry, else /bin/sh. Built anew on each call.
_ShellCommand _platformShell();

// Whether the C library can load the locale of that name (its data is installed, or it is built in).
bool localeIsAvailable(const QByteArray &name);
using LocaleCheck = std::function<bool(const QByteArray &name)>;

// The child's environment: this process's environment plus TERM and LANG where it has none. The LANG given is
// "en_US.UTF-8" where that locale exists, else "C.UTF-8", so that the shell still reads and writes UTF-8 on a
// system without the English locale.
QStringList shellEnvironment(const LocaleCheck &isAvailable = localeIsAvailable);

// A session over one pseudo-terminal, which it owns.
class LocalExecutionSession : public ExecutionSession {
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
class LocalHost : public Host {
public:
    // `shellOverride` replaces the user's shell (tests run a given program this way).
    explicit LocalHost(std::optional<_ShellCommand> shellOverride = std::nullopt);
    std::unique_ptr<ExecutionSession> shell(int rows, int columns, QString *error) override;

private:
    std::optional<_ShellCommand> m_shellOverride;
};
