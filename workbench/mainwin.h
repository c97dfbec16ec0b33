// The workbench's main window. Each tab is a class of its own that owns its controls and handlers (hometab.h,
// managetab.h, plugintab.h, debugtab.h, mirrortab.h, abouttab.h; the row under the tabs: bottomrow.h); the window
// puts them together and keeps what they share: the busy state, the worker set, the console pump, the text
// viewer, config.ini, start-up and close.
#pragma once

#include "abouttab.h"
#include "bottomrow.h"
#include "confighelper.h"
#include "debugtab.h"
#include "hometab.h"
#include "loggerhelper.h"
#include "managetab.h"
#include "mirrortab.h"
#include "platform/ui.h"
#include "plugintab.h"
#include "ui_mainwin.h"
#include "workers.h"

#include <QMutex>
#include <QString>
#include <QWidget>

#include <atomic>
#include <type_traits>
#include <utility>

class Viewer;

class MainWin : public QWidget, public Ui::MainWin {
    Q_OBJECT
public:
    MainWin();
    ~MainWin() override;

    // The pages of tabControl1, in its order: 首页, 管理, 插件, 调试, 投屏, 说明.
    HomeTab *tabPage1 = nullptr;
    ManageTab *tabPage2 = nullptr;
    PluginTab *tabPage5 = nullptr;
    DebugTab *tabPage3 = nullptr;
    MirrorTab *tabPage6 = nullptr;
    AboutTab *tabPage4 = nullptr;

    LoggerHelper logger;
    ConfigHelper configHelper;
    // Every worker thread of the window. Destroyed first: waits for them, so that no worker outlives a control.
    WorkerSet workers;

    // Handler of the shell's output and error lines: appends the line and a line break to the console buffer (a
    // null line, the end of a stream, appends only the break). Any thread.
    void AppendReceivedData(const QString &line);

    // Writes config.ini with exactly ip and port, in that order (any thread).
    void SaveConfig(const QString &ip, const QString &port);

    // Busy convention: disable / enable groupBox11 and tabControl1. Any thread.
    void EnterBusyState();
    void RestoreUIState();

    // A captured adb run (or a few) that a handler on the UI thread waits for: run on a worker while the window
    // keeps serving events, with the login group and the tabs disabled meanwhile (each put back as it was).
    // Returns what fn returned or throws what it threw; off the UI thread fn simply runs there.
    template <typename F>
    auto WaitForAdb(const QString &name, F fn) -> std::invoke_result_t<F &>
    {
        if (!platform::OnUiThread())
            return fn();
        const BusyMark mark = MarkBusyForWait();
        struct Restore {
            MainWin *win;
            BusyMark mark;
            ~Restore() { win->EndBusyForWait(mark); }
        } restore{this, mark};
        return workers.Call(name, std::move(fn));
    }

    // Opens a new viewer with the text (any thread: off the UI thread the call is handed over and waited for).
    Viewer *ToViewer(const QString &text, const QString &title, int width, int height, Qt::WindowStates windowState);
    // Runs one captured adb command for the current serial on a worker under the busy state and shows its output
    // in a viewer. Returns at once.
    void GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                     Qt::WindowStates windowState);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct BusyMark {
        bool group = false, tabs = false; // enabled before the wait
    };
    BusyMark MarkBusyForWait();
    void EndBusyForWait(const BusyMark &mark);

    void MainWin_Load();
    void MainWin_FormClosed();
    void RestoreAddressFromConfig();
    // The console pump: moves the console buffer into rtb_console every 5 ms until the window goes.
    void AppendToRichTextBox();
    void StopConsolePump();

    QSizeF scale_{1, 1}; // the factor applied to every design size (the font ratio)
    bool loaded_ = false;
    QString consoleBuffer_; // shell output not yet shown in rtb_console
    QMutex consoleBufferLock_;
    std::atomic<bool> pumpRunning_{false};
    std::atomic<bool> pumpStop_{false};
};
