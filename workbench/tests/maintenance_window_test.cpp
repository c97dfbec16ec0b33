// The maintenance and launcher buttons of the main window (offscreen) against the scripted stub adb, recording
// stand-ins for the companion programs and scripts, and a recording terminal emulator ($TERMINAL) that runs what
// it is given.
#include "busy_recording_dialogs.h"
#include "domain/launchers.h"
#include "env_guard.h"
#include "mainwin.h"
#include "platform/process.h"
#include "platform/quoting.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "stubadb.h"
#include "test_files.h"
#include "url_recorder.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// Defining PrintTo in Qt's namespace lets gtest find it by argument-dependent lookup. Failing
// QString and QStringList comparisons then print readable text instead of bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(u'|').toStdString() << ']';
}
QT_END_NAMESPACE

namespace {

// Each stand-in appends one line to $WB_LAUNCH_LOG: its name and its arguments, separated by \037.
const QByteArray kTerminalStandIn = R"SH(#!/bin/sh
{ printf 'terminal'; for a in "$@"; do printf '\037%s' "$a"; done; printf '\n'; } >> "$WB_LAUNCH_LOG"
[ "$1" = "-e" ] && shift && exec "$@"
)SH";
// There is no #! line because scripts are run through /bin/sh. $0 is then the script path, and
// basename reduces it to the file name.
const QByteArray kScriptStandIn = R"SH(
{ printf '%s' "$(basename "$0")"; for a in "$@"; do printf '\037%s' "$a"; done; printf '\n'; } >> "$WB_LAUNCH_LOG"
)SH";
// A companion program also notes whether it leads a session of its own.
const QByteArray kCompanionStandIn = R"SH(#!/bin/sh
line=$(basename "$0"); for a in "$@"; do line="$line$(printf '\037')$a"; done
read -r st < /proc/$$/stat; set -- $st
if [ "$6" = "$$" ]; then s=own-session; else s=shared-session; fi
printf '%s\037%s\n' "$line" "$s" >> "$WB_LAUNCH_LOG"
)SH";

// Each test gets a new temporary current folder, a scripted stub adb, a recording terminal named
// by $TERMINAL and a log named by $WB_LAUNCH_LOG. The window is built last, after the folder and
// environment are in place.
class MaintenanceWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work_.isValid());
        stub_ = std::make_unique<StubAdb>();
        oldCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
        env_.Save({"PATH"}); // the tests empty it
        // After logging, the terminal script drops "-e" and execs the rest, so what the window
        // asks the terminal to run really runs; the adb shell and script tests depend on this.
        WriteFile(tools_.filePath("terminal"), kTerminalStandIn, true);
        env_.Set("TERMINAL", tools_.filePath("terminal").toLocal8Bit());
        env_.Set("WB_LAUNCH_LOG", LogPath().toLocal8Bit());
        window_ = std::make_unique<MainWin>();
    }

    void TearDown() override
    {
        if (window_) {
            // Workers are awaited before the window is destroyed, so no background job outlives
            // it.
            EXPECT_TRUE(window_->workers.WaitAll(kEventWaitMs));
        }
        window_.reset();
        // The current device is global state shared by all tests. Clearing it lets each test start
        // with no device unless it sets one, which the no-device tests depend on.
        CliboxHelperClass::SetCurrentDevice(QString());
        QDir::setCurrent(oldCwd_);
        env_.Restore();
        stub_.reset();
    }

    // Every recording script appends to this one file, so Launches sees terminal, script and
    // companion starts together, in the order they were written.
    QString LogPath() const { return tools_.filePath("launch.log"); }

    // Every stand-in start so far: name, then arguments.
    QList<QStringList> Launches() const
    {
        QList<QStringList> out;
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // Complete lines end in '\n', so the final split element is either empty or a partial
        // line; dropping it leaves only finished records. An empty file yields no records.
        lines.removeLast(); // a line still being written
        for (const QString &line : std::as_const(lines))
            out.append(line.split(QChar(0x1f)));
        return out;
    }
    bool WaitForLaunches(qsizetype n) const
    {
        // Polls the log until at least n starts have been recorded; it returns false if the wait
        // runs out.
        return WaitUntil([&] { return Launches().size() >= n; });
    }

    // The companion script reads its own /proc stat line; the sixth field is the session id. It
    // logs "own-session" when that equals its own pid, meaning it leads a new session.
    void AddCompanion(const QString &name) { WriteFile(work_.filePath(name), kCompanionStandIn, true); }
    // Scripts are run with /bin/sh: they need no execute permission.
    void AddScript(const QString &name) { WriteFile(work_.filePath(name), kScriptStandIn); }

    // Puts an "adb" that exists but cannot be started in its own program folder: every runner start fails.
    void MakeAdbUnstartable()
    {
        // Fifteen bytes: the escaped first byte plus the fourteen characters after it. The split
        // literal stops the hex escape from swallowing the following hex letter E. The file is
        // marked executable but cannot run, so process starts fail rather than finding nothing.
        WriteFile(broken_.filePath("adb"),
                  QByteArray("\x7f"
                             "ELF not really",
                             15),
                  true);
        platform::SetProgramFolder(broken_.path());
    }

    // The ASSERT here only returns from this helper, so callers wrap Click in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Click(QPushButton *button)
    {
        button->click();
        ASSERT_TRUE(window_->workers.WaitAll(kEventWaitMs));
    }

    // Busy means both the unlock group box and the whole tab control are disabled; either one
    // alone does not count.
    bool Busy() const { return !window_->tabPage1->groupBox11->isEnabled() && !window_->tabControl1->isEnabled(); }

    QTemporaryDir work_;  // the current folder: companions and scripts lie here
    QTemporaryDir tools_; // the terminal stand-in and the log
    QTemporaryDir broken_;
    std::unique_ptr<StubAdb> stub_;
    RecordingDialogs dialogs_;
    std::unique_ptr<MainWin> window_;
    QString oldCwd_;
    EnvGuard env_;
};

