// Maintenance actions of the home tab: partition unlock, the interactive shell console and the live screenshot
// (the reboots into update and fastboot mode are on the debug tab). The command texts come from maintenance.*;
// the runners start adb without a shell, and the serial always reaches adb as one argument.
#include "tabs/hometab.h"

#include "tabs/tabhost.h"
#include "ui/handlers.h"

#include "adb/maintenance.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "domain/maintenance.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <exception>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

// Screenshots share the folder temp and each empties it first: one runs at a time, a second one waits.
QMutex screenshotLock;

} // namespace

// ---- partition unlock

QStringList HomeTab::RunAdbCommands(const QString &serial)
{
    // One after another, each within the time limit, in the order of the set: a remount before the switch that
    // allows it would be refused.
    const QString selector = adb::DeviceSelector(serial);
    QStringList answers;
    for (const QString &command : adb::maintenance::UnlockCommands()) {
        const adb::Result run = adb::Run(command, selector, {adb::Mode::Captured, adb::Capture::StdoutAndStderr});
        if (!run.started || run.timedOut) {
            const QString message = QStringLiteral("执行adb命令时发生异常：") + run.error;
            handlers::PrintOut(message);
            throw std::runtime_error(message.toStdString());
        }
        answers.append(run.output + u'\n' + run.errorOutput);
    }
    return answers;
}

void HomeTab::buttonRemount_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (!maintenance::IsUnlockSerial(serial))
        return;
    host_.EnterBusyState();
    try {
        host_.Workers().Start(QString(), [this, serial] {
            maintenance::UnlockVerdict verdict;
            try {
                verdict = maintenance::JudgeUnlock(RunAdbCommands(serial));
            } catch (const std::exception &e) {
                handlers::ShowError(nullptr, QStringLiteral("操作失败: ") + handlers::FailureText(e));
                host_.RestoreUIState();
                return;
            }
            if (!verdict.unlocked) {
                handlers::ShowError(nullptr, QStringLiteral("操作失败: ") + verdict.refusal);
                host_.RestoreUIState();
                return;
            }
            platform::runOnUi([this] {
                host_.RestoreUIState();
                ShowMessage(QStringLiteral("成功解锁system分区"), QStringLiteral("提示"), MsgButtons::OK,
                            MsgIcon::Information, this);
            });
        });
    } catch (const std::exception &e) {
        host_.RestoreUIState();
        handlers::ShowError(this, QStringLiteral("操作失败: ") + handlers::FailureText(e));
    }
}

// ---- interactive shell

void HomeTab::btnAdbShell_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (serial.isEmpty()) {
        ShowMessage(QStringLiteral("请先连接设备"), QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    const adb::Result run = adb::RunArgv(adb::maintenance::ShellArguments(serial), {adb::Mode::ConsoleNoWait});
    if (!run.started)
        handlers::ShowError(this, QStringLiteral("启动AdbShell时发生错误: ") + run.error);
}

// ---- live screenshot

void HomeTab::button_PrintDevScreen_Click()
{
    if (!maintenance::IsScreenshotSerial(CliboxHelperClass::CurrentDevice())) {
        ShowMessage(QStringLiteral("请先选择一个非模拟器的设备"), QStringLiteral("提示"), MsgButtons::OK,
                    MsgIcon::Information, this);
        return;
    }
    host_.Workers().Start(QStringLiteral("PrintDevScreenThread"), [this] { PrintDevScreen(); });
}

void HomeTab::PrintDevScreen()
{
    QMutexLocker lock(&screenshotLock);
    const QString selector = adb::DeviceSelector(CliboxHelperClass::CurrentDevice());
    const QString temp = platform::ProgramPath(QStringLiteral("temp"));
    const auto reportFailure = [](const QString &what) {
        handlers::ShowError(nullptr, QStringLiteral("实时截图时发生错误: ") + what);
    };
    QString name;
    QString pullSaid; // what adb printed: why the picture did not arrive
    try {
        if (QFileInfo::exists(temp) || QFileInfo(temp).isSymLink())
            SystemStandardIO::ClearFolderContents(temp);
        else if (!QDir().mkpath(temp))
            throw std::runtime_error(("cannot create folder '" + temp + "'").toStdString());
        name = maintenance::ScreenshotFileName(QDateTime::currentDateTime());
        SystemStandardIO::AdbCMDBackground(QString(), adb::maintenance::CaptureCommand(name), selector,
                                           SystemStandardIO::MissingAdb::Fails);
        // The picture goes straight into the program folder's temp, wherever the workbench was started from.
        const adb::Result pull = adb::Run(adb::maintenance::PullCommand(name, temp), selector,
                                          {adb::Mode::Captured, adb::Capture::StdoutAndStderr});
        if (!pull.started || pull.timedOut)
            throw std::runtime_error(pull.error.toStdString());
        pullSaid = (pull.output.trimmed() + u'\n' + pull.errorOutput.trimmed()).trimmed();
    } catch (const std::exception &e) {
        reportFailure(handlers::FailureText(e));
        return;
    }

    const QString local = temp + u'/' + name;
    if (!QFileInfo::exists(local)) {
        reportFailure(QStringLiteral("没有取回截图 ") + local + (pullSaid.isEmpty() ? QString() : u'\n' + pullSaid));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(local);
    if (!platform::runOnUi([&url] { return QDesktopServices::openUrl(url); })) {
        handlers::PrintOut(QStringLiteral("无法打开文件: ") + local);
        handlers::PrintOut(QStringLiteral("错误来源: QDesktopServices::openUrl"));
        reportFailure(QStringLiteral("无法打开文件: ") + local + QStringLiteral("\n没有能打开 PNG 图片的程序"));
    }
    if (QFileInfo::exists(local)) {
        try {
            SystemStandardIO::AdbCMDBackground(QString(), adb::maintenance::RemoveCommand(name), selector);
        } catch (...) {
            // the box keeps its copy; nothing else depends on it
        }
    }
}
