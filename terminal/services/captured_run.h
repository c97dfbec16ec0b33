// One captured run of a configured command line: the value is split at single spaces into the program
// and its arguments, the program is started directly (no shell) with standard input closed, and both
// output streams are collected until it ends. Each stream keeps at most a bounded number of bytes; the
// rest is read and dropped so that the program is never blocked, and the cut is marked in the text.
// The program leads a process group of its own, so that stopping the run ends whatever it started too.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace CapturedRunText {

// Split at every single space; two spaces in a row give an empty part. Never empty: the first part is
// the program (possibly empty), the rest its arguments.
QStringList splitCommandValue(const QString &value);

// The line that ends the result of a run the user stopped.
inline const QString stoppedMarker = QStringLiteral("[stopped by the user]");

// "Standard Output:\n<out>\nStandard Error:\n<err>" and, for a non-zero code, "\nExit Code: <code>"; for a run
// the user stopped, a line feed and the stopped marker after that.
QString buildResultText(const QString &standardOutput, const QString &standardError, int exitCode,
                        bool stoppedByUser = false);

// The exit code a shell would report: the program's own code, or 128 + the signal that ended it.
int shellExitCode(QProcess::ExitStatus status, int qtExitCode);

// Decodes one stream (UTF-8, invalid bytes become U+FFFD). When bytes were dropped, the kept part ends after
// its last line feed (or, holding none, after its last whole character) and a line marking the cut follows,
// naming how many bytes are shown.
QString decodeStream(const QByteArray &kept, qint64 totalBytes);

} // namespace CapturedRunText

struct CapturedRunResult {
    QByteArray standardOutput;
    QByteArray standardError;
    qint64 standardOutputTotal = 0; // bytes the program wrote, kept or not
    qint64 standardErrorTotal = 0;
    int exitCode = 0; // shell convention
    bool stoppedByUser = false;
    // The result text of the run.
    QString text() const;
};

class CapturedRun : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype defaultStreamLimit = 4 * 1024 * 1024;

    explicit CapturedRun(QString value, qsizetype streamLimit = defaultStreamLimit, QObject *parent = nullptr);
    ~CapturedRun() override;

    const QString &value() const { return m_value; }
    // Starts the program; the outcome comes as finished() or failed(), on the event loop.
    void start();

    qint64 standardOutputTotal() const { return m_result.standardOutputTotal; }
    qint64 keptBytes() const { return m_result.standardOutput.size() + m_result.standardError.size(); }
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return !m_done; }

    // Kills the run's whole process group; the run then finishes as usual with what was read so far, and its
    // result says that the user stopped it. Does nothing once the run has ended.
    void stop();

signals:
    void finished(const CapturedRunResult &result);
    void failed(const QString &error);
    void outputRead(); // after every read of either stream

private:
    void readStreams();
    void append(QByteArray &kept, qint64 &total, const QByteArray &chunk);
    void killGroup();

    QString m_value;
    qsizetype m_limit;
    QProcess m_process;
    CapturedRunResult m_result;
    bool m_done = false;
    qint64 m_group = 0;
};
