// Companion launchers: the file manager (chosen by the box's API level), the terminal companion, the batch
// install and own-tools scripts, the app manager and the virtual remote. Companions lie in
// the current folder and start detached in their own session, so they outlive the workbench; the scripts run
// with /bin/sh in a terminal window of their own. Nothing is waited for and nothing is read back.
#include "tabs/hometab.h"

#include "tabs/tabhost.h"
#include "ui/handlers.h"

#include "adb/deviceinfo.h"
#include "adb/selector.h"
#include "domain/launchers.h"
#include "domain/maintenance.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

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
    if (const QString error = handlers::StartScriptInTerminal(CurrentFolderFile(name), args); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

// ---- file manager

void HomeTab::button_morvanefile_Click()
{
    // The property query runs on the thread too, so that a slow box never stops the window.
    const QString selector = adb::DeviceSelector(CliboxHelperClass::CurrentDevice());
    host_.Workers().Start(QStringLiteral("OpenFileThread"), [this, selector] {
        int apiLevel = 0;
        try {
            apiLevel = launchers::ExtractApiVersion(
                SystemStandardIO::AdbCMDBackground(QString(), adb::deviceinfo::kGetpropCommand, selector));
        } catch (const std::exception &e) {
            ShowMessage(QStringLiteral("Error: ") + handlers::FailureText(e), QStringLiteral("Error"), MsgButtons::OK,
                        MsgIcon::Error);
            return;
        }
        Openfile(apiLevel);
    });
}

void HomeTab::Openfile(int apiLevel)
{
    const QString program = launchers::FileManagerProgram(apiLevel);
    try {
        StartCompanion(program);
    } catch (const std::exception &e) {
        handlers::ShowError(nullptr, launchers::FileManagerStartFailure(program) + handlers::FailureText(e));
    }
}

// ---- terminal companion

void HomeTab::button_cmdshell_Click()
{
    try {
        host_.Workers().Start(QStringLiteral("CMDShellThread"),
                              [] { SystemStandardIO::MyTerm(QStringLiteral("echo . ")); });
    } catch (const std::exception &e) {
        handlers::ShowError(this, launchers::kTerminalThreadFailure + handlers::FailureText(e));
    }
}

// ---- batch install

void HomeTab::button_installApks_Click()
{
    host_.Workers().Start(QStringLiteral("InstallAPKsThread"), [this] { InstallAPKs(launchers::kInstallArgument); });
}

void HomeTab::InstallAPKs(const QString &argument)
{
    try {
        StartScriptInTerminal(launchers::kInstallScript, {argument});
    } catch (const std::exception &e) {
        handlers::ShowError(nullptr, launchers::kInstallFailure + handlers::FailureText(e));
    }
}

// ---- app manager and virtual remote

void HomeTab::button_apkManger_Click()
{
    host_.Workers().Start(QStringLiteral("MorvaneAppXThread"), [this] { MorvaneAppX(); });
}

void HomeTab::MorvaneAppX()
{
    try {
        StartCompanion(launchers::kAppManager);
    } catch (const std::exception &e) {
        handlers::ShowError(nullptr, launchers::kAppManagerFailure + handlers::FailureText(e));
    }
}

void HomeTab::button_remote_Click()
{
    if (CliboxHelperClass::CurrentDevice().isEmpty()) {
        handlers::ShowNoDeviceSelected(this);
        return;
    }
    host_.Workers().Start(QString(), [this] { MorvaneRemote(); });
}

void HomeTab::MorvaneRemote()
{
    try {
        StartCompanion(launchers::kRemote);
    } catch (const std::exception &e) {
        handlers::ShowError(nullptr, launchers::kRemoteFailure + handlers::FailureText(e));
    }
}

// ---- own tools

void HomeTab::buttonDiyTool_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    host_.Workers().Start(QString(), [this, serial] { Diytools(serial, QStringLiteral("test")); });
}

void HomeTab::Diytools(const QString &serial, const QString &argument)
{
    try {
        StartScriptInTerminal(launchers::kDiyScript, launchers::DiyToolsArguments(serial, argument));
    } catch (const std::exception &e) {
        handlers::PrintOut(QStringLiteral("错误: ") + handlers::FailureText(e));
        handlers::ShowError(nullptr, launchers::kDiyFailure + handlers::FailureText(e));
    }
}
