/*
 * Reads the console tab's command tree from an XML document and turns each command's tag into an
 * action. ParseCommandTree walks the stream with a depth counter, and ReadCommandTree adds
 * file-level errors around it. ClassifyTag picks the action by prefix, using MapTagProgramPath to
 * rewrite Windows-style paths and ProgramArgv to build the argv that runs them. The last two
 * functions build and complete the screenshot file name.
 */
#include "domain/commandtree.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

QString AttributeOrEmpty(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    return attributes.hasAttribute(name) ? attributes.value(name).toString() : QString();
}

// Takes the text by value so the copy can be edited in place. Every occurrence is removed, not
// only the prefix, so "$a$b" becomes "ab".
QString RemoveAll(QString text, const QString &what)
{
    return text.remove(what);
}

// Windows program suffixes and what a program of that name is called here.
struct SuffixMapping {
    QLatin1StringView windows;
    QLatin1StringView linux;
};
// Checked in order, case-insensitively, and only the first matching suffix is rewritten, so
// "TOOL.EXE" becomes "TOOL".
constexpr SuffixMapping kProgramSuffixes[] = {
    {QLatin1StringView(".exe"), QLatin1StringView("")},
    {QLatin1StringView(".bat"), QLatin1StringView(".sh")},
};

// Files that are shell scripts and so are handed to /bin/sh rather than executed.
constexpr QLatin1StringView kShellScriptSuffixes[] = {QLatin1StringView(".sh"), QLatin1StringView(".bat")};

// Backslash folders as written in tags; MapTagProgramPath turns them into "./" and "./diy/".
const QString kCurrentFolder = QStringLiteral(".\\");
const QString kDiyFolder = QStringLiteral(".\\diy\\");

} // namespace

CommandTreeFile ParseCommandTree(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    QList<CommandTreeGroup> groups;
    // A start element at depth 2 opens a group, and one at depth 3 adds a command to the newest
    // group; deeper elements only move the counter.
    int depth = 0; // 1 = root element, 2 = a group, 3 = a command
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2) {
                groups.append({AttributeOrEmpty(reader.attributes(), QLatin1StringView("Name")), {}});
            } else if (depth == 3) {
                const QXmlStreamAttributes attributes = reader.attributes();
                // groups is never empty here, because a depth-3 start element always lies inside a
                // depth-2 one that appended a group first.
                groups.last().Commands.append({AttributeOrEmpty(attributes, QLatin1StringView("Name")),
                                               AttributeOrEmpty(attributes, QLatin1StringView("Tag"))});
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    CommandTreeFile result;
    // Any error, even one found after some groups were read, discards them all, so the result
    // holds only the message with the reader's line and column.
    if (reader.hasError()) {
        result.Error = QStringLiteral("%1 Line %2, position %3.")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber());
        return result;
    }
    result.Groups = std::move(groups);
    return result;
}

CommandTreeFile ReadCommandTree(const QString &path)
{
    // The absolute path is only for the messages; the file is opened by the path as given.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QFile file(path);
    if (!file.exists()) {
        CommandTreeFile result;
        result.Error = QStringLiteral("Could not find file '%1'.").arg(absolute);
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        CommandTreeFile result;
        result.Error = QStringLiteral("Could not read file '%1': %2").arg(absolute, file.errorString());
        return result;
    }
    const QByteArray document = file.readAll();
    // A read error after a successful open is still reported, rather than parsing a partial
    // document.
    if (file.error() != QFileDevice::NoError) {
        CommandTreeFile result;
        result.Error = QStringLiteral("Could not read file '%1': %2").arg(absolute, file.errorString());
        return result;
    }
    return ParseCommandTree(document);
}

TagAction ClassifyTag(const QString &tag)
{
    TagAction action;
    if (tag.isEmpty())
        return action;
    // The "%%" test comes first, so only the exact "%%screenshot" captures the screen, and every
    // other "%%" tag fails with its text in the message.
    if (tag.startsWith(QLatin1StringView("%%"))) {
        if (tag == QLatin1StringView("%%screenshot")) {
            action.Kind = TagKind::Screenshot;
        } else {
            action.Kind = TagKind::Failure;
            action.Text = QStringLiteral("不支持的命令: ") + tag;
        }
    } else if (tag.startsWith(QLatin1StringView("zQF#"))) {
        action.Kind = TagKind::Failure;
        // The message names the window by the tag minus its four prefix characters.
        action.Text = QStringLiteral("没有名为 \"%1\" 的窗口").arg(tag.mid(4));
    } else if (tag.startsWith(QLatin1Char('$'))) {
        action.Kind = TagKind::StartProgram;
        action.Text = MapTagProgramPath(kCurrentFolder + RemoveAll(tag, QStringLiteral("$")));
    } else if (tag.startsWith(QLatin1Char('#'))) {
        action.Kind = TagKind::StartProgram;
        action.Text = MapTagProgramPath(kDiyFolder + RemoveAll(tag, QStringLiteral("#")));
    } else if (tag.startsWith(QLatin1StringView("D#"))) {
        action.Kind = TagKind::ConsoleLine;
        // A console line for /bin/sh: the folder separators change, and its program (the first word) is named and
        // started as a "#" tag's would be: a shell script goes to /bin/sh, so that it needs no exec bit.
        const QString line =
            QString(kDiyFolder + RemoveAll(tag, QStringLiteral("D#"))).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The first word ends at the first blank or tab. "D#tool.bat -x" becomes "./diy/tool.bat
        // -x", its program maps to "./diy/tool.sh", and the result is "/bin/sh ./diy/tool.sh -x".
        qsizetype end = 0;
        while (end < line.size() && line.at(end) != u' ' && line.at(end) != u'\t')
            ++end;
        action.Text = ProgramArgv(MapTagProgramPath(line.left(end))).join(u' ') + line.mid(end);
    } else {
        action.Kind = TagKind::ConsoleLine;
        action.Text = tag;
    }
    // Argv is filled only for StartProgram; every other kind leaves it empty.
    if (action.Kind == TagKind::StartProgram)
        action.Argv = ProgramArgv(action.Text);
    return action;
}

QString MapTagProgramPath(const QString &windowsPath)
{
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const SuffixMapping &mapping : kProgramSuffixes) {
        if (path.endsWith(mapping.windows, Qt::CaseInsensitive)) {
            path.chop(mapping.windows.size());
            path += mapping.linux;
            break;
        }
    }
    return path;
}

QStringList ProgramArgv(const QString &path)
{
    // The test ignores case, so ".SH" also goes to /bin/sh. A ".bat" path reaches this branch only
    // when it was not mapped first.
    for (const QLatin1StringView suffix : kShellScriptSuffixes) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return {QStringLiteral("/bin/sh"), path};
    }
    return {path};
}

QString ScreenshotProposedName(const QDateTime &localTime)
{
    // Puts the day first, unlike PictureFileName's year-first stamp, and includes no milliseconds.
    return QStringLiteral("screenshot_") + localTime.toString(QStringLiteral("ddMMyyyy_HHmmss"));
}

QString WithPngSuffix(const QString &path)
{
    // An empty path stays empty. Any existing suffix, even a non-PNG one, is kept; only the text
    // after the last dot of the file name counts as a suffix.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1StringView(".png");
}
