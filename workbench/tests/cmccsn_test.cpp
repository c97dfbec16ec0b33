// The operator-province table read from a serial's third and fourth characters.
#include "domain/cmccsn.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Every code in the table must map to its name in two serials: a full serial, and one that ends
// right after the code.
TEST(CmccSN, EveryProvince)
{
    // The codes run from 32 to 65 without a gap, plus 99, so the neighbours 31, 66 and 98 used in
    // NoProvince fall just outside the table.
    const std::vector<std::pair<const char *, QString>> table = {
        {"32", QStringLiteral("北京移动")}, {"33", QStringLiteral("天津移动")},   {"34", QStringLiteral("河北移动")},
        {"35", QStringLiteral("山西移动")}, {"36", QStringLiteral("内蒙古移动")}, {"37", QStringLiteral("辽宁移动")},
        {"38", QStringLiteral("吉林移动")}, {"39", QStringLiteral("黑龙江移动")}, {"40", QStringLiteral("上海移动")},
        {"41", QStringLiteral("江苏移动")}, {"42", QStringLiteral("浙江移动")},   {"43", QStringLiteral("安徽移动")},
        {"44", QStringLiteral("福建移动")}, {"45", QStringLiteral("江西移动")},   {"46", QStringLiteral("山东移动")},
        {"47", QStringLiteral("河南移动")}, {"48", QStringLiteral("湖北移动")},   {"49", QStringLiteral("湖南移动")},
        {"50", QStringLiteral("广东移动")}, {"51", QStringLiteral("海南移动")},   {"52", QStringLiteral("广西移动")},
        {"53", QStringLiteral("重庆移动")}, {"54", QStringLiteral("四川移动")},   {"55", QStringLiteral("贵州移动")},
        {"56", QStringLiteral("云南移动")}, {"57", QStringLiteral("陕西移动")},   {"58", QStringLiteral("甘肃移动")},
        {"59", QStringLiteral("青海移动")}, {"60", QStringLiteral("宁夏移动")},   {"61", QStringLiteral("新疆移动")},
        {"62", QStringLiteral("西藏移动")}, {"63", QStringLiteral("香港移动")},   {"64", QStringLiteral("澳门移动")},
        {"65", QStringLiteral("台湾移动")}, {"99", QStringLiteral("中国移动")},
    };
    for (const auto &[code, zone] : table) {
        // Putting "A1" first moves the code to the third and fourth characters; for example, "32"
        // gives "A1320123456789".
        const QString serial = QStringLiteral("A1") + QLatin1String(code) + QStringLiteral("0123456789");
        // The code is streamed into the failure message, so a wrong entry names itself.
        EXPECT_EQ(CmccSN::GetCmccZone(serial), zone) << code;
        // Exactly the code, nothing after it.
        EXPECT_EQ(CmccSN::GetCmccZone(QStringLiteral("A1") + QLatin1String(code)), zone) << code;
    }
}

// Each serial here must give an empty string. They cover codes outside the table, a known code in
// the wrong place, and serials too short to hold characters three and four, down to a null string.
TEST(CmccSN, NoProvince)
{
    // "0003" carries "03" at the counted position, which is not in the table. "003" and anything
    // shorter have no fourth character at all.
    for (const QString &serial : {QStringLiteral("00310000"), QStringLiteral("00660000"), QStringLiteral("00980000"),
                                  QStringLiteral("50000000"), // the code in the first two characters is skipped
                                  QStringLiteral("0003"),     // only the third and fourth characters count
                                  QStringLiteral("003"), QStringLiteral("00"), QStringLiteral("5"), QString()})
        EXPECT_EQ(CmccSN::GetCmccZone(serial), QString()) << serial.toStdString();
}
