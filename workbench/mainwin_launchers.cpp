// Companion launchers: the file manager (chosen by the box's API level), the terminal companion, the batch
// install and own-tools scripts, the app manager, the virtual remote, and the two web links. Companions lie in
// the current folder and start detached in their own session, so they outlive the workbench; the scripts run
// with /bin/sh in a terminal window of their own. Nothing is waited for and nothing is read back.
#include "mainwin.h"

#include "adb/deviceinfo.h"
#include "adb/selector.h"
#include "cliboxhelperclass.h"
#include "launchers.h"
#include "maintenance.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "systemstandardio.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

QString FailureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

void ShowStartFailure(const QString &text)
{
    ShowMessage(text, QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error);
}

QString CurrentFolderFile(const QString &name)
{
    return QDir::current().absoluteFilePath(name);
}

// Starts a companion program of the current folder with all three streams on /dev/null, in its own session.
// Throws when it cannot be started (a missing file included).
void StartCompanion(const QString &name)
{
    QString error;
    if (platform::StartDetached(CurrentFolderFile(name), {}, true, &error) < 0)
        throw std::runtime_error(error.toStdString());
}

// Runs a companion script of the current folder with /bin/sh in a terminal window of its own; every argument
// stays one argument. Throws when the script is missing or no terminal can be started.
void StartScriptInTerminal(const QString &name, const QStringList &args)
{
    const QString script = CurrentFolderFile(name);
    if (!QFileInfo(script).isFile())
        throw std::runtime_error((script + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOENT)))
                                     .toStdString());
    const QString terminal = platform::TerminalCommandLine({}).first();
    const QString program = platform::FindExecutable(terminal);
    if (program.isEmpty())
        throw std::runtime_error(("no terminal emulator found: " + terminal).toStdString());
    const QStringList command = launchers::ScriptInTerminal(program, script, args);
    QString error;
    if (platform::StartDetached(command.first(), command.mid(1), true, &error) < 0)
        throw std::runtime_error((program + QStringLiteral(": ") + error).toStdString());
}

void OpenPage(QWidget *owner, const QUrl &address)
{
    if (!QDesktopServices::openUrl(address))
        ShowMessage(QStringLiteral("无法打开网页: ") + address.toString(), QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error, owner);
}

} // namespace

// ---- file manager

void MainWin::button_morvanefile_Click()
{
    // The property query runs on the thread too, so that a slow box never stops the window.
    const QString selector = adb::DeviceSelector(CliboxHelperClass::CurrentDevice());
    StartMaintenanceThread(QStringLiteral("OpenFileThread"), [this, selector] {
        int apiLevel = 0;
        try {
            apiLevel = launchers::ExtractApiVersion(
                SystemStandardIO::AdbCMDBackground(QString(), adb::deviceinfo::kGetpropCommand, selector));
        } catch (const std::exception &e) {
            ShowMessage(QStringLiteral("Error: ") + FailureText(e), QStringLiteral("Error"), MsgButtons::OK,
                        MsgIcon::Error);
            return;
        }
        Openfile(apiLevel);
    });
}

void MainWin::Openfile(int apiLevel)
{
    const QString program = launchers::FileManagerProgram(apiLevel);
    try {
        StartCompanion(program);
    } catch (const std::exception &e) {
        ShowStartFailure(launchers::FileManagerStartFailure(program) + FailureText(e));
    }
}

// ---- terminal companion

void MainWin::button_cmdshell_Click()
{
    try {
        StartMaintenanceThread(QStringLiteral("CMDShellThread"),
                               [] { SystemStandardIO::MyTerm(QStringLiteral("echo . ")); });
    } catch (const std::exception &e) {
        ShowMessage(launchers::kTerminalThreadFailure + FailureText(e), QStringLiteral("错误"), MsgButtons::OK,
                    MsgIcon::Error, this);
    }
}

// ---- batch install

void MainWin::button_installApks_Click()
{
    StartMaintenanceThread(QStringLiteral("InstallAPKsThread"), [this] { InstallAPKs(launchers::kInstallArgument); });
}

void MainWin::InstallAPKs(const QString &argument)
{
    try {
        StartScriptInTerminal(launchers::kInstallScript, {argument});
    } catch (const std::exception &e) {
        ShowStartFailure(launchers::kInstallFailure + FailureText(e));
    }
}

// ---- app manager and virtual remote

void MainWin::button_apkManger_Click()
{
    StartMaintenanceThread(QStringLiteral("MorvaneAppXThread"), [this] { MorvaneAppX(); });
}

void MainWin::MorvaneAppX()
{
    try {
        StartCompanion(launchers::kAppManager);
    } catch (const std::exception &e) {
        ShowStartFailure(launchers::kAppManagerFailure + FailureText(e));
    }
}

void MainWin::button_remote_Click()
{
    if (CliboxHelperClass::CurrentDevice().isEmpty()) {
        ShowMessage(QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    StartMaintenanceThread(QString(), [this] { MorvaneRemote(); });
}

void MainWin::MorvaneRemote()
{
    try {
        StartCompanion(launchers::kRemote);
    } catch (const std::exception &e) {
        ShowStartFailure(launchers::kRemoteFailure + FailureText(e));
    }
}

// ---- own tools

void MainWin::buttonDiyTool_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    StartMaintenanceThread(QString(), [this, serial] { Diytools(serial, QStringLiteral("test")); });
}

void MainWin::Diytools(const QString &serial, const QString &argument)
{
    try {
        StartScriptInTerminal(launchers::kDiyScript, launchers::DiyToolsArguments(serial, argument));
    } catch (const std::exception &e) {
        const QString line = QStringLiteral("错误: ") + FailureText(e) + u'\n';
        std::fputs(line.toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
}

// ---- web links

void MainWin::label3_Click()
{
    OpenPage(this, launchers::CommunityAddress());
}

void MainWin::label1_Click()
{
    OpenPage(this, launchers::FeedbackAddress());
}
