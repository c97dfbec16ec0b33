// The text viewer and the information buttons of the tabs "调试" and "首页": what each runs and how its output
// reaches a viewer. The command texts and the tests on their outputs live in devicecommands.h.
#include "mainwin.h"

#include "adb/deviceinfo.h"
#include "adb/selector.h"
#include "cliboxhelperclass.h"
#include "devicecommands.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "systemstandardio.h"
#include "viewer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextEdit>
#include <QThread>

#include <exception>
#include <memory>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

QString Selector(const QString &serial)
{
    return adb::DeviceSelector(serial);
}

// Rethrows the stored exception to reach its what() text; non-std exceptions become "unknown
// failure". The pointer must not be null, since rethrowing an empty exception_ptr is undefined.
QString FailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void ShowNoDeviceSelected(QWidget *owner)
{
    ShowMessage(QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error, owner);
}

void ShowCommandFailure(const QString &message, QWidget *owner)
{
    ShowMessage(QStringLiteral("执行ADB命令时发生错误: ") + message, QStringLiteral("错误"), MsgButtons::OK,
                MsgIcon::Error, owner);
}

// Shared by the build and property buttons, so both of their viewers carry this title.
const QString kSystemInfoTitle = QStringLiteral("系统信息");

} // namespace

// ---- viewer

Viewer *MainWin::ToViewer(const QString &text, const QString &title, int width, int height,
                          Qt::WindowStates windowState)
{
    // Built and shown on the UI thread, which also makes the call usable from workers; the new
    // window is returned through runOnUi, and the text is set after show().
    return platform::runOnUi([&] {
        const QFont viewerFont = font();
        auto *viewer = new Viewer(ScaleFactor(), &viewerFont);
        viewer->setWindowTitle(title);
        viewer->setWindowState(windowState);
        viewer->SetOuterSize(width, height);
        viewer->show();
        viewer->txt_output->setPlainText(text);
        return viewer;
    });
}

