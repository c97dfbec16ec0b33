// The tab "管理": installing and removing apps, the installed-apps list, sending and fetching files and the
// two folder lists. Command texts and the package-list parser live in devicecommands.h.
#include "tabs/managetab.h"

#include "tabs/tabhost.h"
#include "ui/handlers.h"

#include "adb/files.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "domain/devicecommands.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "ui/forms.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <exception>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

// Builds the adb selector from whichever device is current at the moment of the call, so each
// button reads it at click time and a later change of device does not alter a command already on
// its way.
QString Selector()
{
    return adb::DeviceSelector(CliboxHelperClass::CurrentDevice());
}

// An install or uninstall run: adb's standard error and exit code are kept too, because adb prints a failed
// install only there.
adb::files::AppResult RunAppAdb(const QString &command, const QString &selector)
{
    // Runs under adb's longer install time limit rather than the default one, with both output
    // streams kept, because the result text is composed from both.
    const adb::Result run =
        adb::Run(command, selector, {adb::Mode::Captured, adb::Capture::StdoutAndStderr, adb::kInstallTimeLimitMs});
    // When adb itself cannot be found, this is not thrown: it comes back as a failed result
    // carrying adb's error text, so the user still gets the result box.
    if (run.notFound)
        return {run.error, true};
    // A run that never started or that ran past the time limit is printed and thrown; the worker
    // in RunAppCommand catches it and turns it into a failed result.
    if (!run.started || run.timedOut) {
        const QString message = QStringLiteral("执行adb命令时发生异常：") + run.error;
        handlers::PrintOut(message);
        throw std::runtime_error(message.toStdString());
    }
    // Whether the run counts as failed is decided from the output, the error output and the exit
    // code together, not from the exit code alone.
    return adb::files::ComposeAppResult(run.output, run.errorOutput, run.exitCode);
}

} // namespace

// setupUi has to run before the loop and the connects, because the widgets they use are created
// there.
ManageTab::ManageTab(TabHost &host)
    : host_(host)
{
    setupUi(this);
    for (QComboBox *box : {cbInstalledApps, txt_push_tofilepath_comboBox1})
        UseInlineCompletion(box);
    connect(btn_packages_open, &QPushButton::clicked, this, &ManageTab::btn_packages_open_Click);
    connect(btn_packages_install, &QPushButton::clicked, this, &ManageTab::btn_packages_install_Click);
    connect(btn_refreshInstalledApps, &QPushButton::clicked, this, &ManageTab::btn_refreshInstalledApps_Click);
    connect(btn_packages_uninstall, &QPushButton::clicked, this, &ManageTab::btn_packages_uninstall_Click);
    connect(btn_push_openfile, &QPushButton::clicked, this, &ManageTab::btn_push_openfile_Click);
    connect(btn_push_push, &QPushButton::clicked, this, &ManageTab::btn_push_push_Click);
    connect(btnPushDestinationLS, &QPushButton::clicked, this, &ManageTab::btnPushDestinationLS_Click);
    connect(btn_pull_saveto, &QPushButton::clicked, this, &ManageTab::btn_pull_saveto_Click);
    connect(btn_pull_pull, &QPushButton::clicked, this, &ManageTab::btn_pull_pull_Click);
    connect(btnPullDestinationLS, &QPushButton::clicked, this, &ManageTab::btnPullDestinationLS_Click);
}

// ---- apps

void ManageTab::btn_packages_open_Click()
{
    // The previous choice is cleared first; only an OK answer below replaces the path, so
    // cancelling keeps whatever was in the box.
    openFileDialog1.FileName = QString();
    openFileDialog1.CheckFileExists = true;
    openFileDialog1.CheckPathExists = true;
    openFileDialog1.Filter = QStringLiteral(" .apk|*.apk");
    if (openFileDialog1.ShowDialog(this) == platform::MsgResult::OK)
        txt_packages_path->setText(openFileDialog1.FileName);
}

void ManageTab::btn_packages_install_Click()
{
    // The selector is taken before the empty-path check; a missing path returns before it is used.
    const QString path = txt_packages_path->text();
    const QString selector = Selector();
    if (path.isEmpty()) {
        ShowMessage(QStringLiteral("Please select a file!"), QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error,
                    this);
        return;
    }
    // No package is passed, so the result text of an install is shown without a name in front of
    // it.
    RunAppCommand(adb::files::InstallCommand(path), selector);
}

