// The console tab (console, command box with history, command tree) and the tools list of the debug tab.
// What the handlers decide lives in commandtree.* and toolslist.*; these bodies only read and change controls.
#include "mainwin.h"

#include "adb/maintenance.h"
#include "cliboxhelperclass.h"
#include "commandtree.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "toolboxcli.h"
#include "toolslist.h"
#include "xmltotreeview.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

namespace {

void ShowError(QWidget *owner, const QString &prefix, const QString &message)
{
    platform::ShowMessage(prefix + message, QStringLiteral("错误"), platform::MsgButtons::OK, platform::MsgIcon::Error,
                          owner);
}

// Starts a program file as a process of its own: no shell string, no arguments, not waited for.
// Returns the failure's message, empty when it started.
QString StartProgram(const QStringList &argv)
{
    // A script is started through /bin/sh, which would start even when the script is missing.
    if (!QFileInfo::exists(argv.last()))
        return QStringLiteral("%1: %2").arg(argv.last(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    QString error;
    if (platform::StartDetached(argv.first(), argv.mid(1), true, &error) < 0)
        return QStringLiteral("%1: %2").arg(argv.last(), error);
    return QString();
}

// The first selected row of a list in row order (any selection mode), or nullptr.
QTreeWidgetItem *FirstSelectedRow(QTreeWidget *list)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (QTreeWidgetItem *row = list->topLevelItem(i); row->isSelected())
            return row;
    }
    return nullptr;
}

} // namespace

// Remembers where the last double-click on the tree's viewport happened: the position that the double-click
// handler hit-tests (the item signal itself carries no position).
class CommandTreeClickWatcher : public QObject
{
public:
    using QObject::QObject;
    std::optional<QPoint> lastDoubleClick;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            lastDoubleClick = static_cast<QMouseEvent *>(event)->position().toPoint();
        return QObject::eventFilter(watched, event);
    }
};

bool MainWin::IsOnCommandLabel(const QPoint &viewportPos) const
{
    const QModelIndex index = trv_commandTreeView->indexAt(viewportPos);
    if (!index.isValid())
        return false;
    // The cell starts after the indentation and the expand sign and runs to the right edge; the label is the
    // text with the item's margins at its left.
    const QRect cell = trv_commandTreeView->visualRect(index);
    const QStyle *style = trv_commandTreeView->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, trv_commandTreeView) + 1;
    const int textWidth = trv_commandTreeView->fontMetrics().horizontalAdvance(index.data().toString());
    QRect label = cell;
    label.setWidth(std::min(cell.width(), textWidth + 2 * margin));
    return label.contains(viewportPos);
}

void MainWin::LoadCommandTree()
{
    if (!commandTreeClicks_) {
        commandTreeClicks_ = new CommandTreeClickWatcher(this);
        trv_commandTreeView->viewport()->installEventFilter(commandTreeClicks_);
    }
    XmlToTreeView(trv_commandTreeView).LoadXmlFromFile(QStringLiteral("AdbConfig.xml"));
    trv_commandTreeView->expandAll();
    if (trv_commandTreeView->topLevelItemCount() > 0)
        trv_commandTreeView->setCurrentItem(trv_commandTreeView->topLevelItem(0));
}

void MainWin::trv_commandTreeView_DoubleClick()
{
    try {
        QPoint pos;
        if (commandTreeClicks_ && commandTreeClicks_->lastDoubleClick) {
            pos = *commandTreeClicks_->lastDoubleClick;
            commandTreeClicks_->lastDoubleClick.reset();
        } else {
            pos = trv_commandTreeView->viewport()->mapFromGlobal(QCursor::pos());
        }
        if (!IsOnCommandLabel(pos))
            return;
        const QString tag = XmlToTreeView::TagOf(trv_commandTreeView->currentItem());
        const TagAction action = ClassifyTag(tag);
        switch (action.Kind) {
        case TagKind::Nothing:
            return;
        case TagKind::Failure:
            ShowError(this, QStringLiteral("执行命令时发生错误: "), action.Text);
            return;
        case TagKind::StartProgram:
            if (const QString error = StartProgram(action.Argv); !error.isEmpty())
                ShowError(this, QStringLiteral("启动程序时发生错误: "), error);
            return;
        case TagKind::ConsoleLine:
            CliboxHelperClass::Execute(action.Text, true);
            return;
        case TagKind::Screenshot:
            if (CliboxHelperClass::CurrentDevice().trimmed().isEmpty())
                return;
            saveFileDialog1.FileName = ScreenshotProposedName(QDateTime::currentDateTime());
            saveFileDialog1.Filter = QStringLiteral("PNG Image(.png)|*.png");
            if (saveFileDialog1.ShowDialog(this) == platform::MsgResult::OK)
                CliboxHelperClass::Execute(adb::maintenance::ScreenshotCommandLine(WithPngSuffix(saveFileDialog1.FileName)), true);
            return;
        }
    } catch (const std::exception &e) {
        ShowError(this, QStringLiteral("执行命令时发生错误: "), QString::fromUtf8(e.what()));
    }
}

void MainWin::btn_executeCommand_Click_1()
{
    const QString text = cbx_customCommand->currentText();
    if (text.isEmpty())
        return;
    // Newest first, duplicates kept; the typed text stays in the box as it was.
    cbx_customCommand->insertItem(0, text);
    if (cbx_customCommand->currentText() != text)
        cbx_customCommand->setEditText(text);
    CliboxHelperClass::Execute(text, true);
}

void MainWin::Cbx_customCommand_KeyDown(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return; // left to the box
    e->accept();
    btn_executeCommand_Click_1();
}

void MainWin::btn_consoleStop_Click_1()
{
    ToolBoxCLi::AbortChildProcessesAsync();
}

void MainWin::btn_ConsoleClear_Click_1()
{
    rtb_console->clear();
}

void MainWin::Rtb_console_Resize()
{
    rtb_console->scrollToCaret();
}

void MainWin::LoadFiles()
{
    fileListView->clear();
    // "The first selected row" only means something when several can be selected, as in a list view.
    fileListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows come sorted (case-insensitive, numbers by value); the view's own sorting would compare by code point.
    for (const ToolFile &file : ListToolFiles(toolsPath))
        new QTreeWidgetItem(fileListView, QStringList{file.Name, file.Type});
}

void MainWin::toolStripMenuItem1_Click()
{
    QTreeWidgetItem *row = FirstSelectedRow(fileListView);
    if (!row)
        return;
    const QString path = QDir(toolsPath).filePath(row->text(0));
    if (const QString error = StartProgram(ProgramArgv(path)); !error.isEmpty())
        ShowError(this, QStringLiteral("启动程序时发生错误: "), error);
}

void MainWin::toolStripMenuItem2_Click()
{
    LoadFiles();
}

void MainWin::toolStripMenuItem3_Click()
{
    platform::OpenFileDialog dialog;
    dialog.Multiselect = true;
    if (dialog.ShowDialog(this) != platform::MsgResult::OK)
        return;
    const QString error = CopyFilesIntoFolder(dialog.FileNames, toolsPath);
    LoadFiles(); // also after a failure: the files copied before it are there
    if (!error.isEmpty())
        ShowError(this, QStringLiteral("复制文件时发生错误: "), error);
}

void MainWin::toolStripMenuItem4_Click()
{
    QTreeWidgetItem *row = FirstSelectedRow(fileListView);
    if (!row)
        return;
    const QString error = DeleteToolFile(QDir(toolsPath).filePath(row->text(0)));
    LoadFiles();
    if (!error.isEmpty())
        ShowError(this, QStringLiteral("删除文件时发生错误: "), error);
}