std::vector<QStringList> Sorted(QList<QStringList> calls)
{
    std::vector<QStringList> v(calls.begin(), calls.end());
    std::sort(v.begin(), v.end(),
              [](const QStringList &a, const QStringList &b) { return a.join(u'\n') < b.join(u'\n'); });
    return v;
}

// This serial must match the serial written into the stub's JSON rules in the file manager tests.
const QString kSerial = QStringLiteral("10.0.0.2:5555");

} // namespace

// ---- partition unlock

TEST_F(MaintenanceWindow, UnlockWithoutSerialDoesNothing)
{
    // Both an empty and a whitespace-only serial must leave the window idle right after the click.
    // The later wait gives any late adb call or dialog time to show.
    for (const QString &serial : {QString(), QStringLiteral("  \t")}) {
        CliboxHelperClass::SetCurrentDevice(serial);
        window_->tabPage1->buttonRemount->click();
        EXPECT_FALSE(Busy());
        ASSERT_TRUE(window_->workers.WaitAll(kEventWaitMs));
    }
    QTest::qWait(200);
    EXPECT_TRUE(stub_->Calls().isEmpty());
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

TEST_F(MaintenanceWindow, UnlockSendsTheSixCommandsAndReportsOnceAfterLeavingBusy)
{
    // Records, for each message, whether the window was still busy when it appeared; the final
    // false in the expected Msg means success is reported only after busy ends.
    BusyRecordingDialogs busyDialogs(window_.get());
    CliboxHelperClass::SetCurrentDevice(kSerial);
    window_->tabPage1->buttonRemount->click();
    EXPECT_TRUE(Busy()); // the worker needs the UI thread to leave it
    ASSERT_TRUE(window_->workers.WaitAll(kEventWaitMs));
    EXPECT_FALSE(Busy());
    EXPECT_EQ(busyDialogs.Messages(), (QList<Msg>{{QStringLiteral("成功解锁system分区"), QStringLiteral("提示"),
                                                   MsgIcon::Information, false}}));

    // One after another, in the order of the set.
    const QList<QStringList> expected{
        {"-s", kSerial, "shell", "echo 1 > /sys/class/remount/need_remount"},
        {"-s", kSerial, "remount"},
        {"-s", kSerial, "shell", "mount -o remount,rw /"},
        {"-s", kSerial, "shell", "mount -o remount,rw /system"},
        {"-s", kSerial, "shell", "mount -o remount,rw /vendor"},
        {"-s", kSerial, "shell", "mount -o remount,rw /dev/block/system"},
    };
    // The calls arrive in the same order in which JudgeUnlock reads its six answers.
    EXPECT_EQ(stub_->Calls(), expected);
}

TEST_F(MaintenanceWindow, UnlockFailureIsReportedWhileBusyAndNoSuccessFollows)
{
    BusyRecordingDialogs busyDialogs(window_.get());
    // With adb unstartable, the first command already fails. The single error, carrying its cause
    // after the prefix, is shown while the window is still busy, and no success message follows
    // it.
    MakeAdbUnstartable();
    CliboxHelperClass::SetCurrentDevice(kSerial);
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->buttonRemount));
    EXPECT_FALSE(Busy());
    const QList<Msg> messages = busyDialogs.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().text.startsWith(QStringLiteral("操作失败: "))) << messages.first();
    EXPECT_GT(messages.first().text.size(), QStringLiteral("操作失败: ").size());
    EXPECT_EQ(messages.first().caption, QStringLiteral("错误"));
    EXPECT_EQ(messages.first().icon, MsgIcon::Error);
    EXPECT_TRUE(messages.first().busy);
}

