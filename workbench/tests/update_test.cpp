// The update settings file (reader, writer, escaping, file handling), the reply reader, the version comparison, and
// the request's bound on what the server sends (against a server of the test's own on 127.0.0.1).
#include "domain/updateconfig.h"
#include "streaming_http_server.h"
#include "tabs/updatechecker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Defaults that point nowhere but loopback, so that nothing here could ever name the maker's service.
class UpdateConfigTest : public ::testing::Test {
protected:
    // Each test starts from these defaults, and a default-constructed UpdateConfig takes its
    // addresses and auto-check flag from them.
    void SetUp() override
    {
        UpdateConfig::SetBuiltInDefaults({QStringLiteral("http://127.0.0.1:9/quernix/update.php"),
                                          QStringLiteral("http://127.0.0.1:9/quernix.php"), true});
    }
    // Cleared after each test so that later tests, in this binary or others, do not inherit the
    // loopback defaults.
    void TearDown() override { UpdateConfig::SetBuiltInDefaults({}); }

    // An unreadable file gives an empty array, so the checks on its content fail rather than
    // crash.
    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A local time with whole seconds, matching the precision that LastCheckTime is stored and written
// with.
QDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST_F(UpdateConfigTest, WritesTheFixedSevenLineForm)
{
    UpdateConfig c;
    // The writer uses a fixed key order, two-space indents and CRLF line ends, with 1 as the
    // interval and "0001-01-01T00:00:00" as the time that was never checked.
    EXPECT_EQ(c.ToJson(), QStringLiteral("{\r\n"
                                         "  \"UpdateCheckUrl\": \"http://127.0.0.1:9/quernix/update.php\",\r\n"
                                         "  \"DownloadPageUrl\": \"http://127.0.0.1:9/quernix.php\",\r\n"
                                         "  \"AutoCheckOnStartup\": true,\r\n"
                                         "  \"CheckIntervalDays\": 1,\r\n"
                                         "  \"LastCheckTime\": \"0001-01-01T00:00:00\"\r\n"
                                         "}\r\n"));

    // The quote, backslash and tab are escaped, the empty address becomes "", and a negative
    // interval is written as it is, with no clamping.
    c.UpdateCheckUrl = QStringLiteral("http://h/a\"b\\c\td");
    c.DownloadPageUrl.clear();
    c.AutoCheckOnStartup = false;
    c.CheckIntervalDays = -7;
    // A leap day with single-digit hour fields checks that the written time is zero-padded.
    c.LastCheckTime = At(2024, 2, 29, 23, 5, 9);
    EXPECT_EQ(c.ToJson(), QStringLiteral("{\r\n"
                                         "  \"UpdateCheckUrl\": \"http://h/a\\\"b\\\\c\\td\",\r\n"
                                         "  \"DownloadPageUrl\": \"\",\r\n"
                                         "  \"AutoCheckOnStartup\": false,\r\n"
                                         "  \"CheckIntervalDays\": -7,\r\n"
                                         "  \"LastCheckTime\": \"2024-02-29T23:05:09\"\r\n"
                                         "}\r\n"));
}

TEST_F(UpdateConfigTest, WrittenFormReadsBack)
{
    UpdateConfig c;
    c.UpdateCheckUrl = QStringLiteral("http://h/q\"uote\\back\\slash");
    c.DownloadPageUrl = QStringLiteral("https://h/page?a=1&b=2");
    c.AutoCheckOnStartup = false;
    // The largest 32-bit value must round-trip unchanged.
    c.CheckIntervalDays = 2147483647;
    c.LastCheckTime = At(2025, 12, 31, 0, 0, 1);
    const UpdateConfig r = UpdateConfig::ParseFromJson(c.ToJson());
    EXPECT_EQ(r.UpdateCheckUrl, c.UpdateCheckUrl);
    EXPECT_EQ(r.DownloadPageUrl, c.DownloadPageUrl);
    EXPECT_EQ(r.AutoCheckOnStartup, false);
    EXPECT_EQ(r.CheckIntervalDays, 2147483647);
    EXPECT_EQ(r.LastCheckTime, c.LastCheckTime);

    // the default time too
    EXPECT_EQ(UpdateConfig::ParseFromJson(UpdateConfig().ToJson()).LastCheckTime, UpdateConfig::EarliestTime());

    // not an exact inverse: a backslash before "n" comes back as a line feed
    c.UpdateCheckUrl = QStringLiteral("http://h/a\\nb");
    // Trace: the writer turns the backslash into a pair, giving "a\\\\nb"; the reader first turns
    // the pair into one backslash, which then joins the "n" and becomes a line feed.
    EXPECT_EQ(UpdateConfig::ParseFromJson(c.ToJson()).UpdateCheckUrl, QStringLiteral("http://h/a\nb"));
}

// Each case leaves the other settings at their defaults, so every field is checked in every case
// and a setting that leaks into another one would show.
TEST_F(UpdateConfigTest, ReadsEachSettingByItsRules)
{
    const UpdateConfig d;
    struct Case {
        const char *what;
        QString text;
        QString checkUrl, pageUrl;
        bool autoCheck;
        qint32 days;
        QDateTime last;
    } cases[] = {
        {"not an object", "\"UpdateCheckUrl\": \"http://x/\"", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1,
         d.LastCheckTime},
        {"empty text", "", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1, d.LastCheckTime},
        {"empty object", " \n{ }\t", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1, d.LastCheckTime},
        {"keys in another case are not read",
         "{\"updatecheckurl\": \"http://x/\", \"AUTOCHECKONSTARTUP\": false, \"checkIntervalDays\": 5}",
         d.UpdateCheckUrl, d.DownloadPageUrl, true, 1, d.LastCheckTime},
        {"True in quotes", "{\"AutoCheckOnStartup\": \"True\"}", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1,
         d.LastCheckTime},
        {"TRUE", "{\"AutoCheckOnStartup\": TRUE}", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1, d.LastCheckTime},
        {"1 is false", "{\"AutoCheckOnStartup\": 1}", d.UpdateCheckUrl, d.DownloadPageUrl, false, 1, d.LastCheckTime},
        {"interval not a number keeps 1", "{\"CheckIntervalDays\": \"weekly\"}", d.UpdateCheckUrl, d.DownloadPageUrl,
         true, 1, d.LastCheckTime},
        {"interval in quotes with a sign", "{\"CheckIntervalDays\": \"+7\"}", d.UpdateCheckUrl, d.DownloadPageUrl, true,
         7, d.LastCheckTime},
        {"interval negative", "{\"CheckIntervalDays\": -2147483648}", d.UpdateCheckUrl, d.DownloadPageUrl, true,
         qint32(-2147483647 - 1), d.LastCheckTime},
        {"interval beyond 32 bits", "{\"CheckIntervalDays\": 2147483648}", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1,
         d.LastCheckTime},
        {"interval with a fraction", "{\"CheckIntervalDays\": 1.5}", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1,
         d.LastCheckTime},
        {"time unreadable", "{\"LastCheckTime\": \"yesterday\"}", d.UpdateCheckUrl, d.DownloadPageUrl, true, 1,
         d.LastCheckTime},
        {"time with a space", "{\"LastCheckTime\": \"2023-04-05 06:07:08\"}", d.UpdateCheckUrl, d.DownloadPageUrl, true,
         1, At(2023, 4, 5, 6, 7, 8)},
        {"later duplicate wins, unknown keys ignored",
         "{\"DownloadPageUrl\": \"http://a/\", \"Other\": 3, \"DownloadPageUrl\": \"http://b/\"}", d.UpdateCheckUrl,
         "http://b/", true, 1, d.LastCheckTime},
        {"no colon, colon first: skipped", "{\"UpdateCheckUrl\" \"x\", :\"y\", \"CheckIntervalDays\": 3}",
         d.UpdateCheckUrl, d.DownloadPageUrl, true, 3, d.LastCheckTime},
        {"a comma inside quotes stays in the value", "{\"UpdateCheckUrl\": \"http://x/a,b\"}", "http://x/a,b",
         d.DownloadPageUrl, true, 1, d.LastCheckTime},
        {"a lone quote stops the reading; what came before stays",
         "{\"UpdateCheckUrl\": \"http://x/\", \"CheckIntervalDays\": \" \" \"\", \"DownloadPageUrl\": \"http://y/\"}",
         "http://x/", d.DownloadPageUrl, true, 1, d.LastCheckTime},
    };
    // Every field is compared in every case, so an unexpected change to any setting is caught, not
    // just the one the case names.
    for (const Case &c : cases) {
        const UpdateConfig r = UpdateConfig::ParseFromJson(c.text);
        EXPECT_EQ(r.UpdateCheckUrl, c.checkUrl) << c.what;
        EXPECT_EQ(r.DownloadPageUrl, c.pageUrl) << c.what;
        EXPECT_EQ(r.AutoCheckOnStartup, c.autoCheck) << c.what;
        EXPECT_EQ(r.CheckIntervalDays, c.days) << c.what;
        EXPECT_EQ(r.LastCheckTime, c.last) << c.what;
    }
}

// Each pair is checked both ways, so these cases are exact inverses even though the reader is not
// in general.
TEST_F(UpdateConfigTest, EscapingAndUnescapingInTheirOrder)
{
    struct Case {
        QString plain, escaped;
    } escapes[] = {
        {"", ""},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"\\\"", "\\\\\\\""}, // the backslash first, then the quote
        {"l1\nl2\rl3\tl4", "l1\\nl2\\rl3\\tl4"},
        {QString::fromUtf8("中文/ü"), QString::fromUtf8("中文/ü")},
    };
    for (const Case &c : escapes) {
        EXPECT_EQ(UpdateConfig::EscapeJsonString(c.plain), c.escaped) << c.plain.toStdString();
        EXPECT_EQ(UpdateConfig::UnescapeJsonString(c.escaped), c.plain) << c.escaped.toStdString();
    }
    // the quote is undone before the backslash pair, and "\n" after it
    EXPECT_EQ(UpdateConfig::UnescapeJsonString("\\\\\""), "\\\"");
    EXPECT_EQ(UpdateConfig::UnescapeJsonString("C:\\\\new"),
              "C:\new"); // the pair becomes one backslash, which then reads with the "n" as a line feed
}

