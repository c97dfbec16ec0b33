// The device-information reading end to end: an offscreen main window, the real adb client and server, and the
// simulated box. Runs inside a private network namespace (the test is registered with netns-run).
#include "e2e_support.h"
#include "mainwin.h"
#include "platform/process.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// A private adb server connected to one simulated box, and the process environment pointed at that server
// (the workbench starts adb as its own child, so it inherits HOME and ANDROID_ADB_SERVER_PORT from here).
class DeviceInfoEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        UsePrivateServer(env_, adb_);
        // A temporary folder with blanks in its name: the pulled picture lands there.
        ASSERT_TRUE(tempParent_.isValid());
        temp_ = tempParent_.path() + QStringLiteral("/temp with blanks");
        ASSERT_TRUE(QDir().mkpath(temp_));
        env_.Set("TMPDIR", temp_.toLocal8Bit());
        // The program folder holds no adb: the one on PATH runs.
        platform::SetProgramFolder(tempParent_.path());
        ASSERT_TRUE(adb_.startServer()) << adb_.error().toStdString();
    }

    void TearDown() override
    {
        if (window_)
            window_->workers.WaitAll(60000);
        window_.reset();
        ForgetWorkbenchState();
        box_.reset();
        adb_.stopServer();
        env_.Restore();
    }

    // Starts a box with the profile (empty: the default one) and connects the private server to it.
    void StartBox(const QString &profile = QString())
    {
        ASSERT_TRUE(StartConnectedBox(adb_, box_, QStringLiteral("normal"), profile));
        window_ = std::make_unique<MainWin>();
    }

    // Presses "读取配置" for the serial and waits until the reading has ended.
    void Read(const QString &serial)
    {
        CliboxHelperClass::SetCurrentDevice(serial);
        window_->tabPage1->button_ReadDevInfo->click();
        ASSERT_TRUE(window_->workers.WaitAll(60000)) << "the reading did not end";
    }

    // The shell commands the box ran since `from`, without the service prefix.
    QStringList ShellCommands(qsizetype from = 0) const
    {
        QStringList out;
        for (const QString &s : box_->services().mid(from))
            if (s.startsWith(QLatin1String("shell:")))
                out << s.mid(6);
        return out;
    }

    // Every label of the reading, in the order of the window.
    QStringList LabelTexts() const
    {
        const MainWin &w = *window_;
        return {w.tabPage1->textBoxModel->text(), w.tabPage1->textBoxAndroidVersion->text(),
                w.tabPage1->textBoxApi->text(),   w.tabPage1->textBoxLabelstbid->text(),
                w.tabPage1->textBoxCpu->text(),   w.tabPage1->textBoxRAM->text(),
                w.tabPage1->textBoxGPU->text(),   w.tabPage1->textBoxMAC->text(),
                w.bottomRow->label_zone->text(),  w.tabPage1->textBoxFlash->text()};
    }

    void FillLabels(const QString &text)
    {
        MainWin &w = *window_;
        for (QLabel *l :
             {w.tabPage1->textBoxModel, w.tabPage1->textBoxAndroidVersion, w.tabPage1->textBoxApi,
              w.tabPage1->textBoxLabelstbid, w.tabPage1->textBoxCpu, w.tabPage1->textBoxRAM, w.tabPage1->textBoxGPU,
              w.tabPage1->textBoxMAC, w.bottomRow->label_zone, w.tabPage1->textBoxFlash})
            l->setText(text);
    }

    QStringList TempFiles() const { return QDir(temp_).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    static QString Ghz(double value) { return QLocale::system().toString(value, 'f', 2); }

    simbox::AdbSandbox adb_;
    std::unique_ptr<simbox::SimBox> box_;
    std::unique_ptr<MainWin> window_;
    RecordingDialogs dialogs_;
    QTemporaryDir tempParent_;
    QString temp_;
    EnvGuard env_;
};

const QRegularExpression kPictureName(QStringLiteral("^\\d{17}\\.png$"));

} // namespace

