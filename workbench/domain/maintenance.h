// Maintenance decisions that need no window: which serials the buttons accept, the two reboots' texts and the
// screenshot's file name (the commands are in adb/maintenance.h). hometab_maintenance.cpp and debugtab.cpp run
// what these return and show the texts.
#pragma once

#include <QDateTime>
#include <QString>

namespace maintenance {

// ---- partition unlock
// The unlock button does nothing for a missing or blank serial.
bool IsUnlockSerial(const QString &serial);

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
