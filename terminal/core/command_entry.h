// Command definitions of the quick-commands panel and the command toolbar, read from the two JSON files
// in the program's asset folder. Every parser refuses the whole input on the first violation, with a
// message naming where it is.
#pragma once

#include "config/icon_utils.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class QJsonObject;

class CommandParseError : public std::runtime_error {
public:
    explicit CommandParseError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

class BaseCommandEntry;
using CommandEntryPtr = std::shared_ptr<const BaseCommandEntry>;
using CommandEntryList = QList<CommandEntryPtr>;

// A quick-commands entry: a runnable command or a category of entries. Immutable once parsed.
class BaseCommandEntry {
public:
    virtual ~BaseCommandEntry() = default;

    const QString &name() const { return m_name; }
    const std::optional<IconData> &icon() const { return m_icon; }
    const QString &type() const { return m_type; }

    // One entry object: "category" makes a CommandCategory, any other type a CommandEntry.
    // Throws CommandParseError; path names the entry in messages.
    static CommandEntryPtr fromJson(const QJsonValue &json, const QString &path = QStringLiteral("entry"));

protected:
    BaseCommandEntry(QString name, std::optional<IconData> icon, QString type)
        : m_name(std::move(name))
        , m_icon(std::move(icon))
        , m_type(std::move(type))
    {
    }

private:
    QString m_name;
    std::optional<IconData> m_icon;
    QString m_type;
};

class CommandEntry final : public BaseCommandEntry {
public:
    CommandEntry(QString name, std::optional<IconData> icon, QString type, QString value)
        : BaseCommandEntry(std::move(name), std::move(icon), std::move(type))
        , m_value(std::move(value))
    {
    }
    const QString &value() const { return m_value; }

private:
    QString m_value;
};

class CommandCategory final : public BaseCommandEntry {
public:
    static constexpr const char *categoryType = "category";

    CommandCategory(QString name, std::optional<IconData> icon, CommandEntryList commands, std::optional<bool> expanded)
        : BaseCommandEntry(std::move(name), std::move(icon), QString::fromLatin1(categoryType))
        , m_commands(std::move(commands))
        , m_expanded(expanded)
    {
    }
    const CommandEntryList &commands() const { return m_commands; }
    // Unset when the file does not say.
    std::optional<bool> expanded() const { return m_expanded; }

private:
    CommandEntryList m_commands;
    std::optional<bool> m_expanded;
};

// One toolbar button.
struct _ToolbarCommand {
    QString label;
    QString command; // written into the active terminal as it is
    std::optional<QString> tooltip;
    std::optional<IconData> icon;

    // Throws CommandParseError; path names the element in messages.
    static _ToolbarCommand fromJson(const QJsonValue &json, const QString &path = QStringLiteral("command"));
};

namespace CommandFiles {

inline constexpr const char *quickCommandsAsset = "assets/quick_commands.json";
inline constexpr const char *toolbarCommandsAsset = "assets/terminal_toolbar_commands.json";

// A whole quick-commands document (UTF-8 JSON text): a top-level array of entry objects.
CommandEntryList parseQuickCommands(const QByteArray &utf8Json);
// A whole toolbar document: a top-level array of command objects.
QList<_ToolbarCommand> parseToolbarCommands(const QByteArray &utf8Json);

// The file of a relative asset path in the folder of the running executable.
QString assetPath(const QString &relativePath);
// The whole asset file; throws CommandParseError when it cannot be read.
QByteArray readAsset(const QString &relativePath);

// Read and parse the shipped files from beside the executable; throw CommandParseError.
CommandEntryList loadQuickCommands();
QList<_ToolbarCommand> loadToolbarCommands();

} // namespace CommandFiles
