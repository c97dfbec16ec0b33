// The console tab (console, command box with history, command tree). What the handlers decide lives in
// commandtree.*; these bodies only read and change controls.
#include "tabs/plugintab.h"

#include "adb/selector.h"

#include "adb/maintenance.h"
#include "domain/commandtree.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "ui/forms.h"
#include "ui/handlers.h"
#include "ui/xmltotreeview.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>

#include <exception>
#include <limits>
#include <optional>

namespace {

} // namespace

// Remembers where the last double-click on the tree's viewport happened: the position that the double-click
// handler hit-tests (the item signal itself carries no position).
class CommandTreeClickWatcher : public QObject {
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

PluginTab::PluginTab(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    rtb_console->setFont(WorkbenchFont(9));
    {
        QPalette p = rtb_console->palette();
        p.setColor(QPalette::Base, Qt::black);
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::Text, Qt::white);
        rtb_console->setPalette(p);
        rtb_console->viewport()->setPalette(p);
    }
    UseInlineCompletion(cbx_customCommand);
    // The box never cuts a typed or pasted line (its own default would, at 32 767 characters): a line longer than
    // the console takes is refused whole when it is run.
    cbx_customCommand->lineEdit()->setMaxLength(std::numeric_limits<int>::max());

    connect(trv_commandTreeView, &QTreeWidget::itemDoubleClicked, this, &PluginTab::trv_commandTreeView_DoubleClick);
    connect(rtb_console, &ConsoleView::resized, this, &PluginTab::Rtb_console_Resize);
    // Keys reach the combo (it is the line edit's focus proxy), which hands them to its line edit directly, past
    // any filter there: the combo is where Enter has to be caught.
    cbx_customCommand->installEventFilter(this); // KeyDown → Cbx_customCommand_KeyDown
    connect(btn_executeCommand, &QPushButton::clicked, this, &PluginTab::btn_executeCommand_Click_1);
    connect(btn_consoleStop, &QPushButton::clicked, this, &PluginTab::btn_consoleStop_Click_1);
    connect(btn_ConsoleClear, &QPushButton::clicked, this, &PluginTab::btn_ConsoleClear_Click_1);
}

bool PluginTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == cbx_customCommand) {
        auto *key = static_cast<QKeyEvent *>(event);
        key->ignore();
        Cbx_customCommand_KeyDown(key);
        if (key->isAccepted())
            return true;
        key->accept();
    }
    return QWidget::eventFilter(watched, event);
}

void PluginTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tree takes the page's full height, whatever the scaling left of it.
    trv_commandTreeView->resize(trv_commandTreeView->width(), std::max(0, height() - trv_commandTreeView->y()));
}

bool PluginTab::IsOnCommandLabel(const QPoint &viewportPos) const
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

void PluginTab::LoadCommandTree()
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

void PluginTab::trv_commandTreeView_DoubleClick()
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
        case TagKind::Nothing: return;
        case TagKind::Failure: handlers::ShowError(this, QStringLiteral("执行命令时发生错误: ") + action.Text); return;
        case TagKind::StartProgram:
            if (const QString error = handlers::StartProgram(action.Argv); !error.isEmpty())
                handlers::ShowError(this, QStringLiteral("启动程序时发生错误: ") + error);
            return;
        case TagKind::ConsoleLine: CliboxHelperClass::Execute(action.Text, true); return;
        case TagKind::Screenshot:
            if (adb::IsBlankSerial(CliboxHelperClass::CurrentDevice()))
                return;
            saveFileDialog1.FileName = ScreenshotProposedName(QDateTime::currentDateTime());
            saveFileDialog1.Filter = QStringLiteral("PNG Image(.png)|*.png");
            if (saveFileDialog1.ShowDialog(this) == platform::MsgResult::OK)
                CliboxHelperClass::Execute(
                    adb::maintenance::ScreenshotCommandLine(WithPngSuffix(saveFileDialog1.FileName)), true);
            return;
        }
    } catch (const std::exception &e) {
        handlers::ShowError(this, QStringLiteral("执行命令时发生错误: ") + QString::fromUtf8(e.what()));
    }
}

void PluginTab::btn_executeCommand_Click_1()
{
    const QString text = cbx_customCommand->currentText();
    if (text.isEmpty())
        return;
    if (text.size() > kMaxConsoleLine) {
        handlers::ShowError(this, QStringLiteral("命令过长（%1 个字符），控制台一行最多 %2 个字符；命令没有执行。")
                                      .arg(text.size())
                                      .arg(kMaxConsoleLine));
        return;
    }
    // Newest first, duplicates kept; the typed text stays in the box as it was.
    cbx_customCommand->insertItem(0, text);
    if (cbx_customCommand->currentText() != text)
        cbx_customCommand->setEditText(text);
    CliboxHelperClass::Execute(text, true);
}

void PluginTab::Cbx_customCommand_KeyDown(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return; // left to the box
    e->accept();
    btn_executeCommand_Click_1();
}

void PluginTab::btn_consoleStop_Click_1()
{
    ToolBoxCLi::AbortChildProcessesAsync();
}

void PluginTab::btn_ConsoleClear_Click_1()
{
    rtb_console->clear();
}

void PluginTab::Rtb_console_Resize()
{
    rtb_console->scrollToCaret();
}
