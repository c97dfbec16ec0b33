// adb commands for apps and files: the installed-apps list, install and removal with the verdict on what they
// print, sending and fetching files, and the folder lists of both sides.
//
// Every local path, device path and package name is quoted so that it arrives as exactly one argument whatever
// it holds; text that ends up in a line the box's shell reads is also quoted for that shell.
#pragma once

#include <QString>
#include <QStringList>

namespace adb::files {

inline const QString kInstalledAppsCommand = QStringLiteral("shell \"pm list packages -3 \"");

// The package names of a "pm list packages" output, in printed order. Lines end in LF or CRLF (one "\r"
// before the "\n" is dropped); empty lines are skipped; of each line the text after the first ":" up to the
// next ":" (or the end) is the name; lines without ":" are skipped; names holding a double quote or one of
// & | < > ^ % are left out. Nothing is trimmed.
QStringList ParseInstalledPackages(const QString &output);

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

// Folder lists ("ls -l ... -F") for the send side (two blanks after "-l") and the fetch side (one blank). The
// folder reaches the box's shell as one quoted word.
QString PushFolderListCommand(const QString &deviceFolder);
QString PullFolderListCommand(const QString &deviceFolder);

} // namespace adb::files
