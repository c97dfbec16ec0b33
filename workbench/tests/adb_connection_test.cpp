// The connection commands and the parsers of what they print: the connected / out-of-date / paired tests, the
// device-list parser, the root test and the argv of the connect and pair commands.
#include "adb/connection.h"
#include "adb/selector.h"

#include <gtest/gtest.h>

using namespace adb::connection;

// Each output is checked against all three flags at once, so one output can set two of them, as
// the out-of-date notice followed by a "connected to" line does.
TEST(ConnectOutputTests, ConnectedOutOfDateAndPaired)
{
    struct Case {
        QString output;
        bool connected, outOfDate, paired;
    };
    // The cases show case-sensitive substring tests: "disconnected" still counts as connected
    // while "failed to connect" does not, and "Connected", "ADB server" and "Paired" with capitals
    // match nothing. The version-mismatch notice does not count as out of date.
    const Case cases[] = {
        {"connected to 127.0.0.1:40001\n", true, false, false},
        {"already connected to 127.0.0.1:40001\n", true, false, false},
        {"disconnected 127.0.0.1:40001", true, false, false}, // a plain substring test
        {"failed to connect to '127.0.0.1:40001': Connection refused", false, false, false},
        {"Connected to 127.0.0.1:40001", false, false, false},
        {"adb server is out of date.  killing...\n* daemon started successfully *\n", false, true, false},
        {"adb server is out of date.  killing...\nconnected to 10.0.0.9:5555\n", true, true, false},
        {"adb server version (41) doesn't match this client (39); killing...", false, false, false},
        {"ADB server is out of date", false, false, false},
        {"Successfully paired to 10.0.0.9:37000 [guid=adb-1]", false, false, true},
        {QStringLiteral("配对成功"), false, false, true},
        {"device already paired", false, false, true},
        {"Failed to pair with 10.0.0.9:37000", false, false, false},
        {"Paired", false, false, false},
        {"", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsConnected(c.output), c.connected) << c.output.toStdString();
        EXPECT_EQ(IsServerOutOfDate(c.output), c.outOfDate) << c.output.toStdString();
        EXPECT_EQ(IsPaired(c.output), c.paired) << c.output.toStdString();
    }
}

