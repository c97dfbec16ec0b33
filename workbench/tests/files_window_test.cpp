// The tab "管理" (offscreen window, scripted stub adb): install and uninstall with their result box and refresh,
// the installed-apps list, the browse dialogs, sending and fetching through a recording terminal, folder lists.
#include "env_guard.h"
#include "pointer_click.h"
#include "viewer_test_support.h"
#include "wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using platform::MsgIcon;

namespace {

const QString kPackages = QStringLiteral(R"({"argv": ["-s", "10.0.0.2:5555", "shell", "pm list packages -3 "],
    "stdout": "package:com.example.tv\npackage:org.demo.player\n"})");

// True when the last two arguments are "shell" and the package listing with its trailing blank;
// the serial is not checked, so {"-s", "shell", "pm list packages -3 "} from the no-device case
// also counts. The size check keeps at(size - 2) inside a shorter list.
bool IsRefresh(const QStringList &call)
{
    return call.size() >= 2 && call.at(call.size() - 2) == QLatin1String("shell")
           && call.last() == QLatin1String("pm list packages -3 ");
}

// Gathers every item text in order, so a test can compare the whole list at once; an empty combo
// gives an empty list.
QStringList Items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

} // namespace

// Points $TERMINAL at a script written in SetUp that logs its arguments, so send and fetch tests
// can read which command the window handed to the terminal.
class FilesWindow : public StubAdbWindow {
protected:
    void SetUp() override
    {
        StubAdbWindow::SetUp();
        // The script and its log live in work_, so nothing can be written if it failed; ASSERT
        // here ends the test before the window is used.
        ASSERT_TRUE(work_.isValid());
        // The terminal stand-in notes its arguments, runs the command without a key to wait for, and ends.
        QFile term(work_.filePath("terminal"));
        ASSERT_TRUE(term.open(QIODevice::WriteOnly));
        // Each argument goes on its own line, and the log is overwritten on every start. The first
        // argument is then dropped and the rest is run with standard input from /dev/null.
        term.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$FILES_TERM_LOG\"\nshift\nexec \"$@\" </dev/null\n");
        term.close();
        // Without the owner execute bit the file could not be started as a program.
        term.setPermissions(term.permissions() | QFileDevice::ExeOwner);
        // Both variables are set through env_, which TearDown restores, so later tests see the
        // environment they had before.
        env_.Set("TERMINAL", term.fileName().toLocal8Bit());
        env_.Set("FILES_TERM_LOG", work_.filePath("term.log").toLocal8Bit());
    }
    void TearDown() override
    {
        // The environment goes back before the base fixture is torn down.
        env_.Restore();
        StubAdbWindow::TearDown();
    }
    // The terminal's arguments, one a line; empty when no terminal was started.
    QStringList TerminalArgs() const
    {
        // Only the script writes this log, so a missing file means no terminal was started.
        QFile f(work_.filePath("term.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // printf ends every argument with a newline, so the split leaves one empty piece at the
        // end: "a\nb\n" gives {"a", "b", ""} and then {"a", "b"}. An empty log gives {""} and then
        // {}.
        lines.removeLast();
        return lines;
    }

    QTemporaryDir work_;
    EnvGuard env_;
};

TEST_F(FilesWindow, InstallWithAnEmptyPathOnlyComplains)
{
    win_->tabPage2->txt_packages_path->setText(QString());
    win_->tabPage2->btn_packages_install->click();
    EXPECT_EQ(Boxes(), QList<Box>({{"Please select a file!", "Error", MsgIcon::Error, false, true, 0}}));
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_FALSE(Busy());
}

TEST_F(FilesWindow, InstallShowsTheResultThenRefreshes)
{
    // The install rule waits 0.2 s and writes to both streams. Because it exits with success, only
    // its standard output is expected in the box; the daemon line on standard error is not.
    Rules("[" + kPackages.toUtf8() + R"(, {"prefix": "-s 10.0.0.2:5555 install", "delay": 0.2,
        "stdout": "Performing Streamed Install\nSuccess\n", "stderr": "* daemon started successfully\n"}])");
    // A path with a blank and a double quote must reach adb unchanged as one argument.
    const QString path = QStringLiteral("/home/u/my apps/a\"b.apk");
    win_->tabPage2->txt_packages_path->setText(path);
    win_->tabPage2->btn_packages_install->click();
    // The click has returned: the box was answered and the list refreshed.
    const QList<QStringList> calls = Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0), QStringList({"-s", kSerial, "install", path}));
    EXPECT_TRUE(IsRefresh(calls.at(1)));
    ASSERT_EQ(Boxes().size(), 1);
    const Box box = Boxes().first();
    EXPECT_EQ(box, (Box{"Performing Streamed Install\nSuccess\n", "Information", MsgIcon::Information}));
    EXPECT_FALSE(box.busy) << "the login group and the tabs are enabled before the box";
    EXPECT_FALSE(box.onUiThread) << "the box belongs to the worker";
    // When the box appeared, only the install had run.
    EXPECT_EQ(box.adbCalls, 1) << "the list is refreshed only after the box";
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps), QStringList({"com.example.tv", "org.demo.player"}));
    EXPECT_EQ(win_->tabPage2->cbInstalledApps->currentIndex(), 0);
    EXPECT_FALSE(Busy());
}