void ManageTab::btn_packages_uninstall_Click()
{
    // The package the user sees, typed over or picked; nothing to remove without a name.
    const QString package = cbInstalledApps->currentText().trimmed();
    if (package.isEmpty()) {
        platform::ShowMessage(QStringLiteral("Please select an app!"), QStringLiteral("Error"),
                              platform::MsgButtons::OK, platform::MsgIcon::Error, this);
        return;
    }
    // The package is passed so that the result box names it, e.g. "com.example.app:\n" followed by
    // adb's answer.
    RunAppCommand(adb::files::UninstallCommand(package), Selector(), package);
}

void ManageTab::RunAppCommand(const QString &command, const QString &selector, const QString &package)
{
    // The busy state is entered before the worker starts and is left by the worker itself, before
    // the result box opens, so the window does not stay locked while the box waits for OK.
    host_.EnterBusyState();
    // The worker name is taken from the command text: one beginning with "install" gets
    // InstallWorker, and any other text gets UninstallWorker.
    const QString name = command.startsWith(QLatin1String("install")) ? QStringLiteral("InstallWorker")
                                                                      : QStringLiteral("UninstallWorker");
    // RunAndWait returns only after the worker has finished, so the refresh below already sees the
    // installed or removed package. The strings are captured by value.
    host_.Workers().RunAndWait(name, [this, command, selector, package] {
        adb::files::AppResult result;
        try {
            result = RunAppAdb(command, selector);
        } catch (...) {
            // Any exception, the thrown runtime error included, becomes a failed result carrying
            // its text, so the busy state is always left and a box is always offered.
            result = {handlers::FailureText(std::current_exception()), true};
        }
        host_.RestoreUIState();
        if (!package.isEmpty())
            result.text = package + QStringLiteral(":\n") + result.text;
        try {
            if (result.failed)
                ShowMessage(result.text, QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error);
            else
                ShowMessage(result.text, QStringLiteral("Information"), MsgButtons::OK, MsgIcon::Information);
        } catch (...) {
            // If the box itself cannot be shown, the result is lost apart from this line in the
            // output.
            handlers::PrintOut(QStringLiteral("the result of an app command could not be shown"));
        }
    });
    // The list is refreshed after every install or uninstall, whether it succeeded or failed.
    RefreshInstalledAps();
}

void ManageTab::btn_refreshInstalledApps_Click()
{
    RefreshInstalledAps();
}

void ManageTab::RefreshInstalledAps()
{
    // The box stays disabled until the latest refresh finishes; a refresh that has been overtaken
    // never enables it again.
    cbInstalledApps->setEnabled(false);
    // Each refresh takes a new number, and only the holder of the latest number writes the list.
    // Example: refresh 1 is running when a nested event loop starts refresh 2. Refresh 1's later
    // UI calls see 1 ≠ 2 and skip, and at the check below it returns without touching the box.
    const quint64 generation = ++refreshGeneration_;
    // The serial is fixed when the refresh starts, so a device change part-way through does not
    // mix two devices' packages in one list.
    const QString serial = CliboxHelperClass::CurrentDevice();
    host_.Workers().RunAndWait(QStringLiteral("InstalledAppsWorker"), [this, serial, generation] {
        try {
            GetInstalledApps(serial, generation);
        } catch (...) {
            handlers::PrintOut(QStringLiteral("刷新应用列表时发生错误: ")
                               + handlers::FailureText(std::current_exception()));
        }
    });
    // A refresh started meanwhile (from a nested event loop) owns the list now and finishes it itself.
    if (generation != refreshGeneration_.load())
        return;
    cbInstalledApps->setEnabled(true);
    // The first package is selected, or nothing when the list came back empty.
    cbInstalledApps->setCurrentIndex(cbInstalledApps->count() > 0 ? 0 : -1);
}

void ManageTab::GetInstalledApps(const QString &serial, quint64 generation)
{
    // The check runs again inside each UI call, because a newer refresh can begin between two of
    // them.
    auto current = [this, generation] { return generation == refreshGeneration_.load(); };
    // The combo box is changed only on the UI thread; this body runs on a worker.
    platform::runOnUi([&] {
        if (current())
            cbInstalledApps->clear();
    });
    // The adb query runs on the worker. An exception from it leaves the list cleared and is
    // printed by the catch in RefreshInstalledAps.
    const QString output =
        SystemStandardIO::AdbCMDBackground(QString(), adb::files::kInstalledAppsCommand, adb::DeviceSelector(serial));
    // Each package is added in its own UI call, so a newer refresh stops an older one in the
    // middle of its list rather than after it.
    for (const QString &name : adb::files::ParseInstalledPackages(output)) {
        platform::runOnUi([&] {
            if (current())
                cbInstalledApps->addItem(name);
        });
    }
}

