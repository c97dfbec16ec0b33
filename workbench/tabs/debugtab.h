// The tab "调试": the tools list with its context menu, and the chip and general information buttons.
#pragma once

#include "ui_debugtab.h"

#include <QWidget>

class TabHost;
class QAction;
class QMenu;

class DebugTab : public QWidget, public Ui::DebugTab {
    Q_OBJECT
public:
    explicit DebugTab(TabHost &host);

    // Load steps: the tools list's view, columns and menu; the tools folder (program folder + "/tools", made
    // when missing); the list's rows.
    void SetUpToolsList(const QSizeF &scale);
    void MakeToolsFolder();
    void LoadFiles();

    QString toolsPath; // set during load
    QMenu *contextMenuStrip1 = nullptr;
    QAction *toolStripMenuItem1 = nullptr, *toolStripMenuItem2 = nullptr, *toolStripMenuItem3 = nullptr,
            *toolStripMenuItem4 = nullptr;

private slots:
    void toolStripMenuItem1_Click();
    void toolStripMenuItem2_Click();
    void toolStripMenuItem3_Click();
    void toolStripMenuItem4_Click();
    void btn_aml_update_Click();
    void btn_aml_dtb_Click();
    void btnfastboot_Click();
    void get_hisoc_Click();
    void button_cmline_Click();
    void button_flash_Click();
    void btn_dmesg_Click();
    void btn_build_Click();
    void btn_getprop_Click();
    void btn_emmc_ifno_Click();

private:
    // Output of the command for the current serial; a failure is shown and gives "".
    QString ExecuteAdbCommand_2(const QString &command);

    TabHost &host_;
};
