/*
 * Builds the main window: it scales the design form, creates the six tab pages and gives the
 * window and its worker pool to the pages that use them. It also provides the busy convention that
 * the tabs use. EnterBusyState and RestoreUIState disable and re-enable the home group and the
 * tabs through the UI thread around background work. MarkBusyForWait and EndBusyForWait save the
 * earlier states and restore only those. GetInformationAndOpenViewer chains these steps: check the
 * device, go busy, run adb in a worker, then show the output in a Viewer or the failure.
 */
#include "mainwin.h"

#include "platform/qt_dialogs.h"

#include "adb/selector.h"
#include "platform/outcome.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "ui/forms.h"
#include "ui/handlers.h"
#include "ui/viewer.h"

#include <exception>
#include <memory>
#include <utility>

MainWin::MainWin()
    : logger(platform::ProgramFolder())
    , configHelper(platform::ProgramFolder())
    , workers([](const QString &name, const QString &failure) {
        // Reports a worker's failure; a worker without a name is shown as "worker".
        handlers::PrintOut((name.isEmpty() ? QStringLiteral("worker") : name) + QStringLiteral(": ") + failure);
    })
{
    // Set up before any dialog can appear.
    platform::UseQtDialogs(this); // the window's message boxes and file dialogs are Qt's; workers' stay above it
    setFont(WorkbenchFont(9));
    // Runs after setFont so that the scale reflects the 9-point font.
    scale_ = DesignScale(font());
    setupUi(this);
    // The design size is the smallest: growing the window adds empty space only.
    const QSize client = ScaledSize(size(), scale_);
    // Taken before the window's own ScaleForm so that the bottom row is scaled from its design
    // position.
    const QPoint bottomRowOrigin = bottomRow->pos();
    ScaleForm(this, scale_);
    ScaleForm(bottomRow, scale_, bottomRowOrigin);

    tabPage1 = new HomeTab(*this);
    tabPage2 = new ManageTab(*this);
    tabPage5 = new PluginTab;
    tabPage3 = new DebugTab(*this);
    tabPage6 = new MirrorTab(workers);
    tabPage4 = new AboutTab(workers);
    // The display order comes from this array, not from the tabPage numbers: page 5 is shown
    // before page 3.
    const std::pair<QWidget *, QString> pages[] = {
        {tabPage1, QStringLiteral("首页")}, {tabPage2, QStringLiteral("管理")}, {tabPage5, QStringLiteral("插件")},
        {tabPage3, QStringLiteral("调试")}, {tabPage6, QStringLiteral("投屏")}, {tabPage4, QStringLiteral("说明")},
    };
    for (const auto &[page, caption] : pages) {
        ScaleForm(page, scale_);
        tabControl1->addTab(page, caption);
    }
    // The bottom row follows the tabs in the focus chain, as it does on screen.
    setTabOrder(tabPage4->buttonUpdateCheck, bottomRow->tsc2_ConnectedDevices);

    // The scaled design size is both the start size and the minimum size.
    resize(client);
    setMinimumSize(client);
    tabControl1->setCurrentIndex(0);
    // Load and FormClosed: showEvent and closeEvent
}

// ---- busy convention

void MainWin::EnterBusyState()
{
    // Goes through runOnUi, so it can be called from a worker thread.
    platform::runOnUi([this] {
        tabPage1->groupBox11->setEnabled(false);
        tabControl1->setEnabled(false);
    });
}

void MainWin::RestoreUIState()
{
    try {
        // Any exception is swallowed, so RestoreUIState never throws into a completion step.
        platform::runOnUi([this] {
            tabPage1->groupBox11->setEnabled(true);
            tabControl1->setEnabled(true);
        });
    } catch (...) {
    }
}

MainWin::BusyMark MainWin::MarkBusyForWait()
{
    // Saves the states before disabling anything. If the tabs were already disabled, mark.tabs is
    // false and EndBusyForWait leaves them disabled.
    const BusyMark mark{tabPage1->groupBox11->isEnabled(), tabControl1->isEnabled()};
    tabPage1->groupBox11->setEnabled(false);
    tabControl1->setEnabled(false);
    return mark;
}

void MainWin::EndBusyForWait(const BusyMark &mark)
{
    if (mark.group)
        tabPage1->groupBox11->setEnabled(true);
    if (mark.tabs)
        tabControl1->setEnabled(true);
}

// ---- text viewer

Viewer *MainWin::ToViewer(const QString &text, const QString &title, int width, int height,
                          Qt::WindowStates windowState)
{
    // The result of runOnUi is returned to the caller; the Viewer is created without a parent, as
    // its own window.
    return platform::runOnUi([&] {
        const QFont viewerFont = font();
        auto *viewer = new Viewer(scale_, &viewerFont);
        viewer->setWindowTitle(title);
        viewer->setWindowState(windowState);
        viewer->SetOuterSize(width, height);
        viewer->show();
        viewer->SetText(text);
        return viewer;
    });
}

void MainWin::StartMirroring(const QString &serial, const std::optional<QString> &arguments)
{
    tabPage6->StartMirroring(serial, arguments);
}

void MainWin::GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                          Qt::WindowStates windowState)
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    // Without a device, a message is shown and no worker starts.
    if (serial.isEmpty()) {
        SystemStandardIO::NoDeviceConnected();
        return;
    }
    // What the worker leaves for the completion step.
    auto result = std::make_shared<platform::Outcome<QString>>();
    // Goes busy before the worker starts. The completion step re-enables the UI first, so it is
    // restored on both success and failure.
    EnterBusyState();
    workers.Start(
        QStringLiteral("ViewerWorker"),
        [result, command, serial] {
            auto run = [&] {
                return SystemStandardIO::AdbCMDBackground(QString(), command, adb::DeviceSelector(serial));
            };
            // The output, or the failure, is left in result for the completion step.
            result->Run(run);
        },
        [this, result, title, width, height, windowState] {
            RestoreUIState();
            QString output;
            try {
                // Take either gives the output or throws; a throw is shown as a command failure
                // and no viewer opens.
                output = result->Take();
            } catch (...) {
                handlers::ShowCommandFailure(handlers::FailureText(std::current_exception()), this);
                return;
            }
            try {
                // Errors while opening the viewer are reported separately from adb's.
                ToViewer(output, title, width, height, windowState);
            } catch (...) {
                handlers::ShowCommandFailure(handlers::FailureText(std::current_exception()), this);
            }
        });
}