// ---- reboots

TEST_F(MaintenanceWindow, RebootsAskThenSendTheirCommand)
{
    // Two buttons share the update reboot; the fastboot row differs in both its text and its argv.
    const struct {
        QPushButton *button;
        QString confirmation;
        QStringList argv;
        QString message;
    } rows[] = {
        {window_->tabPage3->btn_aml_update,
         QStringLiteral("确定要重启设备进入线刷模式吗？"),
         {"-s", kSerial, "shell", "reboot", "update"},
         QStringLiteral("系统将重启，进入线刷模式！")},
        {window_->tabPage3->button21,
         QStringLiteral("确定要重启设备进入线刷模式吗？"),
         {"-s", kSerial, "shell", "reboot", "update"},
         QStringLiteral("系统将重启，进入线刷模式！")},
        {window_->tabPage3->btnfastboot,
         QStringLiteral("确定要重启设备进入fastboot模式吗？"),
         {"-s", kSerial, "reboot", "fastboot"},
         QStringLiteral("系统将重启，进入fastboot模式！")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button->text().toStdString());
        RecordingDialogs dialogs;
        // Removing the stub's log restarts its recorded calls, so each row checks only its own
        // commands.
        QFile::remove(stub_->LogPath());

        // No device: the error, nothing asked.
        CliboxHelperClass::SetCurrentDevice(QString());
        row.button->click();
        // Not confirmed: nothing sent.
        CliboxHelperClass::SetCurrentDevice(kSerial);
        dialogs.QueueMessageResult(MsgResult::None); // no for "closed without answering" too
        row.button->click();
        dialogs.QueueMessageResult(MsgResult::No);
        row.button->click();
        QTest::qWait(200);
        EXPECT_TRUE(stub_->Calls().isEmpty());
        // Confirmed.
        dialogs.QueueMessageResult(MsgResult::Yes);
        row.button->click();
        // The command is sent asynchronously after the confirmation, so the test waits for the
        // stub to record it.
        ASSERT_TRUE(WaitUntil([&] { return !stub_->Calls().isEmpty(); }));
        EXPECT_EQ(stub_->Calls(), (QList<QStringList>{row.argv}));

        const QList<RecordingDialogs::Call> m = dialogs.Messages();
        // Five messages: the no-device error, three confirmations answered None, No and Yes, then
        // the final notice.
        ASSERT_EQ(m.size(), 5);
        EXPECT_EQ(m[0].text, QStringLiteral("未选择任何设备"));
        EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(m[0].icon, MsgIcon::Error);
        for (int i : {1, 2, 3}) {
            EXPECT_EQ(m[i].text, row.confirmation);
            EXPECT_EQ(m[i].caption, QStringLiteral("确认"));
            EXPECT_EQ(m[i].buttons, MsgButtons::YesNo);
            EXPECT_EQ(m[i].icon, MsgIcon::Question);
        }
        EXPECT_EQ(m[4].text, row.message);
        EXPECT_EQ(m[4].caption, QStringLiteral("提示"));
        EXPECT_EQ(m[4].icon, MsgIcon::Information);
    }
}

