// Maintenance actions end to end: an offscreen main window, the real adb client and server, and the simulated
// box, whose service log shows what reached it. Runs inside a private network namespace (registered with
// netns-run).
#include "e2e_support.h"
#include "mainwin.h"
#include "platform/process.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "url_recorder.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QRegularExpression kPictureName(QStringLiteral("^\\d{17}\\.png$"));

class MaintenanceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        UsePrivateServer(env_, adb_);
        // The program folder (no adb in it: the one on PATH runs) has a blank in its name; the workbench is
        // started from another folder.
        ASSERT_TRUE(dirs_.isValid());
        program_ = dirs_.path() + QStringLiteral("/program folder");
        cwd_ = dirs_.path() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(program_) && QDir().mkpath(cwd_));
        platform::SetProgramFolder(program_);
        oldCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cwd_));
        opened_ = std::make_unique<UrlRecorder>(QStringList{QStringLiteral("file")});
        ASSERT_TRUE(adb_.startServer()) << adb_.error().toStdString();
    }

    void TearDown() override
    {
        opened_.reset();
        if (window_) {
            EXPECT_TRUE(window_->workers.WaitAll(60000));
        }
        window_.reset();
        ForgetWorkbenchState();
        QDir::setCurrent(oldCwd_);
        box_.reset();
        adb_.stopServer();
        env_.Restore();
    }

    void StartBox(const QString &profile = QString())
    {
        ASSERT_TRUE(StartConnectedBox(adb_, box_, QStringLiteral("normal"), profile));
        CliboxHelperClass::SetCurrentDevice(box_->serial());
        window_ = std::make_unique<MainWin>();
    }

    bool BoxWasAskedFor(const QStringList &services) const
    {
        return WaitUntil([&] {
            const QStringList seen = box_->services();
            for (const QString &s : services)
                if (!seen.contains(s))
                    return false;
            return true;
        });
    }

    QString Temp() const { return program_ + QStringLiteral("/temp"); }
    QStringList TempEntries() const { return QDir(Temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // Takes a screenshot and returns the picture's name (the only entry of temp).
    QString Screenshot()
    {
        window_->tabPage1->button_PrintDevScreen->click();
        EXPECT_TRUE(window_->workers.WaitAll(60000));
        const QStringList entries = TempEntries();
        EXPECT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
        return entries.value(0);
    }

    simbox::AdbSandbox adb_;
    std::unique_ptr<simbox::SimBox> box_;
    RecordingDialogs dialogs_;
    std::unique_ptr<UrlRecorder> opened_;
    std::unique_ptr<MainWin> window_;
    QTemporaryDir dirs_;
    QString program_, cwd_, oldCwd_;
    EnvGuard env_;
};

} // namespace

// The six commands reach the box in their order, and the message follows what the box answered: a box without
// root refuses the remount in its own words, a root box unlocks.
TEST_F(MaintenanceEndToEnd, UnlockReachesTheBoxInOrderAndReportsItsAnswer)
{
    const struct {
        bool root;
        QString text, caption;
    } cases[] = {
        {false, QStringLiteral("操作失败: "), QStringLiteral("错误")},
        {true, QStringLiteral("成功解锁system分区"), QStringLiteral("提示")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.root ? "root box" : "box without root");
        const QString profile =
            simbox::SimBox::makeProfile(dirs_.filePath(c.root ? "root" : "plain"), {{QStringLiteral("root"), c.root}});
        ASSERT_FALSE(profile.isEmpty());
        const qsizetype before = dialogs_.Messages().size();
        ASSERT_NO_FATAL_FAILURE(StartBox(profile));
        window_->tabPage1->buttonRemount->click();
        ASSERT_TRUE(window_->workers.WaitAll(60000));
        const QStringList unlock{
            QStringLiteral("shell:echo 1 > /sys/class/remount/need_remount"),
            QStringLiteral("remount:"),
            QStringLiteral("shell:mount -o remount,rw /"),
            QStringLiteral("shell:mount -o remount,rw /system"),
            QStringLiteral("shell:mount -o remount,rw /vendor"),
            QStringLiteral("shell:mount -o remount,rw /dev/block/system"),
        };
        QStringList asked = box_->services();
        asked.removeIf([&](const QString &s) { return !unlock.contains(s); });
        EXPECT_EQ(asked, unlock);
        const QList<RecordingDialogs::Call> m = dialogs_.Messages().mid(before);
        ASSERT_EQ(m.size(), 1);
        EXPECT_TRUE(m[0].text.startsWith(c.text)) << m[0].text.toStdString();
        EXPECT_EQ(m[0].caption, c.caption);
        if (!c.root) {
            EXPECT_TRUE(m[0].text.contains(QStringLiteral("Not running as root"))) << m[0].text.toStdString();
            EXPECT_TRUE(m[0].text.contains(QStringLiteral("mount: Permission denied"))) << m[0].text.toStdString();
        }
        EXPECT_TRUE(window_->tabPage1->groupBox11->isEnabled());
        window_.reset();
    }
}

TEST_F(MaintenanceEndToEnd, RebootsReachTheBox)
{
    const struct {
        const char *button;
        QString service;
    } rows[] = {{"button21", QStringLiteral("shell:reboot update")},
                {"btnfastboot", QStringLiteral("reboot:fastboot")}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button);
        ASSERT_NO_FATAL_FAILURE(StartBox()); // each reboot leaves adb for good: a fresh box
        dialogs_.QueueMessageResult(platform::MsgResult::Yes);
        (row.button == std::string("button21") ? window_->tabPage3->button21 : window_->tabPage3->btnfastboot)->click();
        EXPECT_TRUE(BoxWasAskedFor({row.service})) << box_->services().join(u'\n').toStdString();
        EXPECT_TRUE(adb_.waitForState(box_->serial(), QStringLiteral("offline")));
    }
}