TEST_F(UpdateConfigTest, FileIsReadWithItsMarkAndReplacedWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("update-config.json");

    // missing: defaults, and the file stays missing
    const UpdateConfig missing = UpdateConfig::Load(path);
    EXPECT_EQ(missing.UpdateCheckUrl, UpdateConfig().UpdateCheckUrl);
    EXPECT_FALSE(QFile::exists(path));

    UpdateConfig c;
    c.DownloadPageUrl = QStringLiteral("http://127.0.0.1:9/页面");
    c.CheckIntervalDays = 4;
    // Save writes a UTF-8 byte-order mark and then exactly the ToJson text.
    c.Save(path);
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF{\r\n"));
    EXPECT_TRUE(bytes.endsWith("}\r\n"));
    // mid(3) skips the three bytes of the mark.
    EXPECT_EQ(bytes.mid(3), c.ToJson().toUtf8());
    // Load must accept the mark that Save wrote.
    const UpdateConfig back = UpdateConfig::Load(path);
    EXPECT_EQ(back.DownloadPageUrl, c.DownloadPageUrl);
    EXPECT_EQ(back.CheckIntervalDays, 4);

    // a hand-edited file is rewritten in the program's own form, defaults in place of what did not read
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A hand-written file: one key with an unreadable value and one valid key, with no mark and no
    // line ends.
    f.write("{\"CheckIntervalDays\": \"soon\", \"AutoCheckOnStartup\": false}");
    f.close();
    // Loading and saving again replaces the whole file in the program's form, with 1 in place of
    // "soon" and the readable false kept.
    UpdateConfig::Load(path).Save(path);
    const UpdateConfig rewritten = UpdateConfig::Load(path);
    EXPECT_EQ(rewritten.CheckIntervalDays, 1);
    EXPECT_FALSE(rewritten.AutoCheckOnStartup);
    EXPECT_TRUE(ReadAll(path).contains("\"CheckIntervalDays\": 1,"));

    // not readable (a folder in its place): defaults, no failure
    const QString folder = dir.filePath("folder.json");
    // A folder at the path cannot be read as a file, and Load still returns the defaults.
    QDir().mkpath(folder);
    EXPECT_EQ(UpdateConfig::Load(folder).CheckIntervalDays, 1);

    // not writable: ignored, the old file and nothing else is left
    c.Save(dir.filePath("no-such-folder/update-config.json"));
    EXPECT_FALSE(QFile::exists(dir.filePath("no-such-folder")));
}

TEST_F(UpdateConfigTest, RecordingACheckUsesTheClockToTheSecond)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("update-config.json");
    // The fixed clock has 678 ms; recording a check must drop them.
    UpdateConfig::SetClockForTests([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678)); });
    UpdateConfig c;
    c.UpdateLastCheckTime(path);
    // The real clock is put back at once, before any checks, so no later test sees the fixed time.
    UpdateConfig::SetClockForTests(nullptr);
    EXPECT_EQ(c.LastCheckTime, At(2026, 1, 2, 3, 4, 5));
    // The time is the last line, followed directly by the closing brace.
    EXPECT_TRUE(ReadAll(path).contains("\"LastCheckTime\": \"2026-01-02T03:04:05\"\r\n}"));
    EXPECT_EQ(UpdateConfig::Load(path).LastCheckTime, At(2026, 1, 2, 3, 4, 5));
}