TEST_F(FilesWindow, InstallOfBlanksRunsAndShowsTheOutput)
{
    // Blanks are not trimmed from the path: three spaces count as a path, go to adb as they are,
    // and adb's answer is shown.
    Rules(R"([{"prefix": "-s 10.0.0.2:5555 install", "stdout": "adb: stat '   ' failed\n"}])");
    win_->tabPage2->txt_packages_path->setText(QStringLiteral("   "));
    win_->tabPage2->btn_packages_install->click();
    ASSERT_FALSE(Calls().isEmpty());
    EXPECT_EQ(Calls().first(), QStringList({"-s", kSerial, "install", "   "}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().text, QStringLiteral("adb: stat '   ' failed\n"));
}

TEST_F(FilesWindow, AdbFailuresPrintedOnlyOnStandardErrorReachTheBox)
{
    // Each rule exits with 1 and writes on standard error. The expected text is the standard
    // output followed by the standard error, for example "Performing Streamed Install\n" then the
    // failure line.
    const struct {
        const char *name;
        QByteArray rule;
        QString shown;
    } cases[] = {
        {"failed install", R"({"prefix": "-s 10.0.0.2:5555 install", "stdout": "Performing Streamed Install\n",
           "stderr": "adb: failed to install /a.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n", "exit": 1})",
         "Performing Streamed Install\nadb: failed to install /a.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n"},
        {"device gone", R"({"prefix": "-s 10.0.0.2:5555 install", "stderr": "error: device '10.0.0.2:5555' not found\n",
           "exit": 1})",
         "error: device '10.0.0.2:5555' not found\n"},
        {"unauthorized", R"({"prefix": "-s 10.0.0.2:5555 install", "stderr": "error: device unauthorized.\n",
           "exit": 1})",
         "error: device unauthorized.\n"},
    };
    win_->tabPage2->txt_packages_path->setText(QStringLiteral("/a.apk"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rules are replaced on each pass, while boxes pile up over the passes, so the new box
        // is counted from before.
        Rules("[" + c.rule + "]");
        const qsizetype before = Boxes().size();
        win_->tabPage2->btn_packages_install->click();
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(Boxes().last(), (Box{c.shown, "Error", MsgIcon::Error}));
        EXPECT_FALSE(Boxes().last().busy);
        EXPECT_FALSE(Busy());
    }
}

