// The device-information commands and the extractors that pick values out of what they print, fed with
// outputs as a box prints them.
#include "adb/deviceinfo.h"
#include "deviceinfo_fixture.h"

#include <gtest/gtest.h>

using namespace adb::deviceinfo;
namespace info = adb::information;

TEST(DeviceInfoExtract, PropertyValues)
{
    // A key found in the fixture output returns the text inside its value brackets.
    EXPECT_EQ(ExtractProperty(kGetprop, QStringLiteral("ro.product.model")), QStringLiteral("M302A Box"));
    // A longer key that begins with the same text is not taken for it.
    EXPECT_EQ(ExtractProperty(kGetprop, QStringLiteral("ro.build.version.sdk")), QStringLiteral("28"));
    // An absent key yields an empty string, not an error.
    EXPECT_EQ(ExtractProperty(kGetprop, QStringLiteral("ro.product.brand")), QString());
    // Empty values do not match; blanks inside a value are kept; keys are case-sensitive.
    EXPECT_EQ(ExtractProperty(QStringLiteral("[ro.serialno]: []\n"), QStringLiteral("ro.serialno")), QString());
    // Two blanks inside the brackets come back untouched, so values are not trimmed.
    EXPECT_EQ(ExtractProperty(QStringLiteral("[ro.serialno]: [  ]\n"), QStringLiteral("ro.serialno")),
              QStringLiteral("  "));
    EXPECT_EQ(ExtractProperty(QStringLiteral("[RO.SERIALNO]: [X]\n"), QStringLiteral("ro.serialno")), QString());
    EXPECT_EQ(ExtractProperty(QString(), QStringLiteral("ro.serialno")), QString());
}

TEST(DeviceInfoExtract, CpuAbi)
{
    EXPECT_EQ(ExtractCpuAbi(kGetprop), QStringLiteral("arm64-v8a"));
    // Every blank inside the value is removed, not only the outer ones, so " armeabi - v7a "
    // becomes "armeabi-v7a".
    EXPECT_EQ(ExtractCpuAbi(QStringLiteral("[ro.product.cpu.abi]: [ armeabi - v7a ]")), QStringLiteral("armeabi-v7a"));
    // A key that merely begins with the abi key's name is not taken for it.
    EXPECT_EQ(ExtractCpuAbi(QStringLiteral("[ro.product.cpu.abilist]: [arm64-v8a]")), QString());
}

