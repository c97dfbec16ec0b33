/*
 * The home tab's constructor, the quick-mirroring handler and the current-app query. The
 * constructor builds the form, sets the pair-code, picture and MAC colours and connects the form's
 * buttons to their handlers, including those defined in the other hometab_*.cpp files. The
 * current-app query waits twice on "InformationWorker": first for the Android release, then for
 * the release's list of commands, which are tried until one answers. The result opens in a viewer.
 */
#include "tabs/hometab.h"

#include "adb/deviceinfo.h"
#include "adb/selector.h"
#include "domain/devicecommands.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "tabs/mirrortab.h"
#include "tabs/tabhost.h"
#include "ui/forms.h"
#include "ui/handlers.h"

#include <optional>
#include <stdexcept>

HomeTab::HomeTab(TabHost &host)
    : host_(host)
{
    setupUi(this);
    {
        // The sample code must never look like a typed one, also while the login group is disabled.
        QPalette p = textBoxPairCode->palette();
        p.setColor(QPalette::Disabled, QPalette::PlaceholderText, p.color(QPalette::Disabled, QPalette::Text));
        textBoxPairCode->setPalette(p);
    }
    {
        QPalette p = pictureBox1->palette();
        // The screen picture's box gets a black Window colour in its own palette, so the change
        // stays with that one control.
        p.setColor(QPalette::Window, Qt::black);
        pictureBox1->setPalette(p);
    }
    SetTextColour(textBoxMAC, Qt::blue);

    connect(btn_connect, &QPushButton::clicked, this, &HomeTab::btn_WirelessConnect_Click);
    connect(btnDisconnect, &QPushButton::clicked, this, &HomeTab::btnDisconnect_Click);
    connect(ButtonDevicesRefresh, &QPushButton::clicked, this, &HomeTab::ButtonDevicesRefresh_Click);
    connect(button_ReadDevInfo, &QPushButton::clicked, this, &HomeTab::button_ReadDevInfo_Click);
    connect(btnAdbShell, &QPushButton::clicked, this, &HomeTab::btnAdbShell_Click);
    connect(button_morvanefile, &QPushButton::clicked, this, &HomeTab::button_morvanefile_Click);
    connect(button_cmdshell, &QPushButton::clicked, this, &HomeTab::button_cmdshell_Click);
    connect(button_remote, &QPushButton::clicked, this, &HomeTab::button_remote_Click);
    connect(buttonAdbRoot, &QPushButton::clicked, this, &HomeTab::buttonAdbRoot_Click);
    connect(buttonKillAdb, &QPushButton::clicked, this, &HomeTab::buttonKillAdb_Click);
    connect(button_PrintDevScreen, &QPushButton::clicked, this, &HomeTab::button_PrintDevScreen_Click);
    connect(button_installApks, &QPushButton::clicked, this, &HomeTab::button_installApks_Click);
    connect(button_apkManger, &QPushButton::clicked, this, &HomeTab::button_apkManger_Click);
    connect(buttonScrcpy, &QPushButton::clicked, this, &HomeTab::buttonScrcpy_Click);
    connect(buttonDiyTool, &QPushButton::clicked, this, &HomeTab::buttonDiyTool_Click);
    connect(button_activity, &QPushButton::clicked, this, &HomeTab::button_activity_Click);
    connect(buttonRemount, &QPushButton::clicked, this, &HomeTab::buttonRemount_Click);
}

// ---- quick mirroring

void HomeTab::buttonScrcpy_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    // Only an empty serial is refused here, and nothing on this thread asks adb anything before
    // mirroring is handed to the host.
    if (serial.isEmpty()) {
        handlers::ShowNoDeviceSelected(this);
        return;
    }
    host_.StartMirroring(serial, std::nullopt);
}

// ---- current app

QString HomeTab::ExecuteAdbCommand(const QString &serial, const QString &command)
{
    // The command is wrapped as a shell command and aimed at the given serial. Unlike
    // GetAndroidVersion, it does not pass MissingAdb::Fails.
    return SystemStandardIO::AdbCMDBackground(QString(), adb::information::WrapShellCommand(command),
                                              adb::DeviceSelector(serial));
}

QString HomeTab::GetAndroidVersion()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    // A blank serial returns the no-version text without running adb. The caller then finds the
    // same blank serial again and shows the no-device message instead of using that text.
    if (adb::IsBlankSerial(serial))
        return devicecommands::kNoVersion;
    // MissingAdb::Fails makes a missing adb throw instead of giving an empty release. The trim
    // removes the trailing line break from the property's value.
    const QString release =
        SystemStandardIO::AdbCMDBackground(QString(), adb::information::kAndroidVersionCommand,
                                           adb::DeviceSelector(serial), SystemStandardIO::MissingAdb::Fails)
            .trimmed();
    // No release at all (adb said why on its error stream): the command to ask for the app would be a guess.
    if (release.isEmpty())
        throw std::runtime_error("没有读到系统版本 (ro.build.version.release)");
    return release;
}

void HomeTab::button_activity_Click()
{
    QString version;
    try {
        version = host_.WaitForAdb(QStringLiteral("InformationWorker"), [this] { return GetAndroidVersion(); });
    } catch (...) {
        // Which command names the app depends on the release: without it nothing is run.
        handlers::ShowCommandFailure(handlers::FailureText(std::current_exception()), this);
        return;
    }
    // The serial is read again after the wait. A blank one ends here, including the case where
    // GetAndroidVersion returned the no-version text.
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (adb::IsBlankSerial(serial)) {
        handlers::ShowNoDeviceSelected(this);
        return;
    }
    try {
        // The serial and the version are captured by value because the lambda runs on the worker.
        const QString output = host_.WaitForAdb(QStringLiteral("InformationWorker"), [this, serial, version] {
            QString found;
            // Commands run in list order, and the first non-empty output wins. For example, if the
            // first gives "" and the second gives text, the viewer shows the second's text. If all
            // are empty, the viewer opens with "".
            for (const QString &command : adb::information::CurrentAppCommands(version)) {
                found = ExecuteAdbCommand(serial, command);
                if (!found.isEmpty())
                    break;
            }
            return found;
        });
        // The viewer opens at 800 by 600 in the normal window state.
        host_.ToViewer(output, QStringLiteral("当前运行apk"), 800, 600, Qt::WindowNoState);
    } catch (...) {
        handlers::ShowCommandFailure(handlers::FailureText(std::current_exception()), this);
    }
}
