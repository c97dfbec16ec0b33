// The tab "管理" and the viewer end to end: an offscreen main window, the real adb client and server and the
// simulated box. Runs inside a private network namespace (the test is registered with netns-run).
#include "pointer_click.h"
#include "viewer_test_support.h"
#include "wait_until.h"

#include "e2e_support.h"
#include "shell/toolboxcli.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using platform::MsgIcon;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString &path, const QByteArray &data, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

QStringList Items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

class FilesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        ASSERT_TRUE(work_.isValid());
        UsePrivateServer(env_, adb_);
        // The terminal stand-in runs the command with no key to wait for and ends.
        const QString terminal = work_.filePath("terminal");
        ASSERT_TRUE(WriteAll(terminal, "#!/bin/sh\nshift\nexec \"$@\" </dev/null >/dev/null 2>&1\n", true));
        env_.Set("TERMINAL", terminal.toLocal8Bit());
        // The program folder holds no adb: the one on PATH runs.
        platform::SetProgramFolder(work_.path());
        ASSERT_TRUE(adb_.startServer()) << adb_.error().toStdString();
        ASSERT_TRUE(StartConnectedBox(adb_, box_));
        CliboxHelperClass::SetCurrentDevice(box_->serial());
        win_ = std::make_unique<MainWin>();
        dialogs_ = std::make_unique<ScriptedDialogs>(win_.get(), nullptr);
    }

    void TearDown() override
    {
        if (win_) {
            EXPECT_TRUE(win_->workers.WaitAll(kEventWaitMs));
        }
        CloseAllViewers();
        dialogs_.reset();
        win_.reset();
        ForgetWorkbenchState();
        box_.reset();
        adb_.stopServer();
        env_.Restore();
    }

    QList<Box> Boxes() const { return dialogs_->Boxes(); }

    // Shows the window. Its load restarts the private adb server through the console shell, which drops the box:
    // once a marker line sent after the restart has come back, the box is connected again.
    void ShowConnected()
    {
        ASSERT_TRUE(WriteAll(work_.filePath("scrcpy_args.json"), "[\"--max-size 1024\"]"));
        win_->show();
        win_->activateWindow();
        ToolBoxCLi::Execute(QStringLiteral("echo server-restarted"));
        ASSERT_TRUE(WaitUntil([&] {
            return win_->tabPage5->rtb_console->toPlainText().contains(QStringLiteral("\nserver-restarted\n"));
        }));
        ASSERT_TRUE(ConnectBox(adb_, *box_));
    }

    simbox::AdbSandbox adb_;
    QTemporaryDir work_;
    std::unique_ptr<simbox::SimBox> box_;
    std::unique_ptr<MainWin> win_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    EnvGuard env_;
};

} // namespace

TEST_F(FilesEndToEnd, SendAndFetchAFileWithBlanksInItsPath)
{
    const QString localDir = work_.filePath("my files");
    ASSERT_TRUE(QDir().mkpath(localDir));
    const QByteArray content = "report body\n" + QByteArray(100000, 'x');
    const QString local = localDir + QStringLiteral("/report 1.txt");
    ASSERT_TRUE(WriteAll(local, content));

    win_->tabPage2->txt_push_fromfilepath->setText(local);
    win_->tabPage2->txt_push_tofilepath_comboBox1->setCurrentText(QStringLiteral("/sdcard/"));
    win_->tabPage2->btn_push_push->click();
    EXPECT_EQ(ReadAll(box_->hostPath("/sdcard/report 1.txt")), content);

    const QString into = work_.filePath("down loads");
    ASSERT_TRUE(QDir().mkpath(into));
    win_->tabPage2->txt_pull_pathfrom->setText(QStringLiteral("/sdcard/notes.txt"));
    win_->tabPage2->txt_pull_pathto->setText(into);
    win_->tabPage2->btn_pull_pull->click();
    EXPECT_EQ(ReadAll(into + QStringLiteral("/notes.txt")), ReadAll(box_->hostPath("/sdcard/notes.txt")));
    EXPECT_TRUE(Boxes().isEmpty());
}

