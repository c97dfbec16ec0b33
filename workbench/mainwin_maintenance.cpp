// Maintenance actions: partition unlock, the reboots into update and fastboot mode, the interactive shell
// console and the live screenshot. The command texts come from maintenance.*; the runners start adb without a
// shell, and the serial always reaches adb as one argument.
#include "mainwin.h"

#include "adb/maintenance.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "cliboxhelperclass.h"
#include "maintenance.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "systemstandardio.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <exception>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::ShowMessage;

namespace {

QString FailureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Appends a newline, writes the text to stdout as UTF-8 and flushes at once, so the line is out
// even if the process later ends without the usual stdio cleanup, as MainWin_FormClosed does with
// _exit.
void PrintOut(const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Screenshots share the folder temp and each empties it first: one runs at a time, a second one waits.
QMutex screenshotLock;

// The reboot buttons: check the serial, ask, send, report. UI thread.
void Reboot(QWidget *owner, const maintenance::RebootAction &action)
{
    // The serial is read at click time; an empty one means no device is chosen, and nothing is
    // asked or sent.
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (serial.isEmpty()) {
        ShowMessage(QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error, owner);
        return;
    }
    // Only an explicit Yes goes on; No, or any other result of the box, cancels silently.
    if (ShowMessage(action.confirmation, QStringLiteral("确认"), MsgButtons::YesNo, MsgIcon::Question, owner)
        != MsgResult::Yes)
        return;
    try {
        // The command runs on the UI thread; the success note is shown only when the call returns
        // without throwing, and a throw goes to the error box instead.
        SystemStandardIO::AdbCMDBackgroundNoReturn(QString(), action.command, adb::DeviceSelector(serial));
        ShowMessage(action.message, QStringLiteral("提示"), MsgButtons::OK, MsgIcon::Information, owner);
    } catch (const std::exception &e) {
        ShowMessage(QStringLiteral("执行命令时出错: ") + FailureText(e), QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error, owner);
    }
}

} // namespace

// ---- worker threads of the maintenance and launcher buttons

void MainWin::StartMaintenanceThread(const QString &name, std::function<void()> body)
{
    // The body is moved into the thread function, and every exception, std or not, is caught there
    // and printed with the thread's name or "worker", so nothing leaves the thread.
    QThread *thread = QThread::create([name, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception &e) {
            PrintOut((name.isEmpty() ? QStringLiteral("worker") : name) + QStringLiteral(": ") + FailureText(e));
        } catch (...) {
            PrintOut((name.isEmpty() ? QStringLiteral("worker") : name) + QStringLiteral(": unknown failure"));
        }
    });
    if (!name.isEmpty())
        thread->setObjectName(name);
    // The QThread deletes itself once finished, so callers must not keep or use the pointer after
    // starting it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Registered before start(), so a wait that begins right after this call already counts this
    // thread.
    maintenanceThreads_.Add(thread);
    thread->start();
}

bool MainWin::WaitForMaintenanceThreads(int timeoutMs)
{
    return maintenanceThreads_.WaitAll(timeoutMs);
}

// ---- partition unlock

void MainWin::RunAdbCommands(const QString &serial)
{
    // The selector is built once, and the unlock commands run in their given order; the first one
    // that throws stops the rest and passes the failure to the caller.
    const QString selector = adb::DeviceSelector(serial);
    for (const QString &command : adb::maintenance::UnlockCommands())
        SystemStandardIO::AdbCMDBackgroundNoReturn(QString(), command, selector);
}

void MainWin::buttonRemount_Click()
{
    // The serial is captured by value, so choosing another device while the worker runs does not
    // change its target.
    const QString serial = CliboxHelperClass::CurrentDevice();
    // A serial that fails IsUnlockSerial returns with no message and no busy state.
    if (!maintenance::IsUnlockSerial(serial))
        return;
    // Every path after this must call RestoreUIState: the worker's failure branch, its success
    // branch through runOnUi, and the catch below if the thread could not be started.
    EnterBusyState();
    try {
        StartMaintenanceThread(QString(), [this, serial] {
            try {
                RunAdbCommands(serial);
            } catch (const std::exception &e) {
                ShowMessage(QStringLiteral("操作失败: ") + FailureText(e), QStringLiteral("错误"), MsgButtons::OK,
                            MsgIcon::Error);
                RestoreUIState();
                return;
            }
            // On success the restore and the confirmation are handed to the UI thread together,
            // the restore first.
            platform::runOnUi([this] {
                RestoreUIState();
                ShowMessage(QStringLiteral("成功解锁system分区"), QStringLiteral("提示"), MsgButtons::OK,
                            MsgIcon::Information, this);
            });
        });
    } catch (const std::exception &e) {
        // Reached only when StartMaintenanceThread itself throws; no worker will run, so the busy
        // state is undone here.
        RestoreUIState();
        ShowMessage(QStringLiteral("操作失败: ") + FailureText(e), QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error, this);
    }
}

