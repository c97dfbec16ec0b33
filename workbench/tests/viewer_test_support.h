// Shared by the viewer and the "管理" tab tests: an offscreen main window against the scripted stub adb, a dialog
// recorder that notes the window's state at each box, and the open viewers.
#pragma once

#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "stubadb.h"
#include "ui/viewer.h"
#include "wait_until.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QMutex>
#include <QQueue>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Placed in Qt's namespace so googletest finds it by argument-dependent lookup and prints QString
// values in failure messages as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

// Every open viewer, oldest first.
inline QList<Viewer *> OpenViewers()
{
    QList<Viewer *> out;
    // Only visible viewers count, so viewers that are closed but not yet deleted are left out.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<Viewer *>(w); v && v->isVisible())
            out.append(v);
    return out;
}

inline void CloseAllViewers()
{
    for (Viewer *v : OpenViewers())
        v->close();
    // Closing may post deferred deletions. Sending them now deletes those viewers before the next
    // test builds its window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Box {
    QString text;
    QString caption;
    platform::MsgIcon icon;
    bool busy = false; // login group and tabs disabled when the box was shown
    bool onUiThread = false;
    qsizetype adbCalls = 0; // adb calls logged before the box
    // Only text, caption and icon take part in equality, so expected lists can be compared
    // directly. busy, onUiThread and adbCalls are checked separately.
    bool operator==(const Box &o) const { return text == o.text && caption == o.caption && icon == o.icon; }
};

inline std::ostream &operator<<(std::ostream &os, const Box &b)
{
    return os << "{\"" << b.text.toStdString() << "\", \"" << b.caption.toStdString() << "\", icon " << int(b.icon)
              << "}";
}

class ScriptedDialogs final : public platform::Dialogs {
public:
    // Installs itself as the dialog handler and keeps the previous one, which the destructor puts
    // back. It must therefore be destroyed before anything installed after it.
    ScriptedDialogs(MainWin *w, const StubAdb *stub)
        : win_(w)
        , stub_(stub)
    {
        previous_ = platform::SetDialogs(this);
    }
    ~ScriptedDialogs() override { platform::SetDialogs(previous_); }

    QList<Box> Boxes() const
    {
        QMutexLocker l(&m_);
        return boxes_;
    }
    QList<platform::FileDialogOptions> Opens() const
    {
        QMutexLocker l(&m_);
        return opens_;
    }
    QStringList FolderDescriptions() const
    {
        QMutexLocker l(&m_);
        return folderDescriptions_;
    }
    void AnswerOpen(const QStringList &files)
    {
        QMutexLocker l(&m_);
        openAnswers_.enqueue(files);
    }
    void AnswerFolder(const QString &folder)
    {
        QMutexLocker l(&m_);
        folderAnswers_.enqueue(folder);
    }

    platform::MsgResult MessageBox(QWidget *, const QString &text, const QString &caption, platform::MsgButtons,
                                   platform::MsgIcon icon) override
    {
        const bool ui = platform::OnUiThread();
        // Widgets are read through runOnUi because a box may be requested from a worker task. busy
        // is true only when both the login group and the tab control are disabled.
        const bool busy = platform::runOnUi(
            [this] { return !win_->tabPage1->groupBox11->isEnabled() && !win_->tabControl1->isEnabled(); });
        const qsizetype calls = stub_ ? stub_->Calls().size() : 0;
        // The mutex is taken only around the list update, after the UI-thread read and the stub's
        // call count.
        QMutexLocker l(&m_);
        boxes_.append({text, caption, icon, busy, ui, calls});
        // Always answers OK, whatever buttons were requested.
        return platform::MsgResult::OK;
    }
    QStringList OpenFile(QWidget *, const platform::FileDialogOptions &o) override
    {
        QMutexLocker l(&m_);
        opens_.append(o);
        // With no queued answer, it returns an empty list, as a cancelled dialog would.
        return openAnswers_.isEmpty() ? QStringList() : openAnswers_.dequeue();
    }
    QString SaveFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SelectFolder(QWidget *, const QString &description, const QString &) override
    {
        QMutexLocker l(&m_);
        folderDescriptions_.append(description);
        return folderAnswers_.isEmpty() ? QString() : folderAnswers_.dequeue();
    }

private:
    MainWin *win_;
    const StubAdb *stub_;
    mutable QMutex m_;
    QList<Box> boxes_;
    QList<platform::FileDialogOptions> opens_;
    QStringList folderDescriptions_;
    QQueue<QStringList> openAnswers_;
    QQueue<QString> folderAnswers_;
    platform::Dialogs *previous_ = nullptr;
};

// A window, the stub adb as the program folder's adb and the dialog recorder.
class StubAdbWindow : public ::testing::Test {
protected:
    static inline const QString kSerial = QStringLiteral("10.0.0.2:5555");

    // The stub comes first so the window finds its adb. The device serial is set before the window
    // is built, and the recorder last because it needs the window.
    void SetUp() override
    {
        stub_ = std::make_unique<StubAdb>();
        CliboxHelperClass::SetCurrentDevice(kSerial);
        win_ = std::make_unique<MainWin>();
        dialogs_ = std::make_unique<ScriptedDialogs>(win_.get(), stub_.get());
    }

    void TearDown() override
    {
        // Tasks must finish before the recorder goes, so no box is requested after the previous
        // handler is back. Then viewers close, and the window and stub are released in reverse
        // order.
        EXPECT_TRUE(win_->workers.WaitAll(kEventWaitMs));
        CloseAllViewers();
        dialogs_.reset();
        win_.reset();
        CliboxHelperClass::SetCurrentDevice(QString());
        stub_.reset();
    }

    void Rules(const QByteArray &json) { stub_->SetRules(json); }
    QList<QStringList> Calls() const { return stub_->Calls(); }
    bool Busy() const { return !win_->tabPage1->groupBox11->isEnabled() && !win_->tabControl1->isEnabled(); }
    QList<Box> Boxes() const { return dialogs_->Boxes(); }

    std::unique_ptr<StubAdb> stub_;
    std::unique_ptr<MainWin> win_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
};
