// The reading thread of the main window with a scripted adb that needs no network: the clean-up of the screen
// picture fails, which ends the whole reading.
#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

TEST(DeviceInfoWindow, FailedPictureCleanupEndsTheReading)
{
    // The temporary folder becomes the program folder, so the workbench starts this script as its
    // adb.
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // An adb that answers nothing and "pulls" a folder with a file in it, which cannot be removed as a file.
    const QString adb = program.filePath(QStringLiteral("adb"));
    {
        QFile script(adb);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each call appends its arguments to adb.log next to the script. For "-s serial pull src
        // dst" the third argument is pull and the fifth is the local destination, which becomes a
        // folder.
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$*\" >> \"$0.log\"\n"
                     "if [ \"$3\" = pull ]; then mkdir -p \"$5/inside\"; fi\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    platform::SetProgramFolder(program.path());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    QTemporaryDir temp;
    // TMPDIR points the folder that receives the picture at temp, so the error text can be matched
    // by that path. The runner's value is put back at the end.
    qputenv("TMPDIR", temp.path().toLocal8Bit());

    // The recorder is created before the window and kept until after it, so it records the
    // messages shown from the reading thread.
    RecordingDialogs dialogs;
    {
        MainWin window;
        window.bottomRow->label_zone->setText(QStringLiteral("old"));
        window.tabPage1->textBoxFlash->setText(QStringLiteral("old"));
        // A network-style serial passes the guard, unlike the blank and emulator serials of the
        // next test.
        CliboxHelperClass::SetCurrentDevice(QStringLiteral("127.0.0.1:6101"));
        window.tabPage1->button_ReadDevInfo->click();
        // This waits for the reading thread to end; a reading still running after kEventWaitMs
        // fails the test.
        ASSERT_TRUE(window.workers.WaitAll(kEventWaitMs));

        const QList<RecordingDialogs::Call> messages = dialogs.Messages();
        // The failed clean-up is reported once, and nothing is reported after it.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("获取设备信息时出现异常: ") + temp.path()))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].caption, QString());
        EXPECT_EQ(messages[0].icon, platform::MsgIcon::None);
        // The message comes from the reading thread by that name, with no caption and no icon.
        EXPECT_EQ(messages[0].thread, QStringLiteral("ReadDevInfoThread"));
        // The zone and flash steps did not run.
        EXPECT_EQ(window.bottomRow->label_zone->text(), QStringLiteral("old"));
        EXPECT_EQ(window.tabPage1->textBoxFlash->text(), QStringLiteral("old"));
    }
    // Process-wide state is cleared once the window is gone, so later tests start with no device
    // and no program folder.
    CliboxHelperClass::SetCurrentDevice(QString());
    platform::SetProgramFolder(QString());
    qputenv("TMPDIR", savedTmp);

    QFile log(adb + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(calls.size(), 2);
    // The last two calls are the screencap and the pull, so nothing reaches adb after the failed
    // clean-up, not even a removal of the picture on the box.
    EXPECT_TRUE(calls.at(calls.size() - 2).startsWith(QStringLiteral("-s 127.0.0.1:6101 shell screencap -p /sdcard/")));
    EXPECT_TRUE(calls.last().startsWith(QStringLiteral("-s 127.0.0.1:6101 pull /sdcard/")))
        << calls.last().toStdString();
}

// The guard runs no adb at all for a missing, blank or emulator serial (not even one that would fail).
TEST(DeviceInfoWindow, GuardStartsNoAdb)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const QString adb = program.filePath(QStringLiteral("adb"));
    {
        QFile script(adb);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // This script only logs, so any call that reaches it creates adb.log.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.log\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    platform::SetProgramFolder(program.path());
    RecordingDialogs dialogs;
    {
        MainWin window;
        // Two blank forms, an emulator serial and a network address whose port part is the
        // emulator word: the guard must turn each of them away.
        for (const QString &serial : {QString(), QStringLiteral(" \t "), QStringLiteral("emulator-5554"),
                                      QStringLiteral("127.0.0.1:emulator")}) {
            CliboxHelperClass::SetCurrentDevice(serial);
            window.tabPage1->button_ReadDevInfo->click();
            // A zero-length wait succeeds only if the click started no worker.
            EXPECT_TRUE(window.workers.WaitAll(0)) << "a reading was started for " << serial.toStdString();
        }
    }
    CliboxHelperClass::SetCurrentDevice(QString());
    platform::SetProgramFolder(QString());

    const QList<RecordingDialogs::Call> messages = dialogs.Messages();
    // Each refused click shows one error box, four in all.
    ASSERT_EQ(messages.size(), 4);
    for (const auto &m : messages) {
        EXPECT_EQ(m.text, QStringLiteral("请先连接设备"));
        EXPECT_EQ(m.caption, QStringLiteral("错误"));
        EXPECT_EQ(m.icon, platform::MsgIcon::Error);
    }
    // No log file means the script never ran.
    EXPECT_FALSE(QFile::exists(adb + QStringLiteral(".log")));
}