void MainWin::GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                          Qt::WindowStates windowState)
{
    // Checked on the UI thread; an empty serial reports through NoDeviceConnected and starts no
    // worker.
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (serial.isEmpty()) {
        SystemStandardIO::NoDeviceConnected();
        return;
    }
    // What the worker leaves for the completion step; shared, so that a window closed meanwhile is no matter.
    struct Result {
        QString output;
        std::exception_ptr failure;
    };
    // The worker writes either output or failure, and the finished handler reads them only after
    // run() has returned, so the two never touch the data at once.
    auto result = std::make_shared<Result>();
    QThread *worker = QThread::create([result, command, serial] {
        try {
            result->output = SystemStandardIO::AdbCMDBackground(QString(), command, Selector(serial));
        } catch (...) {
            result->failure = std::current_exception();
        }
    });
    worker->setObjectName(QStringLiteral("ViewerWorker"));
    // The busy state and the counter go up before the worker starts; both are undone only in the
    // finished handler below.
    EnterBusyState();
    ++viewerWorkers_;
    // Delivered on the UI thread; dropped with the window if it is gone by then.
    connect(worker, &QThread::finished, this, [this, result, title, width, height, windowState] {
        --viewerWorkers_;
        RestoreUIState();
        // A failure wins: any partial output is dropped and no viewer opens.
        if (result->failure) {
            ShowCommandFailure(FailureText(result->failure), this);
            return;
        }
        try {
            ToViewer(result->output, title, width, height, windowState);
        } catch (...) {
            ShowCommandFailure(FailureText(std::current_exception()), this);
        }
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Events are served in 10 ms slices so the queued finished handlers can run and lower the counter;
// a negative timeout waits without limit, since QDeadlineTimer treats negative milliseconds as
// forever.
bool MainWin::WaitForViewerWorkers(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (viewerWorkers_.load() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return viewerWorkers_.load() == 0;
}

// ---- device checks and command functions

bool MainWin::CheckDeviceSelected()
{
    if (!CliboxHelperClass::CurrentDevice().isEmpty())
        return true;
    ShowNoDeviceSelected(this);
    return false;
}

// The command is wrapped by WrapShellCommand; unlike ExecuteAdbCommand_2, failures propagate to
// the caller.
QString MainWin::ExecuteAdbCommand(const QString &serial, const QString &command)
{
    return SystemStandardIO::AdbCMDBackground(QString(), adb::information::WrapShellCommand(command), Selector(serial));
}

// Uses whatever device is current at call time; any failure is shown in a box and turns into an
// empty string, so callers cannot tell it from empty output.
QString MainWin::ExecuteAdbCommand_2(const QString &command)
{
    try {
        return SystemStandardIO::AdbCMDBackground(QString(), command, Selector(CliboxHelperClass::CurrentDevice()));
    } catch (...) {
        ShowMessage(QStringLiteral("执行ADB命令时出错: ") + FailureText(std::current_exception()),
                    QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error, this);
        return QString();
    }
}

QString MainWin::GetAndroidVersion()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    // A blank serial answers kNoVersion without running adb; otherwise the trimmed output is the
    // release, and adb failures propagate.
    if (devicecommands::IsBlankSerial(serial))
        return devicecommands::kNoVersion;
    return SystemStandardIO::AdbCMDBackground(QString(), adb::information::kAndroidVersionCommand, Selector(serial))
        .trimmed();
}

// ---- viewer-worker buttons (device check, then the worker)

void MainWin::btn_aml_dtb_Click()
{
    if (CheckDeviceSelected())
        GetInformationAndOpenViewer(adb::information::kChipCodeCommand, QStringLiteral("芯片代号"), 800, 600,
                                    Qt::WindowNoState);
}

void MainWin::button_cmline_Click()
{
    if (CheckDeviceSelected())
        GetInformationAndOpenViewer(adb::information::kPartitionTableCommand, QStringLiteral("cpu信息"), 850, 606,
                                    Qt::WindowNoState);
}

void MainWin::button_flash_Click()
{
    if (CheckDeviceSelected())
        GetInformationAndOpenViewer(adb::information::kFlashSizeCommand, QStringLiteral("闪存容量"), 850, 606,
                                    Qt::WindowNoState);
}

void MainWin::btn_dmesg_Click()
{
    if (CheckDeviceSelected())
        GetInformationAndOpenViewer(adb::information::kBootLogCommand, QStringLiteral("开机日志信息"), 850, 606,
                                    Qt::WindowNoState);
}

void MainWin::btn_build_Click()
{
    if (CheckDeviceSelected())
        GetInformationAndOpenViewer(adb::information::kBuildPropCommand, kSystemInfoTitle, 850, 606, Qt::WindowNoState);
}

void MainWin::btn_getprop_Click()
{
    if (CheckDeviceSelected())
        GetInformationAndOpenViewer(adb::information::kPropertyListCommand, kSystemInfoTitle, 850, 606, Qt::WindowNoState);
}

// ---- buttons that run on the UI thread

void MainWin::get_hisoc_Click()
{
    if (!CheckDeviceSelected())
        return;
    // Runs on the UI thread, so the window waits for adb here.
    const QString output = ExecuteAdbCommand_2(adb::information::kChipModelCommand);
    // A viewer opens only when IsChipModelOutput accepts the output; otherwise an information box
    // is shown.
    if (adb::information::IsChipModelOutput(output))
        ToViewer(output, QStringLiteral("芯片信息"), 850, 606, Qt::WindowNoState);
    else
        ShowMessage(QStringLiteral("无法获取芯片信息"), QStringLiteral("信息"), MsgButtons::OK, MsgIcon::Information,
                    this);
}

void MainWin::btn_emmc_ifno_Click()
{
    // The current device is taken without a prior check, and both commands run with the same
    // selector.
    const QString selector = Selector(CliboxHelperClass::CurrentDevice());
    QString size, cid;
    try {
        size = SystemStandardIO::AdbCMDBackground(QString(), adb::information::kEmmcSizeCommand, selector);
        cid = SystemStandardIO::AdbCMDBackground(QString(), adb::information::kEmmcCidCommand, selector);
    } catch (...) {
        // adb could not be started: said plainly rather than nothing at all.
        ShowCommandFailure(FailureText(std::current_exception()), this);
        return;
    }
    // Only the size output decides: the two outputs are joined as they are, the cid is not tested,
    // and nothing is shown when the size test fails.
    if (adb::information::IsEmmcSizeOutput(size))
        ToViewer(size + cid, QStringLiteral("eMMC信息"), 850, 606, Qt::WindowNoState);
}

void MainWin::button_activity_Click()
{
    QString version;
    try {
        // The version is fetched before the serial check; a blank serial already yields kNoVersion
        // here without running adb.
        version = GetAndroidVersion();
    } catch (...) {
        // Reported by the runner on standard output; the release then counts as unknown.
        version = devicecommands::kNoVersion;
    }
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (devicecommands::IsBlankSerial(serial)) {
        ShowNoDeviceSelected(this);
        return;
    }
    try {
        QString output;
        // The commands for this release are tried in order, and the first non-empty output wins;
        // if all are empty, the viewer opens empty, and a throw ends the loop in the catch below.
        for (const QString &command : adb::information::CurrentAppCommands(version)) {
            output = ExecuteAdbCommand(serial, command);
            if (!output.isEmpty())
                break;
        }
        ToViewer(output, QStringLiteral("当前运行apk"), 800, 600, Qt::WindowNoState);
    } catch (...) {
        ShowCommandFailure(FailureText(std::current_exception()), this);
    }
}
