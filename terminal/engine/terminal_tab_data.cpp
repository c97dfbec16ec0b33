/*
 * Runs one tab's shell from start to end. initialize() polls the terminal model's size on a timer
 * through waitAttempt(). startShell() then asks the host for a session of that size and wires
 * three paths: session output into the model, model input into the session, and model resizes into
 * a debounced onResize(). dispose() and the destructor cut those wires from the session's side.
 * The m_starting and m_disposed flags let a pending timer tell that its work is no longer wanted.
 */
#include "engine/terminal_tab_data.h"

#include "engine/console_print.h"
#include "engine/terminal_controller.h"
#include "engine/terminal_surface.h"
#include "hosts/local_host.h"

#include <QTimer>

// A null host falls back to a LocalHost, so host is never null afterwards. The surface, controller
// and focus handle are QObject children of the record.
TerminalTabData::TerminalTabData(int id_, std::unique_ptr<Host> host_, QObject *parent)
    : QObject(parent)
    , id(id_)
    , terminal(new TerminalSurface(scrollbackLines, this))
    , controller(new TerminalController(this))
    , focusNode(new FocusHandle(this))
    , host(host_ ? std::move(host_) : std::make_unique<LocalHost>())
    , title(QStringLiteral("Terminal ") + QString::number(id_))
{
}

TerminalTabData::~TerminalTabData()
{
    // The session goes first, so nothing it reports can reach the model once the record is gone.
    if (session) {
        disconnect(session.get(), nullptr, this, nullptr);
        session->close();
        session.reset();
    }
    terminal->setOutputHandler({});
    terminal->setResizeHandler({});
}

void TerminalTabData::initialize()
{
    // A second call during the timer chain, or after a successful start, would open another shell.
    // After a failed start both isInitialized and m_starting are false, so calling again retries.
    if (isInitialized || m_starting || m_disposed)
        return;
    m_starting = true;
    m_attempts = 0;
    QTimer::singleShot(sizeWaitMs, this, &TerminalTabData::waitAttempt);
}

void TerminalTabData::waitAttempt()
{
    if (m_disposed)
        return;
    // The first check runs 100 ms after initialize(). If the size stays zero, the 10th failed
    // check comes at about 1000 ms, and the shell is then started anyway with the default size of
    // 80 x 24.
    if (terminal->columns() > 0 && terminal->rows() > 0) {
        startShell();
        return;
    }
    ++m_attempts;
    if (m_attempts < sizeWaitAttempts) {
        printConsoleLine(QStringLiteral("等待终端视图尺寸确定... 重试 %1/%2").arg(m_attempts).arg(sizeWaitAttempts));
        QTimer::singleShot(sizeWaitMs, this, &TerminalTabData::waitAttempt);
        return;
    }
    startShell();
}

void TerminalTabData::startShell()
{
    const int width = terminal->columns();
    const int height = terminal->rows();
    const int columns = width > 0 ? width : 80;
    const int rows = height > 0 ? height : 24;
    if (width == 0 || height == 0) {
        printConsoleLine(QStringLiteral("终端视图未就绪，等待渲染完成..."));
        printConsoleLine(QStringLiteral("使用默认尺寸: %1 x %2").arg(columns).arg(rows));
    }

    QString error;
    std::unique_ptr<ExecutionSession> started = host->shell(rows, columns, &error);
    m_starting = false;
    if (!started) {
        startFailure = error;
        emit initializeFailed(error);
        return;
    }
    session = std::move(started);

    connect(session.get(), &ExecutionSession::output, this, [this](const QByteArray &chunk) {
        // Decoded text goes to the model as UTF-8: the check keeps split characters whole and replaces
        // malformed bytes, without converting the flood to UTF-16 and back.
        terminal->writeUtf8(m_decoder.decode(chunk));
    });
    connect(session.get(), &ExecutionSession::exited, this, [this](int code) {
        // The decoder is flushed first, so a partial sequence it still holds shows as a
        // replacement character before the exit notice.
        terminal->writeUtf8(m_decoder.flush());
        terminal->write(QStringLiteral("\r\n进程已退出，退出代码 ") + QString::number(code));
        hasEnded = true;
    });
    terminal->setOutputHandler([this](const QString &text) {
        if (session)
            session->write(text.toUtf8());
    });
    m_resizeArmed = false;
    terminal->setResizeHandler([this](int columns, int rows) { onResize(columns, rows); });
    isInitialized = true;
    emit initialized();
}

void TerminalTabData::onResize(int columns, int rows)
{
    m_resizeArmed = true;
    // Serials 1, 2 and 3 from a quick drag each schedule a call, and when they fire only the one
    // holding 3 still matches m_resizeSerial.
    const quint64 serial = ++m_resizeSerial;
    QTimer::singleShot(resizeDebounceMs, this, [this, serial, columns, rows] {
        // Only the last event of a burst acts; the earlier delays see a newer one and stop.
        if (!m_resizeArmed || serial != m_resizeSerial || m_disposed)
            return;
        if (columns <= 0 || rows <= 0 || !session)
            return;
        QString error;
        if (session->resize(columns, rows, &error))
            printConsoleLine(QStringLiteral("终端尺寸已调整: %1 x %2").arg(columns).arg(rows));
        else
            printConsoleLine(QStringLiteral("调整终端尺寸时出错: ") + error);
    });
}

void TerminalTabData::dispose()
{
    // Setting m_disposed first makes any pending waitAttempt or resize timer return without
    // touching the session.
    m_disposed = true;
    m_starting = false;
    if (session) {
        disconnect(session.get(), nullptr, this, nullptr);
        session->close();
    }
    focusNode->release();
}
