// Connection, pairing and the device list: the login group's buttons, "AdbRoot" and "关闭ADB" and the two
// KillAllAdb runs. What these handlers decide lives in connection.h; here they run adb, hand control changes to
// the UI thread and show messages.
#include "tabs/hometab.h"

#include "domain/loggerhelper.h"
#include "tabs/bottomrow.h"
#include "tabs/tabhost.h"
#include "ui/handlers.h"

#include "adb/connection.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "domain/connection.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "shell/toolboxcli.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <cstdio>
#include <exception>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

// KillAllAdb looks for this script in the current working directory, while KillAllAdbNew looks for
// it next to the program.
const QString kKillAllAdbScript = QStringLiteral("KillAllAdb.sh");

// A connect or pair run. An adb that cannot be started fails here, so that the user is told why, instead of an
// empty output taken for a server that does not answer.
QString RunConnectionCommand(const QString &command)
{
    // The selector is empty because connect and pair name an address, not a device serial.
    return SystemStandardIO::AdbCMDBackground(QString(), command, QString(), SystemStandardIO::MissingAdb::Fails);
}

} // namespace

// ---- connect button

void HomeTab::btn_WirelessConnect_Click()
{
    // The busy state begins before the address is checked. Every later exit must end it: here on a
    // bad address, otherwise on the worker through ConnectDevice or ConnectDeviceWithPairCode.
    host_.EnterBusyState();
    // The address is built from the untrimmed fields, while the address saved to config.ini uses
    // the trimmed ones.
    const QString address = tst2_IpAdress->text() + u':' + textPort->text();
    const QString code = textBoxPairCode->text().trimmed();
    if (!connection::IsValidIPAddress(address)) {
        ShowMessage(QStringLiteral("请输入有效的IP地址"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Information,
                    this);
        host_.RestoreUIState();
        return;
    }
    // config.ini is synced to disk, which on a busy disk takes longer than the window may stand still: the
    // worker saves it before it connects.
    const QString ip = tst2_IpAdress->text().trimmed(), port = textPort->text().trimmed();
    // An empty pair code picks a plain connect. Any other code pairs first, then connects.
    if (code.isEmpty())
        host_.Workers().Start(QString(), [this, address, ip, port] {
            SaveAddress(ip, port);
            ConnectDevice(address);
        });
    else
        host_.Workers().Start(QString(), [this, address, code, ip, port] {
            SaveAddress(ip, port);
            ConnectDeviceWithPairCode(address, code);
        });
}

void HomeTab::SaveAddress(const QString &ip, const QString &port)
{
    try {
        host_.SaveConfig(ip, port);
    } catch (...) {
        // an unwritable config.ini does not stop the connection
    }
}

void HomeTab::ConnectDevice(const QString &address)
{
    try {
        const QString output = RunConnectionCommand(adb::connection::ConnectCommand(address));
        // Adb's own answer is shown first. HandleOutput may then add a message of its own and
        // start the hidden kill.
        ShowMessage(output, QStringLiteral("提示"), MsgButtons::OK, MsgIcon::Information);
        HandleOutput(output);
        const bool connected = adb::connection::IsConnected(output);
        const bool outOfDate = adb::connection::IsServerOutOfDate(output);
        // Connected and out-of-date are decided on the worker, and only the control changes go to
        // the UI thread.
        platform::runOnUi([&] { UpdateUIAfterConnectionAttempt(connected, outOfDate); });
    } catch (...) {
        // Any failure ends the busy state and is logged. The error box has no parent because this
        // runs on a worker, and if even showing it fails, the text is printed.
        const QString message = QStringLiteral("连接错误: ") + handlers::FailureText(std::current_exception());
        host_.Logger().Error(message);
        host_.RestoreUIState();
        try {
            handlers::ShowError(nullptr, message);
        } catch (...) {
            handlers::PrintOut(message);
        }
    }
}

void HomeTab::HandleOutput(const QString &output)
{
    // The verdict decides both the extra message and whether KillAllAdbNew runs on another worker
    // without a terminal window.
    const connection::OutputVerdict verdict = connection::ClassifyConnectOutput(output);
    if (!verdict.message.isEmpty())
        ShowMessage(verdict.message, QString(), MsgButtons::OK, MsgIcon::None);
    if (verdict.runHiddenKill)
        host_.Workers().Start(QString(), [this] { KillAllAdbNew(); });
}

void HomeTab::UpdateUIAfterConnectionAttempt(bool connected, bool serverOutOfDate)
{
    // The busy state ends first. A connection then refreshes the list and runs the root test,
    // while an out-of-date server starts the terminal KillAllAdb run instead. Any other outcome
    // only restores the UI.
    host_.RestoreUIState();
    if (connected) {
        DevicesRefresh();
        TestConnect();
    } else if (serverOutOfDate) {
        button_KillAllAdb_Click();
    }
}

void HomeTab::StartDeviceReading()
{
    // When the startDeviceReading hook is set, it replaces the default device reading.
    if (startDeviceReading)
        startDeviceReading();
    else
        button_ReadDevInfo_Click();
}

void HomeTab::TestConnect()
{
    // The root test uses the device chosen after the refresh. A blank one means no test and no
    // reading.
    const QString device = CliboxHelperClass::CurrentDevice();
    if (adb::IsBlankSerial(device))
        return;
    try {
        const QString output = host_.WaitForAdb(QStringLiteral("RootTestWorker"), [device] {
            return SystemStandardIO::AdbCMDBackground(QString(), adb::connection::kRootTestCommand,
                                                      adb::DeviceSelector(device));
        });
        // Of the four verdicts, only Root and Shell go on to the device reading, and Shell also
        // warns about limited rights. Unauthorized shows adb's own answer.
        switch (adb::connection::ClassifyRootTest(output)) {
        case adb::connection::RootRights::Unauthorized:
            ShowMessage(output, QStringLiteral("提示"), MsgButtons::OK, MsgIcon::Information, this);
            break;
        case adb::connection::RootRights::Root:
            host_.Bottom().ShowAdbRights(QStringLiteral("ADB权限：ROOT "));
            StartDeviceReading();
            break;
        case adb::connection::RootRights::Shell:
            ShowMessage(QStringLiteral("设备连接成功，ADB为普通权限，部分功能可能不正常！"), QStringLiteral("提示"),
                        MsgButtons::OK, MsgIcon::Information, this);
            host_.Bottom().ShowAdbRights(QStringLiteral("ADB权限：未开启ROOT "));
            StartDeviceReading();
            break;
        case adb::connection::RootRights::Unknown:
            ShowMessage(QStringLiteral("未知错误，点击Cmd命令行，手动连接设备！"), QStringLiteral("提示"),
                        MsgButtons::OK, MsgIcon::Information, this);
            break;
        }
    } catch (...) {
        handlers::ShowError(this, QStringLiteral("发生异常：") + handlers::FailureText(std::current_exception()));
    }
}

// ---- pairing

void HomeTab::ConnectDeviceWithPairCode(const QString &address, const QString &code)
{
    try {
        const QString paired = RunConnectionCommand(adb::connection::PairCommand(address, code));
        ShowMessage(QStringLiteral("配对结果: ") + paired, QStringLiteral("配对信息"), MsgButtons::OK,
                    MsgIcon::Information);
        // A failed pairing stops before any connect and ends the busy state.
        if (!adb::connection::IsPaired(paired)) {
            handlers::ShowError(nullptr, QStringLiteral("配对失败，请检查配对码是否正确"));
            host_.RestoreUIState();
            return;
        }
        // After a pairing, the list is refreshed and the code box is cleared on the UI thread. A
        // one-second pause then comes before the connect.
        DevicesRefresh();
        platform::runOnUi([this] { textBoxPairCode->clear(); });
        QThread::msleep(1000);
        const QString output = RunConnectionCommand(adb::connection::ConnectCommand(address));
        // An empty connect answer ends quietly, with only the busy state restored.
        if (output.trimmed().isEmpty()) {
            host_.RestoreUIState();
            return;
        }
        const bool connected = adb::connection::IsConnected(output);
        const bool outOfDate = adb::connection::IsServerOutOfDate(output);
        platform::runOnUi([&] { UpdateUIAfterConnectionAttempt(connected, outOfDate); });
        host_.RestoreUIState();
    } catch (...) {
        const QString message = handlers::FailureText(std::current_exception());
        host_.Logger().Error(QStringLiteral("配对码连接错误: ") + message);
        handlers::ShowError(nullptr, QStringLiteral("配对码连接过程中发生错误: ") + message);
        host_.RestoreUIState();
    }
}

// ---- device list

void HomeTab::DevicesRefresh()
{
    try {
        // The list is read on "DeviceListWorker", and the serials parsed from it are handed to the
        // bottom row on the UI thread.
        const QStringList serials =
            adb::connection::ParseDeviceList(host_.WaitForAdb(QStringLiteral("DeviceListWorker"), [] {
                // The shell's "not found" goes to its error stream, which the list does not read: said here.
                if (platform::FindAdb().isEmpty())
                    throw std::runtime_error(adb::NotFoundText().toStdString());
                return ToolBoxCLi::GetOutput(adb::connection::kDevicesLine);
            }));
        platform::runOnUi([&] { host_.Bottom().ShowDevices(serials); });
    } catch (...) {
        ShowMessage(QStringLiteral("Error refreshing devices: ") + handlers::FailureText(std::current_exception()),
                    QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error, this);
    }
}

void HomeTab::ButtonDevicesRefresh_Click()
{
    DevicesRefresh();
}

void HomeTab::btnDisconnect_Click()
{
    // Only an empty current serial is refused. After the disconnect line runs, the list is
    // refreshed to drop the device.
    if (CliboxHelperClass::CurrentDevice().isEmpty()) {
        handlers::ShowNoDeviceSelected(this, MsgIcon::Warning);
        return;
    }
    try {
        CliboxHelperClass::Execute(adb::connection::kDisconnectLine, false);
        DevicesRefresh();
    } catch (...) {
        handlers::ShowError(this,
                            QStringLiteral("断开连接时发生错误：") + handlers::FailureText(std::current_exception()));
    }
}

// ---- common operations

void HomeTab::buttonAdbRoot_Click()
{
    // The root line runs before the address is checked, so it runs even when the connect that
    // follows is refused.
    CliboxHelperClass::Execute(adb::connection::kRootLine, true);
    host_.EnterBusyState();
    const QString address = tst2_IpAdress->text() + u':' + textPort->text();
    if (!connection::IsValidIPAddress(address)) {
        ShowMessage(QStringLiteral("请输入有效的IP地址"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Information,
                    this);
        host_.RestoreUIState();
        return;
    }
    // The trimmed address is captured at click time for saving, while the connect uses the
    // untrimmed address.
    host_.Workers().Start(QString(),
                          [this, address, ip = tst2_IpAdress->text().trimmed(), port = textPort->text().trimmed()] {
                              SaveAddress(ip, port);
                              ConnectDevice(address);
                          });
}

void HomeTab::buttonKillAdb_Click()
{
    CliboxHelperClass::Execute(adb::connection::kKillServerLine, true);
}

// ---- KillAllAdb runs

void HomeTab::button_KillAllAdb_Click()
{
    // This is the visible run on the named thread, started when a connect reports an out-of-date
    // server.
    host_.Workers().Start(QStringLiteral("KillAllAdbThread"), [this] { KillAllAdb(); });
}

void HomeTab::KillAllAdb()
{
    try {
        // The script runs in a terminal, and any failure to start it is ignored without a message.
        platform::RunInTerminal({QStringLiteral("/bin/sh"), QDir::current().absoluteFilePath(kKillAllAdbScript)}, true);
    } catch (...) {
    }
}

void HomeTab::KillAllAdbNew()
{
    // This is the hidden run. A missing script or a shell that does not start only produces
    // printed text, and the script's error stream is discarded.
    const QString script = platform::ProgramPath(kKillAllAdbScript);
    try {
        if (!QFileInfo(script).isFile())
            throw std::runtime_error((script + QStringLiteral(": no such file")).toStdString());
        const platform::CapturedRun run =
            platform::RunCaptured(QStringLiteral("/bin/sh"), {script}, platform::ErrorStream::Discard);
        // Only a failure to start counts; the script's exit status is not checked.
        if (!run.started)
            throw std::runtime_error(run.error.toStdString());
    } catch (...) {
        handlers::PrintOut(QStringLiteral("An error occurred while killing ADB processes: ")
                           + handlers::FailureText(std::current_exception()));
    }
}
