// The update setting of the tab 说明 (checkBoxUpdate), the manual check (buttonUpdateCheck) and the start-up check.
#include "mainwin.h"
#include "platform/failure.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThreadPool>

#include <exception>

using platform::MsgButtons;
using platform::MsgIcon;

bool MainWin::UpdateTaskTracker::Wait(int timeoutMs)
{
    // The task may be waiting for the UI thread (a message box, the browser call): keep serving it.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (running.load() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return running.load() == 0;
}

bool MainWin::WaitForStartupUpdateCheck(int timeoutMs)
{
    return updateTasks_.Wait(timeoutMs);
}

void MainWin::InitializeUpdateChecker()
{
    QMutexLocker lock(&updateConfigLock_);
    if (updateChecker)
        return;
    // The file's place is fixed here, for the whole run.
    updateConfigPath_ = UpdateConfig::FilePath();
    updateConfig = std::make_unique<UpdateConfig>(UpdateConfig::Load(updateConfigPath_));
    updateChecker = std::make_unique<UpdateChecker>(updateConfig->UpdateCheckUrl, updateConfig->DownloadPageUrl);
}

UpdateChecker MainWin::CurrentUpdateChecker()
{
    InitializeUpdateChecker();
    QMutexLocker lock(&updateConfigLock_);
    return *updateChecker;
}

void MainWin::InitializeUpdateSettings()
{
    try {
        InitializeUpdateChecker();
        QMutexLocker lock(&updateConfigLock_);
        if (checkBoxUpdate && updateConfig) {
            // Shows the setting without storing it again.
            const QSignalBlocker blocker(checkBoxUpdate);
            checkBoxUpdate->setChecked(updateConfig->AutoCheckOnStartup);
        }
    } catch (...) {
    }
}

void MainWin::checkBoxUpdate_CheckStateChanged()
{
    try {
        InitializeUpdateChecker();
        QCheckBox *box = qobject_cast<QCheckBox *>(sender());
        if (!box)
            box = checkBoxUpdate;
        const bool on = box->checkState() != Qt::Unchecked; // indeterminate counts as on
        // The lock also covers the write, so that a save of the start-up task never puts back an older state.
        QMutexLocker lock(&updateConfigLock_);
        updateConfig->AutoCheckOnStartup = on;
        updateConfig->Save(updateConfigPath_);
    } catch (...) {
        platform::ShowMessage(QStringLiteral("保存更新设置时发生错误: ") + platform::FailureText(std::current_exception()),
                              QStringLiteral("错误"), MsgButtons::OK, MsgIcon::Error, this);
    }
}

void MainWin::buttonUpdateCheck_Click()
{
    QPointer<QPushButton> button = buttonUpdateCheck;
    QString text = QStringLiteral("检查更新");
    if (auto *sent = qobject_cast<QPushButton *>(sender()))
        text = sent->text();
    auto restore = [button, text] {
        if (button) {
            button->setEnabled(true);
            button->setText(text);
        }
    };
    auto report = [this](const std::exception_ptr &failure) {
        platform::ShowMessage(QStringLiteral("检查更新时发生错误: ") + platform::FailureText(failure), QStringLiteral("错误"),
                              MsgButtons::OK, MsgIcon::Error, this);
    };
    try {
        const UpdateChecker checker = CurrentUpdateChecker();
        buttonUpdateCheck->setEnabled(false);
        buttonUpdateCheck->setText(QStringLiteral("检查中..."));
        // The reply is awaited through the event loop: the window stays usable; the rest runs on the UI thread.
        checker.CheckAndPromptForUpdateAsync(true, this, this, [this, restore, report](bool accepted) {
            try {
                if (accepted && closeAfterUpdate)
                    closeAfterUpdate();
            } catch (...) {
                report(std::current_exception());
            }
            restore();
        });
    } catch (...) {
        report(std::current_exception());
        restore();
    }
}

void MainWin::AutoCheckForUpdatesAsync()
{
    // Made here on the UI thread, before the task starts.
    InitializeUpdateChecker();
    ++updateTasks_.running;
    QThreadPool::globalInstance()->start([this] {
        try {
            InitializeUpdateChecker();
            bool enabled = false;
            UpdateChecker checker{QString(), QString()};
            {
                QMutexLocker lock(&updateConfigLock_);
                enabled = updateConfig->AutoCheckOnStartup;
                checker = *updateChecker;
            }
            // The interval and the last check time do not hold the check back: it runs at every start.
            if (enabled) {
                const bool accepted = checker.CheckAndPromptForUpdate(false);
                {
                    QMutexLocker lock(&updateConfigLock_);
                    updateConfig->UpdateLastCheckTime(updateConfigPath_);
                }
                if (accepted)
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (closeAfterUpdate)
                                closeAfterUpdate();
                        },
                        Qt::QueuedConnection);
            }
        } catch (...) {
        }
        --updateTasks_.running;
    });
}
