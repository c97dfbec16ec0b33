#include "dialogs.h"

#include "ui.h"

#include <QFileDialog>
#include <QMessageBox>

#include <atomic>

namespace platform {

namespace {

QWidget *ownerFor(QWidget *owner)
{
    return QThread::currentThread() == QCoreApplication::instance()->thread() ? owner : nullptr;
}

class QtDialogs final : public Dialogs {
public:
    MsgResult MessageBox(QWidget *owner, const QString &text, const QString &caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        QWidget *parent = ownerFor(owner);
        return runOnUi([&] {
            QMessageBox box(parent);
            box.setText(text);
            box.setWindowTitle(caption);
            box.setTextFormat(Qt::PlainText);
            switch (icon) {
            case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
            case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
            case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
            case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
            case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
            }
            QMessageBox::StandardButtons b = QMessageBox::Ok;
            switch (buttons) {
            case MsgButtons::OK: b = QMessageBox::Ok; break;
            case MsgButtons::OKCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
            case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
            case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
            case MsgButtons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
            }
            box.setStandardButtons(b);
            switch (box.exec()) {
            case QMessageBox::Ok: return MsgResult::OK;
            case QMessageBox::Cancel: return MsgResult::Cancel;
            case QMessageBox::Yes: return MsgResult::Yes;
            case QMessageBox::No: return MsgResult::No;
            case QMessageBox::Retry: return MsgResult::Retry;
            default: return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Cancel;
            }
        });
    }

    QStringList OpenFile(QWidget *owner, const FileDialogOptions &o) override
    {
        QWidget *parent = ownerFor(owner);
        return runOnUi([&] {
            QFileDialog dlg(parent, o.title, o.initialDirectory, ToQtFilter(o.filter));
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(o.multiselect         ? QFileDialog::ExistingFiles
                            : o.checkFileExists ? QFileDialog::ExistingFile
                                                : QFileDialog::AnyFile);
            if (!o.fileName.isEmpty())
                dlg.selectFile(o.fileName);
            return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles() : QStringList();
        });
    }

    QString SaveFile(QWidget *owner, const FileDialogOptions &o) override
    {
        QWidget *parent = ownerFor(owner);
        return runOnUi([&] {
            QFileDialog dlg(parent, o.title, o.initialDirectory, ToQtFilter(o.filter));
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            if (!o.fileName.isEmpty())
                dlg.selectFile(o.fileName);
            const QStringList files = dlg.exec() == QDialog::Accepted ? dlg.selectedFiles() : QStringList();
            return files.isEmpty() ? QString() : files.first();
        });
    }

    QString SelectFolder(QWidget *owner, const QString &description, const QString &selectedPath) override
    {
        QWidget *parent = ownerFor(owner);
        return runOnUi([&] { return QFileDialog::getExistingDirectory(parent, description, selectedPath); });
    }
};

QtDialogs realDialogs;
std::atomic<Dialogs *> installed{nullptr};

} // namespace

Dialogs &dialogs()
{
    Dialogs *d = installed.load();
    return d ? *d : realDialogs;
}

Dialogs *SetDialogs(Dialogs *d)
{
    Dialogs *previous = installed.exchange(d);
    return previous ? previous : &realDialogs;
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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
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
    if (files.isEmpty())
        return MsgResult::Cancel;
    FileNames = files;
    FileName = files.first();
    return MsgResult::OK;
}

MsgResult SaveFileDialog::ShowDialog(QWidget *owner)
{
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
