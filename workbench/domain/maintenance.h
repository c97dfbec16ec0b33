// Maintenance decisions that need no window: which serials the buttons accept, the two reboots' texts and the
// screenshot's file name (the commands are in adb/maintenance.h). hometab_maintenance.cpp and debugtab.cpp run
// what these return and show the texts.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace maintenance {

// ---- partition unlock
// The unlock button does nothing for a missing or blank serial.
bool IsUnlockSerial(const QString &serial);
// What the box answered to the unlock set: success only when its answers say so (adb remount reports that it
// succeeded, or the remount of /system printed nothing, as mount does when it works); otherwise refusal holds
// the box's own words, each different line once, in the order they came.
struct UnlockVerdict {
    bool unlocked = false;
    QString refusal;
};
// answers: the output (standard output and error together) of each command of the unlock set, in its order.
UnlockVerdict JudgeUnlock(const QStringList &answers);

// ---- reboots
struct RebootAction {
    QString confirmation; // asked with Yes / No
    QString command;      // the adb command text
    QString message;      // shown after sending
};
RebootAction UpdateModeReboot();
RebootAction FastbootReboot();

// ---- screenshot
// A screenshot needs a selected device that is not an emulator ("emulator" anywhere, case-sensitive).
bool IsScreenshotSerial(const QString &serial);
// The local time formatted "yyyyMMddHHmmssfff" + ".png".
QString ScreenshotFileName(const QDateTime &localTime);

} // namespace maintenance
