/*
 * Turns the two command JSON documents into immutable entry objects, throwing CommandParseError at
 * the first problem. topLevelArray checks UTF-8, JSON syntax and the array shape; each element is
 * then parsed with a path such as "[2].commands[0]", which prefixes every message raised through
 * fail. The entry parser recurses into "commands" and builds a CommandCategory or a CommandEntry
 * by "type". The load functions read the files beside the executable and hand them to the parsers.
 */
#include "core/command_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

[[noreturn]] void fail(const QString &path, const QString &what)
{
    // Every field error names its element, e.g. "[1]: \"name\" is missing".
    throw CommandParseError(path + QStringLiteral(": ") + what);
}

QString jsonTypeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

// QJsonValue::toObject returns by value, so the caller-owned storage keeps the object alive for
// the returned reference.
const QJsonObject &requireObject(const QJsonValue &json, const QString &path, QJsonObject &storage)
{
    if (!json.isObject())
        fail(path, QStringLiteral("expected an object, found ") + jsonTypeName(json));
    storage = json.toObject();
    return storage;
}

QString requiredString(const QJsonObject &obj, const char *key, const QString &path)
{
    // A missing key and a value of the wrong type give different messages.
    const auto it = obj.constFind(QLatin1String(key));
    if (it == obj.constEnd())
        fail(path, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    if (!it->isString())
        fail(path, QStringLiteral("\"%1\" must be a string, found %2").arg(QLatin1String(key), jsonTypeName(*it)));
    return it->toString();
}

// Missing or null: none. Otherwise it must be a string.
std::optional<QString> optionalString(const QJsonObject &obj, const char *key, const QString &path)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(path,
             QStringLiteral("\"%1\" must be a string or null, found %2").arg(QLatin1String(key), jsonTypeName(v)));
    return v.toString();
}

std::optional<IconData> optionalIcon(const QJsonObject &obj, const QString &path)
{
    const std::optional<QString> name = optionalString(obj, "icon", path);
    // A string naming no known icon gives no icon without an error; only a non-string value
    // throws.
    return name ? IconUtils::getIconData(*name) : std::nullopt;
}

QJsonArray topLevelArray(const QByteArray &utf8Json)
{
    // The decoded text is discarded; decoding only tests the bytes, so invalid UTF-8 gets its own
    // message before JSON parsing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(utf8Json);
    Q_UNUSED(decoded);
    if (decoder.hasError())
        throw CommandParseError(QStringLiteral("the file is not valid UTF-8 text"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8Json, &error);
    // The offset in the message is the position in the input bytes where parsing stopped.
    if (error.error != QJsonParseError::NoError)
        throw CommandParseError(
            QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isArray())
        throw CommandParseError(QStringLiteral("the top level must be an array, found %1")
                                    .arg(doc.isObject() ? QStringLiteral("an object") : QStringLiteral("a scalar")));
    return doc.array();
}

} // namespace

CommandEntryPtr BaseCommandEntry::fromJson(const QJsonValue &json, const QString &path)
{
    QJsonObject storage;
    const QJsonObject &obj = requireObject(json, path, storage);
    const QString type = requiredString(obj, "type", path);
    const QString name = requiredString(obj, "name", path);
    std::optional<IconData> icon = optionalIcon(obj, path);

    // Children are read with the same rules at any depth, also under a command, where they are dropped.
    CommandEntryList children;
    // Children are parsed before the type is checked, so a bad child throws even under a command,
    // which then drops them.
    const QJsonValue commands = obj.value(QLatin1String("commands"));
    if (!commands.isUndefined() && !commands.isNull()) {
        if (!commands.isArray())
            fail(path, QStringLiteral("\"commands\" must be an array or null, found ") + jsonTypeName(commands));
        const QJsonArray array = commands.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            children.append(fromJson(array.at(i), QStringLiteral("%1.commands[%2]").arg(path).arg(i)));
    }

    // Case-sensitive: only "category" makes a category; "Category" becomes a plain CommandEntry of
    // that type.
    if (type == QLatin1String(CommandCategory::categoryType)) {
        std::optional<bool> expanded;
        const QJsonValue v = obj.value(QLatin1String("expanded"));
        if (!v.isUndefined() && !v.isNull()) {
            if (!v.isBool())
                fail(path, QStringLiteral("\"expanded\" must be a boolean or null, found ") + jsonTypeName(v));
            expanded = v.toBool();
        }
        return std::make_shared<CommandCategory>(name, std::move(icon), std::move(children), expanded);
    }
    // A missing or null value becomes an empty string; any other type besides a string throws.
    const QString value = optionalString(obj, "value", path).value_or(QString());
    return std::make_shared<CommandEntry>(name, std::move(icon), type, value);
}

_ToolbarCommand _ToolbarCommand::fromJson(const QJsonValue &json, const QString &path)
{
    QJsonObject storage;
    const QJsonObject &obj = requireObject(json, path, storage);
    _ToolbarCommand cmd;
    // Label and command are required; tooltip and icon may be missing or null.
    cmd.label = requiredString(obj, "label", path);
    cmd.command = requiredString(obj, "command", path);
    cmd.tooltip = optionalString(obj, "tooltip", path);
    cmd.icon = optionalIcon(obj, path);
    return cmd;
}

namespace CommandFiles {

CommandEntryList parseQuickCommands(const QByteArray &utf8Json)
{
    const QJsonArray array = topLevelArray(utf8Json);
    CommandEntryList entries;
    entries.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        entries.append(BaseCommandEntry::fromJson(array.at(i), QStringLiteral("[%1]").arg(i)));
    return entries;
}

QList<_ToolbarCommand> parseToolbarCommands(const QByteArray &utf8Json)
{
    const QJsonArray array = topLevelArray(utf8Json);
    QList<_ToolbarCommand> commands;
    commands.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        commands.append(_ToolbarCommand::fromJson(array.at(i), QStringLiteral("[%1]").arg(i)));
    return commands;
}

QString assetPath(const QString &relativePath)
{
    // Resolved against the executable's folder, not the current working directory.
    return QDir(QCoreApplication::applicationDirPath()).filePath(relativePath);
}

QByteArray readAsset(const QString &relativePath)
{
    const QString path = assetPath(relativePath);
    QFile file(path);
    // The path in the message is the resolved absolute one.
    if (!file.open(QIODevice::ReadOnly))
        throw CommandParseError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

CommandEntryList loadQuickCommands()
{
    return parseQuickCommands(readAsset(QLatin1String(quickCommandsAsset)));
}

QList<_ToolbarCommand> loadToolbarCommands()
{
    return parseToolbarCommands(readAsset(QLatin1String(toolbarCommandsAsset)));
}

} // namespace CommandFiles