TEST_F(MaintenanceWindow, RebootThatCannotStartIsReported)
{
    // The failure is reported after the Yes confirmation, so exactly two messages appear for each
    // button.
    MakeAdbUnstartable();
    CliboxHelperClass::SetCurrentDevice(kSerial);
    for (QPushButton *button : {window_->tabPage3->btn_aml_update, window_->tabPage3->btnfastboot}) {
        RecordingDialogs dialogs;
        dialogs.QueueMessageResult(MsgResult::Yes);
        button->click();
        const QList<RecordingDialogs::Call> m = dialogs.Messages();
        ASSERT_EQ(m.size(), 2);
        EXPECT_TRUE(m[1].text.startsWith(QStringLiteral("执行命令时出错: "))) << m[1].text.toStdString();
        EXPECT_EQ(m[1].caption, QStringLiteral("错误"));
        EXPECT_EQ(m[1].icon, MsgIcon::Error);
    }
}

// ---- interactive shell

TEST_F(MaintenanceWindow, AdbShellNeedsADevice)
{
    // No device is set here; the fixture's teardown leaves the current device empty.
    window_->tabPage1->btnAdbShell->click();
    ASSERT_TRUE(WaitUntil([&] { return !dialogs_.Messages().isEmpty(); }));
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].text, QStringLiteral("请先连接设备"));
    EXPECT_EQ(m[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(m[0].icon, MsgIcon::Error);
    EXPECT_TRUE(Launches().isEmpty());
}

TEST_F(MaintenanceWindow, AdbShellOpensATerminalWithTheSerialAsOneArgument)
{
    // A serial that would run a command if it were ever pasted into shell text.
    const QString serial = QStringLiteral("box 1;touch pwned;$(touch pwned2)");
    CliboxHelperClass::SetCurrentDevice(serial);
    window_->tabPage1->btnAdbShell->click();
    ASSERT_TRUE(WaitForLaunches(1));
    // The terminal record begins with the terminal name, -e and /bin/sh and ends with the stub's
    // adb path, -s, the serial and shell. The serial arrives intact as one element.
    const QStringList terminal = Launches().first();
    ASSERT_GE(terminal.size(), 6);
    EXPECT_EQ(terminal.mid(0, 3), (QStringList{"terminal", "-e", "/bin/sh"}));
    EXPECT_EQ(terminal.mid(terminal.size() - 4),
              (QStringList{stub_->Folder() + QStringLiteral("/adb"), "-s", serial, "shell"}));
    // The terminal ran it: adb got the three arguments, and nothing else ran.
    ASSERT_TRUE(WaitUntil([&] { return !stub_->Calls().isEmpty(); }));
    // The stub saw exactly three arguments and no file was created, so the serial never passed
    // through a shell as text.
    EXPECT_EQ(stub_->Calls(), (QList<QStringList>{{"-s", serial, "shell"}}));
    EXPECT_FALSE(QFile::exists(work_.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(work_.filePath("pwned2")));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

TEST_F(MaintenanceWindow, AdbShellWithoutATerminalIsReported)
{
    // $TERMINAL names a missing file and PATH holds only an empty folder, so no terminal can be
    // found. The error is checked at once, with no wait.
    QTemporaryDir emptyPath;
    qputenv("TERMINAL", "/nonexistent/terminal");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    CliboxHelperClass::SetCurrentDevice(kSerial);
    window_->tabPage1->btnAdbShell->click();
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].text.startsWith(QStringLiteral("启动AdbShell时发生错误: "))) << m[0].text.toStdString();
    EXPECT_EQ(m[0].icon, MsgIcon::Error);
}

// ---- live screenshot

TEST_F(MaintenanceWindow, ScreenshotRefusesNoDeviceAndEmulators)
{
    // An emulator serial gets the same notice as no device. Neither sends an adb call nor creates
    // the temp folder.
    for (const QString &serial : {QString(), QStringLiteral("emulator-5554")}) {
        RecordingDialogs dialogs;
        CliboxHelperClass::SetCurrentDevice(serial);
        ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_PrintDevScreen));
        const QList<RecordingDialogs::Call> m = dialogs.Messages();
        ASSERT_EQ(m.size(), 1) << serial.toStdString();
        EXPECT_EQ(m[0].text, QStringLiteral("请先选择一个非模拟器的设备"));
        EXPECT_EQ(m[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(m[0].icon, MsgIcon::Information);
    }
    EXPECT_TRUE(stub_->Calls().isEmpty());
    EXPECT_FALSE(QFile::exists(stub_->Folder() + QStringLiteral("/temp")));
}

// The stub's pull writes nothing: the picture is not found, so nothing opens, the box copy stays, and the user
// is told.
TEST_F(MaintenanceWindow, ScreenshotEmptiesTempAndKeepsTheBoxCopyWhenNoPictureArrives)
{
    // Records file URLs the window asks to open, instead of opening them; Stop ends recording
    // before the check.
    UrlRecorder opened({QStringLiteral("file")});
    const QString temp = stub_->Folder() + QStringLiteral("/temp");
    // An old picture and a nested folder prove the temp folder is emptied recursively but kept as
    // a folder.
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/old/deeper")));
    WriteFile(temp + QStringLiteral("/20240101000000000.png"), "old");
    WriteFile(temp + QStringLiteral("/old/deeper/x"), "old");

    CliboxHelperClass::SetCurrentDevice(kSerial);
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_PrintDevScreen));
    opened.Stop();

    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    const QList<QStringList> calls = stub_->Calls();
    ASSERT_EQ(calls.size(), 2);
    // The sixth argument of screencap is the device path; its last path segment is the generated
    // name. value returns empty if the argument is absent, which then fails the pattern check.
    const QString name = calls[0].value(5).section(u'/', -1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}\\.png$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(calls[0], (QStringList{"-s", kSerial, "shell", "screencap", "-p", "/sdcard/" + name}));
    // The pull targets the local temp folder. No remove command follows, which is why the copy on
    // the box stays.
    EXPECT_EQ(calls[1], (QStringList{"-s", kSerial, "pull", "/sdcard/" + name, temp}));
    EXPECT_TRUE(opened.Opened().isEmpty());
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].text, QStringLiteral("实时截图时发生错误: 没有取回截图 ") + temp + u'/' + name);
    EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(m[0].icon, MsgIcon::Error);
    // The error dialog is shown without an owner window.
    EXPECT_FALSE(m[0].hadOwner);
}

