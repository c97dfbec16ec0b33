// Connection, pairing and the device list: the login group's buttons, "AdbRoot" and "关闭ADB", the device
// list's selection, the busy state and the two KillAllAdb runs. What these handlers decide lives in
// connection.h; here they run adb, hand control changes to the UI thread and show messages.
#include "mainwin.h"

#include "adb/connection.h"
#include "adb/selector.h"
#include "cliboxhelperclass.h"
#include "connection.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "systemstandardio.h"
#include "toolboxcli.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <thread>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

// Writes the text and a line break to standard output as UTF-8 and flushes at once, so each line
// is out before the next step runs.
void printOut(const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Turns a caught failure back into text by rethrowing it: a std::exception gives its what() read
// as UTF-8, anything else gives a fixed text. Every caller here passes std::current_exception()
// from inside a catch block, so there is always a failure to rethrow.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// KillAllAdb resolves this name against the current working directory, while KillAllAdbNew
// resolves it through platform::ProgramPath.
const QString kKillAllAdbScript = QStringLiteral("KillAllAdb.sh");

} // namespace

// ---- busy convention

void MainWin::EnterBusyState()
{
    // Disables the login group and the whole tab control together, so no second connection or tab
    // action can start while one runs. It goes through runOnUi because worker threads call it too.
    platform::runOnUi([this] {
        groupBox11->setEnabled(false);
        tabControl1->setEnabled(false);
    });
}

void MainWin::RestoreUIState()
{
    // Re-enables the two controls that EnterBusyState disabled. Any exception from the hand-off is
    // swallowed, so catch blocks and worker threads can call this freely.
    try {
        platform::runOnUi([this] {
            groupBox11->setEnabled(true);
            tabControl1->setEnabled(true);
        });
    } catch (...) {
    }
}

// ---- workers

void MainWin::StartConnectionWorker(std::function<void()> body)
{
    // The counter rises before the thread exists and falls only after the body has returned or
    // thrown. It is therefore above zero while any connection body runs. The thread is detached,
    // so nothing joins it.
    ++connectionWorkers_;
    std::thread([this, body = std::move(body)] {
        try {
            // Exceptions from the body are swallowed here so that the decrement below still runs.
            body();
        } catch (...) {
        }
        --connectionWorkers_;
    }).detach();
}

// ---- connect button

