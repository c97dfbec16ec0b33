// The tab "调试": the tools list and its menu, the two reboots, and the information buttons, which show what they
// read in a text viewer. The command texts and the tests on their outputs live in devicecommands.h, the tools
// list's rules in toolslist.h.
#include "tabs/debugtab.h"

#include "adb/deviceinfo.h"
#include "adb/selector.h"
#include "domain/commandtree.h"
#include "domain/devicecommands.h"
#include "domain/maintenance.h"
#include "domain/toolslist.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "tabs/tabhost.h"
#include "ui/handlers.h"

#include <QDir>
#include <QHeaderView>
#include <QMenu>

#include <exception>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::ShowMessage;

namespace {

// Turns a serial into the argument text that the one-shot adb runs take. ExecuteAdbCommand_2 and
// the eMMC button both use it.
QString Selector(const QString &serial)
{
    return adb::DeviceSelector(serial);
}

// Shared by the build.prop and the property-list buttons, so both viewers open with the same
// title.
const QString kSystemInfoTitle = QStringLiteral("系统信息");

// The first selected row of a list in row order (any selection mode), or nullptr.
QTreeWidgetItem *FirstSelectedRow(QTreeWidget *list)
{
    // Scans top-level rows from the top, so the result is the topmost selected row, not the
    // current or last-clicked one. For example, with rows 3 and 1 selected it returns row 1.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (QTreeWidgetItem *row = list->topLevelItem(i); row->isSelected())
            return row;
    }
    return nullptr;
}

// The reboot buttons: check the serial, ask, send, report. UI thread.
void Reboot(QWidget *owner, const maintenance::RebootAction &action)
{
    // The serial is read once, here, and the same value goes into the adb run below. A device
    // chosen while the box is open is not used.
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (serial.isEmpty()) {
        handlers::ShowNoDeviceSelected(owner);
        return;
    }
    if (ShowMessage(action.confirmation, QStringLiteral("确认"), MsgButtons::YesNo, MsgIcon::Question, owner)
        != MsgResult::Yes)
        return;
    try {
        // This returns as soon as adb has started, with its output discarded. The success box
        // below therefore appears right after the command is sent, not once the device has
        // restarted.
        SystemStandardIO::AdbCMDBackgroundNoReturn(QString(), action.command, adb::DeviceSelector(serial));
        ShowMessage(action.message, QStringLiteral("提示"), MsgButtons::OK, MsgIcon::Information, owner);
    } catch (const std::exception &e) {
        // Only std::exception failures are caught, such as adb failing to start.
        handlers::ShowError(owner, QStringLiteral("执行命令时出错: ") + handlers::FailureText(e));
    }
}

} // namespace

DebugTab::DebugTab(TabHost &host)
    : host_(host)
{
    setupUi(this);
    // Parented to the tab, so Qt deletes the menu with it. The four actions belong to the menu.
    contextMenuStrip1 = new QMenu(this);
    contextMenuStrip1->setObjectName(QStringLiteral("contextMenuStrip1"));
    toolStripMenuItem1 = contextMenuStrip1->addAction(QStringLiteral("运行"));
    toolStripMenuItem2 = contextMenuStrip1->addAction(QStringLiteral("刷新"));
    toolStripMenuItem3 = contextMenuStrip1->addAction(QStringLiteral("增加"));
    toolStripMenuItem4 = contextMenuStrip1->addAction(QStringLiteral("删除"));

    connect(toolStripMenuItem1, &QAction::triggered, this, &DebugTab::toolStripMenuItem1_Click);
    connect(toolStripMenuItem2, &QAction::triggered, this, &DebugTab::toolStripMenuItem2_Click);
    connect(toolStripMenuItem3, &QAction::triggered, this, &DebugTab::toolStripMenuItem3_Click);
    connect(toolStripMenuItem4, &QAction::triggered, this, &DebugTab::toolStripMenuItem4_Click);
    connect(btn_aml_update, &QPushButton::clicked, this, &DebugTab::btn_aml_update_Click);
    // button21 shares the update-mode reboot with btn_aml_update.
    connect(button21, &QPushButton::clicked, this, &DebugTab::btn_aml_update_Click);
    connect(btn_aml_dtb, &QPushButton::clicked, this, &DebugTab::btn_aml_dtb_Click);
    connect(btnfastboot, &QPushButton::clicked, this, &DebugTab::btnfastboot_Click);
    connect(get_hisoc, &QPushButton::clicked, this, &DebugTab::get_hisoc_Click);
    // button_cpu: no handler, pressing it does nothing
    connect(button_cmline, &QPushButton::clicked, this, &DebugTab::button_cmline_Click);
    connect(button_flash, &QPushButton::clicked, this, &DebugTab::button_flash_Click);
    connect(btn_dmesg, &QPushButton::clicked, this, &DebugTab::btn_dmesg_Click);
    connect(btn_build, &QPushButton::clicked, this, &DebugTab::btn_build_Click);
    connect(btn_getprop, &QPushButton::clicked, this, &DebugTab::btn_getprop_Click);
    connect(btn_emmc_ifno, &QPushButton::clicked, this, &DebugTab::btn_emmc_ifno_Click);
}

