// One-shot adb runs (captured, fire-and-forget, in a visible terminal), the no-device message, the terminal
// companion start and folder clearing. adb is started directly with argv, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class SystemStandardIO {
public:
    SystemStandardIO() = delete;

    // Runs adb hidden and returns its whole standard output (UTF-8); its standard error goes to the workbench's
    // own. Blocks the calling thread. A missing adb gives "" and a line on stderr, or, with MissingAdb::Fails,
    // fails like the rest. Failures are printed on stdout ("执行adb命令时发生异常：...") and thrown as
    // std::runtime_error; a run ended at its time limit as adb::TimeLimitReached. Callers pass an empty prefix.
    enum class MissingAdb { EmptyOutput, Fails };
    static QString AdbCMDBackground(const QString &prefix, const QString &command, const QString &selector,
                                    MissingAdb missing = MissingAdb::EmptyOutput);
    // Starts the same adb run with its output on /dev/null and returns at once; the child is reaped.
    static void AdbCMDBackgroundNoReturn(const QString &prefix, const QString &command, const QString &selector);
    // Runs adb in the user's terminal emulator, which ends with a key prompt; blocks until it has closed.
    // Throws std::runtime_error when no terminal can be started.
    static void AdbCMD(const QString &command, const QString &selector);
    // Modal error box: no device connected.
    static void NoDeviceConnected();
    // Starts the terminal companion MorvaneTerm (program folder, then PATH) detached; does not wait. A failure is
    // printed on stdout and shown in an error box ("启动命令行过程中发生错误: ...").
    static void MyTerm(const QString &text);
    // Deletes every entry directly inside folder (files and links first, then subfolders with their contents)
    // and keeps the folder. Links are removed, never followed. The first failure stops the emptying and is
    // thrown as std::runtime_error; a missing folder throws too.
    static void ClearFolderContents(const QString &folder);

    // The terminal companion's argument text (split by Windows command-line rules into its argv).
    static QString MyTermArguments(const QString &text);

    // Test seam: replaces unlink() for ClearFolderContents; return 0 or -1 with errno set. nullptr restores it.
    static void SetUnlinkForTests(std::function<int(const QByteArray &path)> fn);
};
