/*
 * Keeps the selected device serial and a table of before-execute handlers in file-level globals,
 * each behind its own mutex. Execute runs a snapshot of the handlers, rewrites a leading "adb " to
 * aim at the device read at that moment, and hands the line to ToolBoxCLi::Execute.
 */
#include "shell/cliboxhelperclass.h"

#include "adb/selector.h"

#include "shell/toolboxcli.h"

#include <QMutex>

#include <map>

namespace {
QMutex deviceMutex;
QString currentDevice;

QMutex handlersMutex;
// Ordered by id, and ids only grow, so handlers run in the order they were added.
std::map<int, std::function<void()>> beforeExecute;
// Ids start at 1 and are never handed out twice, so a stale id removes nothing.
int nextHandlerId = 1;
} // namespace

QString CliboxHelperClass::CurrentDevice()
{
    QMutexLocker lock(&deviceMutex);
    return currentDevice;
}

void CliboxHelperClass::SetCurrentDevice(const QString &serial)
{
    QMutexLocker lock(&deviceMutex);
    currentDevice = serial;
}

QString CliboxHelperClass::ReplaceFirstOccurrence(const QString &text, const QString &search,
                                                  const QString &replacement)
{
    const qsizetype at = text.indexOf(search, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    QString result = text;
    // The matched text's own casing is dropped: "ADB devices" with search "adb " and replacement
    // "adb -s X " gives "adb -s X devices".
    result.replace(at, search.size(), replacement);
    return result;
}

QString CliboxHelperClass::DeviceLine(const QString &line, bool insertDevice, const QString &device)
{
    static const QString adb = QStringLiteral("adb ");
    // A blank serial (as adb::IsBlankSerial judges it) or a line with leading blanks before "adb "
    // is passed through unchanged.
    if (!insertDevice || adb::IsBlankSerial(device) || !line.startsWith(adb, Qt::CaseInsensitive))
        return line;
    // The line starts with "adb ", so the first match is at 0: "Adb shell ls" with device "emu1"
    // becomes "adb -s emu1 shell ls".
    return ReplaceFirstOccurrence(line, adb, QStringLiteral("adb -s ") + device + u' ');
}

void CliboxHelperClass::Execute(const QString &line, bool insertDevice)
{
    std::map<int, std::function<void()>> handlers;
    {
        QMutexLocker lock(&handlersMutex);
        // The handlers run on a copy, outside the lock. A handler may then add or remove handlers
        // without blocking on the mutex it would otherwise hold, and such changes take effect from
        // the next Execute.
        handlers = beforeExecute;
    }
    for (auto &[id, h] : handlers)
        h();
    ToolBoxCLi::Execute(DeviceLine(line, insertDevice, CurrentDevice()));
}

int CliboxHelperClass::AddBeforeExecute(std::function<void()> handler)
{
    QMutexLocker lock(&handlersMutex);
    const int id = nextHandlerId++;
    beforeExecute.emplace(id, std::move(handler));
    return id;
}

void CliboxHelperClass::RemoveBeforeExecute(int id)
{
    QMutexLocker lock(&handlersMutex);
    beforeExecute.erase(id);
}
