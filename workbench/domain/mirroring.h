// Screen mirroring: the readers of "scrcpy_args.json" and "scrcpy_list.json" and the joined command of checked
// presets (the program's argv is built in adb/mirroring.h). QtCore only.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One mirroring preset of "scrcpy_list.json".
struct ScrcpyCommandItem {
    QString Name;
    QString Command;
    QString Description;
    QString Category;
    bool IsEnabled = true;

    bool operator==(const ScrcpyCommandItem &) const = default;
};
Q_DECLARE_METATYPE(ScrcpyCommandItem)

namespace mirroring {

inline const QString kArgsFileName = QStringLiteral("scrcpy_args.json");
inline const QString kListFileName = QStringLiteral("scrcpy_list.json");
// The mirroring program, looked up in the program folder, then on PATH.
inline const QString kProgramName = QStringLiteral("zqscrcpy");

// "[" "a", "b" "]": the cleaned, non-empty pieces between the brackets, split at every comma.
QStringList ParseJsonStringArray(const QString &text);

// One object text of the preset file; none when a value is a lone double quote after cleaning.
std::optional<ScrcpyCommandItem> ParseSingleScrcpyCommandItem(const QString &objectText);
// The presets of the whole file text, in file order; a broken object is left out.
QList<ScrcpyCommandItem> ParseScrcpyCommandItems(const QString &text);

// The trimmed non-empty commands joined with one blank.
QString CombineScrcpyCommands(const QList<ScrcpyCommandItem> &items);
// The question asked before a joined mirroring.
QString ConfirmJoinedText(const QList<ScrcpyCommandItem> &items, const QString &combined);

// The whole text of a file, decoded as UTF-8 without a leading byte-order mark. Throws std::runtime_error with
// the reason when the file cannot be read.
QString ReadTextFile(const QString &path);

} // namespace mirroring
