/*
 * Pure helpers for the connect flow. One checks an address with a whole-text pattern. The other
 * looks up the printed output of an adb connect or pair run in a table and turns it into a row
 * number, an optional message and a flag for empty output. The table is scanned top to bottom and
 * the first needle found wins.
 */
#include "domain/connection.h"

#include <QRegularExpression>

namespace connection {

bool IsValidIPAddress(const QString &address)
{
    // [0-9] rather than \d: \d would also take other scripts' digits. anchoredPattern ends in \z, so a
    // trailing line break does not slip through the way it would before '$'.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}(?:\\.[0-9]{1,3}){3}:[0-9]{1,5}"
                                                           "|(?:[A-Fa-f0-9]{1,4}:){7}[A-Fa-f0-9]{1,4}")));
    return pattern.match(address).hasMatch();
}

OutputVerdict ClassifyConnectOutput(const QString &output)
{
    struct Row {
        const char16_t *needle;
        const char16_t *message;
    };
    static const Row rows[] = {
        {u"unable to connect", u"无法连接到设备。请检查设备IP地址和网络连接。"},
        {u"unauthorized", u"设备未授权。请在设备上允许USB调试。"},
        {u"already connected to", nullptr},
        {u"failed to connect", u"连接失败。请检查ADB服务状态和设备网络设置。"},
        {u"invalid IP address", u"无效的IP地址。请提供正确的IP地址。"},
        {u"tcp:5037", nullptr},
        {u"10061", u"请检查ADB端口是否正确！"},
        {u"Failed to pair", u"配对失败。请检查配对码是否正确或设备是否处于配对模式。"},
        {u"Successfully paired", nullptr},
        {u"pairing code", u"需要配对码。请在设备上查看配对码并输入。"},
    };

    int row = 0;
    for (const Row &r : rows) {
        // The row is counted before its test, so the first row gives 1 and the tenth gives 10; 11
        // and 12 are left for the two fallbacks below.
        ++row;
        // Case-sensitive substring test. Because order decides, an output holding both
        // "unauthorized" and "failed to connect" gives row 2.
        if (output.contains(QString::fromUtf16(r.needle), Qt::CaseSensitive))
            return {row, r.message ? QString::fromUtf16(r.message) : QString(), false};
    }
    // Reached only when no needle matched; output of blanks and line breaks alone counts as empty.
    if (output.trimmed().isEmpty())
        return {11, QStringLiteral("没有输出。可能是ADB服务未启动或未响应。"), true};
    // Row 12: text that no row recognised, with nothing to show.
    return {12, QString(), false};
}

} // namespace connection
