// The tab "说明": the about text, the update setting and the manual update check; and the start-up check.
#pragma once

#include "domain/updateconfig.h"
#include "tabs/updatechecker.h"
#include "ui_abouttab.h"

#include <QMutex>
#include <QWidget>

#include <functional>
#include <memory>

class WorkerSet;

class AboutTab : public QWidget, public Ui::AboutTab {
    Q_OBJECT
public:
    explicit AboutTab(WorkerSet &workers, QWidget *parent = nullptr);

    // Load steps: shows the saved setting (without storing it again); starts the start-up check on a worker.
    void InitializeUpdateSettings();
    void AutoCheckForUpdatesAsync();

    // The update settings and the checker, made on first use (InitializeUpdateChecker) and kept for the run.
    std::unique_ptr<UpdateConfig> updateConfig;
    std::unique_ptr<UpdateChecker> updateChecker;
    // Closes the window after the user accepted an update (which ends the program), unless a test put something
    // else here. Runs on the UI thread.
    std::function<void()> closeAfterUpdate = [this] { window()->close(); };

private slots:
    void checkBoxUpdate_CheckStateChanged();
    void buttonUpdateCheck_Click();

private:
    void InitializeUpdateChecker();
    // Copies taken under the settings lock (the start-up task and the UI thread share the settings).
    UpdateChecker CurrentUpdateChecker();

    WorkerSet &workers_;
    QString updateConfigPath_;
    QMutex updateConfigLock_;
};
