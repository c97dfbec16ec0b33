/*
 * Builds the home tab's device label texts from command outputs and runs the multi-command queries
 * through a runner the caller supplies. Each query passes a command from adb::deviceinfo to the
 * runner and hands the output to the matching parser. The composers only format strings, most of
 * them prefixing a blank. Core counts are spelled as Chinese numerals through
 * GetCountRefundInfoInChinese, which throws Error for more than nine digits or a negative count.
 * Storage queries turn any failure into "no size", except the runner's time limit, which
 * propagates and ends the whole reading.
 */
#include "domain/deviceinfo.h"

#include "adb/runner.h"
#include "adb/selector.h"

#include "domain/cmccsn.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace deviceinfo {

using namespace adb::deviceinfo;

namespace {

// The count goes through its decimal text; a negative count gives a leading "-", which fails the
// digit check and throws.
QString Numeral(int count)
{
    return GetCountRefundInfoInChinese(QString::number(count));
}

} // namespace

bool IsReadableSerial(const QString &serial)
{
    // Emulator serials are refused by substring, so "emulator" anywhere in the serial rejects it.
    return !adb::IsBlankSerial(serial) && !serial.contains(QLatin1String("emulator"));
}

QString GetCountRefundInfoInChinese(const QString &digits)
{
    // Index 0 is empty, so a zero digit adds no digit word, but its place word is still added:
    // "105" gives "一百十五".
    static const std::array<QString, 10> digitWords{QString(),
                                                    QStringLiteral("一"),
                                                    QStringLiteral("二"),
                                                    QStringLiteral("三"),
                                                    QStringLiteral("四"),
                                                    QStringLiteral("五"),
                                                    QStringLiteral("六"),
                                                    QStringLiteral("七"),
                                                    QStringLiteral("八"),
                                                    QStringLiteral("九")};
    // Indexed by a digit's distance from the last digit: 0 is the ones (no word), 8 is 亿.
    // Positions 5 to 7 reuse 十百千 after 万, and nine entries cap the input at nine digits.
    static const std::array<QString, 9> placeWords{QString(),
                                                   QStringLiteral("十"),
                                                   QStringLiteral("百"),
                                                   QStringLiteral("千"),
                                                   QStringLiteral("万"),
                                                   QStringLiteral("十"),
                                                   QStringLiteral("百"),
                                                   QStringLiteral("千"),
                                                   QStringLiteral("亿")};

    const qsizetype n = digits.size();
    // "1234567890" has ten digits and throws before any digit is read.
    if (n > static_cast<qsizetype>(placeWords.size()))
        throw Error(QStringLiteral("数字位数超出范围：") + digits);
    QString result;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = digits.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw Error(QStringLiteral("不是十进制数字：") + digits);
        // After the range check, c.unicode() - '0' is the digit value 0..9.
        result += digitWords[c.unicode() - u'0'];
        // For "42", the 4 takes index 1 (十) and the 2 takes index 0 (no word), giving "四十二".
        result += placeWords[n - 1 - i];
    }
    return result;
}

QString GetCpuMaxFrequency(const CommandRunner &run, const QLocale &locale)
{
    return FormatCpuMaxFrequency(run(kCpuMaxFreqCommand), locale);
}

int GetCpuCoreCount(const CommandRunner &run)
{
    return CountProcessors(run(kCpuInfoCommand));
}

QString GetMacAddress(const CommandRunner &run, const QString &interfaceName)
{
    // The parser's result is upper-cased, so "aa:bb:…" is shown as "AA:BB:…".
    return ExtractMacAddress(run(MacAddressCommand(interfaceName))).toUpper();
}

QString GetMacFromProperties(const CommandRunner &run)
{
    // Tried in this order; the first property whose output yields an address ends the search, and
    // later properties are not run.
    static const std::array<QString, 3> keys{QStringLiteral("ro.boot.wifimacaddr"), QStringLiteral("ro.boot.btmacaddr"),
                                             QStringLiteral("ro.boot.macaddr")};
    for (const QString &key : keys) {
        const QString mac = ExtractMacAddress(run(PropertyCommand(key)));
        if (!mac.isEmpty())
            return mac.toUpper();
    }
    return {};
}

std::optional<QString> GetStorageSize(const CommandRunner &run, const QString &device)
{
    try {
        // Exceptions from the parser and from the runner both reach the catch-all below unless
        // they are the time limit.
        return ParseStorageSize(run(StorageSizeCommand(device)));
    } catch (const adb::TimeLimitReached &) {
        throw; // a box that does not answer is no missing size: the reading stops
    } catch (...) {
        return std::nullopt;
    }
}