void MainWin::btn_WirelessConnect_Click()
{
    // The busy state comes first. Each early return below must undo it with RestoreUIState, and
    // the worker paths undo it themselves when the attempt ends.
    EnterBusyState();
    const QString address = tst2_IpAdress->text() + u':' + textPort->text();
    const QString code = textBoxPairCode->text().trimmed();
    if (!connection::IsValidIPAddress(address)) {
        ShowMessage(QStringLiteral("请输入有效的IP地址"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Information,
                    this);
        RestoreUIState();
        return;
    }
    // A pair code that is empty after trimming means a plain connect. Any other code means pairing
    // first, then connecting.
    if (code.isEmpty())
        StartConnectionWorker([this, address] { ConnectDevice(address); });
    else
        StartConnectionWorker([this, address, code] { ConnectDeviceWithPairCode(address, code); });
    // Runs after the worker has started, so saving the address does not wait for the connection
    // result.
    try {
        SaveConfig(tst2_IpAdress->text().trimmed(), textPort->text().trimmed());
    } catch (...) {
        // an unwritable config.ini does not stop the connection
    }
}

void MainWin::ConnectDevice(const QString &address)
{
    try {
        // Runs on a connection worker. adb's raw connect output is shown first, then HandleOutput
        // shows its classified message.
        const QString output = SystemStandardIO::AdbCMDBackground(QString(), adb::connection::ConnectCommand(address),
                                                                  QString());
        ShowMessage(output, QStringLiteral("提示"), MsgButtons::OK, MsgIcon::Information);
        HandleOutput(output);
        // Both flags are read from the output here, so the UI thread is handed only two booleans.
        const bool connected = adb::connection::IsConnected(output);
        const bool outOfDate = adb::connection::IsServerOutOfDate(output);
        // The UI-thread follow-up restores the UI state itself, so this path needs no
        // RestoreUIState.
        platform::runOnUi([&] { UpdateUIAfterConnectionAttempt(connected, outOfDate); });
    } catch (...) {
        // A failure here is only logged, with no message box. The controls are still re-enabled.
        logger.Error(QStringLiteral("连接错误: ") + failureText(std::current_exception()));
        RestoreUIState();
    }
}

void MainWin::HandleOutput(const QString &output)
{
    // connection::ClassifyConnectOutput decides what to show and whether to kill adb. An empty
    // message means nothing is shown.
    const connection::OutputVerdict verdict = connection::ClassifyConnectOutput(output);
    if (!verdict.message.isEmpty())
        ShowMessage(verdict.message, QString(), MsgButtons::OK, MsgIcon::None);
    // The hidden kill runs on the global thread pool, so the caller does not wait for the script.
    if (verdict.runHiddenKill)
        QThreadPool::globalInstance()->start([this] { KillAllAdbNew(); });
}

void MainWin::UpdateUIAfterConnectionAttempt(bool connected, bool serverOutOfDate)
{
    // The controls are unblocked first, so the follow-up actions below run with the window usable.
    RestoreUIState();
    if (connected) {
        // The list is refreshed before the root test, so it already shows the newly connected
        // device.
        DevicesRefresh();
        TestConnect();
    } else if (serverOutOfDate) {
        // An out-of-date server is answered with the KillAllAdb run in a terminal.
        button_KillAllAdb_Click();
    }
}

void MainWin::StartDeviceReading()
{
    // The startDeviceReading callback takes precedence when it is set. Otherwise the
    // read-device-info button's handler is used.
    if (startDeviceReading)
        startDeviceReading();
    else
        button_ReadDevInfo_Click();
}

void MainWin::TestConnect()
{
    const QString device = CliboxHelperClass::CurrentDevice();
    // With no current device, or one that is only spaces, there is nothing to test and nothing is
    // shown.
    if (device.trimmed().isEmpty())
        return;
    try {
        const QString output =
            SystemStandardIO::AdbCMDBackground(QString(), adb::connection::kRootTestCommand, adb::DeviceSelector(device));
        // Only Root and Shell go on to read the device. Unauthorized shows adb's own text, and
        // Unknown asks the user to connect by hand.
        switch (adb::connection::ClassifyRootTest(output)) {
        case adb::connection::RootRights::Unauthorized:
            ShowMessage(output, QStringLiteral("提示"), MsgButtons::OK, MsgIcon::Information, this);
            break;
        case adb::connection::RootRights::Root:
            labelAdbpri->setText(QStringLiteral("ADB权限：ROOT "));
            StartDeviceReading();
            break;
        case adb::connection::RootRights::Shell:
            ShowMessage(QStringLiteral("设备连接成功，ADB为普通权限，部分功能可能不正常！"), QStringLiteral("提示"),
                        MsgButtons::OK, MsgIcon::Information, this);
            labelAdbpri->setText(QStringLiteral("ADB权限：未开启ROOT "));
            StartDeviceReading();
            break;
        case adb::connection::RootRights::Unknown:
            ShowMessage(QStringLiteral("未知错误，点击Cmd命令行，手动连接设备！"), QStringLiteral("提示"),
                        MsgButtons::OK, MsgIcon::Information, this);
            break;
        }
    } catch (...) {
        ShowMessage(QStringLiteral("发生异常：") + failureText(std::current_exception()), QStringLiteral("错误"),
                    MsgButtons::OK, MsgIcon::Error, this);
    }
}

// ---- pairing

void MainWin::ConnectDeviceWithPairCode(const QString &address, const QString &code)
{
    try {
        // Runs on a connection worker. The raw pairing output is always shown before it is
        // checked.
        const QString paired =
            SystemStandardIO::AdbCMDBackground(QString(), adb::connection::PairCommand(address, code), QString());
        ShowMessage(QStringLiteral("配对结果: ") + paired, QStringLiteral("配对信息"), MsgButtons::OK,
                    MsgIcon::Information);
        // A failed pairing stops here, and no connect attempt is made.
        if (!adb::connection::IsPaired(paired)) {
            ShowMessage(QStringLiteral("配对失败，请检查配对码是否正确"), QStringLiteral("错误"), MsgButtons::OK,
                        MsgIcon::Error);
            RestoreUIState();
            return;
        }
        // DevicesRefresh hands its list update to the UI thread, so it can be called from this
        // worker.
        DevicesRefresh();
        platform::runOnUi([this] { textBoxPairCode->clear(); });
        QThread::msleep(1000);
        const QString output = SystemStandardIO::AdbCMDBackground(QString(), adb::connection::ConnectCommand(address),
                                                                  QString());
        // Connect output that is empty or only spaces counts as no answer: the controls are
        // re-enabled, with no message and no follow-up.
        if (output.trimmed().isEmpty()) {
            RestoreUIState();
            return;
        }
        const bool connected = adb::connection::IsConnected(output);
        const bool outOfDate = adb::connection::IsServerOutOfDate(output);
        platform::runOnUi([&] { UpdateUIAfterConnectionAttempt(connected, outOfDate); });
        RestoreUIState();
    } catch (...) {
        const QString message = failureText(std::current_exception());
        logger.Error(QStringLiteral("配对码连接错误: ") + message);
        ShowMessage(QStringLiteral("配对码连接过程中发生错误: ") + message, QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error);
        RestoreUIState();
    }
}

// ---- device list

void MainWin::DevicesRefresh()
{
    try {
        // The serials come from the parsed output of kDevicesLine, read before switching to the UI
        // thread.
        const QStringList serials = adb::connection::ParseDeviceList(ToolBoxCLi::GetOutput(adb::connection::kDevicesLine));
        // The list is replaced on the UI thread and the first serial is selected. An empty result
        // leaves the box empty with no selection.
        platform::runOnUi([&] {
            tsc2_ConnectedDevices->clear();
            tsc2_ConnectedDevices->addItems(serials);
            if (!serials.isEmpty())
                tsc2_ConnectedDevices->setCurrentIndex(0);
        });
    } catch (...) {
        ShowMessage(QStringLiteral("Error refreshing devices: ") + failureText(std::current_exception()),
                    QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error, this);
    }
}

void MainWin::ButtonDevicesRefresh_Click()
{
    DevicesRefresh();
}

void MainWin::Tsc_ConnectedDevices_SelectedIndexChanged()
{
    const int index = tsc2_ConnectedDevices->currentIndex();
    if (index < 0)
        return; // the list was emptied: no device was chosen, the current one stays
    // The item text is stored as the current device that the other handlers read.
    CliboxHelperClass::SetCurrentDevice(tsc2_ConnectedDevices->itemText(index));
}

void MainWin::btnDisconnect_Click()
{
    // With no current device, only a warning is shown.
    if (CliboxHelperClass::CurrentDevice().isEmpty()) {
        ShowMessage(QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Warning, this);
        return;
    }
    try {
        CliboxHelperClass::Execute(adb::connection::kDisconnectLine, false);
        // The list is reloaded after the disconnect line has run.
        DevicesRefresh();
    } catch (...) {
        ShowMessage(QStringLiteral("断开连接时发生错误：") + failureText(std::current_exception()),
                    QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error, this);
    }
}

// ---- common operations

void MainWin::buttonAdbRoot_Click()
{
    // The root line runs before the address is checked, so it is sent even when the method then
    // returns on an invalid address.
    CliboxHelperClass::Execute(adb::connection::kRootLine, true);
    EnterBusyState();
    const QString address = tst2_IpAdress->text() + u':' + textPort->text();
    if (!connection::IsValidIPAddress(address)) {
        ShowMessage(QStringLiteral("请输入有效的IP地址"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Information,
                    this);
        RestoreUIState();
        return;
    }
    // It reconnects through the same worker path as a plain connect.
    StartConnectionWorker([this, address] { ConnectDevice(address); });
    try {
        SaveConfig(tst2_IpAdress->text().trimmed(), textPort->text().trimmed());
    } catch (...) {
    }
}

void MainWin::buttonKillAdb_Click()
{
    // Only runs adb's kill-server line through the console: no busy state, no list refresh.
    CliboxHelperClass::Execute(adb::connection::kKillServerLine, true);
}

// ---- KillAllAdb runs

void MainWin::button_KillAllAdb_Click()
{
    // The script runs on a QThread of its own. finished is connected to deleteLater, so the thread
    // object frees itself, and nothing keeps or waits for the pointer.
    QThread *thread = QThread::create([this] { KillAllAdb(); });
    thread->setObjectName(QStringLiteral("KillAllAdbThread"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void MainWin::KillAllAdb()
{
    try {
        // Starts the script through /bin/sh in a terminal, using a path taken from the current
        // working directory. Failures are swallowed.
        platform::RunInTerminal({QStringLiteral("/bin/sh"), QDir::current().absoluteFilePath(kKillAllAdbScript)}, true);
    } catch (...) {
    }
}

void MainWin::KillAllAdbNew()
{
    // Resolved through ProgramPath and run captured without a terminal, with its standard error
    // discarded.
    const QString script = platform::ProgramPath(kKillAllAdbScript);
    try {
        // The file is checked first because /bin/sh would start even when the script is missing,
        // so run.started alone would not report it.
        if (!QFileInfo(script).isFile())
            throw std::runtime_error((script + QStringLiteral(": no such file")).toStdString());
        const platform::CapturedRun run =
            platform::RunCaptured(QStringLiteral("/bin/sh"), {script}, platform::ErrorStream::Discard);
        // Only a failure to start counts; the script's exit code is not checked.
        if (!run.started)
            throw std::runtime_error(run.error.toStdString());
    } catch (...) {
        // The error goes only to standard output, with no message box.
        printOut(QStringLiteral("An error occurred while killing ADB processes: ")
                 + failureText(std::current_exception()));
    }
}
