/*
 * Holds the update settings and reads and writes them as hand-formatted JSON text. The built-in
 * defaults and the optional test clock are globals guarded by one mutex. Each new UpdateConfig
 * copies the defaults when it is constructed, so SetBuiltInDefaults must run before any config is
 * made. Load reads the file and passes its text to ParseFromJson, falling back to defaults on any
 * failure. Save writes ToJson's text with a byte-order mark, and UpdateLastCheckTime stamps Now
 * and then saves. The escape, time and integer helpers convert single values to and from the
 * file's text.
 */
#include "domain/updateconfig.h"

#include "domain/handjson.h"
#include "platform/files.h"
#include "platform/process.h"

#include <QFile>
#include <QLocale>
#include <QMutex>

#include <exception>
#include <limits>

namespace {

// Guards both gDefaults and gClock.
QMutex gDefaultsLock;
UpdateDefaults gDefaults; // nothing installed: empty addresses, start-up check off
// Empty means the system clock.
std::function<QDateTime()> gClock;

// The first format ParseTime tries; FormatTime writes this form.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

} // namespace

void UpdateConfig::SetBuiltInDefaults(const UpdateDefaults &defaults)
{
    QMutexLocker lock(&gDefaultsLock);
    gDefaults = defaults;
}

UpdateDefaults UpdateConfig::BuiltInDefaults()
{
    QMutexLocker lock(&gDefaultsLock);
    return gDefaults;
}

void UpdateConfig::SetClockForTests(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&gDefaultsLock);
    gClock = std::move(clock);
}

QDateTime UpdateConfig::Now()
{
    // The clock is copied under the lock and called outside it. A slow clock, or one that calls
    // back into UpdateConfig, therefore never holds or re-locks the mutex, which is not recursive.
    std::function<QDateTime()> clock;
    {
        QMutexLocker lock(&gDefaultsLock);
        clock = gClock;
    }
    // Milliseconds are dropped, e.g. 12:00:05.731 becomes 12:00:05, matching the precision the
    // file stores.
    QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // to the second
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QDateTime UpdateConfig::EarliestTime()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0, 0));
}

// The defaults overwrite the member initializer for AutoCheckOnStartup. CheckIntervalDays keeps 1,
// and LastCheckTime starts at the earliest time.
UpdateConfig::UpdateConfig()
{
    const UpdateDefaults d = BuiltInDefaults();
    UpdateCheckUrl = d.UpdateCheckUrl;
    DownloadPageUrl = d.DownloadPageUrl;
    AutoCheckOnStartup = d.AutoCheckOnStartup;
    LastCheckTime = EarliestTime();
}

QString UpdateConfig::FilePath()
{
    return platform::ProgramPath(QStringLiteral("update-config.json"));
}

// A missing file, an open or read error, or any exception while parsing all give a fresh default
// config.
UpdateConfig UpdateConfig::Load(const QString &path)
{
    try {
        QFile file(path);
        if (!file.exists())
            return UpdateConfig();
        if (!file.open(QIODevice::ReadOnly))
            return UpdateConfig();
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return UpdateConfig();
        return ParseFromJson(handjson::DecodeFileText(bytes));
    } catch (...) {
        return UpdateConfig();
    }
}

UpdateConfig UpdateConfig::ParseFromJson(const QString &text)
{
    UpdateConfig config;
    // Text without braces gives the defaults unchanged.
    const std::optional<QString> inside = handjson::Inside(text, u'{', u'}');
    if (!inside)
        return config;
    // A property that cannot be read ends the reading; what was read so far stays.
    handjson::ReadProperties(*inside, [&config](const QString &key, const QString &value) {
        // Keys are matched case-sensitively here, unlike the preset reader.
        if (key == u"UpdateCheckUrl") {
            config.UpdateCheckUrl = UnescapeJsonString(value);
        } else if (key == u"DownloadPageUrl") {
            config.DownloadPageUrl = UnescapeJsonString(value);
        } else if (key == u"AutoCheckOnStartup") {
            // Only "true" in any case turns the check on; any other value, "1" included, turns it
            // off.
            config.AutoCheckOnStartup = value.toLower() == u"true";
        } else if (key == u"CheckIntervalDays") {
            qint32 days = 0;
            // A value that is not a valid 32-bit integer leaves the previous value (1).
            if (ParseInt32(value, &days))
                config.CheckIntervalDays = days;
        } else if (key == u"LastCheckTime") {
            QDateTime time;
            // An unreadable time leaves LastCheckTime at the earliest time.
            if (ParseTime(value, &time))
                config.LastCheckTime = time;
        }
    });
    return config;
}

