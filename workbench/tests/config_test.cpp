// Reading and writing config.ini.
#include "domain/confighelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writes raw bytes with no conversion; failing to open the file fails the calling test through
// ASSERT_TRUE.
void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// Each case writes one config.ini to a fresh folder and compares the parsed ordered map. Lines end
// at CR, LF or CRLF, and a leading BOM is dropped. The value stops at a second "=", keys and
// values keep their blanks, and undecodable bytes become U+FFFD.
TEST(ConfigRead, FileRules)
{
    struct Case {
        const char *name;
        QByteArray content;
        ConfigMap expected;
    } cases[] = {
        {"plain", "ip=192.168.1.7\r\nport=5566\r\n", {{"ip", "192.168.1.7"}, {"port", "5566"}}},
        {"byte-order mark tolerated", "\xEF\xBB\xBFip=10.0.0.1\nport=1\n", {{"ip", "10.0.0.1"}, {"port", "1"}}},
        {"blank and white-space lines skipped", "\r\n   \r\n\t\nip=a\r\n \r\n", {{"ip", "a"}}},
        {"second = cuts the value", "port=5555=extra=more\r\n", {{"port", "5555"}}},
        {"line without = skipped", "garbage\r\nip=x\r\n", {{"ip", "x"}}},
        {"nothing trimmed", " ip = x \r\nIP=y\r\n", {{" ip ", " x "}, {"IP", "y"}}},
        {"empty value kept", "ip=\r\nport=\r\n", {{"ip", ""}, {"port", ""}}},
        {"lone CR ends a line", "ip=a\rport=b", {{"ip", "a"}, {"port", "b"}}},
        {"file order kept", "port=1\nip=2\n", {{"port", "1"}, {"ip", "2"}}},
        {"invalid UTF-8 replaced", "ip=a\xff\n", {{"ip", QStringLiteral("a\uFFFD")}}},
        {"UTF-8 text", "ip=盒子\n", {{"ip", QStringLiteral("盒子")}}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        write(dir.filePath("config.ini"), c.content);
        EXPECT_EQ(ConfigHelper(dir.path()).GetConfig(), c.expected) << c.name;
    }
}

// A missing file reads as an empty map, but a key repeated in the file throws std::runtime_error
// instead of keeping either value.
TEST(ConfigRead, MissingFileIsEmptyAndDuplicateKeyFails)
{
    QTemporaryDir dir;
    EXPECT_TRUE(ConfigHelper(dir.path()).GetConfig().isEmpty());
    write(dir.filePath("config.ini"), "ip=a\r\nport=1\r\nip=b\r\n");
    EXPECT_THROW(ConfigHelper(dir.path()).GetConfig(), std::runtime_error);
}

// SaveConfig writes only the given pairs, in order, each ending in CRLF and with no BOM. Every key
// and line of the old file is discarded, unparsable ones included.
TEST(ConfigWrite, ReplacesTheFileWithCrlfLinesWithoutBom)
{
    QTemporaryDir dir;
    write(dir.filePath("config.ini"), "\xEF\xBB\xBFother=1\r\nip=old\r\nmore lines\r\n");
    ConfigHelper(dir.path()).SaveConfig({{"ip", "192.168.1.198"}, {"port", "5555"}});
    EXPECT_EQ(read(dir.filePath("config.ini")), "ip=192.168.1.198\r\nport=5555\r\n");
    // what was written reads back the same
    EXPECT_EQ(ConfigHelper(dir.path()).GetConfig(), (ConfigMap{{"ip", "192.168.1.198"}, {"port", "5555"}}));
}

// Under a 64-byte limit a 4096-character value cannot be written. SaveConfig must throw, leave the
// old file unchanged byte for byte, and leave no other file behind, hidden ones included.
TEST(ConfigWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QByteArray old = "ip=old\r\nport=1\r\n";
    write(dir.filePath("config.ini"), old);

    // A file size limit makes the write fail part-way (root ignores permissions, but not this).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        ConfigHelper(dir.path()).SaveConfig({{"ip", QString(4096, u'9')}, {"port", "5555"}});
    } catch (const std::runtime_error &) {
        threw = true;
    }
    // The old limit is restored before any expectation, so a failure here cannot hamper later
    // tests.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_TRUE(threw);
    EXPECT_EQ(read(dir.filePath("config.ini")), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
}
