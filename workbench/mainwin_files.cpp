// The tab "管理": installing and removing apps, the installed-apps list, sending and fetching files and the
// two folder lists. Command texts and the package-list parser live in devicecommands.h.
#include "mainwin.h"
#include "platform/failure.h"

#include "adb/files.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "cliboxhelperclass.h"
#include "devicecommands.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "systemstandardio.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QThread>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ShowMessage;

namespace {

QString Selector()
{
    // Read at call time, so it follows the device chosen in the list at that moment.
    return adb::DeviceSelector(CliboxHelperClass::CurrentDevice());
}

void PrintOut(const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// An install or uninstall run: adb's standard error and exit code are kept too, because adb prints a failed
// install only there.
adb::files::AppResult RunAppAdb(const QString &command, const QString &selector)
{
    // Runs captured with both streams and the install time limit.
    const adb::Result run = adb::Run(command, selector,
                                     {adb::Mode::Captured, adb::Capture::StdoutAndStderr, adb::kInstallTimeLimitMs});
    // A missing adb is not thrown. It comes back as a failed result carrying the error text.
    if (run.notFound)
        return {run.error, true};
    // Failing to start, or timing out, is printed and then thrown. RunAppCommand's worker turns it
    // into a failed result.
    if (!run.started || run.timedOut) {
        const QString message = QStringLiteral("执行adb命令时发生异常：") + run.error;
        PrintOut(message);
        throw std::runtime_error(message.toStdString());
    }
    // adb::files::ComposeAppResult decides the text and the failed flag from stdout, stderr and
    // the exit code.
    return adb::files::ComposeAppResult(run.output, run.errorOutput, run.exitCode);
}

// Starts the thread and waits for its end while the UI thread goes on serving events (the worker's marshalled
// calls and boxes need it). A plain join would dead-lock with them.
void RunAndWait(QThread *thread, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    QEventLoop loop;
    // Connected before start, so a thread that ends quickly still ends the loop. If the thread has
    // already finished, the loop is not entered.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec(flags);
    // The wait makes sure the thread has fully ended before it is deleted. This function owns the
    // thread, so callers must not use the pointer afterwards.
    thread->wait();
    delete thread;
}

} // namespace

// ---- apps

void MainWin::btn_packages_open_Click()
{
    // The same dialog object is also set up by btn_push_openfile_Click with other settings, so
    // each field is set again here.
    openFileDialog1.FileName = QString();
    openFileDialog1.CheckFileExists = true;
    openFileDialog1.CheckPathExists = true;
    openFileDialog1.Filter = QStringLiteral(" .apk|*.apk");
    if (openFileDialog1.ShowDialog(this) == platform::MsgResult::OK)
        txt_packages_path->setText(openFileDialog1.FileName);
}

void MainWin::btn_packages_install_Click()
{
    const QString path = txt_packages_path->text();
    const QString selector = Selector();
    // An empty path shows an error and runs nothing.
    if (path.isEmpty()) {
        ShowMessage(QStringLiteral("Please select a file!"), QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error,
                    this);
        return;
    }
    RunAppCommand(adb::files::InstallCommand(path), selector);
}

void MainWin::btn_packages_uninstall_Click()
{
    // The selected item, not what may have been typed over it.
    const int selected = cbInstalledApps->currentIndex();
    // When no item is selected (index -1), an empty package name is passed on.
    const QString package = selected >= 0 ? cbInstalledApps->itemText(selected) : QString();
    RunAppCommand(adb::files::UninstallCommand(package), Selector());
}

void MainWin::RunAppCommand(const QString &command, const QString &selector)
{
    // The controls are disabled here and re-enabled by the worker, whichever way the run ends.
    EnterBusyState();
    QThread *worker = QThread::create([this, command, selector] {
        adb::files::AppResult result;
        try {
            result = RunAppAdb(command, selector);
        } catch (...) {
            // Any failure becomes a failed result with its text, so the box below reports it.
            result = {platform::FailureText(std::current_exception()), true};
        }
        // The busy state is lifted before the result box is shown.
        RestoreUIState();
        try {
            if (result.failed)
                ShowMessage(result.text, QStringLiteral("Error"), MsgButtons::OK, MsgIcon::Error);
            else
                ShowMessage(result.text, QStringLiteral("Information"), MsgButtons::OK, MsgIcon::Information);
        } catch (...) {
            PrintOut(QStringLiteral("the result of an app command could not be shown"));
        }
    });
    // A command starting with "install" names the thread InstallWorker. Any other command names it
    // UninstallWorker.
    worker->setObjectName(command.startsWith(QLatin1String("install")) ? QStringLiteral("InstallWorker")
                                                                       : QStringLiteral("UninstallWorker"));
    // This handler waits here while events are still served, so the worker's RestoreUIState and
    // message box can reach the UI thread. The list is then refreshed after either command.
    RunAndWait(worker);
    RefreshInstalledAps();
}

void MainWin::btn_refreshInstalledApps_Click()
{
    RefreshInstalledAps();
}

void MainWin::RefreshInstalledAps()
{
    cbInstalledApps->setEnabled(false);
    // Each refresh takes a new number, and its worker and the end of this method act only while
    // that number is still the latest. For example, if refresh 3 is running and refresh 4 starts
    // from a nested event loop, refresh 3 stops changing the list and returns without re-enabling
    // it.
    const quint64 generation = ++refreshGeneration_;
    // The serial is read once at the start, so a device change later does not redirect this
    // refresh.
    const QString serial = CliboxHelperClass::CurrentDevice();
    QThread *worker = QThread::create([this, serial, generation] {
        try {
            GetInstalledApps(serial, generation);
        } catch (...) {
            PrintOut(QStringLiteral("刷新应用列表时发生错误: ") + platform::FailureText(std::current_exception()));
        }
    });
    worker->setObjectName(QStringLiteral("InstalledAppsWorker"));
    RunAndWait(worker);
    // A refresh started meanwhile (from a nested event loop) owns the list now and finishes it itself.
    if (generation != refreshGeneration_.load())
        return;
    cbInstalledApps->setEnabled(true);
    // Selects the first package, or nothing when the list is empty.
    cbInstalledApps->setCurrentIndex(cbInstalledApps->count() > 0 ? 0 : -1);
}

void MainWin::GetInstalledApps(const QString &serial, quint64 generation)
{
    // Checked on the UI thread before each change to the list.
    auto current = [this, generation] { return generation == refreshGeneration_.load(); };
    platform::runOnUi([&] {
        if (current())
            cbInstalledApps->clear();
    });
    // The adb query runs on the worker thread, not the UI thread.
    const QString output = SystemStandardIO::AdbCMDBackground(QString(), adb::files::kInstalledAppsCommand,
                                                              adb::DeviceSelector(serial));
    // Each package is added through its own UI hand-off, checked each time. A newer refresh
    // therefore stops an older one partway through the list.
    for (const QString &name : adb::files::ParseInstalledPackages(output)) {
        platform::runOnUi([&] {
            if (current())
                cbInstalledApps->addItem(name);
        });
    }
}

// ---- files

void MainWin::btn_push_openfile_Click()
{
    // Unlike the install dialog, the chosen name does not have to exist or be valid.
    // devicecommands::SendSourceFromDialog derives the source from whatever name the dialog
    // returns.
    openFileDialog1.FileName = QStringLiteral(" ");
    openFileDialog1.CheckFileExists = false;
    openFileDialog1.CheckPathExists = true;
    openFileDialog1.ValidateNames = false;
    openFileDialog1.Filter = QStringLiteral("All Files (*.*)|*.*");
    if (openFileDialog1.ShowDialog(this) != platform::MsgResult::OK)
        return;
    txt_push_fromfilepath->setText(devicecommands::SendSourceFromDialog(openFileDialog1.FileName));
}

void MainWin::btn_push_push_Click()
{
    const QString source = txt_push_fromfilepath->text();
    // Takes the combo box text, whether it was typed or picked.
    const QString destination = txt_push_tofilepath_comboBox1->currentText();
    if (source.isEmpty() || destination.isEmpty()) {
        ShowMessage(QStringLiteral("Please select a file and chose destination!"), QStringLiteral("Error"),
                    MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    RunTransferConsole(adb::files::PushCommand(source, destination), Selector());
}

void MainWin::btn_pull_saveto_Click()
{
    folderBrowserDialog1.Description = QStringLiteral("Where should the file be saved?");
    if (folderBrowserDialog1.ShowDialog(this) == platform::MsgResult::OK)
        txt_pull_pathto->setText(folderBrowserDialog1.SelectedPath);
}

void MainWin::btn_pull_pull_Click()
{
    const QString localFolder = txt_pull_pathto->text();
    const QString devicePath = txt_pull_pathfrom->text();
    if (localFolder.isEmpty() || devicePath.isEmpty()) {
        ShowMessage(QStringLiteral("Please select a file and chose destination!"), QStringLiteral("Error"),
                    MsgButtons::OK, MsgIcon::Error, this);
        return;
    }
    // The device path comes first and the local folder second, the reverse of the push command.
    RunTransferConsole(adb::files::PullCommand(devicePath, localFolder), Selector());
}

void MainWin::RunTransferConsole(const QString &command, const QString &selector)
{
    // The terminal is waited for on a worker while the window keeps painting; user input is held back until
    // it has closed, so the window takes no clicks meanwhile, as with a console that holds the UI thread.
    auto failure = std::make_shared<std::exception_ptr>();
    // The failure is shared through a shared_ptr captured by value, so the worker's exception is
    // still readable after the thread has been deleted.
    QThread *worker = QThread::create([command, selector, failure] {
        try {
            SystemStandardIO::AdbCMD(command, selector);
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    worker->setObjectName(QStringLiteral("TransferConsole"));
    // Keyboard and mouse input is held back until the terminal closes, while painting and other
    // events go on.
    RunAndWait(worker, QEventLoop::ExcludeUserInputEvents);
    // Only a failure to run the console is reported; the transfer's own result is not checked
    // here.
    if (*failure)
        ShowMessage(QStringLiteral("无法打开终端窗口: ") + platform::FailureText(*failure), QStringLiteral("错误"),
                    MsgButtons::OK, MsgIcon::Error, this);
}

void MainWin::btnPushDestinationLS_Click()
{
    // Lists the folder typed in the push destination box, in an 850×606 window in its normal
    // state.
    GetInformationAndOpenViewer(adb::files::PushFolderListCommand(txt_push_tofilepath_comboBox1->currentText()),
                                QStringLiteral("当前目录下的文件"), 850, 606, Qt::WindowNoState);
}

void MainWin::btnPullDestinationLS_Click()
{
    // Lists the device folder given as the pull source.
    GetInformationAndOpenViewer(adb::files::PullFolderListCommand(txt_pull_pathfrom->text()),
                                QStringLiteral("当前目录下的文件"), 850, 606, Qt::WindowNoState);
}
