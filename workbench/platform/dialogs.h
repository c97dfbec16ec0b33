// Every message box and file dialog of the workbench goes through one injectable interface, so that tests can
// record them instead of blocking on a modal window.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgResult { None, OK, Cancel, Yes, No, Retry };

struct FileDialogOptions {
    QString title;
    QString filter; // Windows form: "PNG Image(.png)|*.png|All|*.*"
    QString initialDirectory;
    QString fileName;         // proposed name (save) or preselected name (open)
    bool multiselect = false; // open only
    // the open dialog's checks (open only)
    bool checkFileExists = true; // off: any name in an existing folder may be confirmed
    bool checkPathExists = true;
    bool validateNames = true;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // owner is ignored (no owner) when the call comes from a worker thread.
    virtual MsgResult MessageBox(QWidget *owner, const QString &text, const QString &caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // Chosen files, empty when cancelled.
    virtual QStringList OpenFile(QWidget *owner, const FileDialogOptions &options) = 0;
    // Chosen path, empty when cancelled.
    virtual QString SaveFile(QWidget *owner, const FileDialogOptions &options) = 0;
    // Chosen folder, empty when cancelled.
    virtual QString SelectFolder(QWidget *owner, const QString &description, const QString &selectedPath) = 0;
};

// The installed implementation (the real dialogs unless a test installed another).
Dialogs &dialogs();
// Installs `d` (not owned); nullptr restores the real dialogs. Returns the previous one (nullptr: the real ones),
// so that installing it again restores what was there.
Dialogs *SetDialogs(Dialogs *d);
// Sets the real dialogs (not owned): the window's Qt dialogs (qt_dialogs.h); nullptr, or no call at all, leaves
// a stand-in that writes each box to stderr.
void SetRealDialogs(Dialogs *d);

// Shorthand for dialogs().MessageBox; callable from any thread (a worker blocks until it is answered).
MsgResult ShowMessage(const QString &text, const QString &caption = QString(), MsgButtons buttons = MsgButtons::OK,
                      MsgIcon icon = MsgIcon::None, QWidget *owner = nullptr);

// "Name|*.a;*.b|All|*.*" -> "Name (*.a *.b);;All (*)".
QString ToQtFilter(const QString &windowsFilter);

// The three dialog components of the main window, with the properties their users set.
class OpenFileDialog {
public:
    QString Title, Filter, InitialDirectory, FileName;
    QStringList FileNames;
    bool Multiselect = false;
    // kept between browses like the other properties
    bool CheckFileExists = true, CheckPathExists = true, ValidateNames = true;
    // OK when the user chose a file (FileName / FileNames are set), Cancel otherwise.
    MsgResult ShowDialog(QWidget *owner = nullptr);
};

class SaveFileDialog {
public:
    QString Title, Filter, InitialDirectory, FileName;
    MsgResult ShowDialog(QWidget *owner = nullptr);
};

class FolderBrowserDialog {
public:
    QString Description, SelectedPath;
    MsgResult ShowDialog(QWidget *owner = nullptr);
};

} // namespace platform
