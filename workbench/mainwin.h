// The workbench's main window. Each tab is a class of its own that owns its controls and handlers (hometab.h,
// managetab.h, plugintab.h, debugtab.h, mirrortab.h, abouttab.h; the row under the tabs: bottomrow.h); the window
// puts them together and keeps what they share: the busy state, the worker set, the console pump, the text
// viewer, config.ini, start-up and close.
#pragma once

#include "domain/confighelper.h"
#include "domain/loggerhelper.h"
#include "platform/ui.h"
#include "tabs/abouttab.h"
#include "tabs/bottomrow.h"
#include "tabs/debugtab.h"
#include "tabs/hometab.h"
#include "tabs/managetab.h"
#include "tabs/mirrortab.h"
#include "tabs/plugintab.h"
#include "tabs/tabhost.h"
#include "ui/workers.h"
#include "ui_mainwin.h"

#include <QMutex>
#include <QString>
#include <QWidget>

#include <atomic>
#include <optional>

class Viewer;

class MainWin : public QWidget, public Ui::MainWin, public TabHost {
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

    // What the tabs ask of the window (tabhost.h).
    WorkerSet &Workers() override { return workers; }
    LoggerHelper &Logger() override { return logger; }
    BottomRow &Bottom() override { return *bottomRow; }
    void SaveConfig(const QString &ip, const QString &port) override;
    void EnterBusyState() override;
    void RestoreUIState() override;
    Viewer *ToViewer(const QString &text, const QString &title, int width, int height,
                     Qt::WindowStates windowState) override;
    void GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                     Qt::WindowStates windowState) override;
    void StartMirroring(const QString &serial, const std::optional<QString> &arguments) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    BusyMark MarkBusyForWait() override;
    void EndBusyForWait(const BusyMark &mark) override;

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
