// The tab "管理": installing and removing apps, the installed-apps list, sending and fetching files.
#pragma once

#include "platform/dialogs.h"
#include "ui_managetab.h"

#include <QWidget>

#include <atomic>

class TabHost;

class ManageTab : public QWidget, public Ui::ManageTab {
    Q_OBJECT
public:
    explicit ManageTab(TabHost &host);

    // Refills cbInstalledApps for the current serial; returns when the list is complete.
    void RefreshInstalledAps();

    platform::OpenFileDialog openFileDialog1;           // the APK and the file to send
    platform::FolderBrowserDialog folderBrowserDialog1; // the download folder

private slots:
    void btn_packages_open_Click();
    void btn_packages_install_Click();
    void btn_refreshInstalledApps_Click();
    void btn_packages_uninstall_Click();
    void btn_push_openfile_Click();
    void btn_push_push_Click();
    void btnPushDestinationLS_Click();
    void btn_pull_saveto_Click();
    void btn_pull_pull_Click();
    void btnPullDestinationLS_Click();

private:
    // Body of the refresh worker. Only the latest refresh writes the list.
    void GetInstalledApps(const QString &serial, quint64 generation);
    // Install or uninstall: busy state, the worker (run, leave the busy state, result box), wait, refresh.
    void RunAppCommand(const QString &command, const QString &selector, const QString &package = QString());
    // Runs the visible console for send and fetch, under the busy state; returns when it has closed.
    void RunTransferConsole(const QString &command, const QString &selector);

    TabHost &host_;
    std::atomic<quint64> refreshGeneration_{0};
};