TEST_F(MaintenanceWindow, ScreenshotThatCannotPrepareTempIsReported)
{
    // "temp" is a file: it can be neither emptied nor created as a folder.
    WriteFile(stub_->Folder() + QStringLiteral("/temp"), "not a folder");
    CliboxHelperClass::SetCurrentDevice(kSerial);
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_PrintDevScreen));
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].text.startsWith(QStringLiteral("实时截图时发生错误: "))) << m[0].text.toStdString();
    EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
    EXPECT_FALSE(m[0].hadOwner);
    // Temp is prepared before any adb call, so the failure leaves the stub untouched.
    EXPECT_TRUE(stub_->Calls().isEmpty());
}

// ---- file manager

TEST_F(MaintenanceWindow, FileManagerGenerationFollowsTheApiLevel)
{
    // With both generations present, the log shows which one the API level chose.
    AddCompanion(QStringLiteral("MorvaneFile"));
    AddCompanion(QStringLiteral("MorvaneFileV2"));
    CliboxHelperClass::SetCurrentDevice(kSerial);
    const struct {
        const char *level;
        QString program;
    } rows[] = {{"22", "MorvaneFile"}, {"23", "MorvaneFileV2"}, {"30", "MorvaneFileV2"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.level);
        QFile::remove(LogPath());
        QFile::remove(stub_->LogPath());
        // An exact-args rule answers getprop with the given sdk level. The escaped \\n becomes a
        // JSON newline between the property lines.
        stub_->SetRules(QByteArray(R"([{"args": "-s 10.0.0.2:5555 shell getprop", "stdout": )")
                        + "\"[ro.build.version.release]: [x]\\n[ro.build.version.sdk]: [" + row.level
                        + "]\\n[ro.product.model]: [m]\\n\"}]");
        ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_morvanefile));
        ASSERT_TRUE(WaitForLaunches(1));
        // The companion starts with no arguments, in a session of its own.
        EXPECT_EQ(Launches(), (QList<QStringList>{{row.program, "own-session"}}));
        EXPECT_EQ(stub_->Calls(), (QList<QStringList>{{"-s", kSerial, "shell", "getprop"}}));
    }
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