// Properties are written in a fixed order. The last one has no trailing comma, so the output stays
// readable by ParseFromJson.
QString UpdateConfig::ToJson() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    out += u'{' + crlf;
    out += QStringLiteral("  \"UpdateCheckUrl\": \"") + EscapeJsonString(UpdateCheckUrl) + QStringLiteral("\",") + crlf;
    out +=
        QStringLiteral("  \"DownloadPageUrl\": \"") + EscapeJsonString(DownloadPageUrl) + QStringLiteral("\",") + crlf;
    out += QStringLiteral("  \"AutoCheckOnStartup\": ")
           + (AutoCheckOnStartup ? QStringLiteral("true") : QStringLiteral("false")) + u',' + crlf;
    out += QStringLiteral("  \"CheckIntervalDays\": ") + QString::number(CheckIntervalDays) + u',' + crlf;
    out += QStringLiteral("  \"LastCheckTime\": \"") + FormatTime(LastCheckTime) + u'"' + crlf;
    out += u'}' + crlf;
    return out;
}

void UpdateConfig::Save(const QString &path) const
{
    try {
        // DecodeFileText removes this byte-order mark when the file is read back.
        platform::WriteFileAtomically(path, QByteArray("\xEF\xBB\xBF") + ToJson().toUtf8());
    } catch (const std::exception &) {
        // not written: the settings stay in memory for the next save
    }
}

void UpdateConfig::UpdateLastCheckTime(const QString &path)
{
    // The in-memory time is updated even if the save that follows fails.
    LastCheckTime = Now();
    Save(path);
}

QString UpdateConfig::EscapeJsonString(const QString &text)
{
    QString s = text;
    // Backslashes go first so the ones added for quotes are not doubled again. Example: a"b
    // becomes a\"b; in the other order it would become a\\"b.
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'"', QStringLiteral("\\\""));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    s.replace(u'\t', QStringLiteral("\\t"));
    return s;
}

QString UpdateConfig::UnescapeJsonString(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return s;
}

// The width is a minimum: year 1 becomes "0001-01-01T00:00:00", while a five-digit year keeps all
// its digits.
QString UpdateConfig::FormatTime(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // Built by hand: the year is always four digits (year 1 is "0001").
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

bool UpdateConfig::ParseTime(const QString &text, QDateTime *time)
{
    const QString s = text.trimmed();
    // On any false return, *time is left untouched.
    if (s.isEmpty())
        return false;
    // The written form (also with a space for the "T"), read as local time.
    for (const QString &format : {kTimeFormat, QStringLiteral("yyyy-MM-dd HH:mm:ss")}) {
        const QDateTime t = QDateTime::fromString(s, format);
        if (t.isValid()) {
            *time = QDateTime(t.date(), t.time());
            return true;
        }
    }
    // The user's regional formats.
    const QLocale locale = QLocale::system();
    // Tries the system locale's short form first, then its long form. Seconds are kept and
    // milliseconds dropped.
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime t = locale.toDateTime(s, type);
        if (t.isValid()) {
            *time = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
            return true;
        }
    }
    return false;
}

bool UpdateConfig::ParseInt32(const QString &text, qint32 *value)
{
    QString s = text.trimmed();
    bool negative = false;
    const QLocale locale = QLocale::system();
    const QString minus = locale.negativeSign(), plus = locale.positiveSign();
    // Accepts an ASCII sign or the locale's own sign. The cut length follows whichever sign
    // matched.
    if (s.startsWith(u'-') || (!minus.isEmpty() && s.startsWith(minus))) {
        negative = true;
        s = s.mid(s.startsWith(u'-') ? 1 : minus.size());
    } else if (s.startsWith(u'+') || (!plus.isEmpty() && s.startsWith(plus))) {
        s = s.mid(s.startsWith(u'+') ? 1 : plus.size());
    }
    if (s.isEmpty())
        return false;
    qint64 n = 0;
    for (const QChar c : s) {
        // Only ASCII digits are allowed: "12 3", "1.0" or a sign with nothing after it give false.
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
        // Digits are allowed up to 2147483648 so that "-2147483648" can be read. Stopping there
        // also keeps a long digit run from overflowing qint64.
        if (n > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    if (negative)
        n = -n;
    // Example: "2147483648" passes the digit loop but is rejected here, while "-2147483648"
    // becomes the qint32 minimum.
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    *value = qint32(n);
    return true;
}
