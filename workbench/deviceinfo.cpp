/*
 * Builds the device command texts, picks values out of their output with regular expressions, and
 * turns those values into the home tab's label strings. Extractors return an empty string when
 * nothing matches, and the composers build on them. The query functions call the CommandRunner
 * callback one command at a time and pass each output to an extractor. Numerals come from
 * GetCountRefundInfoInChinese, which throws Error for input it cannot render, so ComposeCpuText
 * and ComposeGpuText can throw; GetStorageSize catches every exception instead. No state is shared
 * beyond function-local static tables and one static regular expression.
 */
#include "deviceinfo.h"

#include "platform/process.h"

#include "cmccsn.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace DeviceInfo {

namespace {

// Compiles the pattern on every call, so a key that makes an invalid expression gives an empty
// result rather than throwing. An empty first group also reads as empty, so callers cannot tell an
// empty capture from no match.
QString FirstGroup(const QString &pattern, const QString &text,
                   QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    const QRegularExpression re(pattern, options);
    if (!re.isValid())
        return {};
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Goes through the decimal text, so a negative count produces a '-' that
// GetCountRefundInfoInChinese rejects with Error. A count of 0 gives an empty numeral, because
// digit zero and the units place both map to empty text.
QString Numeral(int count)
{
    return GetCountRefundInfoInChinese(QString::number(count));
}

} // namespace

QString MacAddressCommand(const QString &interfaceName)
{
    return QStringLiteral("shell cat /sys/class/net/") + interfaceName + QStringLiteral("/address");
}

QString PropertyCommand(const QString &key)
{
    return QStringLiteral("shell getprop ") + key;
}

QString StorageSizeCommand(const QString &device)
{
    return QStringLiteral("shell cat /sys/class/block/") + device + QStringLiteral("/size");
}

bool IsBlankSerial(const QString &serial)
{
    return serial.trimmed().isEmpty();
}

// The test is case-sensitive: only a lower-case "emulator" anywhere in the serial rejects it, and
// a blank serial is rejected first.
bool IsReadableSerial(const QString &serial)
{
    return !IsBlankSerial(serial) && !serial.contains(QLatin1String("emulator"));
}

QString ExtractProperty(const QString &output, const QString &key)
{
    // The value runs up to the first ']', so a value containing ']' is cut short there. For
    // example, "[ro.product.model]: [X1]" gives "X1".
    return FirstGroup(QStringLiteral("\\[") + key + QStringLiteral("\\]: \\[([^\\]]+)\\]"), output);
}

QString ExtractCpuAbi(const QString &output)
{
    // Uses the same pattern as ExtractProperty with the key fixed, then drops every blank inside
    // the value, so "arm64 -v8a" becomes "arm64-v8a".
    QString abi = FirstGroup(QStringLiteral("\\[ro.product.cpu.abi\\]: \\[([^\\]]+)\\]"), output);
    abi.remove(QLatin1Char(' '));
    return abi;
}

QString ExtractMemTotal(const QString &output)
{
    // Only the first MemTotal line counts. toInt fails above 2147483647 kB, and that becomes an
    // Error rather than a wrong number. A value of 2048000 kB gives "2000", and 1048575 kB gives
    // "1023".
    const QString digits = FirstGroup(QStringLiteral("MemTotal:\\s*(\\d+)\\s*kB"), output);
    if (digits.isEmpty())
        return {};
    bool ok = false;
    const int kb = digits.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("内存大小超出范围：") + digits + QStringLiteral(" kB"));
    return QString::number(kb / 1024);
}

QString ExtractGpuDetails(const QString &output)
{
    // Skips the first comma-separated field after "GLES:" and takes the second, which must itself
    // be followed by a comma. "GLES: Vendor, Renderer X, OpenGL ES 3.2" gives "Renderer X".
    return FirstGroup(QStringLiteral("GLES\\s*:\\s*[^,]+,\\s*([^,]+),"), output).trimmed();
}

