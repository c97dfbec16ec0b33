/*
 * Every message box and file dialog is sent to one Dialogs implementation, picked at each call: a
 * test's installed one if set, else the real one, else a fallback that prints to stderr. The three
 * dialog classes copy their properties into FileDialogOptions, call that implementation, and write
 * results back only when the answer is non-empty. ToQtFilter turns Windows-style filter strings
 * into Qt's form.
 */
#include "dialogs.h"

#include <QString>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// Where no window toolkit installed its dialogs (a program or test of the Qt-Core-only layers), a box is a line
// on stderr and answers as if cancelled.
class StderrDialogs final : public Dialogs {
public:
    MsgResult MessageBox(QWidget *, const QString &text, const QString &caption, MsgButtons buttons, MsgIcon) override
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        // Only a plain OK box answers OK; any box that offers a choice answers Cancel, so callers
        // take the declining path.
        return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Cancel;
    }
    QStringList OpenFile(QWidget *, const FileDialogOptions &) override { return {}; }
    QString SaveFile(QWidget *, const FileDialogOptions &) override { return {}; }
    QString SelectFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

StderrDialogs stderrDialogs;
std::atomic<Dialogs *> real{&stderrDialogs};
std::atomic<Dialogs *> installed{nullptr};

} // namespace

void SetRealDialogs(Dialogs *d)
{
    // nullptr falls back to the stderr implementation, so dialogs() always has an object to
    // return.
    real.store(d ? d : &stderrDialogs);
}

Dialogs &dialogs()
{
    Dialogs *d = installed.load();
    // A test's installed implementation takes precedence over the real one.
    return d ? *d : *real.load();
}

Dialogs *SetDialogs(Dialogs *d)
{
    return installed.exchange(d);
}

MsgResult ShowMessage(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon, QWidget *owner)
{
    return dialogs().MessageBox(owner, text, caption, buttons, icon);
}

QString ToQtFilter(const QString &windowsFilter)
{
    if (windowsFilter.isEmpty())
        return {};
    const QStringList parts = windowsFilter.split(u'|');
    QStringList out;
    // Entries pair up as label|patterns, and a trailing label with no patterns is dropped:
    // "PNG|*.png|All|*.*" gives "PNG (*.png);;All (*)", while "A|*.a|B" gives "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            // Qt's catch-all pattern is "*".
            if (p == u"*.*")
                p = QStringLiteral("*");
        }
        out.append(QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(u' ')));
    }
    return out.join(QStringLiteral(";;"));
}

MsgResult OpenFileDialog::ShowDialog(QWidget *owner)
{
    FileDialogOptions o{Title, Filter, InitialDirectory, FileName, Multiselect};
    o.checkFileExists = CheckFileExists;
    o.checkPathExists = CheckPathExists;
    o.validateNames = ValidateNames;
    const QStringList files = dialogs().OpenFile(owner, o);
    // On cancel, FileName and FileNames keep their previous values.
    if (files.isEmpty())
        return MsgResult::Cancel;
    FileNames = files;
    FileName = files.first();
    return MsgResult::OK;
}

MsgResult SaveFileDialog::ShowDialog(QWidget *owner)
{
    // Multiselect is forced off, and the check flags keep their defaults.
    FileDialogOptions o{Title, Filter, InitialDirectory, FileName, false};
    const QString file = dialogs().SaveFile(owner, o);
    if (file.isEmpty())
        return MsgResult::Cancel;
    FileName = file;
    return MsgResult::OK;
}

MsgResult FolderBrowserDialog::ShowDialog(QWidget *owner)
{
    const QString folder = dialogs().SelectFolder(owner, Description, SelectedPath);
    if (folder.isEmpty())
        return MsgResult::Cancel;
    SelectedPath = folder;
    return MsgResult::OK;
}

} // namespace platform
