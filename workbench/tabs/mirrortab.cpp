// Screen mirroring: the argument sets and presets loaded at start-up, the preset list, and the three ways of
// starting the mirroring program for the selected device.
#include "tabs/mirrortab.h"

#include "ui/forms.h"
#include "ui/handlers.h"
#include "ui/workers.h"

#include "adb/mirroring.h"
#include "domain/mirroring.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <cerrno>
#include <exception>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Reports the program's end; runs on the thread that waited for it.
void reportEnd()
{
    // This function is passed to StartDetached below as the callback run when the mirroring
    // program ends. Any exception is dropped here, because no caller is left to receive it.
    try {
        // Shown on the UI thread; this thread waits until it is closed.
        platform::runOnUi([] {
            // The box has no parent, so it does not depend on the tab being open.
            platform::ShowMessage(QStringLiteral("结束投屏"), QStringLiteral("提示"), MsgButtons::OK,
                                  MsgIcon::Information);
        });
    } catch (...) {
    }
}

} // namespace

// Only a reference to the worker set is kept, so that set must outlive the tab.
MirrorTab::MirrorTab(WorkerSet &workers, QWidget *parent)
    : QWidget(parent)
    , workers_(workers)
{
    setupUi(this);
    // Inline completion is set on the argument box, which the user can also type over.
    UseInlineCompletion(comboBoxScrcpyArgs);
    connect(buttonScrcpyNew, &QPushButton::clicked, this, &MirrorTab::buttonScrcpyNew_Click);
    connect(btn_scrcpyargs, &QPushButton::clicked, this, &MirrorTab::btn_scrcpyargs_Click);
}

// ---- loading

void MirrorTab::ScrcpyArgsRefresh()
{
    // The argument file is read from the program folder. A missing file or an empty list is
    // reported and leaves the box as it was.
    try {
        const QString path = platform::ProgramPath(mirroring::kArgsFileName);
        if (!QFileInfo(path).isFile()) {
            handlers::ShowError(this, QStringLiteral("未找到 scrcpy_args.json 文件"));
            return;
        }
        const QStringList entries = mirroring::ParseJsonStringArray(mirroring::ReadTextFile(path));
        // An empty list is reported as "empty or malformed", whatever made the parse return
        // nothing.
        if (entries.isEmpty()) {
            handlers::ShowError(this, QStringLiteral("scrcpy_args.json 内容为空或格式错误"));
            return;
        }
        UpdateComboBox(entries);
    } catch (...) {
        handlers::ShowError(this, QStringLiteral("加载 scrcpy 参数时发生未知错误: ")
                                      + handlers::FailureText(std::current_exception()));
    }
}

void MirrorTab::UpdateComboBox(const QStringList &entries)
{
    comboBoxScrcpyArgs->clear();
    comboBoxScrcpyArgs->addItems(entries);
    // The first entry becomes the selected one, so btn_scrcpyargs_Click has an entry ready to use.
    comboBoxScrcpyArgs->setCurrentIndex(0);
}

void MirrorTab::LoadScrcpyListFromJson()
{
    try {
        const QString path = platform::ProgramPath(mirroring::kListFileName);
        // Unlike the argument file, a missing preset file is skipped without a message. An empty
        // parse also leaves the list as it was.
        if (!QFileInfo(path).isFile())
            return;
        const QList<ScrcpyCommandItem> items = mirroring::ParseScrcpyCommandItems(mirroring::ReadTextFile(path));
        if (!items.isEmpty())
            UpdateListViewScrcpy(items);
    } catch (...) {
        handlers::ShowError(this, QStringLiteral("加载 scrcpy ListView 数据时发生未知错误: ")
                                      + handlers::FailureText(std::current_exception()));
    }
}

void MirrorTab::UpdateListViewScrcpy(const QList<ScrcpyCommandItem> &items)
{
    try {
        QTreeWidget *list = listViewScrcpy;
        // Everything is cleared and set up again, so this can be called more than once.
        list->clear();
        list->setColumnCount(3);
        list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("命令参数"), QStringLiteral("描述")});
        list->setHeaderHidden(false);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setAllColumnsShowFocus(true);
        // Grid lines between the cells.
        list->setStyleSheet(QStringLiteral(
            "QTreeView::item { padding: 0 6px 0 2px; border-right: 1px solid palette(midlight);"
            " border-bottom: 1px solid palette(midlight); }"
            "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
        // These starting widths are overridden by the resize to contents once the rows are in.
        list->header()->resizeSection(0, 200);
        list->header()->resizeSection(1, 400);
        list->header()->resizeSection(2, 300);
        for (const ScrcpyCommandItem &item : items) {
            auto *row = new QTreeWidgetItem(list, {item.Name, item.Command, item.Description});
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            // Every row starts unchecked, and the preset itself is stored under UserRole in column
            // 0, where presetOf looks for it.
            row->setCheckState(0, Qt::Unchecked);
            row->setData(0, Qt::UserRole, QVariant::fromValue(item));
        }
        for (int column = 0; column < 3; ++column)
            list->resizeColumnToContents(column);
        // The previous double-click connection is dropped first. If two were left in place, one
        // double click would toggle a row twice and leave it as it was.
        disconnect(scrcpyDoubleClick_);
        scrcpyDoubleClick_ = connect(list, &QAbstractItemView::doubleClicked, this,
                                     [this](const QModelIndex &) { ListViewScrcpy_DoubleClick(); });
    } catch (...) {
        handlers::ShowError(this, QStringLiteral("更新ListView时发生错误: ")
                                      + handlers::FailureText(std::current_exception()));
    }
}