// ---- tools list

void DebugTab::SetUpToolsList(const QSizeF &scale)
{
    fileListView->setHeaderHidden(false);
    fileListView->setColumnCount(2);
    fileListView->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型")});
    // Widths scale with the horizontal factor. For example, a factor of 1.5 gives columns of 600
    // and 150 pixels.
    fileListView->header()->resizeSection(0, int(400 * scale.width()));
    fileListView->header()->resizeSection(1, int(100 * scale.width()));
    fileListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // A tree view reports the request position in viewport coordinates, so it is mapped from the
    // viewport, not from the view.
    connect(fileListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { contextMenuStrip1->popup(fileListView->viewport()->mapToGlobal(pos)); });
}

void DebugTab::MakeToolsFolder()
{
    toolsPath = platform::ProgramPath(QStringLiteral("tools"));
    // mkpath also creates missing parent folders and does nothing when the folder already exists.
    QDir().mkpath(toolsPath);
}

void DebugTab::LoadFiles()
{
    fileListView->clear();
    // "The first selected row" only means something when several can be selected, as in a list view.
    fileListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows come sorted (case-insensitive, numbers by value); the view's own sorting would compare by code point.
    for (const ToolFile &file : ListToolFiles(toolsPath))
        new QTreeWidgetItem(fileListView, QStringList{file.Name, file.Type});
}

void DebugTab::toolStripMenuItem1_Click()
{
    QTreeWidgetItem *row = FirstSelectedRow(fileListView);
    if (!row)
        return;
    // The file is found by joining the tools folder with the name column, so the name shown must
    // be the file's name on disk.
    const QString path = QDir(toolsPath).filePath(row->text(0));
    // StartProgram returns an error text, which is empty when the program started.
    if (const QString error = handlers::StartProgram(ProgramArgv(path)); !error.isEmpty())
        handlers::ShowError(this, QStringLiteral("启动程序时发生错误: ") + error);
}

void DebugTab::toolStripMenuItem2_Click()
{
    LoadFiles();
}

void DebugTab::toolStripMenuItem3_Click()
{
    platform::OpenFileDialog dialog;
    dialog.Multiselect = true;
    if (dialog.ShowDialog(this) != platform::MsgResult::OK)
        return;
    // CopyFilesIntoFolder reports failure as a text, and an empty text means every file was
    // copied.
    const QString error = CopyFilesIntoFolder(dialog.FileNames, toolsPath);
    LoadFiles(); // also after a failure: the files copied before it are there
    if (!error.isEmpty())
        handlers::ShowError(this, QStringLiteral("复制文件时发生错误: ") + error);
}

void DebugTab::toolStripMenuItem4_Click()
{
    QTreeWidgetItem *row = FirstSelectedRow(fileListView);
    if (!row)
        return;
    // Only the topmost selected row is deleted, even when several rows are selected.
    const QString error = DeleteToolFile(QDir(toolsPath).filePath(row->text(0)));
    LoadFiles();
    if (!error.isEmpty())
        handlers::ShowError(this, QStringLiteral("删除文件时发生错误: ") + error);
}

// ---- reboots

void DebugTab::btn_aml_update_Click()
{
    Reboot(this, maintenance::UpdateModeReboot());
}

void DebugTab::btnfastboot_Click()
{
    Reboot(this, maintenance::FastbootReboot());
}

