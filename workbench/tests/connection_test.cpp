// Table tests of the window-free connection logic: address check, connect-output classification, the
// connected / out-of-date / paired tests, the device-list parser and the root test.
#include "domain/connection.h"
#include "shell/systemstandardio.h"

#include <gtest/gtest.h>

using namespace connection;

namespace {

// One address, whether IsValidIPAddress must accept it, and a label for failure messages.
struct AddressCase {
    const char *what;
    QString address;
    bool valid;
};

// Accepted forms are four groups of one to three ASCII digits and a port of one to five digits, or
// exactly eight colon-separated hex groups of one to four digits. Digit values are not
// range-checked. Any blank, line break, non-ASCII digit, host name or compressed form is rejected.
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

// One adb output and the row ClassifyConnectOutput must give it.
struct OutputCase {
    const char *what;
    QString output;
    int row;
};

// Each of the twelve rows gets one matching output. Rows 3, 6, 9 and 12 carry no message.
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
        // Only row 11, the empty output, asks for runHiddenKill.
        EXPECT_EQ(v.runHiddenKill, c.row == 11) << "row " << c.row;
    }
}

// The rows are tried in ascending order, and the first whose text appears anywhere in the output
// wins. For example, "already connected to x (unauthorized)" gives row 2, not row 3, because the
// unauthorized test comes first.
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

// Matching is case-sensitive, so capitalised or lower-cased variants fall through to row 12, as
// does "failed to authenticate to" without "unauthorized". Output that is only white space counts
// as empty and gives row 11.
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

} // namespace