IdentityTexts ComposeIdentity(const QString &getpropOutput)
{
    IdentityTexts t;
    // Each identity text gets a leading blank; the version text gets " Android " in front.
    t.model = QStringLiteral(" ") + ExtractProperty(getpropOutput, QStringLiteral("ro.product.model"));
    t.androidVersion =
        QStringLiteral(" Android ") + ExtractProperty(getpropOutput, QStringLiteral("ro.build.version.release"));
    t.api = QStringLiteral(" ") + ExtractProperty(getpropOutput, QStringLiteral("ro.build.version.sdk"));
    const QString serialNumber = ExtractProperty(getpropOutput, QStringLiteral("ro.serialno"));
    // A blank serial shows the fixed unknown text, with no leading blank.
    t.serialNumber =
        serialNumber.trimmed().isEmpty() ? QStringLiteral("序列号未知") : QStringLiteral(" ") + serialNumber;
    return t;
}

QString ComposeCpuText(const QString &abi, int coreCount, const QString &frequency)
{
    QString text = QStringLiteral(" ") + abi + QStringLiteral(" ") + Numeral(coreCount) + QStringLiteral("核 ");
    // A frequency containing "N/A" is left out together with its GHz unit, so the text then ends
    // in "核 ".
    if (!frequency.contains(QLatin1String("N/A")))
        text += frequency + QStringLiteral("GHz");
    return text;
}

std::optional<QString> ComposeRamText(const QString &memTotalMb)
{
    // An empty value means MemTotal was not found; returning none lets the label keep its previous
    // text.
    if (memTotalMb.isEmpty())
        return std::nullopt;
    return QStringLiteral(" ") + memTotalMb + QStringLiteral(" MB");
}

QString ComposeGpuText(const QString &renderer, int cpuCoreCount)
{
    // The GPU count is twice the CPU core count, so 4 cores give 八核.
    return QStringLiteral(" ") + renderer + QStringLiteral(" ") + Numeral(cpuCoreCount * 2) + QStringLiteral("核");
}

std::optional<QString> ChooseMacText(const CommandRunner &run)
{
    // wlan0 is tried before eth0. An interface address is returned without a leading blank, unlike
    // the property fallback below.
    for (const QString &interfaceName : {QStringLiteral("wlan0"), QStringLiteral("eth0")}) {
        const QString mac = GetMacAddress(run, interfaceName);
        if (!mac.isEmpty())
            return mac;
    }
    const QString mac = GetMacFromProperties(run);
    if (mac.isEmpty())
        return std::nullopt;
    return QStringLiteral(" ") + mac;
}

std::optional<QString> ComposeZoneText(const QString &getpropOutput)
{
    const QString serialNumber = ExtractProperty(getpropOutput, QStringLiteral("ro.serialno"));
    // Serials shorter than 32 characters are never passed to CmccSN.
    if (serialNumber.size() < 32)
        return std::nullopt;
    const QString zone = CmccSN::GetCmccZone(serialNumber);
    // Only a zone text containing 移动 is shown; any other result gives none.
    if (!zone.contains(QStringLiteral("移动")))
        return std::nullopt;
    return zone;
}

QStringList ComposeFlashTexts(const QString &blockListing, const CommandRunner &run)
{
    QStringList texts;
    // Each eMMC device appends one text: its size in MB, or the unknown-size text when the query
    // gave none or an empty size.
    const auto emmc = [&](const QString &device) {
        const std::optional<QString> size = GetStorageSize(run, device);
        texts << ((size && !size->isEmpty()) ? QStringLiteral(" ") + *size + QStringLiteral(" MB")
                                             : QStringLiteral(" eMMC，容量大小未知"));
    };
    if (blockListing.contains(QLatin1String("mmcblk0")))
        emmc(QStringLiteral("mmcblk0"));
    if (blockListing.contains(QLatin1String("mmcblk1")))
        emmc(QStringLiteral("mmcblk1"));
    // The NAND test is the else of mmcblk2 only, so a listing with mmcblk0 and mtdblock0 but no
    // mmcblk2 yields both texts.
    if (blockListing.contains(QLatin1String("mmcblk2")))
        emmc(QStringLiteral("mmcblk2"));
    else if (blockListing.contains(QLatin1String("mtdblock0")))
        texts << QStringLiteral(" NAND，容量大小未知");
    return texts;
}

QString PictureFileName(const QDateTime &localTime)
{
    // Digits only, from year to milliseconds, so the names sort in time order.
    return localTime.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QStringLiteral(".png");
}

} // namespace deviceinfo
