// The tabs that ask the window for things, each built alone on a host of the test's own: what a click asks of the
// host, and what the host's row under the tabs shows afterwards.
#include "adb/deviceinfo.h"
#include "adb/files.h"
#include "domain/loggerhelper.h"
#include "env_guard.h"
#include "pointer_click.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "stubadb.h"
#include "tabs/bottomrow.h"
#include "tabs/debugtab.h"
#include "tabs/hometab.h"
#include "tabs/managetab.h"
#include "tabs/tabhost.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kBox = QStringLiteral("192.168.1.7:5555");

// A host that records what the tab asks of it. Its row under the tabs is a real one, shown beside the tab.
class FakeHost final : public TabHost {
public:
    struct ViewerRequest {
        QString command, title;
        int width = 0, height = 0;
    };

    FakeHost()
        : workers_([this](const QString &name, const QString &failure) { failures.append(name + ": " + failure); })
        , logger_(QString())
    {
    }

    WorkerSet &Workers() override { return workers_; }
    LoggerHelper &Logger() override { return logger_; }
    BottomRow &Bottom() override { return bottom_; }
    void EnterBusyState() override { ++busy; }
    void RestoreUIState() override { --busy; }
    void SaveConfig(const QString &ip, const QString &port) override { saved.append(ip + ':' + port); }
    Viewer *ToViewer(const QString &text, const QString &title, int, int, Qt::WindowStates) override
    {
        viewerTexts.append(title + ": " + text);
        return nullptr;
    }
    void GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                     Qt::WindowStates) override
    {
        viewerRequests.append({command, title, width, height});
    }
    void StartMirroring(const QString &serial, const std::optional<QString> &arguments) override
    {
        mirrored.append(serial + (arguments ? ' ' + *arguments : QString()));
    }

    int busy = 0;
    QStringList saved, viewerTexts, mirrored, failures;
    QList<ViewerRequest> viewerRequests;

protected:
    BusyMark MarkBusyForWait() override
    {
        ++waits;
        return {};
    }
    void EndBusyForWait(const BusyMark &) override { --waits; }

public:
    int waits = 0;

private:
    WorkerSet workers_;
    LoggerHelper logger_;
    BottomRow bottom_;
};

class TabAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "adb devices" is run through /bin/sh, which looks on PATH: the stub comes first there too.
        env_.Set("PATH", stub_.Folder().toLocal8Bit() + ':' + qgetenv("PATH"));
        CliboxHelperClass::SetCurrentDevice(QString());
    }
    void TearDown() override
    {
        EXPECT_TRUE(host_.Workers().WaitAll(30000));
        CliboxHelperClass::SetCurrentDevice(QString());
    }

    // Shows the tab as its own window and gives it the keyboard, as a person would find it.
    template <typename Tab>
    std::unique_ptr<Tab> Show()
    {
        auto tab = std::make_unique<Tab>(host_);
        tab->show();
        tab->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        return tab;
    }

    StubAdb stub_;
    EnvGuard env_;
    RecordingDialogs dialogs_;
    FakeHost host_;
};

TEST_F(TabAlone, HomeTabShowsTheRefreshedDeviceListInTheHostsRowAndMirrorsThroughTheHost)
{
    stub_.SetRules(QStringLiteral(R"([{"args": "devices", "stdout": "List of devices attached\n%1\tdevice\n\n"}])")
                       .arg(kBox)
                       .toUtf8());
    auto tab = Show<HomeTab>();
    ClickAt(tab->ButtonDevicesRefresh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host_.Bottom().tsc2_ConnectedDevices->count() == 1; }, 30000));
    EXPECT_EQ(host_.Bottom().tsc2_ConnectedDevices->currentText(), kBox);
    EXPECT_TRUE(dialogs_.Messages().isEmpty());
    EXPECT_EQ(host_.waits, 0) << "every wait of the refresh has ended";

    // The chosen device is mirrored by the host (the tab "投屏" does it in the window).
    CliboxHelperClass::SetCurrentDevice(kBox);
    ClickAt(tab->buttonScrcpy);
    EXPECT_EQ(host_.mirrored, QStringList{kBox});
}

TEST_F(TabAlone, ManageTabAsksTheHostToListTheTypedFolder)
{
    auto tab = Show<ManageTab>();
    ClickAt(tab->txt_pull_pathfrom);
    ASSERT_EQ(QApplication::focusWidget(), tab->txt_pull_pathfrom);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, QStringLiteral("/sdcard/Download"));
    ClickAt(tab->btnPullDestinationLS);
    ASSERT_EQ(host_.viewerRequests.size(), 1);
    EXPECT_EQ(host_.viewerRequests[0].command, adb::files::PullFolderListCommand(QStringLiteral("/sdcard/Download")));
    EXPECT_EQ(host_.viewerRequests[0].title, QStringLiteral("当前目录下的文件"));
}

TEST_F(TabAlone, DebugTabOpensItsViewerThroughTheHostOnlyWithADevice)
{
    auto tab = Show<DebugTab>();
    ClickAt(tab->btn_aml_dtb);
    EXPECT_TRUE(host_.viewerRequests.isEmpty()) << "no device: nothing is read";
    ASSERT_EQ(dialogs_.Messages().size(), 1);

    CliboxHelperClass::SetCurrentDevice(kBox);
    ClickAt(tab->btn_aml_dtb);
    ASSERT_EQ(host_.viewerRequests.size(), 1);
    EXPECT_EQ(host_.viewerRequests[0].command, adb::information::kChipCodeCommand);
    EXPECT_EQ(host_.viewerRequests[0].title, QStringLiteral("芯片代号"));
    EXPECT_EQ(host_.viewerRequests[0].width, 800);
    EXPECT_EQ(dialogs_.Messages().size(), 1);
}

} // namespace
