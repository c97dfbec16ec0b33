// Table tests of the window-free connection logic: address check, connect-output classification, the
// connected / out-of-date / paired tests, the device-list parser and the root test.
#include "connection.h"
#include "systemstandardio.h"

#include <gtest/gtest.h>

using namespace connection;

namespace {

struct AddressCase {
    const char *what;
    QString address;
    bool valid;
};

TEST(IsValidIPAddress, Table)
{
    const AddressCase cases[] = {
        {"typical address and port", "192.168.1.198:5555", true},
        {"groups are not range-checked", "999.1.1.1:5555", true},
        {"one-digit groups and port", "1.2.3.4:5", true},
        {"five-digit port", "10.0.0.1:65535", true},
        {"six-digit port", "192.168.1.198:555555", false},
        {"four-digit group", "1921.168.1.1:5555", false},
        {"three groups", "192.168.1:5555", false},
        {"five groups", "1.2.3.4.5:5555", false},
        {"no port", "192.168.1.198", false},
        {"empty port", "192.168.1.198:", false},
        {"leading blank", " 192.168.1.198:5555", false},
        {"trailing blank", "192.168.1.198:5555 ", false},
        {"trailing line feed", "192.168.1.198:5555\n", false},
        {"trailing carriage return", "192.168.1.198:5555\r", false},
        {"line break inside", "192.168.1.198\n:5555", false},
        {"full-width digits", QStringLiteral("１９２.168.1.198:5555"), false},
        {"full-width digit in the port", QStringLiteral("192.168.1.198:555５"), false},
        {"Arabic-Indic digits", QStringLiteral("١٩٢.168.1.1:5555"), false},
        {"host name", "box.local:5555", false},
        {"empty", "", false},
        {"eight hex groups, port as the last", "fe80:0:0:0:0:0:abcd:5555", true},
        {"eight hex groups, capitals", "FE80:0:0:0:0:0:ABCD:5555", true},
        {"eight groups of four", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"seven hex groups", "fe80:0:0:0:0:0:5555", false},
        {"nine hex groups", "fe80:0:0:0:0:0:0:1:5555", false},
        {"five-digit hex group", "fe800:0:0:0:0:0:1:5555", false},
        {"compressed form", "fe80::1:5555", false},
        {"non-hex letter", "fg80:0:0:0:0:0:1:5555", false},
        {"eight groups and a trailing line feed", "fe80:0:0:0:0:0:1:5555\n", false},
        {"eight groups with a full-width digit", QStringLiteral("fe80:0:0:0:0:0:１:5555"), false},
    };
    for (const AddressCase &c : cases)
        EXPECT_EQ(IsValidIPAddress(c.address), c.valid) << c.what << ": \"" << c.address.toStdString() << '"';
}

struct OutputCase {
    const char *what;
    QString output;
    int row;
};

TEST(ClassifyConnectOutput, EveryRowAndItsMessage)
{
    struct Expected {
        int row;
        QString output;
        QString message;
    };
    const Expected cases[] = {
        {1, "unable to connect to 10.0.0.9:5555", QStringLiteral("无法连接到设备。请检查设备IP地址和网络连接。")},
        {2, "failed to authenticate: device unauthorized", QStringLiteral("设备未授权。请在设备上允许USB调试。")},
        {3, "already connected to 127.0.0.1:40001\n", ""},
        {4, "failed to connect to '127.0.0.1:40001': Connection refused\n",
         QStringLiteral("连接失败。请检查ADB服务状态和设备网络设置。")},
        {5, "invalid IP address 1.2.3", QStringLiteral("无效的IP地址。请提供正确的IP地址。")},
        {6, "* daemon started successfully at tcp:5037", ""},
        {7, "No connection could be made because the target machine actively refused it. (10061)",
         QStringLiteral("请检查ADB端口是否正确！")},
        {8, "Failed to pair with 10.0.0.9:37000",
         QStringLiteral("配对失败。请检查配对码是否正确或设备是否处于配对模式。")},
        {9, "Successfully paired to 10.0.0.9:37000 [guid=adb-1]", ""},
        {10, "Enter pairing code: ", QStringLiteral("需要配对码。请在设备上查看配对码并输入。")},
        {11, "", QStringLiteral("没有输出。可能是ADB服务未启动或未响应。")},
        {12, "connected to 127.0.0.1:40001\n", ""},
    };
    for (const Expected &c : cases) {
        const OutputVerdict v = ClassifyConnectOutput(c.output);
        EXPECT_EQ(v.row, c.row) << c.output.toStdString();
        EXPECT_EQ(v.message, c.message) << "row " << c.row;
        EXPECT_EQ(v.runHiddenKill, c.row == 11) << "row " << c.row;
    }
}

TEST(ClassifyConnectOutput, FirstMatchWins)
{
    const OutputCase cases[] = {
        {"unable before unauthorized", "unable to connect: unauthorized", 1},
        {"unauthorized before already connected", "already connected to x (unauthorized)", 2},
        {"already connected hides a later failure", "already connected to x\nfailed to connect to y", 3},
        {"failed to connect before the Windows error number", "failed to connect to 'x': (10061)", 4},
        {"server start line before the error number", "* daemon not running; starting now at tcp:5037\n(10061)", 6},
        {"server start line silences a later failure text", "starting now at tcp:5037\nFailed to pair", 6},
        {"pair failure before the code request", "Failed to pair: wrong pairing code", 8},
        {"pair success before the code request", "Successfully paired (pairing code accepted)", 9},
    };
    for (const OutputCase &c : cases)
        EXPECT_EQ(ClassifyConnectOutput(c.output).row, c.row) << c.what;
}

TEST(ClassifyConnectOutput, TestsAreCaseSensitiveAndBlankOutputIsEmpty)
{
    const OutputCase cases[] = {
        {"capitalised unable", "Unable to connect", 12},
        {"capitalised unauthorized", "UNAUTHORIZED", 12},
        {"lower-case pair failure", "failed to pair", 12},
        {"upper-case Successfully paired in lower case", "successfully paired", 12},
        {"adb 29 authentication failure", "failed to authenticate to 127.0.0.1:40001\n", 12},
        {"blanks and line breaks only", " \r\n\t \n", 11},
        {"line feed only", "\n", 11},
    };
    for (const OutputCase &c : cases)
        EXPECT_EQ(ClassifyConnectOutput(c.output).row, c.row) << c.what;
}

TEST(ConnectOutputTests, ConnectedOutOfDateAndPaired)
{
    struct Case {
        QString output;
        bool connected, outOfDate, paired;
    };
    const Case cases[] = {
        {"connected to 127.0.0.1:40001\n", true, false, false},
        {"already connected to 127.0.0.1:40001\n", true, false, false},
        {"disconnected 127.0.0.1:40001", true, false, false},  // a plain substring test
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
    const Case cases[] = {
        {"LF lines, every state kept",
         "List of devices attached\n127.0.0.1:40001\tdevice\n0123ABCD\toffline\nbox-2\tunauthorized\n\n",
         {"127.0.0.1:40001", "0123ABCD", "box-2"}},
        {"CRLF lines", "List of devices attached\r\nabc\tdevice\r\n10.0.0.9:5555\tdevice\r\n\r\n",
         {"abc", "10.0.0.9:5555"}},
        {"header only", "List of devices attached\n\n", {}},
        {"empty output", "", {}},
        {"error first line", "error: protocol fault\nabc\tdevice\n", {}},
        {"error first line after empty lines", "\r\n\nerror: cannot connect to daemon\nabc\tdevice\n", {}},
        {"error on a later line is an ordinary line", "List of devices attached\nerror\tx\nabc\tdevice\n",
         {"error", "abc"}},
        {"emulators dropped", "List of devices attached\nemulator-5554\tdevice\nabc\tdevice\n", {"abc"}},
        {"emulator anywhere on the line", "List of devices attached\nabc\tdevice product:emulator\n", {}},
        {"text before the first tab only", "List of devices attached\nabc\tdevice\tusb:1-1\n", {"abc"}},
        {"long form with blanks after the serial",
         "List of devices attached\nabc            device product:x model:y\n", {}},
        {"allowed punctuation", "List of devices attached\na.b_c:d-e\tdevice\n", {"a.b_c:d-e"}},
        {"empty serial", "List of devices attached\n\tdevice\nabc\tdevice\n", {"abc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDeviceList(c.output), c.serials) << c.what;
}

TEST(ParseDeviceList, SerialsThatCouldChangeAShellLineAreDropped)
{
    // Each serial below would alter the line "adb -s SERIAL ..." if pasted into it; the good ones around it stay.
    const QString bad[] = {"a&b",  "a|b",  "a<b",  "a>b", "a^b", "a%b",  "a\"b", "a;b", "a$b",  "a`b",
                           "a b",  "a'b",  "a(b", "a)b", "a*b", "a?b",  "a\\b", "a#b", "a~b",  "a!b",
                           "a{b}", "a[b]", "a/b", "a=b", "a,b", "a\u00e9b", QStringLiteral("设备")};
    for (const QString &serial : bad) {
        const QString out = "List of devices attached\nfirst\tdevice\n" + serial + "\tdevice\nlast\toffline\n";
        EXPECT_EQ(ParseDeviceList(out), (QStringList{"first", "last"})) << serial.toStdString();
    }
}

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
    const QString codes[] = {"123456", "12 34", "a\"b", "a\\\"b", "x y\\", "a\\b", "1&2|3;$(id)`x`",
                             "\"", "\\\\", "tab\there", "-s", QStringLiteral("配对 码")};
    for (const QString &code : codes) {
        EXPECT_EQ(SystemStandardIO::AdbArguments(PairCommand("10.0.0.9:37000", code), QString()),
                  (QStringList{"pair", "10.0.0.9:37000", code}))
            << code.toStdString();
    }
    EXPECT_EQ(SystemStandardIO::AdbArguments(ConnectCommand("10.0.0.9:5555"), QString()),
              (QStringList{"connect", "10.0.0.9:5555"}));
}

} // namespace
