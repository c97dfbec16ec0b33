// adb commands that read a box's facts, with the extractors that pick values out of what they print: the reading
// of the home tab (namespace deviceinfo) and the information buttons of the viewer (namespace information).
// Everything here is pure: the handlers run the commands and hand the outputs to these functions.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace adb::deviceinfo {

// A failure of an extraction or a conversion that ends the step it happens in. The message is shown to the
// user after the step's own prefix.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// ---- command texts (the part after "adb" and the device selector) ---------------------------------------
inline const QString kGetpropCommand = QStringLiteral("shell getprop");
inline const QString kCpuMaxFreqCommand =
    QStringLiteral("shell cat /sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
inline const QString kCpuInfoCommand = QStringLiteral("shell cat /proc/cpuinfo");
inline const QString kMemTotalCommand = QStringLiteral("shell \"cat /proc/meminfo | grep MemTotal\"");
inline const QString kGlesCommand = QStringLiteral("shell \"dumpsys SurfaceFlinger | grep GLES\"");
inline const QString kBlockListCommand = QStringLiteral("shell ls /sys/class/block/");

QString MacAddressCommand(const QString &interfaceName); // "shell cat /sys/class/net/<if>/address"
QString PropertyCommand(const QString &key);             // "shell getprop <key>"
QString StorageSizeCommand(const QString &device);       // "shell cat /sys/class/block/<dev>/size"

// The home-screen picture: "shell screencap -p /sdcard/" + name, then " pull /sdcard/" + name + " " + the local
// path (quoted so that it reaches adb as one argument whatever it holds), then "shell rm /sdcard/" + name.
QString ScreencapCommand(const QString &fileName);
QString PullCommand(const QString &fileName, const QString &localPath);
QString RemoveCommand(const QString &fileName);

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

} // namespace adb::deviceinfo

namespace adb::information {

inline const QString kChipCodeCommand = QStringLiteral("shell \" cat /proc/device-tree/amlogic-dt-id \"");
inline const QString kPartitionTableCommand = QStringLiteral("shell cat /proc/cmdline");
inline const QString kFlashSizeCommand = QStringLiteral("shell busybox fdisk -l /dev/block/mmcblk0  ");
inline const QString kBootLogCommand = QStringLiteral("shell \" dmesg  \"");
inline const QString kBuildPropCommand = QStringLiteral("shell \"cat /system/build.prop \"");
inline const QString kPropertyListCommand = QStringLiteral("shell \"getprop \"");
inline const QString kChipModelCommand = QStringLiteral("shell cat /proc/msp/sys");
inline const QString kEmmcSizeCommand = QStringLiteral("shell  \" dmesg | grep  GiB  \"");
inline const QString kEmmcCidCommand = QStringLiteral("shell  \" cat /sys/block/mmcblk0/device/cid  \"");
inline const QString kAndroidVersionCommand = QStringLiteral("shell  getprop ro.build.version.release");

// "shell " + the device command in double quotes (the device command is one argument; the box's shell splits
// it). Only for the fixed commands of this program.
QString WrapShellCommand(const QString &deviceCommand);

// The device commands of "当前应用", tried in order until one prints something: release "13..." has one, every
// other release (and "erro") three.
QStringList CurrentAppCommands(const QString &androidVersion);

// The chip-model output is shown only when it holds this marker.
bool IsChipModelOutput(const QString &output);
// The eMMC texts are shown only when the first output holds "GiB"; they are joined with nothing between.
bool IsEmmcSizeOutput(const QString &output);

} // namespace adb::information
