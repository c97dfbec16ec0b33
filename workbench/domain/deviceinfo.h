// Device information: the composers that build the exact label texts of the home tab from what the commands and
// extractors of adb/deviceinfo.h give. Everything here is pure
// (QtCore only, no widgets, no processes): the home tab's reading thread runs the commands and hands the
// outputs to these functions. Device queries that need more than one command take the command runner as a
// callback, so tests can feed outputs and record the commands asked for.
#pragma once

#include "adb/deviceinfo.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace deviceinfo {

using adb::deviceinfo::Error;

// Runs one device command (the text after the device selector) and returns its standard output.
using CommandRunner = std::function<QString(const QString &command)>;

// ---- serial checks ----------------------------------------------------------------------------------------
// The reading button refuses a missing, blank or emulator serial.
bool IsReadableSerial(const QString &serial);
// (Each step of a reading skips its work when the serial is blank: adb::IsBlankSerial.)

// Chinese numeral of a string of decimal digits, place by place ("10" gives "一十", "100" gives "一百十").
// Throws Error for a non-digit character or more than nine digits.
QString GetCountRefundInfoInChinese(const QString &digits);

// ---- device queries (each runs its commands through the runner) --------------------------------------------
QString GetCpuMaxFrequency(const CommandRunner &run, const QLocale &locale = QLocale::system());
int GetCpuCoreCount(const CommandRunner &run);
// Upper-case address of one interface, or empty.
QString GetMacAddress(const CommandRunner &run, const QString &interfaceName);
// Upper-case address from the first boot property that holds one, or empty.
QString GetMacFromProperties(const CommandRunner &run);
// A failure of the run gives none, except a run ended at its time limit (adb::TimeLimitReached), which is
// thrown: the box is not answering at all.
std::optional<QString> GetStorageSize(const CommandRunner &run, const QString &device);

// ---- composers: the exact label texts ---------------------------------------------------------------------
struct IdentityTexts {
    QString model;
    QString androidVersion;
    QString api;
    QString serialNumber;
};
IdentityTexts ComposeIdentity(const QString &getpropOutput);

// Throws Error when the core count has no numeral.
QString ComposeCpuText(const QString &abi, int coreCount, const QString &frequency);
// None when MemTotal was not found (the label keeps its text).
std::optional<QString> ComposeRamText(const QString &memTotalMb);
// The GPU line counts twice the CPU cores. Throws Error when that count has no numeral.
QString ComposeGpuText(const QString &renderer, int cpuCoreCount);

// The MAC label: the interfaces wlan0 then eth0 (shown without a leading blank), then the boot properties
// (shown with one); none when nothing was found. Stops running commands at the first address found.
std::optional<QString> ChooseMacText(const CommandRunner &run);

// The operator province of the box's own serial number property, when it has at least 32 characters and
// names a province; none otherwise.
std::optional<QString> ComposeZoneText(const QString &getpropOutput);

// The texts the flash label receives, in order, from the /sys/class/block listing; the last one stays.
// Sizes are asked for through the runner; a failure inside a size query only means "no size".
QStringList ComposeFlashTexts(const QString &blockListing, const CommandRunner &run);

// ---- home-screen picture ----------------------------------------------------------------------------------
// yyyyMMddHHmmsszzz.png of the given local time.
QString PictureFileName(const QDateTime &localTime);
} // namespace deviceinfo
