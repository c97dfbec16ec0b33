// terminal_flood_bench FILE [COLUMNS ROWS]: shows one terminal tab (120 x 40 cells unless given), runs
// `cat FILE` in it, and prints (one "key=value" per line):
//   elapsed_ms     from the start of the session until the exit line has been drawn
//   max_gap_ms     the longest gap between ticks of a 10 ms UI timer during the flood
//   paints         how many times the view painted
//   scrollback     lines in the scrollback at the end, and scrollback_bytes, their compact storage
//   tab_rss_kb     growth of the resident set from before the tab was made to the end (the tab's memory)
//   empty_tab_rss_kb  the same growth for the shown tab before any output
//
// terminal_flood_bench --engine FILE COLUMNS ROWS: the ceiling of the engine alone, without session or view:
// FILE is read whole, then fed to libvterm (parser and screen, lines scrolled off kept nowhere) in slices of
// 16 KiB, as the session hands them over; prints elapsed_ms.
//
// terminal_flood_bench --echo COLUMNS ROWS: shows one tab running `cat` until the window is closed, for the
// echo-latency probe (echo_latency.py).
#include "engine/terminal_surface.h"
#include "engine/terminal_tab_data.h"
#include "hosts/local_host.h"
#include "widgets/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <vterm.h>

namespace {

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

class CountingView : public TerminalView {
public:
    using TerminalView::TerminalView;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        TerminalView::paintEvent(e);
    }
};

} // namespace

int engineOnly(const char *path, int columns, int rows)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = f.readAll();
    QElapsedTimer clock;
    clock.start();
    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    constexpr qsizetype slice = 16 * 1024;
    for (qsizetype at = 0; at < data.size(); at += slice) {
        vterm_input_write(vt, data.constData() + at, size_t(std::min(slice, data.size() - at)));
        vterm_screen_flush_damage(screen);
    }
    const qint64 elapsed = clock.elapsed();
    vterm_free(vt);
    std::printf("elapsed_ms=%lld\n", (long long)elapsed);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--engine") == 0)
        return engineOnly(argv[2], atoi(argv[3]), atoi(argv[4]));
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--echo") == 0) {
        auto *tab = new TerminalTabData(0, std::make_unique<LocalHost>(_ShellCommand{QStringLiteral("cat"), {}}));
        auto *view = new TerminalView(tab->terminal, tab->controller, tab->focusNode);
        const QSizeF cell = view->cellSize();
        view->resize(int(atoi(argv[2]) * cell.width()) + 12, int(atoi(argv[3]) * cell.height()) + 1);
        view->show();
        tab->focusNode->requestFocus();
        QTimer::singleShot(0, tab, &TerminalTabData::initialize);
        const int rc = app.exec();
        delete view;
        delete tab;
        return rc;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FILE [COLUMNS ROWS] | --engine FILE COLUMNS ROWS | --echo COLUMNS ROWS\n",
                     argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int columns = argc == 4 ? atoi(argv[2]) : 120;
    const int rows = argc == 4 ? atoi(argv[3]) : 40;

    // Warm up fonts and painting so that the tab's own memory is what grows below.
    {
        TerminalSurface warm;
        TerminalView view(&warm, nullptr);
        view.resize(200, 100);
        view.show();
        warm.write(QStringLiteral("\x1b[31mwarm 中文\x1b[1m up 中文\x1b[0m"));
        app.processEvents();
        view.repaint();
    }
    malloc_trim(0);
    const long rssBefore = rssKb();

    auto *tab = new TerminalTabData(0, std::make_unique<LocalHost>(_ShellCommand{QStringLiteral("cat"), {file}}));
    auto *view = new CountingView(tab->terminal, tab->controller, tab->focusNode);
    const QSizeF cell = view->cellSize();
    view->resize(int(columns * cell.width()) + 12, int(rows * cell.height()) + 1);
    view->show();

    app.processEvents();
    view->repaint();
    malloc_trim(0);
    const long rssEmptyTab = rssKb();

    QElapsedTimer clock;
    QElapsedTimer tickClock;
    qint64 maxGap = 0;
    bool flooding = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (flooding)
            maxGap = std::max(maxGap, tickClock.elapsed());
        tickClock.restart();
    });

    QObject::connect(tab, &TerminalTabData::initialized, [&] {
        clock.start();
        tickClock.start();
        flooding = true;
        ticker.start();
        QObject::connect(tab->session.get(), &ExecutionSession::exited, [&] {
            flooding = false;
            // Draw the last screen, with the exit line, before the clock stops.
            view->repaint();
            const qint64 elapsed = clock.elapsed();
            malloc_trim(0);
            std::printf("elapsed_ms=%lld\nmax_gap_ms=%lld\npaints=%d\nscrollback=%d\nscrollback_bytes=%zu\n"
                        "tab_rss_kb=%ld\nempty_tab_rss_kb=%ld\n",
                        (long long)elapsed, (long long)maxGap, view->paints, tab->terminal->scrollbackCount(),
                        tab->terminal->scrollbackBytes(), rssKb() - rssBefore, rssEmptyTab - rssBefore);
            std::fflush(stdout);
            QTimer::singleShot(0, &app, &QApplication::quit);
        });
    });
    QObject::connect(tab, &TerminalTabData::initializeFailed, [&](const QString &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        app.exit(1);
    });
    QTimer::singleShot(0, tab, &TerminalTabData::initialize);
    const int rc = app.exec();
    delete view;
    delete tab;
    return rc;
}