TEST_F(FilesWindow, UninstallRunsThePackageShownTypedOrPicked)
{
    Rules("[" + kPackages.toUtf8() + R"(, {"prefix": "-s 10.0.0.2:5555 uninstall", "stdout": "Success\n"}])");
    // The window is shown, on this tab and active, so that keyboard focus and pointer clicks reach
    // the combo and the button.
    win_->show();
    win_->tabControl1->setCurrentWidget(win_->tabPage2);
    win_->activateWindow();
    QComboBox *apps = win_->tabPage2->cbInstalledApps;
    win_->tabPage2->btn_refreshInstalledApps->click();
    ASSERT_EQ(apps->currentText(), QStringLiteral("com.example.tv"));

    // Typed over the shown entry (with blanks around it): the typed name is removed and named in the box.
    apps->setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Ctrl+A selects the combo's editable text, so the typed keys replace the shown package rather
    // than adding to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), " com.typed.other ");
    const int before = Calls().size();
    ClickAt(win_->tabPage2->btn_packages_uninstall);
    // Other adb runs of the window (its start-up's server start) may land in between: pick the uninstalls.
    QList<QStringList> uninstalls;
    for (const QStringList &call : Calls().mid(before))
        if (call.contains(QStringLiteral("uninstall")))
            uninstalls.append(call);
    // The blanks around the typed name are gone: " com.typed.other " is sent as "com.typed.other".
    EXPECT_EQ(uninstalls, QList<QStringList>({{"-s", kSerial, "uninstall", "com.typed.other"}}));
    EXPECT_TRUE(IsRefresh(Calls().last()));
    ASSERT_FALSE(Boxes().isEmpty());
    // The box puts the package name and a colon before adb's output.
    EXPECT_EQ(Boxes().last(), (Box{"com.typed.other:\nSuccess\n", "Information", MsgIcon::Information}));

    // A picked entry is what is shown: that package goes.
    apps->setCurrentIndex(1);
    ClickAt(win_->tabPage2->btn_packages_uninstall);
    EXPECT_TRUE(Calls().contains(QStringList({"-s", kSerial, "uninstall", "org.demo.player"})));

    // Empty or blank text: nothing runs, and the box says what is missing.
    for (const char *typed : {"", "   "}) {
        apps->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        const int calls = Calls().size();
        const int boxes = Boxes().size();
        ClickAt(win_->tabPage2->btn_packages_uninstall);
        EXPECT_EQ(Calls().size(), calls) << '"' << typed << '"';
        ASSERT_EQ(Boxes().size(), boxes + 1) << '"' << typed << '"';
        EXPECT_EQ(Boxes().last().text, QStringLiteral("Please select an app!"));
        EXPECT_EQ(Boxes().last().caption, QStringLiteral("Error"));
    }
    EXPECT_FALSE(Busy());
}

