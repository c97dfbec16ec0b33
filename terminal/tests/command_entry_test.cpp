/*
 * Tests the JSON parsers for quick commands and toolbar commands, and the two command files that
 * ship beside the program. parseQuickCommands turns an array into a tree of CommandEntry and
 * CommandCategory objects and throws CommandParseError for any bad entry, with the entry's path in
 * the message. parseToolbarCommands turns an array into _ToolbarCommand records. The helpers
 * downcast entries and turn a throw into its message, so an empty string means the text was
 * accepted. The last tests read the shipped assets, flatten the quick command tree and check every
 * command, toolbar entry and icon name in them.
 */
#include "core/command_entry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Null when the entry is not a CommandEntry; asCategory below works the same way for categories.
const CommandEntry *asCommand(const CommandEntryPtr &e)
{
    return dynamic_cast<const CommandEntry *>(e.get());
}
const CommandCategory *asCategory(const CommandEntryPtr &e)
{
    return dynamic_cast<const CommandCategory *>(e.get());
}

// Returns the message of a CommandParseError, or an empty string when the text was accepted; any
// other exception leaves the test.
std::string parseError(const QByteArray &json)
{
    try {
        CommandFiles::parseQuickCommands(json);
    } catch (const CommandParseError &e) {
        return e.what();
    }
    return {};
}

std::string toolbarParseError(const QByteArray &json)
{
    try {
        CommandFiles::parseToolbarCommands(json);
    } catch (const CommandParseError &e) {
        return e.what();
    }
    return {};
}

// Missing or null optional keys give defaults, and unknown keys are ignored. A key that does not
// belong to the entry's kind is not type-checked either: "expanded" on a popup and a numeric
// "value" on a category are accepted, while the same values on a key of the entry's own kind are
// refused further down.
TEST(QuickCommandsParserTest, MinimalEntriesAndDefaults)
{
    const CommandEntryList entries = CommandFiles::parseQuickCommands(R"([
        {"type": "terminal", "name": "a"},
        {"type": "category", "name": "c"},
        {"type": "popup", "name": "n", "icon": null, "value": null, "commands": null, "expanded": "not read"},
        {"type": "category", "name": "d", "icon": null, "commands": null, "expanded": null, "value": 5},
        {"type": "Popup", "name": "", "value": "", "extra": {"ignored": true}}
    ])");
    ASSERT_EQ(entries.size(), 5);

    const CommandEntry *a = asCommand(entries[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "a");
    EXPECT_EQ(a->type(), "terminal");
    // A missing value reads as an empty string, and so does a null one (entry 2).
    EXPECT_EQ(a->value(), "");
    EXPECT_FALSE(a->icon().has_value());

    // Entries 1 and 3 are both categories, one with its optional keys missing and one with them
    // null; both give an empty list and no flags.
    for (int i : {1, 3}) {
        const CommandCategory *c = asCategory(entries[i]);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->type(), "category");
        EXPECT_TRUE(c->commands().isEmpty());
        EXPECT_FALSE(c->expanded().has_value());
        EXPECT_FALSE(c->icon().has_value());
    }

    const CommandEntry *n = asCommand(entries[2]);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value(), "");
    // Only the exact word makes a category; any other type is a command of that type.
    const CommandEntry *p = asCommand(entries[4]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(), "Popup");
    EXPECT_EQ(p->name(), "");
}

