/*
 * Chooses which files of a tools folder are listed, sets their order, and copies and deletes tool
 * files. ListToolFiles reads the folder's entries and keeps those whose lower-cased extension from
 * ToolFileType is one of kListedTypes. It then sorts them with ToolNameLess, which uses one shared
 * collator. CopyFilesIntoFolder and DeleteToolFile do not throw; each returns a message text,
 * empty on success, for the caller to show.
 */
#include "domain/toolslist.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Compared exactly against ToolFileType's output, so each entry must stay lower case with its
// leading dot.
constexpr QLatin1StringView kListedTypes[] = {QLatin1StringView(".bat"), QLatin1StringView(".exe"),
                                              QLatin1StringView(".py")};

// Compares device and inode numbers, so two different paths to one file count as the same. If
// either stat fails, for example because the target does not exist yet, the result is false.
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString ToolFileType(const QString &fileName)
{
    // Uses the last dot. Examples: "a.tar.PY" gives ".py", "tool." gives "", and a file named just
    // ".bat" gives ".bat", so it is listed.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return QString();
    return fileName.mid(dot).toLower();
}

bool IsListedToolType(const QString &type)
{
    return std::find(std::begin(kListedTypes), std::end(kListedTypes), type) != std::end(kListedTypes);
}

bool ToolNameLess(const QString &a, const QString &b)
{
    // Built once on first use; the locale chosen then stays for the life of the process.
    static const QCollator collator = [] {
        // The C locale collates by code point only, without numeric mode; use a real language then.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator c{locale};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    const int order = collator.compare(a, b);
    // When the collator calls the names equal ("Tool" and "tool"), code-point order breaks the tie
    // ('T' before 't'). This keeps the sort order fixed.
    if (order != 0)
        return order < 0;
    return a < b;
}

QList<ToolFile> ListToolFiles(const QString &folder)
{
    QList<ToolFile> rows;
    const QDir dir(folder);
    if (!dir.exists())
        return rows;
    // Hidden and System are included so that dot-files are seen. NoSort is used because the rows
    // are sorted below.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        // An entry that is not a file after following links, such as a broken link, is skipped.
        if (!entry.isFile())
            continue;
        const QString type = ToolFileType(entry.fileName());
        if (IsListedToolType(type))
            rows.append({entry.fileName(), type});
    }
    std::sort(rows.begin(), rows.end(),
              [](const ToolFile &a, const ToolFile &b) { return ToolNameLess(a.Name, b.Name); });
    return rows;
}

QString CopyFilesIntoFolder(const QStringList &files, const QString &folder)
{
    const QDir dir(folder);
    for (const QString &source : files) {
        const QFileInfo sourceInfo(source);
        const QString target = dir.filePath(sourceInfo.fileName());
        // A missing source stops the whole copy; files copied before it stay.
        if (!sourceInfo.isFile())
            return QStringLiteral("无法复制 \"%1\": 文件不存在").arg(source);
        // Copying a file onto itself is skipped rather than attempted.
        if (SameFile(source, target))
            continue;
        // QFile::copy keeps the source's permissions (tools must stay executable) but refuses an existing
        // target, so copy beside it and rename over it in one step.
        QString temporary;
        // Picks the first free temporary name. Example: for "a.bat" it tries ".a.bat.copy0", then
        // ".a.bat.copy1" if that exists.
        for (int attempt = 0; temporary.isEmpty() || QFileInfo::exists(temporary); ++attempt)
            temporary = dir.filePath(QStringLiteral(".%1.copy%2").arg(sourceInfo.fileName()).arg(attempt));
        QFile input(source);
        // Removes whatever the failed copy may have left under the temporary name.
        if (!input.copy(temporary)) {
            QFile::remove(temporary);
            return QStringLiteral("无法复制 \"%1\": %2").arg(source, input.errorString());
        }
        // std::rename replaces an existing target in one step.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
            // errno is saved before QFile::remove, which could change it.
            const int error = errno;
            QFile::remove(temporary);
            return QStringLiteral("无法复制 \"%1\" 到 \"%2\": %3").arg(source, target, ErrnoText(error));
        }
    }
    return QString();
}

QString DeleteToolFile(const QString &path)
{
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("无法删除 \"%1\": %2").arg(path, file.errorString());
    return QString();
}