TEST_F(DeviceInfoEndToEnd, DefaultBoxFillsEveryFact)
{
    ASSERT_NO_FATAL_FAILURE(StartBox());
    const qsizetype before = box_->services().size();
    ASSERT_NO_FATAL_FAILURE(Read(box_->serial()));

    EXPECT_EQ(LabelTexts(), (QStringList{
                                QStringLiteral(" TVBOX-S905"),
                                QStringLiteral(" Android 9"),
                                QStringLiteral(" 28"),
                                QStringLiteral(" 00500C21019901A2B3C4D5E6F0001234"),
                                QStringLiteral(" armeabi-v7a 四核 ") + Ghz(1.8) + QStringLiteral("GHz"),
                                QStringLiteral(" 1989 MB"),
                                QStringLiteral(" Mali-G31 八核"),
                                QStringLiteral("00:1A:2B:3C:4D:5F"), // wlan0, before eth0
                                QStringLiteral("广东移动"),
                                QStringLiteral(" 7456 MB"),
                            }));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());

    // The screen picture at the size of the box's screen; no copy left on either side.
    const QPixmap picture = window_->tabPage1->pictureBox1->pixmap();
    EXPECT_EQ(picture.size(), QSize(320, 180));
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();

    // The commands, one after another, in the order of the steps.
    const QStringList shell = ShellCommands(before);
    ASSERT_EQ(shell.size(), 13) << shell.join(u'\n').toStdString();
    const QString capture = shell.at(8).section(u'/', -1);
    ASSERT_TRUE(kPictureName.match(capture).hasMatch()) << shell.at(8).toStdString();
    EXPECT_EQ(shell, (QStringList{
                         QStringLiteral("getprop"),
                         QStringLiteral("getprop"),
                         QStringLiteral("cat /sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"),
                         QStringLiteral("cat /proc/cpuinfo"),
                         QStringLiteral("cat /proc/meminfo | grep MemTotal"),
                         QStringLiteral("dumpsys SurfaceFlinger | grep GLES"),
                         QStringLiteral("cat /proc/cpuinfo"),
                         QStringLiteral("cat /sys/class/net/wlan0/address"),
                         QStringLiteral("screencap -p /sdcard/") + capture,
                         QStringLiteral("rm /sdcard/") + capture,
                         QStringLiteral("getprop"),
                         QStringLiteral("ls /sys/class/block/"),
                         QStringLiteral("cat /sys/class/block/mmcblk0/size"),
                     }))
        << shell.join(u'\n').toStdString();

    // The pull sits between the capture and the removal.
    const QStringList all = box_->services().mid(before);
    const qsizetype captured = all.indexOf(QStringLiteral("shell:screencap -p /sdcard/") + capture);
    const qsizetype received = all.indexOf(QStringLiteral("sync:RECV /sdcard/") + capture);
    const qsizetype removed = all.indexOf(QStringLiteral("shell:rm /sdcard/") + capture);
    EXPECT_TRUE(captured >= 0 && captured < received && received < removed) << all.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(box_->hostPath(QStringLiteral("/sdcard/") + capture)));
}

// A box that lacks most facts: no serial property, no frequency file, no meminfo, no GLES line, no network
// addresses or MAC properties, no storage the reading knows, and no /sdcard (so the capture cannot be written
// and the pull fails). Every label keeps what it showed, except those that are always written.
TEST_F(DeviceInfoEndToEnd, MissingFactsLeaveTheLabels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profile = simbox::SimBox::makeProfile(dir.path() + QStringLiteral("/bare"),
                                                        QJsonObject{{QStringLiteral("dirs"), QJsonArray()}},
                                                        {{QStringLiteral("ro.serialno"), QString()},
                                                         {QStringLiteral("ro.boot.serialno"), QString()},
                                                         {QStringLiteral("ro.boot.mac"), QString()},
                                                         {QStringLiteral("ro.boot.wifimacaddr"), QString()}});
    ASSERT_FALSE(profile.isEmpty());
    const QString files = profile + QStringLiteral("/files");
    for (const char *gone : {"/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "/proc/meminfo", "/sys/class/net",
                             "/sys/class/block/mmcblk0", "/sys/class/block/mmcblk0boot0",
                             "/sys/class/block/mmcblk0boot1", "/sys/class/block/mmcblk0rpmb", "/sdcard"})
        ASSERT_TRUE(QFileInfo(files + QLatin1String(gone)).isDir()
                        ? QDir(files + QLatin1String(gone)).removeRecursively()
                        : QFile::remove(files + QLatin1String(gone)))
            << gone;
    ASSERT_TRUE(QFile::remove(profile + QStringLiteral("/commands.json")));

    ASSERT_NO_FATAL_FAILURE(StartBox(profile));
    FillLabels(QStringLiteral("old"));
    QPixmap old(7, 5);
    old.fill(Qt::green);
    window_->tabPage1->pictureBox1->setPixmap(old);
    const qsizetype before = box_->services().size();
    ASSERT_NO_FATAL_FAILURE(Read(box_->serial()));

    EXPECT_EQ(LabelTexts(), (QStringList{
                                QStringLiteral(" TVBOX-S905"),
                                QStringLiteral(" Android 9"),
                                QStringLiteral(" 28"),
                                QStringLiteral("序列号未知"),
                                QStringLiteral(" armeabi-v7a 四核 "),
                                QStringLiteral("old"),
                                QStringLiteral("  八核"),
                                QStringLiteral("old"),
                                QStringLiteral("old"),
                                QStringLiteral("old"),
                            }));
    EXPECT_TRUE(dialogs_.Calls().isEmpty());
    EXPECT_EQ(window_->tabPage1->pictureBox1->pixmap().size(), QSize(7, 5));
    EXPECT_TRUE(TempFiles().isEmpty());

    // The failed pull leaves nothing to remove: no rm; every MAC source was asked in order.
    const QStringList shell = ShellCommands(before);
    EXPECT_EQ(shell.filter(QRegularExpression(QStringLiteral("^rm "))), QStringList());
    EXPECT_EQ(
        shell.filter(QStringLiteral("address")) + shell.filter(QStringLiteral("getprop ro.")),
        (QStringList{QStringLiteral("cat /sys/class/net/wlan0/address"),
                     QStringLiteral("cat /sys/class/net/eth0/address"), QStringLiteral("getprop ro.boot.wifimacaddr"),
                     QStringLiteral("getprop ro.boot.btmacaddr"), QStringLiteral("getprop ro.boot.macaddr")}));
    EXPECT_EQ(shell.size(), 15) << shell.join(u'\n').toStdString();
}