// Unlike the settings reader, the reply reader matches keys in any case, and fields that are
// absent stay empty or false.
TEST(UpdateReply, ReadsTheFourKeysInAnyCase)
{
    struct Case {
        const char *what;
        QString reply;
        QString version, content, url;
        bool force;
    } cases[] = {
        {"all four",
         "{\"version\": \"6.3.0.1\", \"updatecontent\": \"fixes\", \"downloadurl\": \"https://h/d\", \"forceupdate\": "
         "true}",
         "6.3.0.1", "fixes", "https://h/d", true},
        {"keys in capitals",
         "{\"VERSION\": \"7.1\", \"UpdateContent\": \"x\", \"DownloadURL\": \"http://h/\", \"ForceUpdate\": \"TRUE\"}",
         "7.1", "x", "http://h/", true},
        {"escapes are decoded", "{\"updatecontent\": \"a\\nb \\\"q\\\" c\", \"downloadurl\": \"http:\\/\\/h\\/\"}", "",
         "a\nb \"q\" c", "http://h/", false},
        {"a quote at the end of a value goes with the closing quotes", "{\"updatecontent\": \"say \\\"hi\\\"\"}", "",
         "say \"hi\\", "", false},
        {"unquoted values are their text", "{\"version\": 6.4 , \"forceupdate\": 1}", "6.4", "", "", false},
        {"commas in quotes stay", "{\"updatecontent\": \"one, two, three\"}", "", "one, two, three", "", false},
        {"later key wins, others ignored", "{\"version\": \"1.0\", \"size\": 9, \"version\": \"2.0\"}", "2.0", "", "",
         false},
        {"empty object", "{}", "", "", "", false},
        {"not an object", "[{\"version\": \"9.0\"}]", "", "", "", false},
        {"an HTML error page", "<html><body>502</body></html>", "", "", "", false},
        {"blank around the object", "\r\n  {\"version\":\"8.0\"}  \n", "8.0", "", "", false},
    };
    for (const Case &c : cases) {
        const UpdateInfo info = UpdateChecker::ParseUpdateInfo(c.reply);
        EXPECT_EQ(info.Version, c.version) << c.what;
        EXPECT_EQ(info.UpdateContent, c.content) << c.what;
        EXPECT_EQ(info.DownloadUrl, c.url) << c.what;
        EXPECT_EQ(info.ForceUpdate, c.force) << c.what;
    }
}