// Categories nest to any depth, keep their children in file order and keep their expanded flag and
// icon.
TEST(QuickCommandsParserTest, NestedCategoriesKeepOrderAndFlags)
{
    const CommandEntryList entries = CommandFiles::parseQuickCommands(R"([
        {"type": "category", "name": "top", "expanded": false, "icon": "MaterialIcons.folder", "commands": [
            {"type": "terminal", "name": "first", "value": "ls\r"},
            {"type": "category", "name": "inner", "expanded": true, "commands": [
                {"type": "plugin", "name": "deep", "value": "uname -a"}
            ]},
            {"type": "open_program", "name": "last", "value": "/usr/bin/env"}
        ]},
        {"type": "terminal", "name": "with children", "commands": [{"type": "terminal", "name": "dropped"}]}
    ])");
    ASSERT_EQ(entries.size(), 2);
    const CommandCategory *top = asCategory(entries[0]);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->expanded(), std::optional<bool>(false));
    // The icon holds the table data for the name, so it is compared with what IconUtils returns
    // for that same name.
    EXPECT_EQ(top->icon(), IconUtils::getIconData(QStringLiteral("MaterialIcons.folder")));
    ASSERT_EQ(top->commands().size(), 3);
    EXPECT_EQ(top->commands()[0]->name(), "first");
    EXPECT_EQ(asCommand(top->commands()[0])->value(), "ls\r");
    EXPECT_EQ(top->commands()[2]->name(), "last");

    const CommandCategory *inner = asCategory(top->commands()[1]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->expanded(), std::optional<bool>(true));
    ASSERT_EQ(inner->commands().size(), 1);
    EXPECT_EQ(asCommand(inner->commands()[0])->value(), "uname -a");

    // A command's children are read and then dropped.
    EXPECT_NE(asCommand(entries[1]), nullptr);
}

// Only a full name with its prefix and exact case resolves. An unknown name gives no icon rather
// than an error, for commands and categories alike.
TEST(QuickCommandsParserTest, IconNamesOutsideTheTableGiveNoIcon)
{
    const CommandEntryList entries = CommandFiles::parseQuickCommands(R"([
        {"type": "terminal", "name": "known", "icon": "MaterialIcons.terminal"},
        {"type": "terminal", "name": "bare", "icon": "terminal"},
        {"type": "terminal", "name": "case", "icon": "MaterialIcons.Terminal"},
        {"type": "category", "name": "unknown", "icon": "MaterialIcons.no_such_icon"}
    ])");
    ASSERT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries[0]->icon().has_value());
    EXPECT_FALSE(entries[1]->icon().has_value());
    EXPECT_FALSE(entries[2]->icon().has_value());
    EXPECT_FALSE(entries[3]->icon().has_value());
    // An empty array is valid and gives an empty list.
    EXPECT_TRUE(CommandFiles::parseQuickCommands("[]").isEmpty());
}