TEST(ParseDeviceList, Table)
{
    struct Case {
        const char *what;
        QString output;
        QStringList serials;
    };
    // Blank lines before the first real line are skipped, and a first real line starting with
    // "error" ends the parse with no serials, while "error" on a later line is a serial like any
    // other. The serial is the text before the first tab. A line that mentions emulator anywhere
    // is dropped, the long form with blanks instead of a tab yields nothing, and an empty serial
    // is skipped.
    const Case cases[] = {
        {"LF lines, every state kept",
         "List of devices attached\n127.0.0.1:40001\tdevice\n0123ABCD\toffline\nbox-2\tunauthorized\n\n",
         {"127.0.0.1:40001", "0123ABCD", "box-2"}},
        {"CRLF lines",
         "List of devices attached\r\nabc\tdevice\r\n10.0.0.9:5555\tdevice\r\n\r\n",
         {"abc", "10.0.0.9:5555"}},
        {"header only", "List of devices attached\n\n", {}},
        {"empty output", "", {}},
        {"error first line", "error: protocol fault\nabc\tdevice\n", {}},
        {"error first line after empty lines", "\r\n\nerror: cannot connect to daemon\nabc\tdevice\n", {}},
        {"error on a later line is an ordinary line",
         "List of devices attached\nerror\tx\nabc\tdevice\n",
         {"error", "abc"}},
        {"emulators dropped", "List of devices attached\nemulator-5554\tdevice\nabc\tdevice\n", {"abc"}},
        {"emulator anywhere on the line", "List of devices attached\nabc\tdevice product:emulator\n", {}},
        {"text before the first tab only", "List of devices attached\nabc\tdevice\tusb:1-1\n", {"abc"}},
        {"long form with blanks after the serial",
         "List of devices attached\nabc            device product:x model:y\n",
         {}},
        {"allowed punctuation", "List of devices attached\na.b_c:d-e\tdevice\n", {"a.b_c:d-e"}},
        {"empty serial", "List of devices attached\n\tdevice\nabc\tdevice\n", {"abc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDeviceList(c.output), c.serials) << c.what;
}

// Accepted serials in these tests use letters, digits and . _ : - only; each character listed
// here, non-ASCII letters included, drops its line.
TEST(ParseDeviceList, SerialsThatCouldChangeAShellLineAreDropped)
{
    // Each serial below would alter the line "adb -s SERIAL ..." if pasted into it; the good ones around it stay.
    const QString bad[] = {"a&b", "a|b", "a<b",  "a>b",  "a^b", "a%b", "a\"b", "a;b",      "a$b",
                           "a`b", "a b", "a'b",  "a(b",  "a)b", "a*b", "a?b",  "a\\b",     "a#b",
                           "a~b", "a!b", "a{b}", "a[b]", "a/b", "a=b", "a,b",  "a\u00e9b", QStringLiteral("设备")};
    for (const QString &serial : bad) {
        // The bad serial sits between two good lines, so a parser that stopped at it or lost its
        // neighbours would not return first and last.
        const QString out = "List of devices attached\nfirst\tdevice\n" + serial + "\tdevice\nlast\toffline\n";
        EXPECT_EQ(ParseDeviceList(out), (QStringList{"first", "last"})) << serial.toStdString();
    }
}

// Order matters: "unauthorized" wins even when "root" and "shell" follow, and root in the groups
// wins over a shell uid, so the checks run unauthorized, root, shell. Matching is case-sensitive:
// uid 0 written as ROOT is Unknown, as is any other uid.
TEST(ClassifyRootTest, OrderOfTheTests)
{
    struct Case {
        QString output;
        RootRights rights;
    };
    const Case cases[] = {
        {"uid=0(root) gid=0(root) groups=0(root) context=u:r:su:s0\n", RootRights::Root},
        {"uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input)\n", RootRights::Shell},
        {"error: device unauthorized.", RootRights::Unauthorized},
        {"unauthorized root shell", RootRights::Unauthorized},
        {"uid=2000(shell) groups=0(root)", RootRights::Root},
        {"", RootRights::Unknown},
        {"uid=1000(system)", RootRights::Unknown},
        {"uid=0(ROOT) SHELL", RootRights::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClassifyRootTest(c.output), c.rights) << c.output.toStdString();
}

TEST(AdbCommandTexts, PairingCodeReachesAdbAsOneArgument)
{
    // The runner splits the command text by Windows command-line rules; whatever the user typed as a code must
    // come out of that split as exactly one argument, unchanged.
    const QString codes[] = {"123456",         "12 34", "a\"b", "a\\\"b",    "x y\\", "a\\b",
                             "1&2|3;$(id)`x`", "\"",    "\\\\", "tab\there", "-s",    QStringLiteral("配对 码")};
    // The codes cover quotes, trailing backslashes, shell characters, a leading dash, a tab and
    // non-ASCII text. The empty second argument means no selector precedes the command.
    for (const QString &code : codes) {
        EXPECT_EQ(adb::Arguments(PairCommand("10.0.0.9:37000", code), QString()),
                  (QStringList{"pair", "10.0.0.9:37000", code}))
            << code.toStdString();
    }
    // The connect command yields only the verb and the address.
    EXPECT_EQ(adb::Arguments(ConnectCommand("10.0.0.9:5555"), QString()), (QStringList{"connect", "10.0.0.9:5555"}));
}

TEST(DeviceSelector, BlankSerial)
{
    // Blank covers empty text and text made only of white space such as blanks and tabs.
    EXPECT_TRUE(adb::IsBlankSerial(" \t"));
    EXPECT_TRUE(adb::IsBlankSerial(""));
    EXPECT_FALSE(adb::IsBlankSerial("127.0.0.1:6000"));
}