TEST(UpdateVersion, NewerOnlyWhenBothReadAndTheCurrentIsLower)
{
    // The comparisons below that rely on the current version assume this value.
    EXPECT_EQ(UpdateChecker::GetCurrentVersion(), "6.3.0.0");
    struct Case {
        QString latest, current;
        bool newer;
    } cases[] = {
        {"6.3.0.1", "6.3.0.0", true},
        {"6.3.0.0", "6.3.0.0", false},
        {"6.3", "6.3.0.0", false},
        {"6.2.9.9", "6.3.0.0", false},
        {"6.10", "6.9.9.9", true}, // numbers, not text
        {"v7.0", "6.3.0.0", false},
        {"7", "6.3.0.0", false},
        {"7.0.0.0.0", "6.3.0.0", false},
        {"7.0.", "6.3.0.0", false},
        {"", "6.3.0.0", false},
        {" 7 . 0 ", "6.3.0.0", true}, // blanks around components
        {"+7.0", "6.3.0.0", true},
        {"-1.0", "0.0", false},
        {"-0.1", "0.0", true}, // minus zero is zero
        {"2147483647.0", "6.3.0.0", true},
        {"2147483648.0", "6.3.0.0", false},
        {QString::fromUtf8("７.0"), "6.3.0.0", false}, // ASCII digits only
        {"6.3.0", "6.3", true},                        // a missing component is lower than 0
        {"6.3.0.0", "6.3.0", true},
        {"6.3", "6.3.0", false},
        {"7.0", "garbage", false},
    };
    // Both texts are printed on failure, since a version pair alone explains the case.
    for (const Case &c : cases)
        EXPECT_EQ(UpdateChecker::IsNewerVersion(c.latest, c.current), c.newer)
            << c.latest.toStdString() << " vs " << c.current.toStdString();
}

