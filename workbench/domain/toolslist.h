// The tools list of the debug tab: which files of the tools folder are listed, in which order, and the
// file operations behind its menu. QtCore only, so that tests call it directly.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row: the file name with its extension, and the extension in lower case with its dot.
struct ToolFile {
    QString Name;
    QString Type;

    bool operator==(const ToolFile &) const = default;
};

// The lower-cased extension of a file name with its dot ("" when the name has none or ends in a dot).
QString ToolFileType(const QString &fileName);

// Whether a file of that (lower-cased) type is listed: ".bat", ".exe" and ".py".
bool IsListedToolType(const QString &type);

// Orders names as a person expects: case-insensitive, digit runs by their value ("tool2" before
// "tool10"); names equal but for case keep a fixed order.
bool ToolNameLess(const QString &a, const QString &b);

// The listed files directly in folder (no subfolders), sorted by name. A folder that cannot be listed
// gives an empty list.
QList<ToolFile> ListToolFiles(const QString &folder);

// Copies each file into folder under its own name, replacing a file of that name, in the given order.
// A file is written under a temporary name and renamed over the target, so a failed copy never leaves a
// half-written or lost tool; a file that already is the target is left as it is. Stops at the first
// failure and returns its message; files copied before it stay. Empty on success.
QString CopyFilesIntoFolder(const QStringList &files, const QString &folder);

// Deletes the file; returns the failure's message, empty on success.
QString DeleteToolFile(const QString &path);
