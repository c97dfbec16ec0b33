// The maintenance commands, as adb receives them, and the command tree's screenshot line, run through /bin/sh.
#include "adb/maintenance.h"
#include "adb_argv.h"
#include "shell/systemstandardio.h"
#include "wait_until.h"
#include "windows_command_texts.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Maintenance, UnlockSetIsSixCommandsInOrderWithTheDeviceFirst)
{
    // UnlockCommands returns the command texts without a device; the selector is added only when a
    // line is turned into a background call or into adb's argv.
    const QStringList commands = adb::maintenance::UnlockCommands();
    EXPECT_EQ(commands, (QStringList{
                            QStringLiteral("shell \"echo 1 > /sys/class/remount/need_remount\""),
                            QStringLiteral("remount"),
                            QStringLiteral("shell \"mount -o remount,rw /\""),
                            QStringLiteral("shell \"mount -o remount,rw /system\""),
                            QStringLiteral("shell \"mount -o remount,rw /vendor\""),
                            QStringLiteral("shell \"mount -o remount,rw /dev/block/system\""),
                        }));
    // The Windows form of the first line, and what reaches adb: the shell command stays one argument.
    EXPECT_EQ(windows_texts::BackgroundArguments(QString(), commands.first(),
                                                 adb::DeviceSelector(QStringLiteral("10.0.0.2:5555"))),
              QStringLiteral("/C  adb  -s 10.0.0.2:5555 shell \"echo 1 > /sys/class/remount/need_remount\""));
    // The same serial as the Windows check above, so both forms of the first row can be compared.
    const QString serial = QStringLiteral("10.0.0.2:5555");
    // The escaped quotes around each shell command disappear in the argv, and the text inside them
    // stays one argument, blanks and the redirection included.
    const QList<QStringList> expected{
        {"-s", serial, "shell", "echo 1 > /sys/class/remount/need_remount"},
        {"-s", serial, "remount"},
        {"-s", serial, "shell", "mount -o remount,rw /"},
        {"-s", serial, "shell", "mount -o remount,rw /system"},
        {"-s", serial, "shell", "mount -o remount,rw /vendor"},
        {"-s", serial, "shell", "mount -o remount,rw /dev/block/system"},
    };
    // Checks the commands row by row against expected, numbering rows from 1 in the failure text.
    for (qsizetype i = 0; i < commands.size(); ++i)
        EXPECT_EQ(AdbArgv(commands.at(i), serial), expected.at(i)) << "row " << i + 1;
}

TEST(Maintenance, ScreenshotCommands)
{
    const QString name = QStringLiteral("20240315143025123.png");
    EXPECT_EQ(adb::maintenance::CaptureCommand(name),
              QStringLiteral("shell screencap -p /sdcard/20240315143025123.png"));
    // The double blank after rm is part of the expected text, and the argv below shows it yields
    // no empty argument: "shell rm  /sdcard/x.png" becomes shell, rm, /sdcard/x.png.
    EXPECT_EQ(adb::maintenance::RemoveCommand(name), QStringLiteral("shell rm  /sdcard/20240315143025123.png"));
    EXPECT_EQ(AdbArgv(adb::maintenance::RemoveCommand(name), QStringLiteral("s1")),
              (QStringList{"-s", "s1", "shell", "rm", "/sdcard/20240315143025123.png"}));
    // The local folder is one argument, blanks, quotes and a trailing backslash included.
    for (const QString &folder : {QStringLiteral("/opt/wb/temp"), QStringLiteral("/home/u/my tools/temp"),
                                  QStringLiteral("/tmp/a \"b\"/temp"), QStringLiteral("/tmp/odd\\")}) {
        // Each folder has to come back unchanged as the last element, even "/tmp/odd\" with its
        // trailing backslash.
        EXPECT_EQ(AdbArgv(adb::maintenance::PullCommand(name, folder), QStringLiteral("s1")),
                  (QStringList{"-s", "s1", "pull", "/sdcard/20240315143025123.png", folder}))
            << folder.toStdString();
    }
}

TEST(Maintenance, AdbShellArgumentsKeepTheSerialWhole)
{
    EXPECT_EQ(adb::maintenance::ShellArguments(QStringLiteral("192.168.1.198:5555")),
              (QStringList{"-s", "192.168.1.198:5555", "shell"}));
    // A serial holding a semicolon and a command is still passed as the one argument after -s,
    // never split into more words.
    EXPECT_EQ(adb::maintenance::ShellArguments(QStringLiteral("a; rm -rf ~")),
              (QStringList{"-s", "a; rm -rf ~", "shell"}));
}

// The chosen file name reaches /bin/sh as one literal word: run the real shell on the quoted text.
TEST(MaintenanceScreenshot, ChosenPathCannotRunAnything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every hostile name tries "touch ran", and the shell's working directory is this folder, so
    // any name whose text runs as a command leaves this file behind.
    const QString canary = dir.filePath(QStringLiteral("ran"));
    const QStringList names = {
        QStringLiteral("with blank.png"),          QStringLiteral("a;touch ran;.png"),
        QStringLiteral("$(touch ran).png"),        QStringLiteral("`touch ran`.png"),
        QStringLiteral("it's $HOME & more|x.png"), QStringLiteral("line\nbreak.png"),
        QStringLiteral("-leading dash"),           QStringLiteral("截图 $x.png"),
    };
    for (const QString &name : names) {
        const QString target = dir.filePath(name);
        const QString line = adb::maintenance::ScreenshotCommandLine(target);
        // The prefix check guarantees that the replace below finds the adb part, so the script
        // differs from the real line only there.
        ASSERT_TRUE(line.startsWith(QStringLiteral("adb exec-out screencap -p > "))) << line.toStdString();
        // Same shell line, with a stand-in for adb that writes PNG bytes to its standard output.
        QString script = line;
        // The remaining redirection sends printf's bytes to the quoted target, so the file exists
        // with exactly PNGDATA only if the shell read the whole path as one word.
        script.replace(QStringLiteral("adb exec-out screencap -p"), QStringLiteral("printf PNGDATA"));
        QProcess shell;
        // Relative names such as "ran" in an injected touch resolve here, next to the canary path.
        shell.setWorkingDirectory(dir.path());
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(shell.waitForFinished(kEventWaitMs));
        EXPECT_EQ(shell.exitCode(), 0) << name.toStdString() << shell.readAllStandardError().toStdString();
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(written.readAll(), QByteArray("PNGDATA")) << name.toStdString();
        // The canary is checked after every name, so the first name that runs a command is the one
        // reported.
        EXPECT_FALSE(QFile::exists(canary)) << name.toStdString();
    }
}
