// "config.ini" in a folder: lines of key "=" value.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Entries in file order.
using ConfigMap = QList<QPair<QString, QString>>;

class ConfigHelper {
public:
    explicit ConfigHelper(const QString &folder);

    // Reads folder/config.ini as UTF-8 (a byte-order mark is tolerated). Lines that are empty or white space
    // and lines without "=" are skipped; the key is the text before the first "=", the value the text up to
    // the second "=" (neither trimmed). A missing file gives an empty map; a key that occurs twice throws
    // std::runtime_error, as does an unreadable file.
    ConfigMap GetConfig() const;
    // Replaces the file with one "key=value\r\n" line per entry, UTF-8 without byte-order mark. Written to a
    // temporary file and renamed, so a failure leaves the old file as it was; failures throw std::runtime_error.
    void SaveConfig(const ConfigMap &config) const;

    QString FilePath() const;

private:
    QString folder_;
};
