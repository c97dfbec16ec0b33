// Which tools are listed and in which order, and the copy and delete behind the list's menu.
#include "domain/toolslist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Readable failure output for Qt texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Lets gtest print a row as its name and type when a comparison of ToolFile lists fails.
inline void PrintTo(const ToolFile &row, std::ostream *os)
{
    *os << row.Name.toStdString() << ' ' << row.Type.toStdString();
}

namespace {

// Unlike the shared helper, this always sets the permissions, and to exactly the given set, so a
// file written with the default has no execute bit.
void WriteFile(const QString &path, const QByteArray &content,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

// An unreadable or missing file gives "<missing>" rather than an empty text, so an expected empty
// content can never match a file that is not there.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Comparing the name lists first gives a short, readable diff of the order before the full rows
// are compared.
QStringList Names(const QList<ToolFile> &rows)
{
    QStringList names;
    for (const ToolFile &row : rows)
        names << row.Name;
    return names;
}

} // namespace

// Only the part from the last dot on counts, lower-cased: "archive.tar.PY" gives ".py",
// "trailing." gives nothing, and ".bat", all extension, still gives ".bat".
TEST(ToolsList, TypeIsTheLowerCasedLastExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"A.EXE", ".exe"}, {"b.bat", ".bat"}, {"c.Py", ".py"},  {"archive.tar.PY", ".py"},
        {"noext", ""},     {"trailing.", ""}, {".bat", ".bat"}, {"d.txt", ".txt"},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(ToolFileType(QString::fromUtf8(name)), QString::fromUtf8(type)) << name;
}

TEST(ToolsList, ListsOnlyToolFilesSortedAsAPersonExpects)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The list mixes the three listed types with ones that must be dropped (.txt, .sh, no
    // extension, a trailing dot) and names whose order tests case and numbers.
    for (const char *name : {"d.txt", "c.py", "tool10.bat", "b.bat", "A.EXE", "tool2.bat", "Tool3.bat", "noext",
                             "B.exe", "z.sh", "trailing."})
        WriteFile(dir.filePath(QString::fromUtf8(name)), "x");
    // Folders are not files, whatever their name; their contents are not listed.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.exe/inner")));
    // A tool-typed file inside a subfolder must not appear, so the listing does not descend.
    WriteFile(dir.filePath(QStringLiteral("folder.exe/inner.bat")), "x");

    const QList<ToolFile> rows = ListToolFiles(dir.path());
    // Case is ignored and digit runs compare by value: "b.bat" comes before "B.exe" because 'b'
    // follows '.' as equal and then 'b' < 'e', and tool2 < Tool3 < tool10.
    const QList<ToolFile> expected = {
        {"A.EXE", ".exe"},     {"b.bat", ".bat"},     {"B.exe", ".exe"},      {"c.py", ".py"},
        {"tool2.bat", ".bat"}, {"Tool3.bat", ".bat"}, {"tool10.bat", ".bat"},
    };
    EXPECT_EQ(Names(rows), Names(expected));
    EXPECT_EQ(rows, expected);

    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(ListToolFiles(dir.filePath(QStringLiteral("no such folder"))).isEmpty());
}

TEST(ToolsList, NamesDifferingOnlyInCaseKeepAFixedOrder)
{
    // Exactly one of the two orders must hold for names equal but for case, so the sort result
    // does not depend on input order.
    EXPECT_NE(ToolNameLess(QStringLiteral("a.bat"), QStringLiteral("A.bat")),
              ToolNameLess(QStringLiteral("A.bat"), QStringLiteral("a.bat")));
    // A name is never less than itself, as a strict weak ordering requires.
    EXPECT_FALSE(ToolNameLess(QStringLiteral("a.bat"), QStringLiteral("a.bat")));
}

TEST(ToolsList, CopyReplacesExistingFilesAndKeepsThemExecutable)
{
    QTemporaryDir source, tools;
    ASSERT_TRUE(source.isValid() && tools.isValid());
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    WriteFile(source.filePath(QStringLiteral("run.sh")), "new", exec);
    WriteFile(source.filePath(QStringLiteral("notes.txt")), "any type is copied");
    // The old target is longer than the new content, so any leftover bytes past "new" would show
    // that the target was not fully replaced.
    WriteFile(tools.filePath(QStringLiteral("run.sh")), "old contents that are longer");

    const QString error = CopyFilesIntoFolder(
        {source.filePath(QStringLiteral("run.sh")), source.filePath(QStringLiteral("notes.txt"))}, tools.path());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("run.sh"))), QByteArray("new"));
    EXPECT_TRUE(QFile::permissions(tools.filePath(QStringLiteral("run.sh"))) & QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("notes.txt"))), QByteArray("any type is copied"));
    // No temporary copies are left behind.
    EXPECT_EQ(QDir(tools.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ToolsList, CopyOfAToolOntoItselfKeepsIt)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    WriteFile(tools.filePath(QStringLiteral("keep.bat")), "precious");
    // Source and target are the same file; the copy must not empty the file before reading it.
    const QString error = CopyFilesIntoFolder({tools.filePath(QStringLiteral("keep.bat"))}, tools.path());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("keep.bat"))), QByteArray("precious"));
}

TEST(ToolsList, CopyStopsAtTheFirstFailureAndKeepsEarlierCopies)
{
    QTemporaryDir source, tools;
    ASSERT_TRUE(source.isValid() && tools.isValid());
    WriteFile(source.filePath(QStringLiteral("first.bat")), "1");
    WriteFile(source.filePath(QStringLiteral("third.bat")), "3");
    WriteFile(tools.filePath(QStringLiteral("third.bat")), "old 3");
    const QString missing = source.filePath(QStringLiteral("second.bat"));

    // The middle source is missing, so the copy stops there: the first file is copied, and the
    // third keeps its old content.
    const QString error = CopyFilesIntoFolder(
        {source.filePath(QStringLiteral("first.bat")), missing, source.filePath(QStringLiteral("third.bat"))},
        tools.path());
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("first.bat"))), QByteArray("1"));
    EXPECT_EQ(ReadFile(tools.filePath(QStringLiteral("third.bat"))), QByteArray("old 3"));

    // A target that is a folder cannot be replaced by a file: reported, the folder is untouched.
    WriteFile(source.filePath(QStringLiteral("sub")), "file");
    ASSERT_TRUE(QDir(tools.path()).mkdir(QStringLiteral("sub")));
    // With a folder in the target's place the copy reports an error; the two files left from
    // above, with nothing else beside them, show that no temporary file was left.
    EXPECT_FALSE(CopyFilesIntoFolder({source.filePath(QStringLiteral("sub"))}, tools.path()).isEmpty());
    EXPECT_TRUE(QFileInfo(tools.filePath(QStringLiteral("sub"))).isDir());
    EXPECT_EQ(QDir(tools.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ToolsList, DeleteRemovesTheFileAndReportsAMissingOne)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString path = tools.filePath(QStringLiteral("gone.exe"));
    WriteFile(path, "x");
    EXPECT_TRUE(DeleteToolFile(path).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    // Deleting the same path again reports an error rather than passing silently.
    EXPECT_FALSE(DeleteToolFile(path).isEmpty());
}
