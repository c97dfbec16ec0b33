// Start-up, close, config.ini and the console pipeline of the main window.
#include "mainwin.h"

#include "adb/connection.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "shell/toolboxcli.h"
#include "ui/handlers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <exception>
#include <thread>
#include <unistd.h>

namespace {

// Runs one load step; a failure abandons that step only, and start-up goes on.
template <typename F>
void LoadStep(const char *name, F &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        handlers::PrintOut(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), QString::fromUtf8(e.what())));
    } catch (...) {
        handlers::PrintOut(QStringLiteral("%1: unknown failure").arg(QString::fromLatin1(name)));
    }
}

} // namespace

MainWin::~MainWin()
{
    workers.WaitAll(-1);
    StopConsolePump();
    if (loaded_) {
        ToolBoxCLi::SetOutputDataReceived(nullptr);
        ToolBoxCLi::SetErrorDataReceived(nullptr);
    }
}

void MainWin::showEvent(QShowEvent *e)
{
    // The Show event comes before the window is mapped: the place for the one-time load.
    if (!loaded_) {
        loaded_ = true;
        MainWin_Load();
    }
    QWidget::showEvent(e);
}

void MainWin::closeEvent(QCloseEvent *e)
{
    e->accept();
    hide();
    MainWin_FormClosed();
}

void MainWin::MainWin_Load()
{
    // 1. centre on the screen
    LoadStep("centre", [this] {
        if (QScreen *s = screen()) {
            const QRect area = s->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    });

    // 2. empty or create temp
    LoadStep("temp", [] {
        const QString temp = platform::ProgramPath(QStringLiteral("temp"));
        if (QDir(temp).exists())
            SystemStandardIO::ClearFolderContents(temp);
        else
            QDir().mkpath(temp);
    });

    // 3. restart the adb server through the persistent shell (its first use starts it)
    LoadStep("adb server", [] {
        CliboxHelperClass::Execute(adb::connection::kKillServerLine, true);
        CliboxHelperClass::Execute(adb::connection::kStartServerLine, true);
    });

    // 4. hook the shell's output; what it printed before the handler is attached is dropped
    LoadStep("shell output", [this] {
        ToolBoxCLi::BeginOutputReadLine();
        ToolBoxCLi::CancelOutputRead();
        QThread::msleep(50);
        ToolBoxCLi::BeginOutputReadLine();
        ToolBoxCLi::BeginErrorReadLine();
        const auto handler = [this](const QString &line) { AppendReceivedData(line); };
        ToolBoxCLi::SetErrorDataReceived(handler);
        ToolBoxCLi::SetOutputDataReceived(handler);
    });

    // 5. the console pump
    LoadStep("console pump", [this] {
        pumpRunning_ = true;
        platform::StartThread(QStringLiteral("ConsolePump"), [this] {
            AppendToRichTextBox();
            pumpRunning_ = false;
        });
    });

    // 6. the command tree from AdbConfig.xml
    LoadStep("command tree", [this] { tabPage5->LoadCommandTree(); });

    // 7. the command box is the active control
    LoadStep("focus", [this] { tabPage5->cbx_customCommand->setFocus(); });

    // 8. address and port from config.ini
    RestoreAddressFromConfig();

    // 9. the tools list's view, columns and menu
    LoadStep("tools list", [this] { tabPage3->SetUpToolsList(scale_); });

    // 10. the tools folder
    LoadStep("tools folder", [this] { tabPage3->MakeToolsFolder(); });

    // 11. tools list, mirroring argument sets and presets, update setting
    LoadStep("LoadFiles", [this] { tabPage3->LoadFiles(); });
    LoadStep("ScrcpyArgsRefresh", [this] { tabPage6->ScrcpyArgsRefresh(); });
    LoadStep("LoadScrcpyListFromJson", [this] { tabPage6->LoadScrcpyListFromJson(); });
    LoadStep("InitializeUpdateSettings", [this] { tabPage4->InitializeUpdateSettings(); });

    // 12. the automatic update check runs as a background task; load does not wait for it
    LoadStep("AutoCheckForUpdatesAsync", [this] { tabPage4->AutoCheckForUpdatesAsync(); });
}

void MainWin::RestoreAddressFromConfig()
{
    try {
        const ConfigMap config = configHelper.GetConfig();
        for (const auto &[key, value] : config) {
            if (key == u"ip" && !value.trimmed().isEmpty())
                tabPage1->tst2_IpAdress->setText(value);
            else if (key == u"port" && !value.trimmed().isEmpty())
                tabPage1->textPort->setText(value);
        }
    } catch (const std::exception &e) {
        logger.Error(QString::fromUtf8(e.what()) + QStringLiteral("\r\n"));
    }
}

void MainWin::SaveConfig(const QString &ip, const QString &port)
{
    configHelper.SaveConfig({{QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}});
}

void MainWin::MainWin_FormClosed()
{
    // Kill every captured adb run still waiting (nothing would be left to enforce its limit), what the console
    // runs and the shell, then end at once: no destructor may stop companions, and the adb server keeps running.
    platform::EndCapturedRuns();
    try {
        ToolBoxCLi::AbortChildProcessesWithShell();
    } catch (...) {
    }
    try {
        ToolBoxCLi::KillShell();
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void MainWin::AppendReceivedData(const QString &line)
{
    QMutexLocker lock(&consoleBufferLock_);
    consoleBuffer_ += line;
    consoleBuffer_ += u'\n';
}

void MainWin::AppendToRichTextBox()
{
    using namespace std::chrono_literals;
    while (!pumpStop_) {
        PumpConsoleBuffer(
            consoleBuffer_, consoleBufferLock_,
            [this](const QString &text) { platform::runOnUi([&] { tabPage5->rtb_console->appendText(text); }); },
            [](const QString &failure) { platform::ShowMessage(QStringLiteral("更新控制台时发生错误: ") + failure); });
        std::this_thread::sleep_for(5ms);
    }
}

void MainWin::StopConsolePump()
{
    pumpStop_ = true;
    // The pump may be waiting for the UI thread: keep serving it until the pump has ended.
    while (pumpRunning_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
