// terminal_result_bench: what showing a big captured result costs the app. It shows a page, runs real commands
// through CommandService with the program's own dialogs, and prints (one "key=value" per line) for each case:
//   <case>_elapsed_ms      from the start of the run until its result window has been drawn
//   <case>_max_gap_ms      the longest gap between ticks of a 10 ms precise UI timer over that span
//   <case>_shown_bytes     the UTF-8 size of the text the result window shows
//   <case>_rss_kb          resident-set growth from before the run while the result is shown
//   <case>_peak_kb         peak resident-set growth over the run (VmHWM, reset before it)
//   <case>_bytes_per_shown_byte   rss growth per byte shown
//   <case>_after_close_kb  resident-set growth left once the window has closed
// Cases: "small" (echo small: the first window's own cost), "seq" (seq 1 1500000: 10.9 MB written, the bound keeps 4
// MiB), "yes" (yes, stopped after 3 s, as a user stops it). Peers measured in the same run:
//   idle_max_gap_ms        the same timer over 2 s with nothing to do: the machine's own noise
//   peer_*                 the "yes" result's first 512 KiB put into a QPlainTextEdit, the widget a result used
//                          to be shown in: the one call's time, and its memory per byte shown
// Run it under Xvfb (or QT_QPA_PLATFORM=offscreen); it is never a test.
#include "services/command_dialogs.h"
#include "services/command_service.h"
#include "services/result_text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

namespace {

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void settle()
{
    malloc_trim(0);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The longest gap between ticks of a 10 ms precise timer while it runs.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { maxGap = qMax(maxGap, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 maxGap = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

CommandMessageDialog *shownResult()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CommandMessageDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void print(const char *name, const char *key, double value)
{
    std::printf("%s_%s=%.1f\n", name, key, value);
}

// Runs one command and measures it; returns the first `keep` characters of the text shown.
QString measure(QWidget &page, const char *name, const QString &value, int stopAfterMs, qsizetype keep = 0)
{
    settle();
    const long before = statusKb("VmRSS:");
    resetPeak();
    const long peakBefore = statusKb("VmHWM:");
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = -1;
    QString kept;
    {
        GapMeter gaps;
        QPointer<CapturedRun> run = CommandService().executeAndShowPopup(&page, value);
        if (stopAfterMs > 0)
            QTimer::singleShot(stopAfterMs, [run] {
                if (run)
                    run->stop();
            });
        QPointer<CommandMessageDialog> dialog;
        while (!(dialog = shownResult()) && clock.elapsed() < 300000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!dialog)
            return {};
        dialog->repaint();
        elapsed = clock.elapsed();
        // A moment with the window up, scrolled to its end and back, as a reader would.
        auto *view = dialog->findChild<ResultTextView *>(QStringLiteral("messageText"));
        QElapsedTimer hold;
        hold.start();
        while (hold.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        double bytes = 0;
        if (view) {
            bytes = double(view->text().toUtf8().size());
            kept = view->text().left(keep);
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(view, &end);
            view->repaint();
        }
        print(name, "elapsed_ms", double(elapsed));
        print(name, "max_gap_ms", double(gaps.maxGap));
        const double rss = double(statusKb("VmRSS:") - before);
        print(name, "shown_bytes", bytes);
        print(name, "rss_kb", rss);
        print(name, "peak_kb", double(statusKb("VmHWM:") - qMax(before, peakBefore)));
        print(name, "bytes_per_shown_byte", bytes > 0 ? rss * 1024 / bytes : 0);
        delete dialog.data();
    }
    settle();
    print(name, "after_close_kb", double(statusKb("VmRSS:") - before));
    return kept;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget page;
    page.resize(1080, 700);
    page.show();
    settle();

    {
        GapMeter idle;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("idle_max_gap_ms=%lld\n", static_cast<long long>(idle.maxGap));
    }

    // The first result window of the process also pays for what any first window costs (fonts, the window
    // system): measured apart, so that the big results show their own cost.
    measure(page, "small", QStringLiteral("echo small"), 0);
    measure(page, "seq", QStringLiteral("seq 1 1500000"), 0);
    const QString slice = measure(page, "yes", QStringLiteral("yes"), 3000, 512 * 1024);

    // The peer: the old widget with a slice of the same text.
    settle();
    const long before = statusKb("VmRSS:");
    {
        QPlainTextEdit edit;
        edit.resize(720, 400);
        edit.show();
        QElapsedTimer clock;
        clock.start();
        edit.setPlainText(slice);
        edit.repaint();
        const qint64 elapsed = clock.elapsed();
        const double bytes = double(slice.toUtf8().size());
        const double rss = double(statusKb("VmRSS:") - before);
        print("peer", "elapsed_ms", double(elapsed));
        print("peer", "shown_bytes", bytes);
        print("peer", "rss_kb", rss);
        print("peer", "bytes_per_shown_byte", bytes > 0 ? rss * 1024 / bytes : 0);
    }
    return 0;
}
