// The mirroring program's command line: its text and the argv it is started with.
#include "adb/mirroring.h"

#include <gtest/gtest.h>

TEST(ScrcpyCommandLine, TextAndArgv)
{
    EXPECT_EQ(adb::mirroring::ScrcpyArgumentText("dev1", std::nullopt), "  -s dev1");
    EXPECT_EQ(adb::mirroring::ScrcpyArgumentText("dev1", QString("-m 1")), "  -s dev1 -m 1");
    EXPECT_EQ(adb::mirroring::ScrcpyArgumentText("dev1", QString()), "  -s dev1 ");

    struct Case {
        const char *name;
        QString serial;
        std::optional<QString> arguments;
        QStringList expected;
    };
    const Case cases[] = {
        {"plain", "192.168.1.9:5555", std::nullopt, {"-s", "192.168.1.9:5555"}},
        {"arguments split at blanks",
         "d",
         QString("-m 1024  --max-fps 30"),
         {"-s", "d", "-m", "1024", "--max-fps", "30"}},
        {"quotes group", "d", QString(R"(--window-title "My TV" -S)"), {"-s", "d", "--window-title", "My TV", "-S"}},
        {"empty joined command", "d", QString(), {"-s", "d"}},
        {"shell characters stay literal",
         "d",
         QString("; rm -rf ~ $(id) `x` | y"),
         {"-s", "d", ";", "rm", "-rf", "~", "$(id)", "`x`", "|", "y"}},
        // The serial is one argument whatever it holds: it cannot add options of its own.
        {"serial with blanks and quotes", R"(a b" --record /tmp/x)", std::nullopt, {"-s", R"(a b" --record /tmp/x)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adb::mirroring::ScrcpyArgv(c.serial, c.arguments), c.expected);
    }
}
