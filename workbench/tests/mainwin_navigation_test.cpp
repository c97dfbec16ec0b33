// Moving around the shown main window as a person does: the focus order of the keyboard's Tab key, and the device
// list's drop-down opened by the pointer. Runs on an offscreen screen tall enough to hold more than the drop-down's
// limit of rows (tall_screen.json), so that only the limit can cut the list.
#include "mainwin.h"
#include "pointer_click.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"
#include "wait_until.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WindowNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ToolBoxCLi::ResetForTests();
        win_ = std::make_unique<MainWin>();
        win_->show();
        win_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(win_->workers.WaitAll(kEventWaitMs));
        win_.reset();
        ToolBoxCLi::ResetForTests();
        CliboxHelperClass::SetCurrentDevice(QString());
    }

    StubAdb stub_;
    RecordingDialogs dialogs_;
    std::unique_ptr<MainWin> win_;
};

} // namespace

// Tab walks the common operations of the home tab row by row, left to right, as they stand on screen.
TEST_F(WindowNavigation, TabWalksTheCommonOperationsRowByRow)
{
    HomeTab *home = win_->tabPage1;
    const QList<QWidget *> expected = {
        home->button_ReadDevInfo, home->btnAdbShell,      home->button_morvanefile, home->button_cmdshell,
        home->button_remote,      home->buttonAdbRoot,    home->buttonKillAdb,      home->button_PrintDevScreen,
        home->button_installApks, home->button_apkManger, home->buttonScrcpy,       home->buttonDiyTool,
        home->button_activity,    home->buttonRemount,
    };
    // From the login group's last button the next Tab enters the group at its first button.
    home->ButtonDevicesRefresh->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), home->ButtonDevicesRefresh);
    QStringList walked, wanted;
    for (QWidget *w : expected) {
        wanted.append(w->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-"));
    }
    EXPECT_EQ(walked.join(u' ').toStdString(), wanted.join(u' ').toStdString());
    // Shift+Tab goes back over the end of the first row.
    home->button_PrintDevScreen->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), home->buttonKillAdb);
}

// The device list opened by a click shows at most its limit of rows and scrolls to the rest.
TEST_F(WindowNavigation, DeviceListOpensWithAtMostItsLimitOfRows)
{
    QComboBox *devices = win_->bottomRow->tsc2_ConnectedDevices;
    const int limit = devices->maxVisibleItems();
    ASSERT_EQ(limit, 100);
    for (int i = 0; i < 150; ++i)
        devices->addItem(QStringLiteral("192.168.1.%1:5555").arg(i));
    devices->setCurrentIndex(0);

    ClickAt(devices);
    QAbstractItemView *view = devices->view();
    ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
    // The screen could hold every row: only the limit keeps the list short.
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    ASSERT_GT(devices->screen()->availableGeometry().height(), 150 * rowHeight);

    int shown = 0;
    for (int i = 0; i < devices->count(); ++i)
        if (view->visualRect(view->model()->index(i, 0)).intersects(view->viewport()->rect()))
            ++shown;
    EXPECT_EQ(shown, limit);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling";
    devices->hidePopup();
}