QString ExtractMacAddress(const QString &output)
{
    // Static, so it is compiled once. It has no anchors, so the first six hex pairs anywhere in
    // the output win, and the letter case is kept for callers to upper-case.
    static const QRegularExpression re(QStringLiteral("[0-9A-F]{2}(:[0-9A-F]{2}){5}"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(output);
    return m.hasMatch() ? m.captured(0) : QString();
}

QString FormatCpuMaxFrequency(const QString &output, const QLocale &locale)
{
    bool ok = false;
    // A non-number, an infinity or a NaN gives "N/A". ComposeCpuText recognises that text and
    // leaves out the GHz part.
    const float khz = locale.toFloat(output, &ok);
    if (!ok || !std::isfinite(khz))
        return QStringLiteral("N/A");
    // Single precision on purpose: 1995000 kHz is 1.995 GHz as a float, which shows as 2.00.
    const float ghz = khz / 1000000.0f;
    // Group separators are switched off, while the decimal mark still follows the locale; under a
    // comma-decimal locale, 2000000 kHz shows as "2,00".
    QLocale format = locale;
    format.setNumberOptions(format.numberOptions() | QLocale::OmitGroupSeparator);
    return format.toString(static_cast<double>(ghz), 'f', 2);
}

int CountProcessors(const QString &cpuinfo)
{
    static const QString needle = QStringLiteral("processor");
    int count = 0;
    // Each search restarts after the previous hit, so matches never overlap. Every occurrence of
    // the word counts, not just line heads, and an empty text gives 0.
    for (qsizetype at = cpuinfo.indexOf(needle); at >= 0; at = cpuinfo.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

std::optional<QString> ParseStorageSize(const QString &output)
{
    // Refusal is recognised by substring, case-sensitively. Any output containing "Permission" or
    // "No" gives none before a number is looked for.
    if (output.contains(QLatin1String("Permission")) || output.contains(QLatin1String("No")))
        return std::nullopt;
    // Takes the first run of digits, wherever it stands in the output.
    const QString digits = FirstGroup(QStringLiteral("(\\d+)"), output);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong sectors = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Sectors are 512 bytes, so 15269888 sectors give exactly 7456 MB. std::round then drops the
    // fraction, rounding halves away from zero.
    const double mb = static_cast<double>(sectors) * 512.0 / 1024.0 / 1024.0;
    return QString::number(std::round(mb), 'f', 0);
}

QString GetCountRefundInfoInChinese(const QString &digits)
{
    // Index 0 is empty, so a zero digit prints nothing of its own, but its place word is still
    // added.
    static const std::array<QString, 10> digitWords{
        QString(),          QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"),
        QStringLiteral("八"), QStringLiteral("九")};
    // The place words are indexed by distance from the right end. 十, 百 and 千 repeat after 万, so
    // eight digits are read as tens of thousands and so on.
    static const std::array<QString, 9> placeWords{
        QString(),          QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千"),
        QStringLiteral("万"), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千"),
        QStringLiteral("亿")};

    const qsizetype n = digits.size();
    // Nine place words cover at most nine digits, and a longer text throws before anything is
    // built. An empty text gives an empty result.
    if (n > static_cast<qsizetype>(placeWords.size()))
        throw Error(QStringLiteral("数字位数超出范围：") + digits);
    QString result;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = digits.at(i);
        // Only ASCII digits pass. A sign, a blank or a full-width digit throws Error naming the
        // whole input.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw Error(QStringLiteral("不是十进制数字：") + digits);
        result += digitWords[c.unicode() - u'0'];
        // In "25", '2' takes placeWords[1] (十) and '5' takes placeWords[0] (empty), giving "二十五".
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
    // Upper-cased after extraction, so the label shows one case whatever the sysfs file held; when
    // nothing matches, the result stays empty.
    return ExtractMacAddress(run(MacAddressCommand(interfaceName))).toUpper();
}

QString GetMacFromProperties(const CommandRunner &run)
{
    // Tried in this order, running one getprop per key; once a key's output holds an address, the
    // later keys are not queried.
    static const std::array<QString, 3> keys{QStringLiteral("ro.boot.wifimacaddr"),
                                             QStringLiteral("ro.boot.btmacaddr"),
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
    // The catch covers any exception from the runner or the parsing and turns it into none, so one
    // unreadable device does not end ComposeFlashTexts.
    try {
        return ParseStorageSize(run(StorageSizeCommand(device)));
    } catch (...) {
        return std::nullopt;
    }
}

IdentityTexts ComposeIdentity(const QString &getpropOutput)
{
    IdentityTexts t;
    // Each field gets a leading blank to follow its label's caption. A missing property leaves
    // only the prefix, such as " Android ".
    t.model = QStringLiteral(" ") + ExtractProperty(getpropOutput, QStringLiteral("ro.product.model"));
    t.androidVersion =
        QStringLiteral(" Android ") + ExtractProperty(getpropOutput, QStringLiteral("ro.build.version.release"));
    t.api = QStringLiteral(" ") + ExtractProperty(getpropOutput, QStringLiteral("ro.build.version.sdk"));
    const QString serialNumber = ExtractProperty(getpropOutput, QStringLiteral("ro.serialno"));
    // Only the serial has a fallback text. A blank serial shows 序列号未知 with no leading blank.
    t.serialNumber = serialNumber.trimmed().isEmpty() ? QStringLiteral("序列号未知")
                                                      : QStringLiteral(" ") + serialNumber;
    return t;
}

QString ComposeCpuText(const QString &abi, int coreCount, const QString &frequency)
{
    // With abi "arm64-v8a", 4 cores and frequency "2.00", the result is " arm64-v8a 四核 2.00GHz". A
    // count of 0 gives a bare 核, and a negative count throws from Numeral.
    QString text = QStringLiteral(" ") + abi + QStringLiteral(" ") + Numeral(coreCount) + QStringLiteral("核 ");
    // Any frequency text containing "N/A" drops the GHz part, leaving the blank after 核 at the
    // end.
    if (!frequency.contains(QLatin1String("N/A")))
        text += frequency + QStringLiteral("GHz");
    return text;
}

std::optional<QString> ComposeRamText(const QString &memTotalMb)
{
    if (memTotalMb.isEmpty())
        return std::nullopt;
    return QStringLiteral(" ") + memTotalMb + QStringLiteral(" MB");
}

QString ComposeGpuText(const QString &renderer, int cpuCoreCount)
{
    // The doubled count goes through Numeral, so 4 cores give "八核". A doubled count of ten digits
    // or a negative one throws Error.
    return QStringLiteral(" ") + renderer + QStringLiteral(" ") + Numeral(cpuCoreCount * 2) + QStringLiteral("核");
}

std::optional<QString> ChooseMacText(const CommandRunner &run)
{
    // wlan0 is asked first, and eth0 only when wlan0 gives nothing. An address found here is
    // returned without the leading blank that the property path adds.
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
    // Serials shorter than 32 characters are never looked up. A lookup that gives empty text, or
    // text without 移动, gives none.
    if (serialNumber.size() < 32)
        return std::nullopt;
    const QString zone = CmccSN::GetCmccZone(serialNumber);
    if (!zone.contains(QStringLiteral("移动")))
        return std::nullopt;
    return zone;
}

QStringList ComposeFlashTexts(const QString &blockListing, const CommandRunner &run)
{
    QStringList texts;
    // Appends one text per eMMC device: the size in MB when GetStorageSize gives a non-empty
    // value, otherwise the unknown-size text.
    const auto emmc = [&](const QString &device) {
        const std::optional<QString> size = GetStorageSize(run, device);
        texts << ((size && !size->isEmpty()) ? QStringLiteral(" ") + *size + QStringLiteral(" MB")
                                             : QStringLiteral(" eMMC，容量大小未知"));
    };
    // These are substring tests against the whole listing. Each device found appends its own text,
    // and the label ends up showing the last one.
    if (blockListing.contains(QLatin1String("mmcblk0")))
        emmc(QStringLiteral("mmcblk0"));
    if (blockListing.contains(QLatin1String("mmcblk1")))
        emmc(QStringLiteral("mmcblk1"));
    // The else binds to the mmcblk2 test alone, so the NAND text is added whenever mmcblk2 is
    // absent and mtdblock0 is listed, even if mmcblk0 or mmcblk1 was found.
    if (blockListing.contains(QLatin1String("mmcblk2")))
        emmc(QStringLiteral("mmcblk2"));
    else if (blockListing.contains(QLatin1String("mtdblock0")))
        texts << QStringLiteral(" NAND，容量大小未知");
    return texts;
}

QString PictureFileName(const QDateTime &localTime)
{
    // Milliseconds are included, so two pictures taken within the same second get different names.
    return localTime.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QStringLiteral(".png");
}

QString ScreencapCommand(const QString &fileName)
{
    return QStringLiteral("shell screencap -p /sdcard/") + fileName;
}

QString PullCommand(const QString &fileName, const QString &localPath)
{
    // Starts with a blank rather than "shell", and only the local path is quoted. The device file
    // name goes in as is, which suits the digit-only names from PictureFileName.
    return QStringLiteral(" pull /sdcard/") + fileName + QStringLiteral(" ") + platform::QuoteWindowsArgument(localPath);
}

QString RemoveCommand(const QString &fileName)
{
    return QStringLiteral("shell rm /sdcard/") + fileName;
}


} // namespace DeviceInfo