// An address passes only when it is absolute, uses http or https in any case, and has a host; an
// address that still has \/ escapes, a blank, or no host fails.
TEST(UpdateAddress, OnlyAbsoluteWebAddressesPass)
{
    struct Case {
        QString address;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1:8080/quernix.php", true},
        {"HTTPS://h.example/a?b=c#d", true},
        {"", false},
        {"   ", false},
        {"/quernix.php", false},
        {"h.example/quernix.php", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://h.example/x", false},
        {"http://", false},
        {"http:\\/\\/h\\/d", false},
        {"http://h/ a", false}, // a blank is not a valid address character
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateChecker::WebAddressProblem(c.address).isEmpty(), c.ok) << c.address.toStdString();
}

TEST(UpdateRequest, AReplyOverTheLimitIsARequestFailureAndIsNotHeld)
{
    using namespace std::chrono_literals;
    using Server = StreamingHttpServer;
    // The limit text is the same for every way a reply can go over 64 KiB, so the checks below can
    // tell the limit apart from a time-out or a status error.
    const QString tooLarge = QStringLiteral("网络请求失败: 服务器的回复超过 64 KiB 的上限，已停止接收");
    // One MiB of filler, used as the block of the large and endless answers.
    const QByteArray mib(1 << 20, 'x');
    Server::Answer failedAndEndless = Server::Ok(mib, -1);
    // Same endless body as "without end", but a 500 status; the status must be reported, not the
    // size.
    failedAndEndless.head.replace("200 OK", "500 Internal Server Error");
    Server::Answer endlessChunks = Server::Ok(mib, -1);
    endlessChunks.chunked = true;
    // 16 KiB on the wire, 16 MiB once inflated.
    Server::Answer inflatesOver = Server::Ok(qCompress(QByteArray(16 << 20, '\0'), 9).mid(4)); // zlib stream
    inflatesOver.head += "\r\nContent-Encoding: deflate";
    struct Case {
        const char *what;
        Server::Answer answer;
        QString error; // empty: the reply is read
    } cases[] = {
        {"exactly 64 KiB", Server::Ok(Server::PaddedReply(64 * 1024)), ""},
        {"exactly 64 KiB, no length given", Server::Ok(Server::PaddedReply(64 * 1024), 1, false), ""},
        {"one byte over, announced", Server::Ok(Server::PaddedReply(64 * 1024 + 1)), tooLarge},
        {"one byte over, not announced", Server::Ok(Server::PaddedReply(64 * 1024 + 1), 1, false), tooLarge},
        {"300 MiB, announced", Server::Ok(mib, 300), tooLarge},
        {"300 MiB, not announced", Server::Ok(mib, 300, false), tooLarge},
        {"without end", Server::Ok(mib, -1), tooLarge},
        {"without end, in chunks", endlessChunks, tooLarge},
        {"small, but over the limit once inflated", inflatesOver, tooLarge},
        {"a failed status with a body without end", failedAndEndless,
         "网络请求失败: Response status code does not indicate success: 500 (Internal Server Error)."},
    };
    UpdateChecker::SetRequestTimeoutForTests(60s); // out of reach of a busy machine: the answer ends each check
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Peak memory is measured per case, so a case that buffers too much is caught on its own.
        ResetPeakResident();
        Server server(c.answer);
        const UpdateChecker checker(server.Url(QStringLiteral("/quernix/update.php")), QString());
        const UpdateCheckResult result = checker.CheckForUpdates();
        // ended by the limit, not by the time-out, whose text is another
        EXPECT_EQ(result.Error.toStdString(), c.error.toStdString());
        // Ok and an empty error go together: a refused reply is never also reported as read.
        EXPECT_EQ(result.Ok, c.error.isEmpty());
        if (result.Ok) {
            EXPECT_EQ(result.Info.Version, QStringLiteral("6.3.0.1"));
        }
        // The server must have sent well under the endless or 300 MiB bodies, which shows that the
        // client stopped receiving instead of draining the connection.
        EXPECT_LT(server.Sent(), 64 << 20) << "receiving stopped at the limit";
        // The memory bound shows that the reply was not kept whole, whether it was plain, chunked
        // or inflated.
        EXPECT_LT(PeakResidentMiB(), 200);
    }
    // The time-out is put back to 10 s so that later tests do not keep the long one.
    UpdateChecker::SetRequestTimeoutForTests(10s);
}

} // namespace
