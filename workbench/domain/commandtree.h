// The prepared-command tree of the console tab: the "AdbConfig.xml" reader and the small tag language
// whose prefix decides how a command is run. QtCore only, so that tests call it directly.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One command of a group: the shown text and the command in the tag language.
struct CommandTreeNode {
    QString Name;
    QString Tag;
};

// One top-level group; its own tag is always the empty text.
struct CommandTreeGroup {
    QString Name;
    QList<CommandTreeNode> Commands;
};

// The result of reading the file: the groups in file order, or the reason the file could not be used.
// When Error is not empty, Groups is empty: a file is taken whole or not at all.
struct CommandTreeFile {
    QList<CommandTreeGroup> Groups;
    QString Error;

    bool Ok() const { return Error.isEmpty(); }
};

// Parses a whole document. The encoding named by the XML declaration is honoured (UTF-8 without one);
// GBK, GB2312 and GB18030 are decoded through ICU. Only the root's children (groups) and their children
// (commands) are read; element names, other attributes, deeper nodes, comments and text are ignored.
// A missing "Name" or "Tag" attribute reads as the empty text, so a group without a name still keeps
// its commands.
CommandTreeFile ParseCommandTree(const QByteArray &document);

// Reads and parses the file at path; a missing or unreadable file gives an Error like a malformed one.
CommandTreeFile ReadCommandTree(const QString &path);

// What a double-click on a node with the given tag does.
enum class TagKind {
    Nothing,      // empty tag (every group node): no effect
    Screenshot,   // "%%screenshot": save the box's screen through the save dialog
    Failure,      // a tag that cannot run; Text holds the message for the user
    StartProgram, // start a program of its own: Text is the path, Argv what is executed
    ConsoleLine,  // send Text to the persistent shell (with the selected device inserted)
};

struct TagAction {
    TagKind Kind = TagKind::Nothing;
    QString Text;
    QStringList Argv;
};

// Decides a tag by its beginning, in this order: "%%", "zQF#", "$", "#", "D#", anything else.
TagAction ClassifyTag(const QString &tag);

// Windows-style relative program path of a tag to the path started here: every "\" becomes "/" (so ".\"
// becomes "./"), and the Windows program suffixes take their Linux form (table in the source: ".exe" is
// dropped, ".bat" becomes ".sh").
QString MapTagProgramPath(const QString &windowsPath);

// The argv that starts a program file without any shell string: shell scripts (".sh", ".bat") are handed
// to /bin/sh as its one argument; everything else is executed directly (a binary, or a script with its
// own interpreter line).
QStringList ProgramArgv(const QString &path);

// The file name proposed by the save dialog: "screenshot_" + ddMMyyyy + "_" + HHmmss.
QString ScreenshotProposedName(const QDateTime &localTime);

// A chosen screenshot path without any suffix gets ".png", as the save dialog's filter promises.
QString WithPngSuffix(const QString &path);
