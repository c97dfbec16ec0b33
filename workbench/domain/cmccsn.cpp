/*
 * Finds the province text for the two characters that follow the first two of a serial, by
 * scanning a fixed table of code and text pairs in order.
 */
#include "domain/cmccsn.h"

#include <array>
#include <utility>

namespace {

struct ZoneRow {
    const char16_t *code;
    const char16_t *text;
};

// Tested in this order; every code has two characters, so at most one row matches.
constexpr std::array<ZoneRow, 35> kZones{{
    {u"32", u"北京移动"}, {u"33", u"天津移动"}, {u"34", u"河北移动"},   {u"35", u"山西移动"}, {u"36", u"内蒙古移动"},
    {u"37", u"辽宁移动"}, {u"38", u"吉林移动"}, {u"39", u"黑龙江移动"}, {u"40", u"上海移动"}, {u"41", u"江苏移动"},
    {u"42", u"浙江移动"}, {u"43", u"安徽移动"}, {u"44", u"福建移动"},   {u"45", u"江西移动"}, {u"46", u"山东移动"},
    {u"47", u"河南移动"}, {u"48", u"湖北移动"}, {u"49", u"湖南移动"},   {u"50", u"广东移动"}, {u"51", u"海南移动"},
    {u"52", u"广西移动"}, {u"53", u"重庆移动"}, {u"54", u"四川移动"},   {u"55", u"贵州移动"}, {u"56", u"云南移动"},
    {u"57", u"陕西移动"}, {u"58", u"甘肃移动"}, {u"59", u"青海移动"},   {u"60", u"宁夏移动"}, {u"61", u"新疆移动"},
    {u"62", u"西藏移动"}, {u"63", u"香港移动"}, {u"64", u"澳门移动"},   {u"65", u"台湾移动"}, {u"99", u"中国移动"},
}};

} // namespace

QString CmccSN::GetCmccZone(const QString &serial)
{
    if (serial.size() < 2)
        return {};
    // rest starts at the third character, and startsWith compares only its first two characters
    // against the code. A serial of exactly two characters leaves rest empty, which matches no
    // row.
    const QStringView rest = QStringView(serial).mid(2);
    QString zone;
    // The loop does not stop at a match, but with distinct codes at most one assignment happens.
    for (const ZoneRow &row : kZones) {
        if (rest.startsWith(QStringView(row.code)))
            zone = QString::fromUtf16(row.text);
    }
    return zone;
}