// While the send console is open the window refuses the clicks that start device work, and none of them is
// replayed once the console has closed.
TEST_F(FilesEndToEnd, ClicksDuringAnOpenSendConsoleStartNothing)
{
    // The console stays open until the test lets it close (or gives up after a while, so that a second console
    // would end too and show up in the counts).
    const QString opened = work_.filePath("consoles"), release = work_.filePath("release");
    ASSERT_TRUE(WriteAll(work_.filePath("terminal"),
                         "#!/bin/sh\necho open >> \"$FILES_CONSOLES\"\nshift\n\"$@\" </dev/null >/dev/null 2>&1\n"
                         "n=0; while [ ! -e \"$FILES_RELEASE\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n",
                         true));
    qputenv("FILES_CONSOLES", opened.toLocal8Bit());
    qputenv("FILES_RELEASE", release.toLocal8Bit());
    const QString local = work_.filePath("once.txt");
    ASSERT_TRUE(WriteAll(local, "sent once\n"));
    ShowConnected();
    ManageTab *tab = win_->tabPage2;
    win_->tabControl1->setCurrentWidget(tab);
    tab->txt_push_fromfilepath->setText(local);
    tab->txt_push_tofilepath_comboBox1->setCurrentText(QStringLiteral("/sdcard/"));

    bool busyWhileOpen = false;
    QTimer::singleShot(0, win_.get(), [&] {
        // Inside the first click: the console is open.
        if (!WaitUntil([&] { return ReadAll(opened) == "open\n"; }))
            return;
        busyWhileOpen = !win_->tabControl1->isEnabled() && !win_->tabPage1->groupBox11->isEnabled();
        for (QWidget *control : std::initializer_list<QWidget *>{tab->btn_push_push, tab->btnPushDestinationLS,
                                                                 tab->btn_push_openfile, tab->btn_pull_pull})
            ClickAt(control);
        WriteAll(release, "");
    });
    ClickAt(tab->btn_push_push);
    // Whatever the window still had queued would run now.
    QTest::qWait(500);
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));

    EXPECT_TRUE(busyWhileOpen);
    EXPECT_EQ(ReadAll(opened), "open\n") << "one console";
    const QStringList sends = box_->services().filter(QStringLiteral("sync:SEND "));
    ASSERT_EQ(sends.size(), 1) << sends.join(u' ').toStdString();
    EXPECT_TRUE(sends.first().startsWith(QStringLiteral("sync:SEND /sdcard/once.txt,"))) << sends.first().toStdString();
    EXPECT_EQ(ReadAll(box_->hostPath("/sdcard/once.txt")), "sent once\n");
    EXPECT_TRUE(box_->services().filter(QStringLiteral("shell:ls")).isEmpty()) << "no folder list";
    EXPECT_TRUE(OpenViewers().isEmpty());
    EXPECT_TRUE(dialogs_->Opens().isEmpty()) << "no browse dialog";
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(win_->tabControl1->isEnabled());
    EXPECT_TRUE(win_->tabPage1->groupBox11->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), tab->btn_push_push) << "the focus is back on the button";
    qunsetenv("FILES_CONSOLES");
    qunsetenv("FILES_RELEASE");
}

TEST_F(FilesEndToEnd, FolderListsReachTheBoxAsOneQuotedWord)
{
    ASSERT_TRUE(QDir().mkpath(box_->hostPath("/sdcard/My Music")));
    win_->tabPage2->txt_pull_pathfrom->setText(QStringLiteral("/sdcard/"));
    win_->tabPage2->btnPullDestinationLS->click();
    EXPECT_FALSE(win_->tabPage1->groupBox11->isEnabled()) << "busy while the list runs";
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));
    ASSERT_EQ(OpenViewers().size(), 1);
    const QString listing = OpenViewers().first()->txt_output->toPlainText();
    EXPECT_TRUE(listing.contains(QStringLiteral("Download/"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("My Music/"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("notes.txt"))) << listing.toStdString();
    CloseAllViewers();

    // A folder name holding a command separator is a name, not a second command.
    win_->tabPage2->txt_push_tofilepath_comboBox1->setCurrentText(QStringLiteral("/sdcard/My Music;id"));
    win_->tabPage2->btnPushDestinationLS->click();
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));
    ASSERT_EQ(OpenViewers().size(), 1);
    EXPECT_FALSE(OpenViewers().first()->txt_output->toPlainText().contains(QStringLiteral("uid=")));
    const QStringList services = box_->services();
    EXPECT_TRUE(services.contains(QStringLiteral("shell:ls -l '/sdcard/' -F")));
    EXPECT_TRUE(services.contains(QStringLiteral("shell:ls -l '/sdcard/My Music;id' -F")));
}