// Runs one captured adb command for the current device on the worker named "InformationWorker" and
// waits for it. The selector is worked out here, on the UI thread. The lambda captures by
// reference, which works only because WaitForAdb returns after the run has ended.
QString DebugTab::ExecuteAdbCommand_2(const QString &command)
{
    try {
        const QString selector = Selector(CliboxHelperClass::CurrentDevice());
        return host_.WaitForAdb(QStringLiteral("InformationWorker"),
                                [&] { return SystemStandardIO::AdbCMDBackground(QString(), command, selector); });
    } catch (...) {
        handlers::ShowError(this,
                            QStringLiteral("执行ADB命令时出错: ") + handlers::FailureText(std::current_exception()));
        // Any failure shows an error box and yields an empty text, which callers then test like
        // any other output.
        return QString();
    }
}

// ---- viewer-worker buttons (device check, then the worker)

void DebugTab::btn_aml_dtb_Click()
{
    // Each viewer button first checks that a device is selected. The host then runs the command
    // and opens the viewer with the given title and size in pixels. Only this button uses 800×600;
    // the others use 850×606.
    if (handlers::CheckDeviceSelected(this))
        host_.GetInformationAndOpenViewer(adb::information::kChipCodeCommand, QStringLiteral("芯片代号"), 800, 600,
                                          Qt::WindowNoState);
}

void DebugTab::button_cmline_Click()
{
    if (handlers::CheckDeviceSelected(this))
        host_.GetInformationAndOpenViewer(adb::information::kPartitionTableCommand, QStringLiteral("cpu信息"), 850, 606,
                                          Qt::WindowNoState);
}

void DebugTab::button_flash_Click()
{
    if (handlers::CheckDeviceSelected(this))
        host_.GetInformationAndOpenViewer(adb::information::kFlashSizeCommand, QStringLiteral("闪存容量"), 850, 606,
                                          Qt::WindowNoState);
}

void DebugTab::btn_dmesg_Click()
{
    if (handlers::CheckDeviceSelected(this))
        host_.GetInformationAndOpenViewer(adb::information::kBootLogCommand, QStringLiteral("开机日志信息"), 850, 606,
                                          Qt::WindowNoState);
}

void DebugTab::btn_build_Click()
{
    if (handlers::CheckDeviceSelected(this))
        host_.GetInformationAndOpenViewer(adb::information::kBuildPropCommand, kSystemInfoTitle, 850, 606,
                                          Qt::WindowNoState);
}

void DebugTab::btn_getprop_Click()
{
    if (handlers::CheckDeviceSelected(this))
        host_.GetInformationAndOpenViewer(adb::information::kPropertyListCommand, kSystemInfoTitle, 850, 606,
                                          Qt::WindowNoState);
}

// ---- buttons whose handler waits for its runs (the window keeps serving events meanwhile)

void DebugTab::get_hisoc_Click()
{
    if (!handlers::CheckDeviceSelected(this))
        return;
    // The run blocks this handler while the window keeps serving events. The output opens a viewer
    // only when IsChipModelOutput accepts it, and otherwise a plain notice is shown.
    const QString output = ExecuteAdbCommand_2(adb::information::kChipModelCommand);
    if (adb::information::IsChipModelOutput(output))
        host_.ToViewer(output, QStringLiteral("芯片信息"), 850, 606, Qt::WindowNoState);
    else
        ShowMessage(QStringLiteral("无法获取芯片信息"), QStringLiteral("信息"), MsgButtons::OK, MsgIcon::Information,
                    this);
}

void DebugTab::btn_emmc_ifno_Click()
{
    // Unlike the other buttons, this one runs without CheckDeviceSelected. The selector is built
    // from whatever CurrentDevice returns.
    const QString selector = Selector(CliboxHelperClass::CurrentDevice());
    QString size, cid;
    try {
        // Both reads share one WaitForAdb call and run one after the other on the worker, so they
        // are waited for together.
        host_.WaitForAdb(QStringLiteral("InformationWorker"), [&] {
            size = SystemStandardIO::AdbCMDBackground(QString(), adb::information::kEmmcSizeCommand, selector);
            cid = SystemStandardIO::AdbCMDBackground(QString(), adb::information::kEmmcCidCommand, selector);
        });
    } catch (...) {
        // adb could not be started: said plainly rather than nothing at all.
        handlers::ShowCommandFailure(handlers::FailureText(std::current_exception()), this);
        return;
    }
    // Only the size output is tested. When it passes, the viewer shows the size text directly
    // followed by the CID text. When it fails, nothing is shown.
    if (adb::information::IsEmmcSizeOutput(size))
        host_.ToViewer(size + cid, QStringLiteral("eMMC信息"), 850, 606, Qt::WindowNoState);
}