TEST_F(FilesWindow, RefreshRebuildsTheList)
{
    Rules("[" + kPackages.toUtf8() + "]");
    win_->tabPage2->btn_refreshInstalledApps->click();
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps), QStringList({"com.example.tv", "org.demo.player"}));
    win_->tabPage2->cbInstalledApps->setCurrentIndex(1);

    // A package gone: it leaves the list and the first item is selected again.
    Rules(R"([{"args": "-s 10.0.0.2:5555 shell pm list packages -3 ", "stdout": "package:org.demo.player\r\n"}])");
    win_->tabPage2->btn_refreshInstalledApps->click();
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps), QStringList({"org.demo.player"}));
    // Index 1 was selected before the refresh; the rebuilt list starts again at its first item.
    EXPECT_EQ(win_->tabPage2->cbInstalledApps->currentIndex(), 0);
    EXPECT_TRUE(win_->tabPage2->cbInstalledApps->isEnabled());

    // No package lines: an empty list, nothing selected, no message.
    Rules(R"([{"prefix": "-s", "stdout": "no packages here\n"}])");
    win_->tabPage2->btn_refreshInstalledApps->click();
    EXPECT_EQ(win_->tabPage2->cbInstalledApps->count(), 0);
    EXPECT_EQ(win_->tabPage2->cbInstalledApps->currentIndex(), -1);
    EXPECT_TRUE(win_->tabPage2->cbInstalledApps->isEnabled());
    EXPECT_TRUE(Boxes().isEmpty());

    // No device: the command still runs, with the selector alone.
    CliboxHelperClass::SetCurrentDevice(QString());
    win_->tabPage2->btn_refreshInstalledApps->click();
    EXPECT_EQ(Calls().last(), QStringList({"-s", "shell", "pm list packages -3 "}));
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(FilesWindow, RefreshKeepsTheComboDisabledUntilTheListIsComplete)
{
    // The listing takes 0.4 s, and the timer fires at 150 ms, so it can run only if the window
    // serves its event loop while the refresh waits.
    Rules(R"([{"prefix": "-s", "delay": 0.4, "stdout": "package:a\n"}])");
    bool disabledMeanwhile = false, windowServed = false;
    QTimer::singleShot(150, win_.get(), [&] {
        windowServed = true;
        // Only the combo is locked during the refresh; the tab control stays enabled.
        disabledMeanwhile = !win_->tabPage2->cbInstalledApps->isEnabled() && win_->tabControl1->isEnabled();
    });
    win_->tabPage2->btn_refreshInstalledApps->click();
    EXPECT_TRUE(windowServed) << "the window kept serving events during the refresh";
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps), QStringList({"a"}));
}

TEST_F(FilesWindow, ARefreshStartedDuringAnotherOneOwnsTheList)
{
    // The first refresh is slow; a second one starts from the event loop the first waits in.
    Rules(R"([{"prefix": "-s 10.0.0.2:5555", "delay": 0.6, "stdout": "package:old.one\npackage:old.two\n"},
              {"prefix": "-s 10.0.0.3:5555", "stdout": "package:new.one\n"}])");
    QTimer::singleShot(150, win_.get(), [&] {
        CliboxHelperClass::SetCurrentDevice(QStringLiteral("10.0.0.3:5555"));
        win_->tabPage2->RefreshInstalledAps();
    });
    win_->tabPage2->RefreshInstalledAps();
    // The refreshes end in the event loop, so this polls until the combo is enabled again.
    ASSERT_TRUE(WaitUntil([&] { return win_->tabPage2->cbInstalledApps->isEnabled(); }));
    EXPECT_EQ(Items(win_->tabPage2->cbInstalledApps), QStringList({"new.one"}));
}

