// Command texts and output parsing of the information buttons, the text viewer's commands, app install and
// removal, the installed-apps list and file transfer. QtCore only: the handlers in debugtab.cpp, hometab.cpp
// and managetab.cpp call these and only run and show what they return.
//
// Command texts are the part after "adb" (and after the device selector); the runner splits them into argv by
// Windows command-line rules. Every local path, device path and package name is quoted so that it arrives as
// exactly one argument whatever it holds; text that ends up in a line the box's shell reads is also quoted for
// that shell.
#pragma once

#include <QString>
#include <QStringList>

namespace devicecommands {

// ---- information buttons
inline const QString kChipCodeCommand = QStringLiteral("shell \" cat /proc/device-tree/amlogic-dt-id \"");
inline const QString kPartitionTableCommand = QStringLiteral("shell cat /proc/cmdline");
inline const QString kFlashSizeCommand = QStringLiteral("shell busybox fdisk -l /dev/block/mmcblk0  ");
inline const QString kBootLogCommand = QStringLiteral("shell \" dmesg  \"");
inline const QString kBuildPropCommand = QStringLiteral("shell \"cat /system/build.prop \"");
inline const QString kGetpropCommand = QStringLiteral("shell \"getprop \"");
inline const QString kChipModelCommand = QStringLiteral("shell cat /proc/msp/sys");
inline const QString kEmmcSizeCommand = QStringLiteral("shell  \" dmesg | grep  GiB  \"");
inline const QString kEmmcCidCommand = QStringLiteral("shell  \" cat /sys/block/mmcblk0/device/cid  \"");
inline const QString kAndroidVersionCommand = QStringLiteral("shell  getprop ro.build.version.release");

// What GetAndroidVersion answers without a device.
inline const QString kNoVersion = QStringLiteral("erro");

// "shell " + the device command in double quotes (the device command is one argument; the box's shell splits
// it). Only for the fixed commands of this program.
QString WrapShellCommand(const QString &deviceCommand);

// The device commands of "当前应用", tried in order until one prints something: release "13..." has one, every
// other release (and "erro") three.
QStringList CurrentAppCommands(const QString &androidVersion);

// True when the serial is empty or only white space.
bool IsBlankSerial(const QString &serial);

// The chip-model output is shown only when it holds this marker.
bool IsChipModelOutput(const QString &output);
// The eMMC texts are shown only when the first output holds "GiB"; they are joined with nothing between.
bool IsEmmcSizeOutput(const QString &output);

// ---- apps
inline const QString kInstalledAppsCommand = QStringLiteral("shell \"pm list packages -3 \"");

// The package names of a "pm list packages" output, in printed order. Lines end in LF or CRLF (one "\r"
// before the "\n" is dropped); empty lines are skipped; of each line the text after the first ":" up to the
// next ":" (or the end) is the name; lines without ":" are skipped; names holding a double quote or one of
// & | < > ^ % are left out. Nothing is trimmed.
QStringList ParseInstalledPackages(const QString &output);

// One argument in double quotes by Windows command-line rules: backslashes before a quote and at the end are
// doubled and inner quotes escaped, so the runner's splitter gives back exactly this text as one element.
QString QuoteArgument(const QString &argument);

QString InstallCommand(const QString &apkPath);
QString UninstallCommand(const QString &packageName);

// The text of the result box of an install or uninstall. adb 29 prints a failed install only on its standard
// error (its standard output then holds just "Performing Streamed Install"): when adb failed (exit code not
// 0), the error text follows the output and the box is an error box. An output line beginning "Failure ["
// (the package manager's verdict, which adb 29 prints for a failed removal with exit code 0) is a failure too.
struct AppResult {
    QString text;
    bool failed = false;
};
AppResult ComposeAppResult(const QString &output, const QString &errors, int exitCode);

// ---- files
// "push -p SRC  DST" and "pull -p FROM  TO": two blanks between the quoted paths.
QString PushCommand(const QString &localSource, const QString &deviceFolder);
QString PullCommand(const QString &devicePath, const QString &localFolder);

// The text as one word of a POSIX shell line: in single quotes, an inner ' written as '\''.
QString ShellQuote(const QString &text);

// Folder lists ("ls -l ... -F") for the send side (two blanks after "-l") and the fetch side (one blank). The
// folder reaches the box's shell as one quoted word.
QString PushFolderListCommand(const QString &deviceFolder);
QString PullFolderListCommand(const QString &deviceFolder);

// The send browse pre-fills a single blank as the name, so confirming it inside a folder returns the folder's
// path + "/ ": that gives the folder's path. Any other path is returned unchanged.
QString SendSourceFromDialog(const QString &chosenPath);

} // namespace devicecommands
