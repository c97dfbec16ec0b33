// What the file tab decides apart from adb: the send browse's path and the blank-serial test.
#include "domain/devicecommands.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace dc = devicecommands;

TEST(DeviceCommands, SendSourceFromTheBrowse)
{
    const struct {
        QString chosen;
        QString expected;
    } cases[] = {
        {"/data/logs/ ", "/data/logs"}, // the pre-filled blank confirmed inside a folder
        {"/data/a.txt", "/data/a.txt"},       {"/data/two  ", "/data/two  "}, // a name of two blanks is a name
        {"/data/a /b.txt", "/data/a /b.txt"}, {"/ ", "/"},                    // the root keeps its slash
    };
    for (const auto &c : cases)
        EXPECT_EQ(dc::SendSourceFromDialog(c.chosen), c.expected) << c.chosen.toStdString();
}