// One bad entry anywhere refuses the whole file. The message names the place of the fault, for
// example "[1].commands[1]" for the second child of the second top-level entry. The top-level
// string case has an empty part, so only its refusal is checked.
TEST(QuickCommandsParserTest, RefusesTheWholeFile)
{
    struct Case {
        const char *what;
        QByteArray json;
        const char *messagePart; // where the refusal is reported
    };
    const Case cases[] = {
        {"not JSON", "[{\"type\": \"terminal\", \"name\": \"a\"}", "invalid JSON"},
        {"empty text", "", "invalid JSON"},
        {"trailing comma", R"([{"type": "terminal", "name": "a"},])", "invalid JSON"},
        {"not UTF-8", "[{\"type\": \"terminal\", \"name\": \"\xff\xfe\"}]", "UTF-8"},
        {"top level object", R"({"type": "terminal", "name": "a"})", "top level"},
        {"top level string", R"("x")", ""},
        {"element is a string", R"([{"type": "terminal", "name": "a"}, "b"])", "[1]"},
        {"element is null", R"([null])", "[0]"},
        {"element is an array", R"([[]])", "[0]"},
        {"type missing", R"([{"name": "a"}])", "\"type\""},
        {"name missing", R"([{"type": "terminal"}])", "\"name\""},
        {"type null", R"([{"type": null, "name": "a"}])", "\"type\""},
        {"numeric name in the second entry", R"([{"type": "terminal", "name": "a"}, {"type": "terminal", "name": 2}])",
         "[1]"},
        {"icon number", R"([{"type": "terminal", "name": "a", "icon": 3}])", "\"icon\""},
        {"icon boolean", R"([{"type": "category", "name": "a", "icon": true}])", "\"icon\""},
        {"commands object", R"([{"type": "category", "name": "a", "commands": {}}])", "\"commands\""},
        {"commands string on a command", R"([{"type": "terminal", "name": "a", "commands": "x"}])", "\"commands\""},
        {"expanded string", R"([{"type": "category", "name": "a", "expanded": "true"}])", "\"expanded\""},
        {"expanded number", R"([{"type": "category", "name": "a", "expanded": 1}])", "\"expanded\""},
        {"value number", R"([{"type": "terminal", "name": "a", "value": 1}])", "\"value\""},
        {"value boolean", R"([{"type": "popup", "name": "a", "value": false}])", "\"value\""},
        {"nested entry without a name",
         R"([{"type": "terminal", "name": "ok"}, {"type": "category", "name": "c", "commands": [
              {"type": "terminal", "name": "fine"}, {"type": "terminal"}]}])",
         "[1].commands[1]"},
        {"grandchild with a numeric value",
         R"([{"type": "category", "name": "c", "commands": [{"type": "category", "name": "d", "commands": [
              {"type": "terminal", "name": "x", "value": 7}]}]}])",
         "[0].commands[0].commands[0]"},
        {"bad entry under a command", R"([{"type": "terminal", "name": "a", "commands": [{"name": "b"}]}])",
         "[0].commands[0]"},
        {"nested element not an object", R"([{"type": "category", "name": "c", "commands": [42]}])", "[0].commands[0]"},
        {"nested category with a bad expanded",
         R"([{"type": "category", "name": "c", "commands": [{"type": "category", "name": "d", "expanded": "no"}]}])",
         "[0].commands[0]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = parseError(c.json);
        ASSERT_FALSE(error.empty()) << "accepted";
        // find with an empty part matches at 0, so that case passes once the text is refused.
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// A null tooltip reads as missing, but an empty string is kept as a present empty tooltip. An icon
// name without its prefix ("stop") gives no icon, as in the quick command parser.
TEST(ToolbarParserTest, AcceptsMinimalAndOptionalKeys)
{
    const QList<_ToolbarCommand> commands = CommandFiles::parseToolbarCommands(R"([
        {"label": "a", "command": "ls\r"},
        {"label": "b", "command": "", "tooltip": null, "icon": null},
        {"label": "c", "command": "x", "tooltip": "", "icon": "MaterialIcons.stop", "other": 1},
        {"label": "d", "command": "y", "icon": "stop"}
    ])");
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[0].label, "a");
    EXPECT_EQ(commands[0].command, "ls\r");
    EXPECT_FALSE(commands[0].tooltip.has_value());
    EXPECT_FALSE(commands[0].icon.has_value());
    EXPECT_FALSE(commands[1].tooltip.has_value());
    EXPECT_EQ(commands[2].tooltip, std::optional<QString>(QString()));
    EXPECT_TRUE(commands[2].icon.has_value());
    EXPECT_FALSE(commands[3].icon.has_value());
}

// Only the refusal is checked here, not the wording of the message.
TEST(ToolbarParserTest, RefusesTheWholeFile)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"not JSON", "[{"},
        {"top level object", R"({"label": "a", "command": "b"})"},
        {"element not an object", R"([{"label": "a", "command": "b"}, "c"])"},
        {"label missing", R"([{"command": "b"}])"},
        {"command missing", R"([{"label": "a"}])"},
        {"label number", R"([{"label": 1, "command": "b"}])"},
        {"command null", R"([{"label": "a", "command": null}])"},
        {"tooltip number", R"([{"label": "a", "command": "b", "tooltip": 1}])"},
        {"icon boolean", R"([{"label": "a", "command": "b", "icon": false}])"},
        {"icon array", R"([{"label": "a", "command": "b", "icon": ["MaterialIcons.stop"]}])"},
    };
    for (const auto &[what, json] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(toolbarParseError(json).empty());
    }
    EXPECT_TRUE(CommandFiles::parseToolbarCommands("[]").isEmpty());
}