TEST_F(MaintenanceWindow, FileManagerWithoutDeviceReportsTheApiLevel)
{
    AddCompanion(QStringLiteral("MorvaneFile"));
    AddCompanion(QStringLiteral("MorvaneFileV2"));
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_morvanefile));
    // The query still runs, with " -s " alone.
    EXPECT_EQ(stub_->Calls(), (QList<QStringList>{{"-s", "shell", "getprop"}}));
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    // The query's output has no sdk line, so the window shows "Error: " followed by
    // ExtractApiVersion's failure text, and starts nothing.
    EXPECT_EQ(m[0].text, QStringLiteral("Error: 无法解析API版本"));
    EXPECT_EQ(m[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(m[0].icon, MsgIcon::Error);
    QTest::qWait(200);
    EXPECT_TRUE(Launches().isEmpty());
}

TEST_F(MaintenanceWindow, MissingFileManagerIsAStartFailure)
{
    // A prefix rule matches any arguments that begin with this text. Level 22 selects MorvaneFile,
    // which is absent from the work folder.
    stub_->SetRules(R"([{"prefix": "-s 10.0.0.2:5555 shell getprop", "stdout": "[ro.build.version.sdk]: [22]\n"}])");
    CliboxHelperClass::SetCurrentDevice(kSerial);
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_morvanefile));
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].text.startsWith(QStringLiteral("无法启动 ./MorvaneFile: "))) << m[0].text.toStdString();
    EXPECT_GT(m[0].text.size(), QStringLiteral("无法启动 ./MorvaneFile: ").size());
    EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(m[0].icon, MsgIcon::Error);
}

// ---- app manager and virtual remote

TEST_F(MaintenanceWindow, CompanionsStartWithoutArgumentsInTheirOwnSessionEachPress)
{
    AddCompanion(QStringLiteral("MorvaneAppX"));
    AddCompanion(QStringLiteral("MorvaneRemote"));
    CliboxHelperClass::SetCurrentDevice(kSerial);
    // Two presses of each button must start two separate processes each, with no adb call made.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_apkManger));
        ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_remote));
    }
    ASSERT_TRUE(WaitForLaunches(4));
    // The extra wait lets any unexpected fifth start reach the log before it is read.
    QTest::qWait(100);
    // Sorting removes the dependence on the order in which separate processes write the log.
    EXPECT_EQ(Sorted(Launches()), Sorted({{"MorvaneAppX", "own-session"},
                                          {"MorvaneAppX", "own-session"},
                                          {"MorvaneRemote", "own-session"},
                                          {"MorvaneRemote", "own-session"}}));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
    EXPECT_TRUE(stub_->Calls().isEmpty());
}

TEST_F(MaintenanceWindow, CompanionFailures)
{
    // The remote needs a device; the app manager does not.
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_remote));
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_apkManger));
    CliboxHelperClass::SetCurrentDevice(kSerial);
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_remote));
    // A file that is there but cannot run fails like a missing one.
    WriteFile(work_.filePath("MorvaneAppX"), "no interpreter line, no execute bit");
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_apkManger));

    // Messages in press order: remote without a device, then the missing app manager. Then the
    // missing remote with a device, then the unrunnable app manager.
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[0].text, QStringLiteral("未选择任何设备"));
    const QString appX = launchers::kAppManagerFailure, remote = launchers::kRemoteFailure;
    EXPECT_TRUE(m[1].text.startsWith(appX) && m[1].text.size() > appX.size()) << m[1].text.toStdString();
    EXPECT_TRUE(m[2].text.startsWith(remote) && m[2].text.size() > remote.size()) << m[2].text.toStdString();
    EXPECT_TRUE(m[3].text.startsWith(appX) && m[3].text.size() > appX.size()) << m[3].text.toStdString();
    for (const auto &call : m) {
        EXPECT_EQ(call.caption, QStringLiteral("错误"));
        EXPECT_EQ(call.icon, MsgIcon::Error);
    }
    // Checks the shared failure prefixes themselves, so the startsWith checks above test the real
    // texts.
    EXPECT_EQ(QStringLiteral("启动 MorvaneAppX 时发生错误："), appX);
    EXPECT_EQ(QStringLiteral("启动 MorvaneRemote 时发生错误："), remote);
    EXPECT_TRUE(Launches().isEmpty());
}

// ---- scripts in a terminal window

