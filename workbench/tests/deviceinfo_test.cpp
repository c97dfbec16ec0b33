// Extractors and composers of the device-information reading, fed with command outputs as a box prints them.
#include "adb/deviceinfo.h"
#include "deviceinfo_fixture.h"
#include "domain/cmccsn.h"
#include "domain/deviceinfo.h"
#include "shell/systemstandardio.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace deviceinfo;
using namespace adb::deviceinfo;

namespace {

// A box answering from a table of command outputs; it records every command it is asked for.
struct FakeBox {
    // Outputs are keyed by exact command text. A command missing from the table reads back as an
    // empty string, which the cases use to mean that the box has nothing there.
    QMap<QString, QString> outputs;
    QStringList asked;
    QStringList failing; // commands whose run throws

    // The returned runner captures this box, so the box must outlive every call made through it.
    // Each case builds a fresh box, so asked starts empty.
    CommandRunner runner()
    {
        return [this](const QString &command) {
            // The command is recorded before the failure check, so a command whose run throws
            // still appears in asked.
            asked << command;
            if (failing.contains(command))
                throw std::runtime_error("adb could not be started");
            return outputs.value(command);
        };
    }
};

} // namespace

TEST(DeviceInfoNumeral, PlaceByPlace)
{
    // Per these expectations, every place is named even when its digit is zero (100 gives 一百十, 105
    // gives 一百十五), the leading 一 before 十 is kept, and zero or no digits give an empty text.
    const Case cases[] = {
        {"zero", QStringLiteral("0"), QString()},
        {"empty", QString(), QString()},
        {"eight", QStringLiteral("8"), QStringLiteral("八")},
        {"ten", QStringLiteral("10"), QStringLiteral("一十")},
        {"sixteen", QStringLiteral("16"), QStringLiteral("一十六")},
        {"hundred keeps the place of its zero", QStringLiteral("100"), QStringLiteral("一百十")},
        {"hundred and five", QStringLiteral("105"), QStringLiteral("一百十五")},
        {"six digits", QStringLiteral("123456"), QStringLiteral("一十二万三千四百五十六")},
        {"nine digits", QStringLiteral("123456789"), QStringLiteral("一亿二千三百四十五万六千七百八十九")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetCountRefundInfoInChinese(c.input), c.expected) << c;

    // Ten digits are one place too many. Anything other than plain ASCII digits (a letter, a sign,
    // a leading blank, a full-width digit) must throw Error rather than give a partial text.
    for (const QString &bad : {QStringLiteral("1234567890"), QStringLiteral("12a"), QStringLiteral("-1"),
                               QStringLiteral(" 1"), QStringLiteral("１")})
        EXPECT_THROW(GetCountRefundInfoInChinese(bad), Error) << bad.toStdString();
}

TEST(DeviceInfoCompose, Identity)
{
    // Each property value comes back behind one leading blank, and the Android version also gets
    // the word Android in front of the number.
    const IdentityTexts full = ComposeIdentity(kGetprop);
    EXPECT_EQ(full.model, QStringLiteral(" M302A Box"));
    EXPECT_EQ(full.androidVersion, QStringLiteral(" Android 9"));
    EXPECT_EQ(full.api, QStringLiteral(" 28"));
    EXPECT_EQ(full.serialNumber, QStringLiteral(" 00500100000000000000000000000123"));

    // With no listing the prefixes still appear, but the serial falls back to a fixed unknown text
    // that has no leading blank.
    const IdentityTexts empty = ComposeIdentity(QString());
    EXPECT_EQ(empty.model, QStringLiteral(" "));
    EXPECT_EQ(empty.androidVersion, QStringLiteral(" Android "));
    EXPECT_EQ(empty.api, QStringLiteral(" "));
    EXPECT_EQ(empty.serialNumber, QStringLiteral("序列号未知"));

    // A serial value made only of blanks and tabs counts as missing.
    EXPECT_EQ(ComposeIdentity(QStringLiteral("[ro.serialno]: [ \t ]\n")).serialNumber, QStringLiteral("序列号未知"));
}

TEST(DeviceInfoCompose, CpuGpuAndRam)
{
    // The core count is written in Chinese numerals. A frequency of N/A drops the GHz part but
    // keeps the trailing blank.
    EXPECT_EQ(ComposeCpuText(QStringLiteral("arm64-v8a"), 4, QStringLiteral("1.80")),
              QStringLiteral(" arm64-v8a 四核 1.80GHz"));
    EXPECT_EQ(ComposeCpuText(QStringLiteral("arm64-v8a"), 4, QStringLiteral("N/A")),
              QStringLiteral(" arm64-v8a 四核 "));
    EXPECT_EQ(ComposeCpuText(QString(), 0, QStringLiteral("N/A")), QStringLiteral("  核 "));
    // 1000000000 has ten digits, more than the numeral accepts, so its Error comes through the
    // composer.
    EXPECT_THROW(ComposeCpuText(QStringLiteral("x86"), 1000000000, QStringLiteral("1.80")), Error);

    // The expected core text is twice the given count: 4 gives 八, 8 gives 一十六 and 5 gives 一十.
    EXPECT_EQ(ComposeGpuText(QStringLiteral("Mali-G31"), 4), QStringLiteral(" Mali-G31 八核"));
    EXPECT_EQ(ComposeGpuText(QStringLiteral("Mali-G52"), 8), QStringLiteral(" Mali-G52 一十六核"));
    EXPECT_EQ(ComposeGpuText(QStringLiteral("Mali-450"), 5), QStringLiteral(" Mali-450 一十核"));
    EXPECT_EQ(ComposeGpuText(QString(), 4), QStringLiteral("  八核"));
    // 500000000 doubled is 1000000000, which has ten digits, so the numeral throws.
    EXPECT_THROW(ComposeGpuText(QStringLiteral("x"), 500000000), Error);

    EXPECT_EQ(ComposeRamText(QStringLiteral("1989")), QStringLiteral(" 1989 MB"));
    // An empty memory reading yields no text at all, rather than a bare " MB".
    EXPECT_EQ(ComposeRamText(QString()), std::nullopt);
}

TEST(DeviceInfoCompose, MacChoiceOrder)
{
    // The commands are built with the same helpers that ChooseMacText uses, so the asked lists
    // compare exact command texts.
    const QString wlan = MacAddressCommand(QStringLiteral("wlan0"));
    const QString eth = MacAddressCommand(QStringLiteral("eth0"));
    const QString wifiProp = PropertyCommand(QStringLiteral("ro.boot.wifimacaddr"));
    const QString btProp = PropertyCommand(QStringLiteral("ro.boot.btmacaddr"));
    const QString macProp = PropertyCommand(QStringLiteral("ro.boot.macaddr"));
    const QString missing = QStringLiteral("cat: address: No such file or directory\n");

    // asked is the exact sequence of queries: the choice stops at the first source that yields an
    // address, so no later source may be asked. The cat error text counts as no address. Interface
    // addresses come without a leading blank, property ones with one, and every address is
    // upper-cased.
    const struct {
        const char *name;
        QMap<QString, QString> outputs;
        std::optional<QString> expected;
        QStringList asked;
    } cases[] = {
        {"wlan0 wins, upper case, no blank",
         {{wlan, QStringLiteral("00:1a:2b:3c:4d:5e\n")}, {eth, QStringLiteral("11:11:11:11:11:11\n")}},
         QStringLiteral("00:1A:2B:3C:4D:5E"),
         {wlan}},
        {"eth0 when wlan0 has none",
         {{wlan, missing},
          {eth, QStringLiteral("aa:bb:cc:dd:ee:ff\n")},
          {macProp, QStringLiteral("11:11:11:11:11:11")}},
         QStringLiteral("AA:BB:CC:DD:EE:FF"),
         {wlan, eth}},
        {"boot property with a leading blank",
         {{wlan, missing},
          {eth, missing},
          {btProp, QStringLiteral("0a:0b:0c:0d:0e:0f\n")},
          {macProp, QStringLiteral("11:11:11:11:11:11")}},
         QStringLiteral(" 0A:0B:0C:0D:0E:0F"),
         {wlan, eth, wifiProp, btProp}},
        {"last property",
         {{macProp, QStringLiteral("00:1a:2b:3c:4d:5e")}},
         QStringLiteral(" 00:1A:2B:3C:4D:5E"),
         {wlan, eth, wifiProp, btProp, macProp}},
        {"none anywhere", {}, std::nullopt, {wlan, eth, wifiProp, btProp, macProp}},
    };
    for (const auto &c : cases) {
        FakeBox box;
        box.outputs = c.outputs;
        EXPECT_EQ(ChooseMacText(box.runner()), c.expected) << c.name;
        // This checks that the order of queries, and not only the chosen text, matches the case.
        EXPECT_EQ(box.asked, c.asked) << c.name;
    }
}

TEST(DeviceInfoCompose, Zone)
{
    const auto getprop = [](const QString &serial) {
        return QStringLiteral("[ro.product.model]: [X]\n[ro.serialno]: [") + serial + QStringLiteral("]\n");
    };
    // A four-character head plus these 28 zeros makes a 32-character serial.
    const QString tail = QString(28, QLatin1Char('0'));
    // Per these cases, the zone comes from the third and fourth characters of a serial at least 32
    // characters long. A longer serial still works, while 31 characters, an unknown code or no
    // serial property give nothing.
    const struct {
        const char *name;
        QString output;
        std::optional<QString> expected;
    } cases[] = {
        {"code 50", getprop(QStringLiteral("00") + QStringLiteral("50") + tail), QStringLiteral("广东移动")},
        {"code 99", getprop(QStringLiteral("AB99") + tail), QStringLiteral("中国移动")},
        {"longer serial", getprop(QStringLiteral("0036") + tail + QStringLiteral("77")), QStringLiteral("内蒙古移动")},
        {"unknown code", getprop(QStringLiteral("0031") + tail), std::nullopt},
        {"31 characters", getprop(QStringLiteral("0050") + tail.left(27)), std::nullopt},
        {"no serial property", QStringLiteral("[ro.product.model]: [X]\n"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComposeZoneText(c.output), c.expected) << c.name;
}

TEST(DeviceInfoCompose, FlashDecision)
{
    // 15269888 sectors of 512 bytes is 15269888 / 2048 = 7456 MB, the mb text. The 100 and 200
    // sectors of a later case round down to 0 MB.
    const QString sectors = QStringLiteral("15269888\n");
    const QString size0 = StorageSizeCommand(QStringLiteral("mmcblk0"));
    const QString size1 = StorageSizeCommand(QStringLiteral("mmcblk1"));
    const QString size2 = StorageSizeCommand(QStringLiteral("mmcblk2"));
    const QString nand = QStringLiteral(" NAND，容量大小未知");
    const QString emmc = QStringLiteral(" eMMC，容量大小未知");
    const QString mb = QStringLiteral(" 7456 MB");

    // Only whole mmcblkN disks are sized; boot and partition entries are skipped, as asked shows.
    // A mtdblock entry adds the NAND text without any query, except when mmcblk2 is listed. A size
    // that is not a number, or a query that throws, gives the eMMC-unknown text instead of ending
    // the composition.
    const struct {
        const char *name;
        QString listing;
        QMap<QString, QString> outputs;
        QStringList failing;
        QStringList expected;
        QStringList asked;
    } cases[] = {
        {"eMMC with partitions",
         QStringLiteral("loop0\nmmcblk0\nmmcblk0boot0\nmmcblk0boot1\nmmcblk0p1\nzram0\n"),
         {{size0, sectors}},
         {},
         {mb},
         {size0}},
        {"NAND after a found eMMC size",
         QStringLiteral("mmcblk0\nmtdblock0\n"),
         {{size0, sectors}},
         {},
         {mb, nand},
         {size0}},
        {"mmcblk2 decides over NAND",
         QStringLiteral("mmcblk0\nmmcblk1\nmmcblk2\nmtdblock0\n"),
         {{size0, QStringLiteral("100\n")}, {size1, QStringLiteral("200\n")}, {size2, sectors}},
         {},
         {QStringLiteral(" 0 MB"), QStringLiteral(" 0 MB"), mb},
         {size0, size1, size2}},
        {"NAND only", QStringLiteral("mtdblock0\nmtdblock1\n"), {}, {}, {nand}, {}},
        {"size refused",
         QStringLiteral("mmcblk1\n"),
         {{size1, QStringLiteral("cat: size: Permission denied\n")}},
         {},
         {emmc},
         {size1}},
        {"size query fails to run", QStringLiteral("mmcblk0\n"), {}, {size0}, {emmc}, {size0}},
        {"nothing known", QStringLiteral("loop0\nram0\nzram0\n"), {}, {}, {}, {}},
        {"empty listing", QString(), {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        FakeBox box;
        box.outputs = c.outputs;
        // A failing command throws from the runner, the way a run of adb that cannot start does.
        box.failing = c.failing;
        EXPECT_EQ(ComposeFlashTexts(c.listing, box.runner()), c.expected) << c.name;
        EXPECT_EQ(box.asked, c.asked) << c.name;
    }
}

TEST(DeviceInfoSerial, Guards)
{
    // An emulator serial is neither readable nor blank, and blanks around a real serial do not
    // stop it from being readable.
    const struct {
        QString serial;
        bool readable;
        bool blank;
    } cases[] = {
        {QString(), false, true},
        {QStringLiteral("  \t"), false, true},
        {QStringLiteral("emulator-5554"), false, false},
        {QStringLiteral("127.0.0.1:6101"), true, false},
        {QStringLiteral(" 0123456789ABCDEF "), true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsReadableSerial(c.serial), c.readable) << c.serial.toStdString();
        EXPECT_EQ(adb::IsBlankSerial(c.serial), c.blank) << c.serial.toStdString();
    }
}

TEST(DeviceInfoPicture, NamesAndCommands)
{
    // The name runs from the year to the milliseconds, each field zero-padded (6 ms becomes 006),
    // followed by .png.
    EXPECT_EQ(PictureFileName(QDateTime(QDate(2026, 12, 14), QTime(15, 30, 0, 123))),
              QStringLiteral("20261214153000123.png"));
    EXPECT_EQ(PictureFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))),
              QStringLiteral("20260102030405006.png"));

    const QString name = QStringLiteral("20261214153000123.png");
    EXPECT_EQ(ScreencapCommand(name), QStringLiteral("shell screencap -p /sdcard/20261214153000123.png"));
    EXPECT_EQ(RemoveCommand(name), QStringLiteral("shell rm /sdcard/20261214153000123.png"));
    // Unlike the shell commands, the pull command begins with a blank.
    EXPECT_EQ(PullCommand(name, QStringLiteral("/tmp/20261214153000123.png")),
              QStringLiteral(" pull /sdcard/20261214153000123.png /tmp/20261214153000123.png"));
    // A local path that contains a blank is wrapped in double quotes; the device path is not.
    EXPECT_EQ(PullCommand(name, QStringLiteral("/tmp/my temp/x.png")),
              QStringLiteral(" pull /sdcard/20261214153000123.png \"/tmp/my temp/x.png\""));
}
