/*
 * Runs adb commands through adb::Run in three ways (output captured, detached, in a visible
 * console) and turns start failures and time-outs into exceptions. It also starts an external
 * terminal program and empties folders. Clearing walks entries with opendir and lstat in name
 * order and throws std::runtime_error with the errno text at the first failure. File deletion goes
 * through removeFile, so tests can replace unlink; folder removal always uses rmdir.
 */
#include "shell/systemstandardio.h"

#include "adb/runner.h"
#include "adb/selector.h"
#include "platform/dialogs.h"
#include "platform/printout.h"
#include "platform/process.h"
#include "platform/quoting.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::function<int(const QByteArray &)> unlinkOverride;

int removeFile(const QByteArray &path)
{
    return unlinkOverride ? unlinkOverride(path) : ::unlink(path.constData());
}

// Example: "cannot delete '/tmp/a/b': Permission denied".
[[noreturn]] void fail(const char *what, const QByteArray &path, int err)
{
    throw std::runtime_error(std::string(what) + " '" + path.toStdString() + "': " + std::strerror(err));
}

struct Entry {
    QByteArray path;
    bool isDir;
};

// Entries of dir in name order; symbolic links count as files, whatever they point to.
std::vector<Entry> entriesOf(const QByteArray &dir)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        fail("cannot open folder", dir, errno);
    std::vector<Entry> entries;
    while (dirent *e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        const QByteArray path = dir + '/' + e->d_name;
        struct stat st {};
        // lstat does not follow links, so a link to a folder is deleted as a file and its target
        // is left alone.
        if (::lstat(path.constData(), &st) != 0)
            continue; // gone meanwhile
        entries.push_back({path, S_ISDIR(st.st_mode)});
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting by path bytes makes the deletion order, and so the
    // first failure reported, repeatable.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });
    return entries;
}

// Depth first: a folder is removed only after its contents. A throw leaves the tree partly
// deleted.
void removeTree(const QByteArray &dir)
{
    for (const Entry &e : entriesOf(dir)) {
        if (e.isDir)
            removeTree(e.path);
        else if (removeFile(e.path) != 0)
            fail("cannot delete", e.path, errno);
    }
    if (::rmdir(dir.constData()) != 0)
        fail("cannot delete folder", dir, errno);
}

} // namespace

QString SystemStandardIO::MyTermArguments(const QString &text)
{
    // "adb devices" gives "/C prompt $G & adb devices & cmdhelp.bat ".
    return QStringLiteral("/C prompt $G & ") + text + QStringLiteral(" & cmdhelp.bat ");
}

QString SystemStandardIO::AdbCMDBackground(const QString &prefix, const QString &command, const QString &selector,
                                           MissingAdb missing)
{
    Q_UNUSED(prefix); // every caller passes ""; there is no interpreter here to run a prefix
    const adb::Result run = adb::Run(command, selector);
    // With any other MissingAdb value, a run with notFound set goes on to the checks below.
    if (run.notFound && missing == MissingAdb::EmptyOutput) {
        std::fputs((run.error + u'\n').toUtf8().constData(), stderr);
        return {};
    }
    // The message is printed first. A time-out throws adb::TimeLimitReached carrying both the
    // message and the raw error; every other start failure throws std::runtime_error.
    if (!run.started || run.timedOut) {
        const QString message = QStringLiteral("执行adb命令时发生异常：") + run.error;
        platform::PrintOut(message);
        if (run.timedOut)
            throw adb::TimeLimitReached(message, run.error);
        throw std::runtime_error(message.toStdString());
    }
    // No exit code is checked: a started run that was not timed out returns its output.
    return run.output;
}

void SystemStandardIO::AdbCMDBackgroundNoReturn(const QString &prefix, const QString &command, const QString &selector)
{
    Q_UNUSED(prefix);
    // Detached: returns without waiting for adb. A missing adb is only reported on standard error,
    // never thrown.
    const adb::Result run = adb::Run(command, selector, {adb::Mode::Detached});
    if (run.notFound) {
        std::fputs((run.error + u'\n').toUtf8().constData(), stderr);
        return;
    }
    if (!run.started)
        throw std::runtime_error(run.error.toStdString());
}

void SystemStandardIO::AdbCMD(const QString &command, const QString &selector)
{
    const adb::Result run = adb::Run(command, selector, {adb::Mode::Console});
    if (!run.started)
        throw std::runtime_error(run.error.toStdString());
}

void SystemStandardIO::NoDeviceConnected()
{
    platform::ShowMessage(QStringLiteral("No device connected. Please connect a device and select it.\t"),
                          QStringLiteral("Error - No device connected"), platform::MsgButtons::OK,
                          platform::MsgIcon::Error);
}

void SystemStandardIO::MyTerm(const QString &text)
{
    const QString program = platform::FindExecutable(QStringLiteral("MorvaneTerm"), {platform::ProgramFolder()});
    // Preset so an empty search result reports "not found"; StartDetached replaces it with its own
    // reason when starting fails.
    QString error = QStringLiteral("MorvaneTerm: 在程序文件夹和 PATH 中都没有找到");
    // newSession is true, so the terminal keeps running after the workbench ends.
    if (program.isEmpty()
        || platform::StartDetached(program, platform::SplitWindowsCommandLine(MyTermArguments(text)), true, &error)
               < 0) {
        const QString message = QStringLiteral("启动命令行过程中发生错误: ") + error;
        platform::PrintOut(message);
        platform::ShowMessage(message, QStringLiteral("错误"), platform::MsgButtons::OK, platform::MsgIcon::Error);
    }
}

void SystemStandardIO::ClearFolderContents(const QString &folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    const std::vector<Entry> entries = entriesOf(dir);
    // Files go first, then subfolders; the folder itself is kept. A failing file throws before any
    // subfolder is touched.
    for (const Entry &e : entries) {
        if (!e.isDir && removeFile(e.path) != 0)
            fail("cannot delete", e.path, errno);
    }
    for (const Entry &e : entries) {
        if (e.isDir)
            removeTree(e.path);
    }
}

void SystemStandardIO::SetUnlinkForTests(std::function<int(const QByteArray &path)> fn)
{
    // An empty function restores ::unlink.
    unlinkOverride = std::move(fn);
}