// ---- reboots

void MainWin::btn_aml_update_Click()
{
    Reboot(this, maintenance::UpdateModeReboot());
}

void MainWin::btnfastboot_Click()
{
    Reboot(this, maintenance::FastbootReboot());
}

// ---- interactive shell

void MainWin::btnAdbShell_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (serial.isEmpty()) {
        ShowMessage(QStringLiteral("请先连接设备"), QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    // adb is started with the shell arguments and is not waited for; only a failure to start is
    // reported, never how the shell ends.
    const adb::Result run = adb::RunArgv(adb::maintenance::ShellArguments(serial), {adb::Mode::ConsoleNoWait});
    if (!run.started)
        ShowMessage(QStringLiteral("启动AdbShell时发生错误: ") + run.error, QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error, this);
}

// ---- live screenshot

void MainWin::button_PrintDevScreen_Click()
{
    // A serial that fails IsScreenshotSerial, an empty one included, gets an information box and
    // no thread.
    if (!maintenance::IsScreenshotSerial(CliboxHelperClass::CurrentDevice())) {
        ShowMessage(QStringLiteral("请先选择一个非模拟器的设备"), QStringLiteral("提示"), MsgButtons::OK,
                    MsgIcon::Information, this);
        return;
    }
    StartMaintenanceThread(QStringLiteral("PrintDevScreenThread"), [this] { PrintDevScreen(); });
}

void MainWin::PrintDevScreen()
{
    // Held for the whole run, pull, open and remove included, so a second screenshot cannot empty
    // temp while this one is still using it.
    QMutexLocker lock(&screenshotLock);
    // The device is read on the worker when it runs, not when the button was clicked.
    const QString selector = adb::DeviceSelector(CliboxHelperClass::CurrentDevice());
    const QString temp = platform::ProgramPath(QStringLiteral("temp"));
    QString name;
    try {
        // A dangling symlink fails exists() but passes isSymLink(), so it is cleared rather than
        // handed to mkpath.
        if (QFileInfo::exists(temp) || QFileInfo(temp).isSymLink())
            SystemStandardIO::ClearFolderContents(temp);
        else if (!QDir().mkpath(temp))
            throw std::runtime_error(("cannot create folder '" + temp + "'").toStdString());
        name = maintenance::ScreenshotFileName(QDateTime::currentDateTime());
        // The capture runs on the box first, then the pull; any throw skips both the open and the
        // removal, so the box keeps its file.
        SystemStandardIO::AdbCMDBackground(QString(), adb::maintenance::CaptureCommand(name), selector);
        // The picture goes straight into the program folder's temp, wherever the workbench was started from.
        SystemStandardIO::AdbCMDBackground(QString(), adb::maintenance::PullCommand(name, temp), selector);
    } catch (const std::exception &e) {
        ShowMessage(QStringLiteral("实时截图时发生错误: ") + FailureText(e), QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error);
        return;
    }

    const QString local = temp + u'/' + name;
    if (QFileInfo::exists(local)) {
        const QUrl url = QUrl::fromLocalFile(local);
        // runOnUi hands the lambda's result back, so the worker waits here until the UI thread has
        // tried to open the file.
        const bool opened = platform::runOnUi([&url] { return QDesktopServices::openUrl(url); });
        // A failed open is only printed to stdout; no box is shown.
        if (!opened) {
            PrintOut(QStringLiteral("无法打开文件: ") + local);
            PrintOut(QStringLiteral("错误来源: QDesktopServices::openUrl"));
        }
    }
    // The copy on the box is removed only when the pulled file exists locally, so a failed pull
    // leaves it on the box.
    if (QFileInfo::exists(local)) {
        try {
            SystemStandardIO::AdbCMDBackground(QString(), adb::maintenance::RemoveCommand(name), selector);
        } catch (...) {
            // the box keeps its copy; nothing else depends on it
        }
    }
}