// Every "icon" string anywhere in a JSON document.
void collectIcons(const QJsonValue &v, QStringList &out)
{
    // Recurses only through arrays and each object's "commands", the places where entries are
    // read; an icon that is not a string is skipped.
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            collectIcons(e, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.value(QLatin1String("icon")).isString())
            out << o.value(QLatin1String("icon")).toString();
        collectIcons(o.value(QLatin1String("commands")), out);
    }
}

// Flattens the tree to its commands: categories are descended into but are not added themselves.
void collectCommands(const CommandEntryList &entries, QList<const CommandEntry *> &out)
{
    for (const auto &e : entries) {
        if (const auto *c = asCategory(e))
            collectCommands(c->commands(), out);
        else
            out << asCommand(e);
    }
}

// Both shipped files must load and be non-empty. Every command must have a known type and a value,
// and only the terminal types may carry a carriage return, which must end their value.
TEST(ShippedCommandFilesTest, BothFilesBesideTheProgramLoad)
{
    const CommandEntryList quick = CommandFiles::loadQuickCommands();
    const QList<_ToolbarCommand> toolbar = CommandFiles::loadToolbarCommands();
    ASSERT_FALSE(quick.isEmpty());
    ASSERT_FALSE(toolbar.isEmpty());

    QList<const CommandEntry *> commands;
    collectCommands(quick, commands);
    const QStringList knownTypes = {"terminal", "terminalWindow", "terminalShell", "popup", "open_program", "plugin"};
    for (const CommandEntry *c : commands) {
        SCOPED_TRACE(c->name().toStdString());
        EXPECT_TRUE(knownTypes.contains(c->type())) << c->type().toStdString();
        EXPECT_FALSE(c->value().isEmpty());
        // The prefix covers all three terminal types: terminal, terminalWindow and terminalShell.
        if (c->type().startsWith(QLatin1String("terminal")))
            EXPECT_TRUE(c->value().endsWith(QLatin1Char('\r')));
        else
            EXPECT_FALSE(c->value().contains(QLatin1Char('\r')));
    }
    for (const _ToolbarCommand &t : toolbar) {
        SCOPED_TRACE(t.label.toStdString());
        // A line to run ends with its carriage return; a control character is sent alone.
        EXPECT_TRUE(t.command.endsWith(QLatin1Char('\r'))
                    || (t.command.size() == 1 && t.command[0] < QLatin1Char(' ')));
        // Every toolbar entry must have an icon that resolved.
        EXPECT_TRUE(t.icon.has_value());
    }

    // An icon name the table lacks would silently show nothing: every name in the files must resolve.
    for (const char *asset : {CommandFiles::quickCommandsAsset, CommandFiles::toolbarCommandsAsset}) {
        QStringList icons;
        // The raw JSON is read again because parsed entries hold only resolved icon data: a name
        // that failed to resolve is already gone after parsing.
        collectIcons(QJsonDocument::fromJson(CommandFiles::readAsset(QLatin1String(asset))).array(), icons);
        // Each file must name at least one icon, or the resolution loop below would check nothing.
        EXPECT_FALSE(icons.isEmpty());
        for (const QString &icon : icons)
            EXPECT_TRUE(IconUtils::getIconData(icon).has_value()) << asset << ": " << icon.toStdString();
    }
}

// A missing asset throws CommandParseError whose message contains the path it was asked for.
TEST(ShippedCommandFilesTest, AMissingAssetIsReportedWithItsPath)
{
    try {
        CommandFiles::readAsset(QStringLiteral("assets/no_such_file.json"));
        // Reached only if readAsset returned instead of throwing.
        FAIL() << "read a missing file";
    } catch (const CommandParseError &e) {
        EXPECT_NE(std::string(e.what()).find("assets/no_such_file.json"), std::string::npos) << e.what();
    }
}

} // namespace
