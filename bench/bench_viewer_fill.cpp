// Filling the text viewer with a 16 MiB build.prop (the captured runs' output limit), as a viewer button does
// (MainWin::ToViewer on a shown main window), while a 10 ms timer ticks on the UI thread. The peer, in the same
// run: the same text put into a rich text box of the same size at once (setPlainText), as the viewer did before.
//
//     bench_viewer_fill [MIB] [ROUNDS]        (default 16 MiB, 3 rounds)
//
// It prints, per side (medians over the rounds): the longest gap between two timer ticks (aim: at most 100 ms),
// the time until the whole text is in, and the resident memory growth (at its peak and after) per byte of text
// (aim: at most 3).
#include "build_prop_text.h"
#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/toolboxcli.h"
#include "ui/viewer.h"
#include "ui_timing.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Figures {
    std::vector<double> gap, took, peakPerByte, afterPerByte;
};

void Print(const char *side, const Figures &f)
{
    std::printf("%-30s longest gap %7.1f ms (max %7.1f)  filled in %7.1f ms  memory peak %.2f, after %.2f bytes "
                "per byte\n",
                side, MedianOf(f.gap), MaxOf(f.gap), MedianOf(f.took), MedianOf(f.peakPerByte),
                MedianOf(f.afterPerByte));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qsizetype bytes = qsizetype(argc > 1 ? std::max(1, std::atoi(argv[1])) : 16) * 1024 * 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // A program folder whose adb does nothing and a current folder with an empty command tree: the window's load
    // reaches no adb server and shows no message.
    QTemporaryDir program, cwd;
    platform::SetProgramFolder(program.path());
    QDir::setCurrent(cwd.path());
    auto write = [](const QString &path, const QByteArray &text, bool executable = false) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        if (executable)
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    write(program.filePath("adb"), "#!/bin/sh\nexit 0\n", true);
    write(program.filePath("scrcpy_args.json"), "[\"--max-size 1024\"]");
    write(cwd.filePath("AdbConfig.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Commands />\n");

    MainWin window;
    window.show();
    ServeUntil([] { return false; }, 500); // the load and the first paint
    const QString text = BuildProp(bytes);
    const double textBytes = double(text.toUtf8().size());

    Figures viewer, peer;
    UiTickGaps ticks;
    for (int i = 0; i < rounds; ++i) {
        {
            ResetPeakMemory();
            const long long before = StatusKiB("VmRSS");
            QElapsedTimer clock;
            ticks.Start();
            clock.start();
            Viewer *v = window.ToViewer(text, QStringLiteral("系统信息"), 850, 606, Qt::WindowNoState);
            ServeUntil([v] { return !v->Filling(); }, 600000);
            viewer.took.push_back(double(clock.elapsed()));
            ServeUntil([] { return false; }, 200); // the paint after the last piece
            viewer.gap.push_back(double(ticks.Stop()));
            viewer.peakPerByte.push_back(double(StatusKiB("VmHWM") - before) * 1024 / textBytes);
            viewer.afterPerByte.push_back(double(StatusKiB("VmRSS") - before) * 1024 / textBytes);
            delete v;
            ServeUntil([] { return false; }, 200);
        }
        {
            ResetPeakMemory();
            const long long before = StatusKiB("VmRSS");
            QElapsedTimer clock;
            ticks.Start();
            clock.start();
            auto edit = std::make_unique<QTextEdit>();
            edit->setAcceptRichText(false);
            edit->resize(window.size());
            edit->show();
            edit->setPlainText(text);
            peer.took.push_back(double(clock.elapsed()));
            ServeUntil([] { return false; }, 200);
            peer.gap.push_back(double(ticks.Stop()));
            peer.peakPerByte.push_back(double(StatusKiB("VmHWM") - before) * 1024 / textBytes);
            peer.afterPerByte.push_back(double(StatusKiB("VmRSS") - before) * 1024 / textBytes);
            edit.reset();
            ServeUntil([] { return false; }, 200);
        }
    }
    std::printf("%.1f MiB of text (%lld characters), %d rounds, %s\n", textBytes / 1048576, (long long)text.size(),
                rounds, qgetenv("QT_QPA_PLATFORM").constData());
    Print("viewer (pieces)", viewer);
    Print("peer: rich text box at once", peer);
    std::printf("ratio longest gap viewer / peer: %.3f   (aim: viewer <= 100 ms, memory <= 3 bytes per byte)\n",
                MedianOf(peer.gap) > 0 ? MedianOf(viewer.gap) / MedianOf(peer.gap) : 0.0);
    std::fflush(stdout);
    ToolBoxCLi::KillShell();
    return 0;
}
