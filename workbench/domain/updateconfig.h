// The update settings and their file "update-config.json" in the program folder, read and written by our own
// small text code (the file is written in one fixed form; the reader accepts what handjson's splitter accepts).
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// What a new UpdateConfig starts with. The program installs the maker's addresses at start (update_defaults.cpp,
// built into the executable only); without that, the addresses are empty and the start-up check is off, so that
// nothing linked from the library alone (the tests) ever reaches the maker's service by default.
struct UpdateDefaults {
    QString UpdateCheckUrl;
    QString DownloadPageUrl;
    bool AutoCheckOnStartup = false;
};

class UpdateConfig {
public:
    UpdateConfig(); // the installed defaults

    QString UpdateCheckUrl;
    QString DownloadPageUrl;
    bool AutoCheckOnStartup = true;
    qint32 CheckIntervalDays = 1; // written and read, never consulted
    QDateTime LastCheckTime;      // local time to the second; set after each start-up check, never consulted

    // Program folder + "/update-config.json".
    static QString FilePath();

    // Defaults when the file is missing or cannot be read; never writes the file.
    static UpdateConfig Load(const QString &path);
    // Defaults for everything that does not read; stops at the first property that fails to read.
    static UpdateConfig ParseFromJson(const QString &text);
    // The file's seven lines, each ending in "\r\n" (no byte-order mark: Save adds it).
    QString ToJson() const;
    // Replaces the file (UTF-8 with byte-order mark) through a temporary file. A failure to write is ignored.
    void Save(const QString &path) const;
    // LastCheckTime = now (the clock), then Save.
    void UpdateLastCheckTime(const QString &path);

    static QString EscapeJsonString(const QString &text);
    static QString UnescapeJsonString(const QString &text);

    // "yyyy-MM-ddTHH:mm:ss" and back (the written form first, then the user's regional formats).
    static QString FormatTime(const QDateTime &time);
    static bool ParseTime(const QString &text, QDateTime *time);
    // A decimal 32-bit integer with an optional leading sign (the user's signs or ASCII "+" / "-").
    static bool ParseInt32(const QString &text, qint32 *value);
    // 0001-01-01 00:00:00 local.
    static QDateTime EarliestTime();

    static void SetBuiltInDefaults(const UpdateDefaults &defaults);
    static UpdateDefaults BuiltInDefaults();
    // The clock of UpdateLastCheckTime (local time); nullptr restores the system clock.
    static void SetClockForTests(std::function<QDateTime()> clock);
    static QDateTime Now();
};
