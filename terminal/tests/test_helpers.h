#pragma once

#include "engine/console_print.h"
#include "engine/terminal_surface.h"
#include "engine/terminal_tab_data.h"
#include "hosts/local_host.h"
#include "test_waits.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Everything the terminal holds, scrollback and screen, one line per row.
inline QString terminalText(const TerminalSurface &surface)
{
    QStringList lines;
    for (int i = 0; i < surface.lineCount(); ++i)
        lines << surface.lineText(i);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// Whether a terminal view shows the screen itself with no history above it: its top line is the screen's first.
template <typename View>
bool showsTheScreen(const View &view)
{
    return view.topLine() == view.surface()->scrollbackCount();
}

inline bool waitForText(const TerminalSurface &surface, const QString &needle, int timeoutMs = eventWaitMs)
{
    return QTest::qWaitFor([&] { return terminalText(surface).contains(needle); }, timeoutMs);
}

inline std::unique_ptr<Host> hostRunning(const QString &program, const QStringList &arguments = {})
{
    return std::make_unique<LocalHost>(_ShellCommand{program, arguments});
}

inline std::unique_ptr<Host> shScript(const QString &script)
{
    return hostRunning(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

inline std::unique_ptr<Host> interactiveBash()
{
    return hostRunning(QStringLiteral("/bin/bash"),
                       {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")});
}

// Collects console lines for the life of the object.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        m_previous = setConsoleSink([this](const QString &line) { lines << line; });
    }
    ~ConsoleCapture() { setConsoleSink(std::move(m_previous)); }
    QStringList lines;
    QStringList matching(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }

private:
    ConsoleSink m_previous;
};

// Starts a tab whose terminal already has a size, so the start does not wait.
inline std::unique_ptr<TerminalTabData> startedTab(std::unique_ptr<Host> host, int columns = 80, int rows = 24)
{
    auto tab = std::make_unique<TerminalTabData>(0, std::move(host));
    tab->terminal->resize(columns, rows);
    tab->initialize();
    (void)QTest::qWaitFor([&] { return tab->isInitialized; }, eventWaitMs);
    return tab;
}

// Gone altogether: ended and reaped by its parent.
inline bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The process's state letter from /proc (R, S, Z...), or empty once it is gone.
inline QString processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? QString(QLatin1Char(text.at(close + 2))) : QString();
}

// Ended: gone, or a zombie left for a parent that is not ours to wait for (an orphan waits for init).
inline bool processEnded(qint64 pid)
{
    const QString state = processState(pid);
    return state.isEmpty() || state == QLatin1String("Z") || state == QLatin1String("X");
}
