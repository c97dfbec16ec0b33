// Device information: the commands that read a box's facts, the extractors that pick values out of their
// output, and the composers that build the exact label texts of the home tab. Everything here is pure
// (QtCore only, no widgets, no processes): the home tab's reading thread runs the commands and hands the
// outputs to these functions. Device queries that need more than one command take the command runner as a
// callback, so tests can feed outputs and record the commands asked for.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace DeviceInfo {

// A failure of an extraction or a conversion that ends the step it happens in. The message is shown to the
// user after the step's own prefix.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Runs one device command (the text after the device selector) and returns its standard output.
using CommandRunner = std::function<QString(const QString &command)>;

// ---- command texts ----------------------------------------------------------------------------------------
inline const QString kGetpropCommand = QStringLiteral("shell getprop");
inline const QString kCpuMaxFreqCommand =
    QStringLiteral("shell cat /sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
inline const QString kCpuInfoCommand = QStringLiteral("shell cat /proc/cpuinfo");
inline const QString kMemTotalCommand = QStringLiteral("shell \"cat /proc/meminfo | grep MemTotal\"");
inline const QString kGlesCommand = QStringLiteral("shell \"dumpsys SurfaceFlinger | grep GLES\"");
inline const QString kBlockListCommand = QStringLiteral("shell ls /sys/class/block/");

QString MacAddressCommand(const QString &interfaceName);   // "shell cat /sys/class/net/<if>/address"
QString PropertyCommand(const QString &key);               // "shell getprop <key>"
QString StorageSizeCommand(const QString &device);         // "shell cat /sys/class/block/<dev>/size"

// ---- serial checks ----------------------------------------------------------------------------------------
// The reading button refuses a missing, blank or emulator serial.
bool IsReadableSerial(const QString &serial);
// Each step of a reading skips its work when the serial is missing or blank.
bool IsBlankSerial(const QString &serial);

// ---- extractors (empty text when nothing matches) ---------------------------------------------------------
// Value of "[key]: [value]" in getprop output; the key is a regular expression fragment (its dots match any
// character) and an empty value does not match.
QString ExtractProperty(const QString &output, const QString &key);
// "ro.product.cpu.abi" with every blank removed.
QString ExtractCpuAbi(const QString &output);
// MemTotal in whole MB (kB / 1024, remainder dropped). Throws Error when the kB value does not fit 32 bits.
QString ExtractMemTotal(const QString &output);
// The renderer: the second comma-separated field of the GLES line, trimmed.
QString ExtractGpuDetails(const QString &output);
// The first xx:xx:xx:xx:xx:xx (hex, any case) as it appears in the output.
QString ExtractMacAddress(const QString &output);

// cpuinfo_max_freq (kHz) as GHz with two decimals in the given number format, or "N/A" when the output is
// not a number in that format.
QString FormatCpuMaxFrequency(const QString &output, const QLocale &locale = QLocale::system());
// Non-overlapping, case-sensitive occurrences of "processor".
int CountProcessors(const QString &cpuinfo);
// Size in MB of a block device from its "size" file (512-byte sectors), rounded to the nearest whole number,
// half away from zero; none when the file was refused or holds no usable number.
std::optional<QString> ParseStorageSize(const QString &output);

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
// Never throws: a failure of the run gives none.
std::optional<QString> GetStorageSize(const CommandRunner &run, const QString &device);

// ---- composers: the exact label texts ---------------------------------------------------------------------
struct IdentityTexts
{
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
QString ScreencapCommand(const QString &fileName);
// The pull command; the local path is quoted so that it reaches adb as one argument whatever it holds.
QString PullCommand(const QString &fileName, const QString &localPath);
QString RemoveCommand(const QString &fileName);

} // namespace DeviceInfo