TEST_F(FilesEndToEnd, InformationButtonShowsTheBoxOutput)
{
    win_->tabPage3->btn_getprop->click();
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));
    ASSERT_EQ(OpenViewers().size(), 1);
    EXPECT_EQ(OpenViewers().first()->windowTitle(), QStringLiteral("系统信息"));
    EXPECT_TRUE(OpenViewers().first()->txt_output->toPlainText().contains(QStringLiteral("[ro.product.model]: [")));
}

TEST_F(FilesEndToEnd, InstallRefreshAndUninstall)
{
    win_->tabPage2->btn_refreshInstalledApps->click();
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps),
              QStringList({"com.example.tvplayer", "com.example.iptv", "org.demo.filemanager"}));

    // A real small APK, from a folder with a blank in its name.
    const QString apk = work_.filePath("apps dir/tom jerry.apk");
    ASSERT_TRUE(QDir().mkpath(work_.filePath("apps dir")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PROBE_FIXTURES "/tomjerry.apk"), apk));
    win_->tabPage2->txt_packages_path->setText(apk);
    win_->tabPage2->btn_packages_install->click();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().at(0).caption, QStringLiteral("Information"));
    EXPECT_TRUE(Boxes().at(0).text.contains(QStringLiteral("Success"))) << Boxes().at(0).text.toStdString();
    EXPECT_FALSE(Boxes().at(0).busy);

    // Something that is not an APK: adb 29 prints the failure on its standard error only.
    const QString notApk = work_.filePath("broken.apk");
    ASSERT_TRUE(WriteAll(notApk, "this is not a zip archive\n"));
    win_->tabPage2->txt_packages_path->setText(notApk);
    win_->tabPage2->btn_packages_install->click();
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes().at(1).caption, QStringLiteral("Error"));
    EXPECT_EQ(Boxes().at(1).icon, MsgIcon::Error);
    EXPECT_TRUE(Boxes().at(1).text.contains(QStringLiteral("INSTALL_PARSE_FAILED_NOT_APK")))
        << Boxes().at(1).text.toStdString();

    // Remove the second package: the refreshed list no longer has it and the first item is selected.
    win_->tabPage2->cbInstalledApps->setCurrentIndex(1);
    win_->tabPage2->btn_packages_uninstall->click();
    ASSERT_EQ(Boxes().size(), 3);
    EXPECT_EQ(Boxes().at(2), (Box{"com.example.iptv:\nSuccess\n", "Information", MsgIcon::Information}));
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps), QStringList({"com.example.tvplayer", "org.demo.filemanager"}));
    EXPECT_EQ(win_->tabPage2->cbInstalledApps->currentIndex(), 0);
    EXPECT_TRUE(box_->services().contains(QStringLiteral("shell:cmd package 'uninstall' 'com.example.iptv'")));

    // A package the box does not have.
    win_->tabPage2->cbInstalledApps->addItem(QStringLiteral("no.such.app"));
    win_->tabPage2->cbInstalledApps->setCurrentIndex(win_->tabPage2->cbInstalledApps->count() - 1);
    win_->tabPage2->btn_packages_uninstall->click();
    ASSERT_EQ(Boxes().size(), 4);
    EXPECT_TRUE(Boxes().at(3).text.contains(QStringLiteral("Failure [DELETE_FAILED_INTERNAL_ERROR]")))
        << Boxes().at(3).text.toStdString();
    EXPECT_EQ(Boxes().at(3).icon, MsgIcon::Error) << Boxes().at(3).caption.toStdString();
    EXPECT_TRUE(win_->tabPage1->groupBox11->isEnabled());
    EXPECT_TRUE(win_->tabControl1->isEnabled());
}
