/*
 * Reads and writes a folder's config.ini as an ordered list of key/value pairs. GetConfig turns
 * lines into entries in file order and refuses repeated keys. SaveConfig writes the list back, one
 * line per entry, through the platform's atomic write. Both go through FilePath, so the folder
 * given at construction decides which file is touched.
 */
#include "domain/confighelper.h"

#include "platform/files.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

ConfigHelper::ConfigHelper(const QString &folder)
    : folder_(folder)
{
}

QString ConfigHelper::FilePath() const
{
    // The folder is joined with a forward slash as given, so "data" gives "data/config.ini".
    return folder_ + QStringLiteral("/config.ini");
}

ConfigMap ConfigHelper::GetConfig() const
{
    ConfigMap map;
    QFile file(FilePath());
    // A missing file is no error: the caller gets an empty list and can still save.
    if (!file.exists())
        return map;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error((FilePath() + QStringLiteral(": ") + file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // The UTF-8 byte-order mark is dropped so it does not become part of the first key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // CRLF, LF and a lone CR all end a line, so files written on any platform give the same lines.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = QString::fromUtf8(bytes).split(lineEnd);
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(u'=');
        if (parts.size() < 2)
            continue;
        // Compares the raw key with every earlier entry, so "a=1" then "a=2" throws, while "a" and
        // " a" count as different keys.
        for (const auto &entry : std::as_const(map)) {
            if (entry.first == parts.at(0))
                throw std::runtime_error(
                    (QStringLiteral("An item with the same key has already been added. Key: ") + parts.at(0))
                        .toStdString());
        }
        map.append({parts.at(0), parts.at(1)});
    }
    return map;
}

void ConfigHelper::SaveConfig(const ConfigMap &config) const
{
    QByteArray data;
    for (const auto &[key, value] : config)
        data += (key + u'=' + value + QStringLiteral("\r\n")).toUtf8();
    platform::WriteFileAtomically(FilePath(), data);
}
