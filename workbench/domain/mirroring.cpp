/*
 * Reads the mirroring preset files with a small hand-made reader and builds the text for a joined
 * mirroring run. Both list readers first take the text between "[" and "]" as handjson::Inside
 * finds it. ParseJsonStringArray then splits that text at commas. ParseScrcpyCommandItems splits
 * it into object texts with handjson::SplitJsonObjects and reads each one with
 * ParseSingleScrcpyCommandItem. CombineScrcpyCommands and ConfirmJoinedText turn the checked
 * presets into one command and the question shown before it runs. ReadTextFile supplies the file
 * text.
 */
#include "domain/mirroring.h"

#include "domain/handjson.h"

#include <QFile>

#include <stdexcept>

namespace mirroring {

using handjson::Clean;
using handjson::Inside;
using handjson::Trim;

QStringList ParseJsonStringArray(const QString &text)
{
    QStringList result;
    const std::optional<QString> inner = Inside(text, u'[', u']');
    if (!inner || inner->isEmpty())
        return result;
    // The split ignores quotes, so a comma inside a quoted string also splits. Example: `"a", "b"`
    // gives `"a"` and ` "b"`, which Clean turns into a and b.
    for (const QString &piece : inner->split(u',')) {
        const QString cleaned = Clean(piece);
        if (!cleaned.isEmpty())
            result << cleaned;
    }
    return result;
}

std::optional<ScrcpyCommandItem> ParseSingleScrcpyCommandItem(const QString &objectText)
{
    ScrcpyCommandItem item;
    QString body = Trim(objectText);
    // Only a matching pair of outer braces is removed; text without them is still read as a
    // property list.
    if (body.size() >= 2 && body.startsWith(u'{') && body.endsWith(u'}'))
        body = body.mid(1, body.size() - 2);
    // Keys match in any case, and unknown keys are ignored. IsEnabled is true only for the text
    // "true" in any case, so "1" or "yes" gives false.
    const bool read = handjson::ReadProperties(body, [&item](const QString &name, const QString &value) {
        const QString key = name.toLower();
        if (key == u"name")
            item.Name = value;
        else if (key == u"command")
            item.Command = value;
        else if (key == u"description")
            item.Description = value;
        else if (key == u"category")
            item.Category = value;
        else if (key == u"isenabled")
            item.IsEnabled = value.toLower() == u"true";
    });
    // When handjson::ReadProperties reports false, the whole object is dropped, not kept with
    // partial values.
    if (!read)
        return std::nullopt;
    return item;
}

QList<ScrcpyCommandItem> ParseScrcpyCommandItems(const QString &text)
{
    QList<ScrcpyCommandItem> result;
    const std::optional<QString> inner = Inside(text, u'[', u']');
    if (!inner || inner->isEmpty())
        return result;
    for (const QString &object : handjson::SplitJsonObjects(*inner)) {
        if (std::optional<ScrcpyCommandItem> item = ParseSingleScrcpyCommandItem(object))
            result << *item;
    }
    return result;
}

// Example: commands "-a " and " -b" give "-a -b"; an item whose command is empty adds nothing.
QString CombineScrcpyCommands(const QList<ScrcpyCommandItem> &items)
{
    QStringList pieces;
    for (const ScrcpyCommandItem &item : items) {
        if (!item.Command.isEmpty())
            pieces << Trim(item.Command);
    }
    return pieces.join(u' ');
}

// Lists every item's name, one bullet per line, including items whose command is empty.
QString ConfirmJoinedText(const QList<ScrcpyCommandItem> &items, const QString &combined)
{
    QStringList names;
    for (const ScrcpyCommandItem &item : items)
        names << item.Name;
    return QStringLiteral("确定要使用以下参数执行scrcpy吗？\n\n选中的参数：\n• ") + names.join(QStringLiteral("\n• "))
           + QStringLiteral("\n\n合并后的命令：\n") + combined;
}

// Throws when the file cannot be opened and also when readAll hits an error. Either way the
// message is QFile's error text.
QString ReadTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    return handjson::DecodeFileText(bytes);
}

} // namespace mirroring