TEST_F(MaintenanceEndToEnd, ScreenshotLandsInTheProgramFoldersTempAndOpens)
{
    ASSERT_NO_FATAL_FAILURE(StartBox());
    const QString first = Screenshot();
    ASSERT_TRUE(kPictureName.match(first).hasMatch()) << first.toStdString();
    const QString local = Temp() + u'/' + first;
    EXPECT_EQ(ReadAll(local), ReadAll(simbox::SimBox::defaultProfile() + QStringLiteral("/screen.png")));
    EXPECT_EQ(opened_->Opened(), (QList<QUrl>{QUrl::fromLocalFile(local)}));
    EXPECT_TRUE(QDir(cwd_).isEmpty()) << "nothing lands in the folder the workbench was started from";

    // Captured, copied, then removed from the box.
    const QStringList services = box_->services();
    const qsizetype captured = services.indexOf(QStringLiteral("shell:screencap -p /sdcard/") + first);
    const qsizetype received = services.indexOf(QStringLiteral("sync:RECV /sdcard/") + first);
    const qsizetype removed = services.indexOf(QStringLiteral("shell:rm /sdcard/") + first);
    EXPECT_TRUE(captured >= 0 && captured < received && received < removed) << services.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(box_->hostPath(QStringLiteral("/sdcard/") + first)));

    // A second screenshot empties temp first: only the newest picture is left.
    const QString second = Screenshot();
    EXPECT_NE(second, first);
    EXPECT_EQ(opened_->Opened().size(), 2);
    EXPECT_EQ(opened_->Opened().value(1), QUrl::fromLocalFile(Temp() + u'/' + second));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

// Two clicks in a row: the second screenshot waits for the first, so neither empties temp under the other. Both
// pictures open, both box copies are removed, and the newest alone stays in temp.
TEST_F(MaintenanceEndToEnd, OverlappingScreenshotsDoNotSpoilEachOther)
{
    ASSERT_NO_FATAL_FAILURE(StartBox());
    window_->tabPage1->button_PrintDevScreen->click();
    window_->tabPage1->button_PrintDevScreen->click();
    ASSERT_TRUE(window_->workers.WaitAll(60000));
    ASSERT_EQ(opened_->Opened().size(), 2);
    const QString first = opened_->Opened()[0].fileName(), second = opened_->Opened()[1].fileName();
    EXPECT_NE(first, second);
    EXPECT_EQ(TempEntries(), QStringList{second});
    const QStringList services = box_->services();
    for (const QString &name : {first, second})
        EXPECT_TRUE(services.contains(QStringLiteral("shell:rm /sdcard/") + name)) << name.toStdString();
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}

// A box without /sdcard cannot write the capture: the pull finds nothing to copy, nothing opens, nothing is
// removed, and the message says why, in adb's words.
TEST_F(MaintenanceEndToEnd, ScreenshotThatNeverArrivesOpensNothingAndSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profile = simbox::SimBox::makeProfile(dir.path() + QStringLiteral("/nosd"),
                                                        QJsonObject{{QStringLiteral("dirs"), QJsonArray()}});
    ASSERT_FALSE(profile.isEmpty());
    QDir(profile + QStringLiteral("/files/sdcard")).removeRecursively();
    ASSERT_NO_FATAL_FAILURE(StartBox(profile));

    window_->tabPage1->button_PrintDevScreen->click();
    ASSERT_TRUE(window_->workers.WaitAll(60000));
    EXPECT_TRUE(TempEntries().isEmpty()) << TempEntries().join(u' ').toStdString();
    EXPECT_TRUE(opened_->Opened().isEmpty());
    const QStringList services = box_->services();
    EXPECT_TRUE(services.filter(QStringLiteral("sync:STAT /sdcard/")).size() == 1)
        << services.join(u'\n').toStdString();
    EXPECT_TRUE(services.filter(QStringLiteral("shell:rm ")).isEmpty()) << services.join(u'\n').toStdString();
    const QList<RecordingDialogs::Call> m = dialogs_.Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].text.startsWith(QStringLiteral("实时截图时发生错误: 没有取回截图 ") + Temp() + u'/'))
        << m[0].text.toStdString();
    EXPECT_TRUE(m[0].text.contains(QStringLiteral("does not exist"))) << m[0].text.toStdString();
    EXPECT_EQ(m[0].caption, QStringLiteral("错误"));
}

// The file manager asks the box for its API level (28 on the default box) and starts the second generation.
TEST_F(MaintenanceEndToEnd, FileManagerFollowsTheBoxApiLevel)
{
    const QString log = cwd_ + QStringLiteral("/../started.log");
    for (const QString &name : {QStringLiteral("MorvaneFile"), QStringLiteral("MorvaneFileV2")}) {
        QFile f(cwd_ + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$(basename \"$0\") $#\" >> '" + QFile::encodeName(log) + "'\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    ASSERT_NO_FATAL_FAILURE(StartBox());
    window_->tabPage1->button_morvanefile->click();
    ASSERT_TRUE(window_->workers.WaitAll(60000));
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(log).endsWith('\n'); }));
    EXPECT_EQ(ReadAll(log), QByteArray("MorvaneFileV2 0\n"));
    EXPECT_TRUE(box_->services().contains(QStringLiteral("shell:getprop")));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
}