TEST_F(FilesWindow, BrowseDialogsShareTheirProperties)
{
    // Send browse: the blank name confirmed inside a folder gives the folder.
    dialogs_->AnswerOpen({"/data/logs/ "});
    win_->tabPage2->btn_push_openfile->click();
    EXPECT_EQ(win_->tabPage2->txt_push_fromfilepath->text(), QStringLiteral("/data/logs"));
    ASSERT_EQ(dialogs_->Opens().size(), 1);
    const platform::FileDialogOptions send = dialogs_->Opens().at(0);
    EXPECT_EQ(send.fileName, QStringLiteral(" "));
    // Here the file-existence check is off while the path check stays on, which lets a folder be
    // confirmed.
    EXPECT_FALSE(send.checkFileExists);
    EXPECT_TRUE(send.checkPathExists);
    EXPECT_FALSE(send.validateNames);
    EXPECT_EQ(send.filter, QStringLiteral("All Files (*.*)|*.*"));

    dialogs_->AnswerOpen({"/data/a.txt"});
    win_->tabPage2->btn_push_openfile->click();
    EXPECT_EQ(win_->tabPage2->txt_push_fromfilepath->text(), QStringLiteral("/data/a.txt"));
    // With no answer queued the dialog counts as cancelled, and the field keeps the earlier path.
    win_->tabPage2->btn_push_openfile->click(); // cancelled
    EXPECT_EQ(win_->tabPage2->txt_push_fromfilepath->text(), QStringLiteral("/data/a.txt"));

    // APK browse after a send browse: the existence check is on again, name validation stays off.
    dialogs_->AnswerOpen({"/apps/demo.apk"});
    win_->tabPage2->btn_packages_open->click();
    const platform::FileDialogOptions apk = dialogs_->Opens().last();
    // The send dialog's preset name " " does not carry over into the APK dialog.
    EXPECT_EQ(apk.fileName, QString());
    EXPECT_TRUE(apk.checkFileExists);
    EXPECT_FALSE(apk.validateNames);
    EXPECT_EQ(apk.filter, QStringLiteral(" .apk|*.apk"));
    EXPECT_EQ(win_->tabPage2->txt_packages_path->text(), QStringLiteral("/apps/demo.apk"));
    win_->tabPage2->btn_packages_open->click(); // cancelled
    EXPECT_EQ(win_->tabPage2->txt_packages_path->text(), QStringLiteral("/apps/demo.apk"));

    // Fetch browse.
    dialogs_->AnswerFolder("/home/u/downloads");
    win_->tabPage2->btn_pull_saveto->click();
    EXPECT_EQ(win_->tabPage2->txt_pull_pathto->text(), QStringLiteral("/home/u/downloads"));
    EXPECT_EQ(dialogs_->FolderDescriptions(), QStringList({"Where should the file be saved?"}));
    win_->tabPage2->btn_pull_saveto->click(); // cancelled
    EXPECT_EQ(win_->tabPage2->txt_pull_pathto->text(), QStringLiteral("/home/u/downloads"));
}

TEST_F(FilesWindow, SendAndFetchNeedBothFields)
{
    // The same box is expected for all three incomplete cases.
    const Box missing{"Please select a file and chose destination!", "Error", MsgIcon::Error};
    win_->tabPage2->txt_push_fromfilepath->setText("/data/a.txt");
    win_->tabPage2->txt_push_tofilepath_comboBox1->setCurrentText(QString()); // the user cleared the destination
    win_->tabPage2->btn_push_push->click();
    win_->tabPage2->txt_pull_pathfrom->setText("/sdcard/");
    win_->tabPage2->txt_pull_pathto->setText(QString());
    win_->tabPage2->btn_pull_pull->click();
    win_->tabPage2->txt_pull_pathto->setText("/home/u");
    win_->tabPage2->txt_pull_pathfrom->setText(QString());
    win_->tabPage2->btn_pull_pull->click();
    // One box for each click, with no terminal started and no adb run.
    EXPECT_EQ(Boxes(), QList<Box>(3, missing));
    EXPECT_TRUE(TerminalArgs().isEmpty());
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(FilesWindow, SendAndFetchRunAdbInTheTerminalWithEachPathAsOneArgument)
{
    // The source holds a blank, both kinds of quote, a semicolon and $(id). It must reach adb as
    // one unchanged argument, with nothing in it read by a shell.
    const QString source = QStringLiteral("/home/u/my logs/a'b\"c;$(id).txt");
    win_->tabPage2->txt_push_fromfilepath->setText(source);
    win_->tabPage2->txt_push_tofilepath_comboBox1->setCurrentText(QStringLiteral("/sdcard/my dir/"));
    win_->tabPage2->btn_push_push->click();
    // The handler returned after the terminal ended; adb ran with the paths as single arguments.
    ASSERT_EQ(Calls().size(), 1);
    EXPECT_EQ(Calls().first(), QStringList({"-s", kSerial, "push", "-p", source, "/sdcard/my dir/"}));
    // Only the last six terminal arguments are compared; whatever comes before them is not
    // checked.
    EXPECT_EQ(TerminalArgs().mid(TerminalArgs().size() - 6),
              QStringList({"-s", kSerial, "push", "-p", source, "/sdcard/my dir/"}));

    win_->tabPage2->txt_pull_pathfrom->setText(QStringLiteral("/sdcard/a b.txt"));
    win_->tabPage2->txt_pull_pathto->setText(QStringLiteral("/home/u/down loads"));
    win_->tabPage2->btn_pull_pull->click();
    ASSERT_EQ(Calls().size(), 2);
    EXPECT_EQ(Calls().last(), QStringList({"-s", kSerial, "pull", "-p", "/sdcard/a b.txt", "/home/u/down loads"}));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(Busy());
}

TEST_F(FilesWindow, SendWithoutATerminalSaysSoAndGoesOn)
{
    // No terminal anywhere: neither $TERMINAL nor the fallbacks on PATH.
    QTemporaryDir emptyPath;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("TERMINAL", QByteArray("no-such-terminal"));
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    win_->tabPage2->txt_push_fromfilepath->setText("/data/a.txt");
    win_->tabPage2->btn_push_push->click();
    // PATH is put back right after the click, before any ASSERT could end the test and leave it
    // empty.
    qputenv("PATH", oldPath);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes().first().text.startsWith(QStringLiteral("无法打开终端窗口: ")))
        << Boxes().first().text.toStdString();
    EXPECT_EQ(Boxes().first().icon, MsgIcon::Error);
    // After the failure the window is enabled again.
    EXPECT_TRUE(win_->isEnabled());
}

