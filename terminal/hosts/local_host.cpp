/*
 * Starts the user's shell on a local pseudo-terminal. LocalHost::shell() picks the override or the
 * platform shell, and starts a PtyProcess with this process's environment plus defaults. It then
 * wraps the process in a LocalExecutionSession, which relays its output and exit as session
 * signals. Writes, resizes and closes pass straight to the pseudo-terminal.
 */
#include "local_host.h"

#include "pty_process.h"

#include <QProcessEnvironment>

#include <locale.h>
#include <pwd.h>
#include <unistd.h>

_ShellCommand _platformShell()
{
    QString shell = qEnvironmentVariable("SHELL");
    if (shell.isEmpty()) {
        // Only a non-null passwd entry with a non-empty shell path is used; otherwise /bin/sh
        // follows.
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
            shell = QString::fromLocal8Bit(pw->pw_shell);
    }
    if (shell.isEmpty())
        shell = QStringLiteral("/bin/sh");
    return _ShellCommand{shell, {}};
}

bool localeIsAvailable(const QByteArray &name)
{
    // newlocale returns a null handle when the locale cannot be loaded. A loaded one is freed at
    // once, since only whether it loads matters.
    const locale_t loc = ::newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    if (loc == locale_t(nullptr))
        return false;
    ::freelocale(loc);
    return true;
}

QStringList shellEnvironment(const LocaleCheck &isAvailable)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("TERM")))
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    if (!env.contains(QStringLiteral("LANG")))
        env.insert(QStringLiteral("LANG"), isAvailable(QByteArrayLiteral("en_US.UTF-8")) ? QStringLiteral("en_US.UTF-8")
                                                                                         : QStringLiteral("C.UTF-8"));
    return env.toStringList();
}

LocalExecutionSession::LocalExecutionSession(PtyProcess *pty_, QObject *parent)
    : ExecutionSession(parent)
    , pty(pty_)
{
    pty->setParent(this);
    connect(pty, &PtyProcess::outputReceived, this, &ExecutionSession::output);
    connect(pty, &PtyProcess::finished, this, &ExecutionSession::exited);
}

LocalExecutionSession::~LocalExecutionSession()
{
    close();
}

std::optional<int> LocalExecutionSession::exitCode() const
{
    return pty->exitCode();
}

void LocalExecutionSession::write(const QByteArray &bytes)
{
    pty->write(bytes);
}

bool LocalExecutionSession::resize(int columns, int rows, QString *error)
{
    // The session takes columns first but PtyProcess takes rows first, hence the swapped order.
    return pty->resize(rows, columns, error);
}

void LocalExecutionSession::close()
{
    // Disconnecting first means output or an exit reported during the hang-up is not relayed.
    disconnect(pty, nullptr, this, nullptr);
    pty->hangUp();
}

qint64 LocalExecutionSession::processId() const
{
    return pty->processId();
}

LocalHost::LocalHost(std::optional<_ShellCommand> shellOverride)
    : m_shellOverride(std::move(shellOverride))
{
}

std::unique_ptr<ExecutionSession> LocalHost::shell(int rows, int columns, QString *error)
{
    const _ShellCommand command = m_shellOverride ? *m_shellOverride : _platformShell();
    auto *pty = new PtyProcess;
    if (!pty->start(command.executable, command.arguments, shellEnvironment(), rows, columns, error)) {
        // On failure the pty has no parent yet, so it is deleted here, leaving the error text for
        // the caller.
        delete pty;
        return nullptr;
    }
    return std::make_unique<LocalExecutionSession>(pty);
}