TEST_F(MaintenanceWindow, BatchInstallPassesItsFixedText)
{
    AddScript(QStringLiteral("InstallAPKs.sh"));
    for (const QString &serial : {QString(), kSerial}) {
        QFile::remove(LogPath());
        CliboxHelperClass::SetCurrentDevice(serial);
        ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_installApks));
        // The terminal logs before it execs the script, so its record comes first; the script gets
        // only the fixed text, whatever the serial.
        ASSERT_TRUE(WaitForLaunches(2));
        EXPECT_EQ(Launches(), (QList<QStringList>{
                                  {"terminal", "-e", "/bin/sh", work_.filePath("InstallAPKs.sh"), "您的参数"},
                                  {"InstallAPKs.sh", "您的参数"},
                              }));
    }
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

TEST_F(MaintenanceWindow, OwnToolsGetTheSerialAndTheirText)
{
    AddScript(QStringLiteral("DiyTools.sh"));
    const struct {
        QString serial;
        QStringList args;
    } rows[] = {
        {QStringLiteral("192.168.1.198:5555"), {"192.168.1.198:5555", "test"}},
        {QString(), {"", "test"}},
        {QStringLiteral("a b'$(touch pwned)"), {"a b'$(touch pwned)", "test"}},
    };
    for (const auto &row : rows) {
        QFile::remove(LogPath());
        CliboxHelperClass::SetCurrentDevice(row.serial);
        ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->buttonDiyTool));
        ASSERT_TRUE(WaitForLaunches(2));
        // The second record is the script's own line: its name, the serial and "test".
        EXPECT_EQ(Launches().value(1), QStringList{"DiyTools.sh"} + row.args) << row.serial.toStdString();
    }
    EXPECT_FALSE(QFile::exists(work_.filePath("pwned")));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

TEST_F(MaintenanceWindow, MissingScriptsOpenNoTerminal)
{
    CliboxHelperClass::SetCurrentDevice(kSerial);
    // Neither script exists in the work folder, so each button reports its own start failure and
    // no terminal opens.
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_installApks));
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->buttonDiyTool));
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 2);
    EXPECT_TRUE(m[0].text.startsWith(QStringLiteral("启动 InstallAPKs.sh 时发生错误: "))) << m[0].text.toStdString();
    EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(m[1].text.startsWith(QStringLiteral("启动 DiyTools.sh 时发生错误: "))) << m[1].text.toStdString();
    EXPECT_GT(m[1].text.size(), launchers::kDiyFailure.size()) << "the cause is named";
    EXPECT_EQ(m[1].caption, QStringLiteral("错误"));
    QTest::qWait(200);
    EXPECT_TRUE(Launches().isEmpty());
}

// ---- terminal companion and web links

TEST_F(MaintenanceWindow, TerminalButtonStartsTheCompanionWithItsText)
{
    // MorvaneTerm is placed in the stub adb's folder, not the current folder.
    WriteFile(stub_->Folder() + QStringLiteral("/MorvaneTerm"), kCompanionStandIn, true);
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_cmdshell));
    ASSERT_TRUE(WaitForLaunches(1));
    // The companion's arguments are MyTermArguments' command line, split by Windows command-line
    // rules, followed by the session note.
    EXPECT_EQ(Launches().first(),
              QStringList{"MorvaneTerm"}
                  + platform::SplitWindowsCommandLine(SystemStandardIO::MyTermArguments(QStringLiteral("echo . ")))
                  + QStringList{"own-session"});
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

// Without the companion the button says why, in the tab's style, instead of printing it where nobody looks.
TEST_F(MaintenanceWindow, MissingTerminalCompanionIsReported)
{
    ASSERT_NO_FATAL_FAILURE(Click(window_->tabPage1->button_cmdshell));
    // The report arrives asynchronously, so the test waits for the dialog first.
    ASSERT_TRUE(dialogs_.WaitForCalls(1));
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].text.startsWith(QStringLiteral("启动命令行过程中发生错误: MorvaneTerm")))
        << m[0].text.toStdString();
    EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(m[0].icon, MsgIcon::Error);
    QTest::qWait(100);
    EXPECT_TRUE(Launches().isEmpty());
}

TEST_F(MaintenanceWindow, LinksOpenTheSitePages)
{
    UrlRecorder opened({QStringLiteral("https")});
    // label3 is clicked before label1, so the community page must be opened before the feedback
    // page.
    QTest::mouseClick(window_->bottomRow->label3, Qt::LeftButton);
    QTest::mouseClick(window_->bottomRow->label1, Qt::LeftButton);
    opened.Stop();
    EXPECT_EQ(opened.Opened(), (QList<QUrl>{launchers::CommunityAddress(), launchers::FeedbackAddress()}));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}