TEST_F(FilesWindow, FolderListsOpenAViewerWithTheQuotedFolder)
{
    Rules(R"([{"prefix": "-s 10.0.0.2:5555 shell ls", "stdout": "drwxrwx--x 2 root sdcard_rw 4096 Download/\n"}])");
    // The destination, with its blank and semicolon, is wrapped in single quotes for the device
    // shell: "'/sdcard/a b;reboot'".
    win_->tabPage2->txt_push_tofilepath_comboBox1->setCurrentText(QStringLiteral("/sdcard/a b;reboot"));
    win_->tabPage2->btnPushDestinationLS->click();
    // The listing runs on a worker, so the click returns first; WaitAll holds until it is done.
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));
    win_->tabPage2->txt_pull_pathfrom->setText(QStringLiteral("/sdcard/"));
    win_->tabPage2->btnPullDestinationLS->click();
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));

    ASSERT_EQ(Calls().size(), 2);
    EXPECT_EQ(Calls().at(0), QStringList({"-s", kSerial, "shell", "ls", "-l", "'/sdcard/a b;reboot'", "-F"}));
    EXPECT_EQ(Calls().at(1), QStringList({"-s", kSerial, "shell", "ls", "-l", "'/sdcard/'", "-F"}));
    // One viewer per click, each with the listing's output.
    const QList<Viewer *> viewers = OpenViewers();
    ASSERT_EQ(viewers.size(), 2);
    for (Viewer *v : viewers) {
        EXPECT_EQ(v->windowTitle(), QStringLiteral("当前目录下的文件"));
        EXPECT_EQ(v->txt_output->toPlainText(), QStringLiteral("drwxrwx--x 2 root sdcard_rw 4096 Download/\n"));
    }
}

// Install and removal read adb's standard error apart from its output: a child that fills one pipe while the
// other is quiet must not stall, and neither stream may leak into the other.
TEST(AppAdbRun, BothStreamsAreReadAtOnceAndKeptApart)
{
    // Each stream gets 300000 bytes, far more than a pipe buffer holds. Standard error fills first
    // while standard output is quiet, so the run only ends if both are drained together. Exit code
    // 3 must come back.
    const platform::CapturedRun run = platform::RunCaptured(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf out; head -c 300000 /dev/zero | tr '\\0' e >&2; printf more; "
                                              "head -c 300000 /dev/zero | tr '\\0' o; exit 3")},
        platform::ErrorStream::Capture);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 3);
    // The two standard-output pieces join around the standard-error block, with none of its bytes.
    EXPECT_EQ(run.output, QByteArray("outmore") + QByteArray(300000, 'o'));
    EXPECT_EQ(run.errorOutput, QByteArray(300000, 'e'));
}
