#include "services/captured_run.h"

#include <QStringDecoder>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace CapturedRunText {

QStringList splitCommandValue(const QString &value)
{
    return value.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

QString buildResultText(const QString &standardOutput, const QString &standardError, int exitCode, bool stoppedByUser)
{
    // Built in one buffer: a result can hold megabytes.
    QString text;
    text.reserve(standardOutput.size() + standardError.size() + 80);
    text += QStringLiteral("Standard Output:\n");
    text += standardOutput;
    text += QStringLiteral("\nStandard Error:\n");
    text += standardError;
    if (exitCode != 0)
        text += QStringLiteral("\nExit Code: ") + QString::number(exitCode);
    if (stoppedByUser)
        text += QStringLiteral("\n") + stoppedMarker;
    return text;
}

int shellExitCode(QProcess::ExitStatus status, int qtExitCode)
{
    // For a program ended by a signal, QProcess reports the signal number as the exit code.
    return status == QProcess::CrashExit ? 128 + qtExitCode : qtExitCode;
}

QString decodeStream(const QByteArray &kept, qint64 totalBytes)
{
    if (totalBytes <= kept.size())
        return QString::fromUtf8(kept);
    // The cut falls after the last whole line kept; a single line longer than the bound is cut after its last
    // whole character (a stateful decoder holds back an incomplete sequence at the end instead of replacing it).
    const qsizetype lineEnd = kept.lastIndexOf('\n');
    QString text;
    if (lineEnd >= 0) {
        text = QString::fromUtf8(kept.constData(), lineEnd + 1);
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder(kept);
        text += QLatin1Char('\n');
    }
    const qsizetype shown = lineEnd >= 0 ? lineEnd + 1 : kept.size();
    text += QStringLiteral("[output cut: the first %1 of %2 bytes are shown]").arg(shown).arg(totalBytes);
    return text;
}

} // namespace CapturedRunText

QString CapturedRunResult::text() const
{
    return CapturedRunText::buildResultText(CapturedRunText::decodeStream(standardOutput, standardOutputTotal),
                                            CapturedRunText::decodeStream(standardError, standardErrorTotal), exitCode,
                                            stoppedByUser);
}

CapturedRun::CapturedRun(QString value, qsizetype streamLimit, QObject *parent)
    : QObject(parent)
    , m_value(std::move(value))
    , m_limit(streamLimit)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    // The program leads its own process group; a run still going when this program ends is ended with it.
    const pid_t self = getpid();
    m_process.setChildProcessModifier([self] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != self)
            ::raise(SIGTERM);
    });
    connect(&m_process, &QProcess::started, this, [this] { m_group = m_process.processId(); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CapturedRun::readStreams);
    connect(&m_process, &QProcess::readyReadStandardError, this, &CapturedRun::readStreams);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_done)
            return;
        m_done = true;
        emit failed(m_process.errorString());
    });
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (m_done)
            return;
        readStreams();
        m_done = true;
        m_result.exitCode = CapturedRunText::shellExitCode(status, code);
        emit finished(m_result);
    });
}

CapturedRun::~CapturedRun()
{
    // A program that still runs is ended with everything it started, without waiting for its reply.
    if (m_process.state() != QProcess::NotRunning) {
        m_done = true;
        killGroup();
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

void CapturedRun::killGroup()
{
    // The group was made by the program itself before it ran anything: its id is the program's.
    if (m_group > 0)
        ::kill(-static_cast<pid_t>(m_group), SIGKILL);
}

void CapturedRun::stop()
{
    if (m_done || m_process.state() == QProcess::NotRunning)
        return;
    m_result.stoppedByUser = true;
    killGroup();
    // Should the program have left its group, it is still ended.
    m_process.kill();
}

void CapturedRun::start()
{
    QStringList parts = CapturedRunText::splitCommandValue(m_value);
    const QString program = parts.takeFirst();
    m_process.start(program, parts, QIODevice::ReadOnly);
}

void CapturedRun::readStreams()
{
    append(m_result.standardOutput, m_result.standardOutputTotal, m_process.readAllStandardOutput());
    append(m_result.standardError, m_result.standardErrorTotal, m_process.readAllStandardError());
    emit outputRead();
}

void CapturedRun::append(QByteArray &kept, qint64 &total, const QByteArray &chunk)
{
    total += chunk.size();
    const qsizetype room = m_limit - kept.size();
    if (room > 0)
        kept.append(chunk.constData(), std::min(room, chunk.size()));
}
