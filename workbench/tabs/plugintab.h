// The tab "插件": the command tree, the console and the command line with its history.
#pragma once

#include "platform/dialogs.h"
#include "ui_plugintab.h"

#include <QWidget>

class QKeyEvent;

class PluginTab : public QWidget, public Ui::PluginTab {
    Q_OBJECT
public:
    explicit PluginTab(QWidget *parent = nullptr);

    // The longest console line, in characters: a longer one is refused with a message and nothing runs.
    static constexpr int kMaxConsoleLine = 256 * 1024;

    // Load step: the command tree from "AdbConfig.xml" of the current folder.
    void LoadCommandTree();

    platform::SaveFileDialog saveFileDialog1; // the screenshot file of the command tree

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void trv_commandTreeView_DoubleClick();
    void Rtb_console_Resize();
    // Key presses of the command box. Arrive with the event ignored; a handler that accepts it consumes the key.
    void Cbx_customCommand_KeyDown(QKeyEvent *e);
    void btn_executeCommand_Click_1();
    void btn_consoleStop_Click_1();
    void btn_ConsoleClear_Click_1();

private:
    // Whether a point of the tree's viewport lies on a node's text (not its indentation, expand sign or the
    // empty space beside it).
    bool IsOnCommandLabel(const QPoint &viewportPos) const;
    class CommandTreeClickWatcher *commandTreeClicks_ = nullptr;
};