// ---- files

void ManageTab::btn_push_openfile_Click()
{
    // The chosen file need not exist and its name is not checked. The dialog's answer is passed
    // through SendSourceFromDialog before it becomes the source path.
    openFileDialog1.FileName = QStringLiteral(" ");
    openFileDialog1.CheckFileExists = false;
    openFileDialog1.CheckPathExists = true;
    openFileDialog1.ValidateNames = false;
    openFileDialog1.Filter = QStringLiteral("All Files (*.*)|*.*");
    // Cancelling leaves the source path as it was.
    if (openFileDialog1.ShowDialog(this) != platform::MsgResult::OK)
        return;
    txt_push_fromfilepath->setText(devicecommands::SendSourceFromDialog(openFileDialog1.FileName));
}

void ManageTab::btn_push_push_Click()
{
    const QString source = txt_push_fromfilepath->text();
    // The destination is the combo box's text, whether it was typed or picked.
    const QString destination = txt_push_tofilepath_comboBox1->currentText();
    if (source.isEmpty() || destination.isEmpty()) {
        ShowMessage(QStringLiteral("Please select a file and chose destination!"), QStringLiteral("Error"),
                    MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    // The send runs in a visible console and returns only after that console has closed.
    RunTransferConsole(adb::files::PushCommand(source, destination), Selector());
}

void ManageTab::btn_pull_saveto_Click()
{
    folderBrowserDialog1.Description = QStringLiteral("Where should the file be saved?");
    // Only an OK answer replaces the download folder.
    if (folderBrowserDialog1.ShowDialog(this) == platform::MsgResult::OK)
        txt_pull_pathto->setText(folderBrowserDialog1.SelectedPath);
}

void ManageTab::btn_pull_pull_Click()
{
    const QString localFolder = txt_pull_pathto->text();
    const QString devicePath = txt_pull_pathfrom->text();
    if (localFolder.isEmpty() || devicePath.isEmpty()) {
        ShowMessage(QStringLiteral("Please select a file and chose destination!"), QStringLiteral("Error"),
                    MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    // The device path comes first and the local folder second, the reverse of the order used for
    // sending.
    RunTransferConsole(adb::files::PullCommand(devicePath, localFolder), Selector());
}

void ManageTab::RunTransferConsole(const QString &command, const QString &selector)
{
    // The terminal is waited for on a worker while the window goes on serving its events. Under the busy state
    // the tabs take no clicks or keys meanwhile, and input is dropped rather than held back for later.
    QPointer<QWidget> focus = QApplication::focusWidget();
    // The failure is kept rather than shown at once, so the focus is given back before the error
    // box opens.
    std::exception_ptr failure;
    try {
        host_.WaitForAdb(QStringLiteral("TransferConsole"), [&] { SystemStandardIO::AdbCMD(command, selector); });
    } catch (...) {
        failure = std::current_exception();
    }
    // Disabling the tabs moved the focus out of them; give it back to the button that started the transfer.
    if (focus && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
    if (failure)
        handlers::ShowError(this, QStringLiteral("无法打开终端窗口: ") + handlers::FailureText(failure));
}

void ManageTab::btnPushDestinationLS_Click()
{
    // Lists the folder named in the destination box, whatever was typed there, in a viewer of 850
    // by 606.
    host_.GetInformationAndOpenViewer(adb::files::PushFolderListCommand(txt_push_tofilepath_comboBox1->currentText()),
                                      QStringLiteral("当前目录下的文件"), 850, 606, Qt::WindowNoState);
}

void ManageTab::btnPullDestinationLS_Click()
{
    // Lists the device folder given as the fetch source, in the same kind of viewer.
    host_.GetInformationAndOpenViewer(adb::files::PullFolderListCommand(txt_pull_pathfrom->text()),
                                      QStringLiteral("当前目录下的文件"), 850, 606, Qt::WindowNoState);
}
