#include "qt_dialogs.h"

#include "dialogs.h"
#include "ui.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

namespace {

QWidget *ownerFor(QWidget *owner)
{
    return QThread::currentThread() == QCoreApplication::instance()->thread() ? owner : nullptr;
}

// A text taller than most of the screen (long release notes, a long adb answer) would push the buttons off it:
// the text then scrolls in an area of its own, bounded by the screen, and the box keeps its texts and buttons.
void KeepOnScreen(QMessageBox *box)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    const QScreen *screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen)
        return;
    const int room = screen->availableGeometry().height() * 3 / 5;
    if (label->sizeHint().height() <= room)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto *area = new QScrollArea(box);
    area->setObjectName(QStringLiteral("messageTextArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(label);
    area->setFixedHeight(room);
    // Room for the longest line beside the scroll bar, with the label's own margin.
    area->setMinimumWidth(label->sizeHint().width() + area->verticalScrollBar()->sizeHint().width()
                          + 2 * label->fontMetrics().averageCharWidth());
    grid->addWidget(area, row, column, rows, columns);
}

// A message box as it is shown: the texts and the buttons of the call. An empty caption gives an empty title bar.
QMessageBox *MakeMessageBox(QWidget *parent, const QString &text, const QString &caption, MsgButtons buttons,
                            MsgIcon icon)
{
    auto *box = new QMessageBox(parent);
    box->setText(text);
    // The window system would put the program's name in place of an empty title; a zero-width space shows as
    // nothing instead.
    box->setWindowTitle(caption.isEmpty() ? QStringLiteral("\u200B") : caption);
    box->setTextFormat(Qt::PlainText);
    switch (icon) {
    case MsgIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Error: box->setIcon(QMessageBox::Critical); break;
    case MsgIcon::Warning: box->setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box->setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box->setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::OK: b = QMessageBox::Ok; break;
    case MsgButtons::OKCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box->setStandardButtons(b);
    KeepOnScreen(box);
    return box;
}

// The window that worker boxes stay above (the main window), when one was given.
QPointer<QWidget> mainWindow;

// The box's result code (the standard button chosen) as the answer.
MsgResult ResultOf(int code, MsgButtons buttons)
{
    switch (code) {
    case QMessageBox::Ok: return MsgResult::OK;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Cancel;
    }
}

// The answer of a box shown for a worker thread, handed over from the UI thread.
struct PendingAnswer {
    std::mutex m;
    std::condition_variable answered;
    std::optional<MsgResult> result;

    void Set(MsgResult r)
    {
        std::lock_guard lock(m);
        if (!result) {
            result = r;
            answered.notify_all();
        }
    }
    MsgResult Wait()
    {
        std::unique_lock lock(m);
        answered.wait(lock, [this] { return result.has_value(); });
        return *result;
    }
};

class QtDialogs final : public Dialogs {
public:
    MsgResult MessageBox(QWidget *owner, const QString &text, const QString &caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        if (OnUiThread()) {
            // Guarded: an owner closed meanwhile takes its box with it.
            QPointer<QMessageBox> box = MakeMessageBox(owner, text, caption, buttons, icon);
            const int code = box->exec();
            delete box.data();
            return ResultOf(code, buttons);
        }
        // A worker's box has no owner and holds back no window: it is shown without modality and only the worker
        // waits for the answer, so the main window stays usable meanwhile.
        auto pending = std::make_shared<PendingAnswer>();
        postToUi([pending, text, caption, buttons, icon] {
            QMessageBox *box = MakeMessageBox(nullptr, text, caption, buttons, icon);
            box->setWindowModality(Qt::NonModal);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Transient for the main window, without modality: the window stays usable, and a click on it does
            // not bury the box the worker is waiting for.
            if (mainWindow && mainWindow->isVisible()) {
                box->winId();
                box->windowHandle()->setTransientParent(mainWindow->windowHandle());
            }
            QObject::connect(box, &QDialog::finished, box,
                             [pending, buttons](int code) { pending->Set(ResultOf(code, buttons)); });
            // A box destroyed unanswered (the program ending) must not leave the worker waiting.
            QObject::connect(box, &QObject::destroyed, [pending, buttons] { pending->Set(ResultOf(-1, buttons)); });
            box->show();
        });
        return pending->Wait();
    }

    QStringList OpenFile(QWidget *owner, const FileDialogOptions &o) override
    {
        QWidget *parent = ownerFor(owner);
        return runOnUi([&] {
            QFileDialog dlg(parent, o.title, o.initialDirectory, ToQtFilter(o.filter));
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(o.multiselect       ? QFileDialog::ExistingFiles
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

QtDialogs qtDialogs;

} // namespace

void UseQtDialogs(QWidget *mainWindowOfWorkerBoxes)
{
    mainWindow = mainWindowOfWorkerBoxes;
    SetRealDialogs(&qtDialogs);
}

} // namespace platform
