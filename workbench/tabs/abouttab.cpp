// The update setting of the tab 说明 (checkBoxUpdate), the manual check (buttonUpdateCheck) and the start-up check.
#include "tabs/abouttab.h"

#include "platform/dialogs.h"
#include "tabs/abouttext.h"
#include "ui/handlers.h"
#include "ui/workers.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <exception>

using platform::MsgButtons;
using platform::MsgIcon;

AboutTab::AboutTab(WorkerSet &workers, QWidget *parent)
    : QWidget(parent)
    , workers_(workers)
{
    setupUi(this);
    textBox1->setPlainText(AboutText());
    connect(checkBoxUpdate, &QCheckBox::stateChanged, this, &AboutTab::checkBoxUpdate_CheckStateChanged);
    connect(buttonUpdateCheck, &QPushButton::clicked, this, &AboutTab::buttonUpdateCheck_Click);
}

void AboutTab::InitializeUpdateChecker()
{
    QMutexLocker lock(&updateConfigLock_);
    if (updateChecker)
        return;
    // The file's place is fixed here, for the whole run.
    updateConfigPath_ = UpdateConfig::FilePath();
    updateConfig = std::make_unique<UpdateConfig>(UpdateConfig::Load(updateConfigPath_));
    updateChecker = std::make_unique<UpdateChecker>(updateConfig->UpdateCheckUrl, updateConfig->DownloadPageUrl);
}

UpdateChecker AboutTab::CurrentUpdateChecker()
{
    InitializeUpdateChecker();
    QMutexLocker lock(&updateConfigLock_);
    return *updateChecker;
}

void AboutTab::InitializeUpdateSettings()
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

void AboutTab::checkBoxUpdate_CheckStateChanged()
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
        handlers::ShowError(this, QStringLiteral("保存更新设置时发生错误: ")
                                      + handlers::FailureText(std::current_exception()));
    }
}

void AboutTab::buttonUpdateCheck_Click()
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
        handlers::ShowError(this, QStringLiteral("检查更新时发生错误: ") + handlers::FailureText(failure));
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

void AboutTab::AutoCheckForUpdatesAsync()
{
    // Made here on the UI thread, before the task starts.
    InitializeUpdateChecker();
    workers_.Start(QString(), [this] {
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
    });
}