TEST(DeviceInfoExtract, MemTotalInMegabytes)
{
    // The kB figure is divided by 1024 and truncated: 2037620 / 1024 = 1989.86 gives 1989, 2048
    // gives 2, 1023 gives 0 and 2147483647 gives 2097151. The key is case-sensitive, and the kB
    // unit is required, with or without a blank before it.
    const Case cases[] = {
        {"meminfo line", QStringLiteral("MemTotal:        2037620 kB\n"), QStringLiteral("1989")},
        {"no blank before unit", QStringLiteral("MemTotal:2048kB"), QStringLiteral("2")},
        {"remainder dropped", QStringLiteral("MemTotal: 1023 kB"), QStringLiteral("0")},
        {"largest 32-bit value", QStringLiteral("MemTotal: 2147483647 kB"), QStringLiteral("2097151")},
        {"no line", QStringLiteral("MemFree: 1000 kB\n"), QString()},
        {"other case", QStringLiteral("memtotal: 1000 kB\n"), QString()},
        {"no unit", QStringLiteral("MemTotal: 1000\n"), QString()},
        {"empty output", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractMemTotal(c.input), c.expected) << c;
    // 2147483648 is one past the largest 32-bit signed value; instead of a text the call throws
    // Error.
    EXPECT_THROW(ExtractMemTotal(QStringLiteral("MemTotal: 2147483648 kB")), Error);
}

TEST(DeviceInfoExtract, GpuRenderer)
{
    // The renderer is the second comma-separated field after "GLES:", trimmed of blanks. A line
    // with only two fields yields nothing, so a third field must follow.
    const Case cases[] = {
        {"mali", QStringLiteral("GLES: ARM, Mali-G31, OpenGL ES 3.2 v1.r20p0-01rel0\n"), QStringLiteral("Mali-G31")},
        {"blanks around fields", QStringLiteral("GLES :  Qualcomm ,  Adreno (TM) 650 , OpenGL ES 3.2"),
         QStringLiteral("Adreno (TM) 650")},
        {"no third field", QStringLiteral("GLES: ARM, Mali-450 MP\n"), QString()},
        {"no GLES line", QStringLiteral("Display 0 HWC layers:\n"), QString()},
        {"empty output", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractGpuDetails(c.input), c.expected) << c;
}

TEST(DeviceInfoExtract, MacAddress)
{
    // Only six colon-separated hex pairs match, found anywhere in the text and returned in their
    // own letter case. Dashes, five groups or an error message give an empty string.
    const Case cases[] = {
        {"lower case kept", QStringLiteral("00:1a:2b:3c:4d:5e\n"), QStringLiteral("00:1a:2b:3c:4d:5e")},
        {"inside text", QStringLiteral("[ro.boot.macaddr]: [AA:BB:CC:DD:EE:0F]"), QStringLiteral("AA:BB:CC:DD:EE:0F")},
        {"dashes", QStringLiteral("00-1a-2b-3c-4d-5e"), QString()},
        {"five groups", QStringLiteral("00:1a:2b:3c:4d"), QString()},
        {"missing file", QStringLiteral("cat: /sys/class/net/wlan0/address: No such file or directory"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractMacAddress(c.input), c.expected) << c;
}

TEST(DeviceInfoExtract, ProcessorCount)
{
    const QString arm = QStringLiteral("Processor\t: AArch64 Processor rev 4 (aarch64)\n"
                                       "processor\t: 0\nBogoMIPS\t: 48.00\n\n"
                                       "processor\t: 1\n\nprocessor\t: 2\n\nprocessor\t: 3\n"
                                       "Hardware\t: Amlogic\n");
    // Counts case-sensitive occurrences of "processor": the capitalised "Processor" header is
    // skipped, leaving the four numbered entries.
    EXPECT_EQ(CountProcessors(arm), 4);
    // Occurrences are counted, not lines: two words run together give 2.
    EXPECT_EQ(CountProcessors(QStringLiteral("processorprocessor")), 2);
    EXPECT_EQ(CountProcessors(QString()), 0);
}

TEST(DeviceInfoFrequency, CLocale)
{
    // The value is read as kHz and shown in GHz with two decimals: 1800000 gives 1.80 and 1512000
    // (1.512) gives 1.51. The C locale accepts group commas but not a decimal comma, no group
    // separators are written (18000.00), and text that does not parse, NaN, or 1e39, too large for
    // single precision, gives N/A.
    const Case cases[] = {
        {"kHz with line end", QStringLiteral("1800000\n"), QStringLiteral("1.80")},
        {"rounds to two decimals", QStringLiteral("1512000"), QStringLiteral("1.51")},
        // 1.995 as a single-precision number lies just above the half.
        {"single precision", QStringLiteral("1995000"), QStringLiteral("2.00")},
        {"sign, exponent, white space", QStringLiteral(" \t+1.8e6\r\n"), QStringLiteral("1.80")},
        {"group separators accepted", QStringLiteral("1,800,000"), QStringLiteral("1.80")},
        {"no group separators written", QStringLiteral("18000000000"), QStringLiteral("18000.00")},
        {"unreadable file", QStringLiteral("cat: cpuinfo_max_freq: No such file or directory\n"),
         QStringLiteral("N/A")},
        {"empty output", QString(), QStringLiteral("N/A")},
        {"too large", QStringLiteral("1e39"), QStringLiteral("N/A")},
        {"not a number", QStringLiteral("nan"), QStringLiteral("N/A")},
        {"decimal comma", QStringLiteral("1800000,5"), QStringLiteral("N/A")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatCpuMaxFrequency(c.input, QLocale::c()), c.expected) << c;
}

TEST(DeviceInfoFrequency, DecimalCommaLocale)
{
    // In the German locale the dot is the group separator and the comma the decimal mark:
    // "1.800.000" reads as 1800000, "1800000,4" still rounds to 1,80, and "1.8e6" is rejected.
    const QLocale german(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {"kHz", QStringLiteral("1800000\n"), QStringLiteral("1,80")},
        {"group separators accepted", QStringLiteral("1.800.000"), QStringLiteral("1,80")},
        {"decimal comma read", QStringLiteral("1800000,4"), QStringLiteral("1,80")},
        {"no group separators written", QStringLiteral("18000000000"), QStringLiteral("18000,00")},
        {"decimal point is not this format", QStringLiteral("1.8e6"), QStringLiteral("N/A")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatCpuMaxFrequency(c.input, german), c.expected) << c;
}

TEST(DeviceInfoStorage, SizeInMegabytes)
{
    // The count is divided by 2048 and halves round away from zero: 15269888 / 2048 = 7456
    // exactly, 1024 gives 0.5 and so 1, 5120 gives 2.5 and so 3, 1023 gives 0. Only the first run
    // of digits is read, so "size 4096 of 8192" gives 2.
    const struct {
        const char *name;
        QString output;
        std::optional<QString> expected;
    } cases[] = {
        {"sector count", QStringLiteral("15269888\n"), QStringLiteral("7456")},
        {"half rounds up", QStringLiteral("1024"), QStringLiteral("1")},
        {"one and a half", QStringLiteral("3072"), QStringLiteral("2")},
        {"two and a half rounds away from zero", QStringLiteral("5120"), QStringLiteral("3")},
        {"under a half", QStringLiteral("1023"), QStringLiteral("0")},
        {"first digits taken", QStringLiteral("size 4096 of 8192"), QStringLiteral("2")},
        {"largest 64-bit count", QStringLiteral("9223372036854775807"), QStringLiteral("4503599627370496")},
        {"count too large", QStringLiteral("9223372036854775808"), std::nullopt},
        {"refused", QStringLiteral("cat: /sys/class/block/mmcblk0/size: Permission denied"), std::nullopt},
        {"missing", QStringLiteral("cat: /sys/class/block/mmcblk9/size: No such file or directory"), std::nullopt},
        {"no digits", QStringLiteral("unknown"), std::nullopt},
        {"empty output", QString(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseStorageSize(c.output), c.expected) << c.name;
}

// The pull command as adb receives it: the local path is one argument whatever characters it holds.
TEST(DeviceInfoPicture, PullPathReachesAdbAsOneArgument)
{
    const QString name = QStringLiteral("20261214153000123.png");
    for (const QString &path : {QStringLiteral("/tmp/20261214153000123.png"), QStringLiteral("/tmp/my temp/x.png"),
                                QStringLiteral("/tmp/a  b\tc/x.png"), QStringLiteral("/tmp/say \"hi\"/x.png"),
                                QStringLiteral("/tmp/back\\slash \\\"q/x.png"), QStringLiteral("/tmp/end in\\"),
                                QStringLiteral("/tmp/&|<>^%;$(x)/x.png")}) {
        // The selector text starts with a blank and splits into "-s" and the serial ahead of the
        // command; the remote path is /sdcard/ plus the file name, whatever the local path holds.
        EXPECT_EQ(adb::Arguments(PullCommand(name, path), QStringLiteral(" -s 127.0.0.1:6101")),
                  (QStringList{QStringLiteral("-s"), QStringLiteral("127.0.0.1:6101"), QStringLiteral("pull"),
                               QStringLiteral("/sdcard/") + name, path}))
            << path.toStdString();
    }
}

TEST(DeviceCommands, InformationTextsAreExact)
{
    // Blanks and quotes count: each of these reaches the box as written.
    EXPECT_EQ(info::kChipCodeCommand, QStringLiteral("shell \" cat /proc/device-tree/amlogic-dt-id \""));
    EXPECT_EQ(info::kFlashSizeCommand, QStringLiteral("shell busybox fdisk -l /dev/block/mmcblk0  "));
    EXPECT_EQ(info::kBootLogCommand, QStringLiteral("shell \" dmesg  \""));
    EXPECT_EQ(info::kEmmcSizeCommand, QStringLiteral("shell  \" dmesg | grep  GiB  \""));
    EXPECT_EQ(info::kAndroidVersionCommand, QStringLiteral("shell  getprop ro.build.version.release"));
    // Split by Windows rules, the double-quoted part becomes one argument that keeps its inner
    // leading and trailing blanks.
    EXPECT_EQ(Argv(info::kChipCodeCommand), (QStringList{"shell", " cat /proc/device-tree/amlogic-dt-id "}));
    // The given text is wrapped in double quotes after "shell" and a single blank.
    EXPECT_EQ(info::WrapShellCommand("dumpsys activity | grep 'mResumed'"),
              QStringLiteral("shell \"dumpsys activity | grep 'mResumed'\""));
}

TEST(DeviceCommands, CurrentAppCommandsByRelease)
{
    const QStringList only13{"dumpsys activity | grep 'topResumedActivity'"};
    const QStringList others{"dumpsys activity | grep 'mResumedActivity'", "dumpsys activity | grep 'mResumed'",
                             "dumpsys activity | grep 'mFocusedActivity'"};
    const struct {
        QString version;
        QStringList expected;
    } cases[] = {
        {"13", only13}, {"13.1", only13}, {"130", only13}, {"12", others},
        {"14", others}, {"erro", others}, {"", others},    {"1", others},
    };
    for (const auto &c : cases)
        EXPECT_EQ(info::CurrentAppCommands(c.version), c.expected) << c.version.toStdString();
}

TEST(DeviceCommands, OutputMarkersAreCaseSensitive)
{
    // The markers "CHIP_VERSION" and "GiB" match only with exactly this letter case.
    EXPECT_TRUE(info::IsChipModelOutput("CHIP_VERSION: Hi3798MV300\n"));
    EXPECT_FALSE(info::IsChipModelOutput("chip_version: x"));
    EXPECT_TRUE(info::IsEmmcSizeOutput("[    1.2] mmcblk0: mmc0:0001 8GTF4R 7.28 GiB\n"));
    EXPECT_FALSE(info::IsEmmcSizeOutput("7.28 gib"));
}
