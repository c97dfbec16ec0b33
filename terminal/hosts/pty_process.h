// One child program on a pseudo-terminal: start (forkpty), output and input without blocking, window size, exit
// code and hang-up. Signals reach only the child while it is ours and unreaped, its group and its session.
// What the output means is the terminal model's business.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <optional>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// One program running on a pseudo-terminal: output as a stream of chunks, input bytes, window size, exit code
// and hang-up. Everything runs on the thread that owns the object; nothing blocks on the child.
class PtyProcess : public QObject {
    Q_OBJECT

public:
    explicit PtyProcess(QObject *parent = nullptr);
    ~PtyProcess() override;

    // Starts `executable` (a path, or a name looked up on PATH) with `arguments` and exactly `environment`
    // ("NAME=value" entries). Returns false with "Failed to create PTY: ..." in `error` when the terminal cannot
    // be created or the program cannot be executed.
    bool start(const QString &executable, const QStringList &arguments, const QStringList &environment, int rows,
               int columns, QString *error);

    pid_t processId() const { return m_pid; }
    std::optional<int> exitCode() const { return m_exitCode; }

    // Queues bytes for the child's input; they are written as fast as the terminal takes them.
    void write(const QByteArray &bytes);
    bool resize(int rows, int columns, QString *error);

    // Ends the session: closes the master (the terminal hangs up), sends SIGHUP to every process group of the
    // child's session (its own and its jobs'), SIGKILL to the child's group after a grace period if the child is
    // still there, and reaps it. No signal is emitted afterwards.
    void hangUp();

    // Grace between SIGHUP and SIGKILL after a hang-up.
    static constexpr int killGraceMs = 1000;

signals:
    void outputReceived(const QByteArray &chunk);
    // Emitted once, after the last output the child wrote before it ended.
    void finished(int exitCode);

private:
    void readAvailable();
    void flushPending();
    void childStateChanged();
    void maybeFinish();
    void closeMaster();

    int m_master = -1;
    int m_pidfd = -1;
    pid_t m_pid = -1;
    bool m_eof = false;
    bool m_finishedEmitted = false;
    bool m_hungUp = false;
    std::optional<int> m_exitCode;
    QByteArray m_pending;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QSocketNotifier *m_exitNotifier = nullptr;
    QTimer *m_exitPoll = nullptr;   // used only where pidfd_open is unavailable
    QTimer *m_drainGrace = nullptr; // the child ended but something still holds the terminal open
};