// A MemTotal that does not fit and a screen file that is no picture: the RAM step reports its failure and the
// reading goes on; the picture stays, and both copies of the capture are removed.
TEST_F(DeviceInfoEndToEnd, FailuresAreReportedAndTheReadingGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profile = simbox::SimBox::makeProfile(dir.path() + QStringLiteral("/faulty"), QJsonObject());
    ASSERT_FALSE(profile.isEmpty());
    QFile meminfo(profile + QStringLiteral("/files/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meminfo.write("MemTotal:        4294967296 kB\n");
    meminfo.close();
    QFile screen(profile + QStringLiteral("/screen.png"));
    ASSERT_TRUE(screen.open(QIODevice::WriteOnly | QIODevice::Truncate));
    screen.write("\x89PNG but not really a picture");
    screen.close();

    ASSERT_NO_FATAL_FAILURE(StartBox(profile));
    FillLabels(QStringLiteral("old"));
    QPixmap old(7, 5);
    old.fill(Qt::green);
    window_->tabPage1->pictureBox1->setPixmap(old);
    const qsizetype before = box_->services().size();
    ASSERT_NO_FATAL_FAILURE(Read(box_->serial()));

    const QList<RecordingDialogs::Call> messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("发生错误："))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("4294967296"))) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(messages[0].icon, platform::MsgIcon::Error);
    EXPECT_FALSE(messages[0].hadOwner);

    const QStringList labels = LabelTexts();
    EXPECT_EQ(labels.at(5), QStringLiteral("old"));      // RAM
    EXPECT_EQ(labels.at(8), QStringLiteral("广东移动")); // zone, after the failure
    EXPECT_EQ(labels.at(9), QStringLiteral(" 7456 MB")); // flash, last
    EXPECT_EQ(window_->tabPage1->pictureBox1->pixmap().size(), QSize(7, 5));
    EXPECT_TRUE(TempFiles().isEmpty());
    const QStringList shell = ShellCommands(before);
    const QStringList capture = shell.filter(QStringLiteral("screencap"));
    ASSERT_EQ(capture.size(), 1);
    const QString name = capture[0].section(u'/', -1);
    EXPECT_TRUE(shell.contains(QStringLiteral("rm /sdcard/") + name));
    EXPECT_FALSE(QFile::exists(box_->hostPath(QStringLiteral("/sdcard/") + name)));
}

// The guard: no device, a blank one, or an emulator: one message and no command at all.
TEST_F(DeviceInfoEndToEnd, GuardRunsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartBox());
    FillLabels(QStringLiteral("old"));
    for (const QString &serial : {QString(), QStringLiteral("   "), QStringLiteral("emulator-5554")}) {
        RecordingDialogs dialogs;
        const qsizetype before = box_->services().size();
        ASSERT_NO_FATAL_FAILURE(Read(serial));
        const QList<RecordingDialogs::Call> messages = dialogs.Messages();
        ASSERT_EQ(messages.size(), 1) << serial.toStdString();
        EXPECT_EQ(messages[0].text, QStringLiteral("请先连接设备"));
        EXPECT_EQ(messages[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(messages[0].icon, platform::MsgIcon::Error);
        EXPECT_TRUE(messages[0].onUiThread);
        EXPECT_EQ(box_->services().size(), before) << serial.toStdString();
    }
    EXPECT_EQ(LabelTexts(), QStringList(10, QStringLiteral("old")));
}