namespace {

// The preset a row is tagged with, if it is tagged with one.
std::optional<ScrcpyCommandItem> presetOf(const QTreeWidgetItem *row)
{
    const QVariant tag = row->data(0, Qt::UserRole);
    // Rows whose tag is not a preset give nothing, so they can never be toggled or collected.
    if (tag.metaType() != QMetaType::fromType<ScrcpyCommandItem>())
        return std::nullopt;
    return tag.value<ScrcpyCommandItem>();
}

} // namespace

void MirrorTab::ListViewScrcpy_DoubleClick()
{
    try {
        QTreeWidget *list = listViewScrcpy;
        // Only the first selected row is handled; the method returns after it even when that row
        // is not toggled.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = list->topLevelItem(i);
            if (!row->isSelected())
                continue;
            const std::optional<ScrcpyCommandItem> preset = presetOf(row);
            // Only a preset with a non-empty command can be toggled.
            if (preset && !preset->Command.isEmpty())
                row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return;
        }
    } catch (...) {
        handlers::ShowError(this, QStringLiteral("操作时发生错误: ") + handlers::FailureText(std::current_exception()));
    }
}

QList<ScrcpyCommandItem> MirrorTab::GetCheckedScrcpyItems() const
{
    QList<ScrcpyCommandItem> checked;
    // Checked presets are collected in list order, which is the order handed to
    // CombineScrcpyCommands.
    for (int i = 0; i < listViewScrcpy->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = listViewScrcpy->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        if (std::optional<ScrcpyCommandItem> preset = presetOf(row))
            checked << *preset;
    }
    return checked;
}

// ---- the three ways to mirror

void MirrorTab::btn_scrcpyargs_Click()
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    // The selected entry only: text typed into the box over it is not an entry.
    QString arguments;
    const int index = comboBoxScrcpyArgs->currentIndex();
    // Example: the entry "--max-size 1024" is selected, but the box now reads "--max-size 800".
    // The texts differ, so the arguments stay empty and the error below is shown.
    if (index >= 0 && comboBoxScrcpyArgs->currentText() == comboBoxScrcpyArgs->itemText(index))
        arguments = comboBoxScrcpyArgs->itemText(index);
    // The device is checked before the arguments, so with neither set the user is told about the
    // device first.
    if (serial.isEmpty()) {
        handlers::ShowNoDeviceSelected(this);
        return;
    }
    if (arguments.isEmpty()) {
        handlers::ShowError(this, QStringLiteral("未选择任何参数"));
        return;
    }
    StartMirroring(serial, arguments);
}

void MirrorTab::buttonScrcpyNew_Click()
{
    try {
        const QString serial = CliboxHelperClass::CurrentDevice();
        if (serial.isEmpty()) {
            handlers::ShowNoDeviceSelected(this);
            return;
        }
        const QList<ScrcpyCommandItem> checked = GetCheckedScrcpyItems();
        if (checked.isEmpty()) {
            platform::ShowMessage(QStringLiteral("请至少选择一个scrcpy参数"), QStringLiteral("提示"), MsgButtons::OK,
                                  MsgIcon::Information, this);
            return;
        }
        // The combined text is shown for confirmation, and mirroring starts only on Yes.
        const QString combined = mirroring::CombineScrcpyCommands(checked);
        const MsgResult answer =
            platform::ShowMessage(mirroring::ConfirmJoinedText(checked, combined), QStringLiteral("确认执行"),
                                  MsgButtons::YesNo, MsgIcon::Question, this);
        if (answer == MsgResult::Yes)
            StartMirroring(serial, combined);
    } catch (...) {
        handlers::ShowError(this,
                            QStringLiteral("执行命令时发生错误: ") + handlers::FailureText(std::current_exception()));
    }
}

// An empty optional starts the program without preset arguments; a QString passed in fills it.
void MirrorTab::StartMirroring(const QString &serial, const std::optional<QString> &arguments)
{
    // The start runs on its own thread, which ends once the program is started; it touches no control.
    workers_.Start(QString(), [this, serial, arguments] {
        if (arguments)
            RunScrcpyArgs(serial, *arguments);
        else
            RunScrcpy(serial);
    });
}

void MirrorTab::StartScrcpy(const QString &serial, const std::optional<QString> &arguments)
{
    try {
        // An empty result means the program was found neither in the program folder nor on PATH,
        // as the error text says.
        const QString program = platform::FindExecutable(mirroring::kProgramName, {platform::ProgramFolder()});
        if (program.isEmpty())
            throw std::runtime_error(QStringLiteral("找不到程序 %1（程序文件夹和 PATH 中都没有）")
                                         .arg(mirroring::kProgramName)
                                         .toStdString());
        // Its own session with every stream on /dev/null: nothing of it is tied to the workbench, so it outlives
        // the workbench's close; its end is still reported while the workbench runs.
        QString error;
        // A negative return means the start failed, with the reason in error. reportEnd is run
        // later, when the program ends.
        if (platform::StartDetached(program, adb::mirroring::ScrcpyArgv(serial, arguments), true, &error, reportEnd)
            < 0)
            throw std::runtime_error(error.toStdString());
    } catch (const std::exception &e) {
        // A standard exception contributes its own text, and anything else goes through
        // FailureText.
        handlers::ShowError(nullptr, QStringLiteral("启动scrcpy时发生错误: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        handlers::ShowError(nullptr,
                            QStringLiteral("启动scrcpy时发生错误: ") + handlers::FailureText(std::current_exception()));
    }
}

void MirrorTab::RunScrcpy(const QString &serial)
{
    // The same start path with no preset arguments.
    StartScrcpy(serial, std::nullopt);
}

void MirrorTab::RunScrcpyArgs(const QString &serial, const QString &arguments)
{
    // The same start path with the chosen arguments.
    StartScrcpy(serial, arguments);
}
