// A Dialogs implementation for tests: records every message box and file dialog and answers from queues, so that
// nothing blocks on a modal window. Installed for its lifetime.
#pragma once

#include "platform/dialogs.h"
#include "platform/ui.h"
#include "wait_until.h"

#include <QMutex>
#include <QQueue>
#include <QThread>

class RecordingDialogs final : public platform::Dialogs {
public:
    struct Call {
        QString kind; // "message", "open", "save", "folder"
        QString text; // message text, dialog title, or folder description
        QString caption;
        platform::MsgButtons buttons = platform::MsgButtons::OK;
        platform::MsgIcon icon = platform::MsgIcon::None;
        platform::FileDialogOptions options;
        bool onUiThread = false;
        bool hadOwner = false;
        QString thread; // the name of the thread that asked
    };

    RecordingDialogs() { previous_ = platform::SetDialogs(this); }
    ~RecordingDialogs() override { platform::SetDialogs(previous_); }

    // Answers, used in order; when a queue is empty: OK for messages, cancel for file dialogs.
    void QueueMessageResult(platform::MsgResult r)
    {
        QMutexLocker l(&m_);
        messages_.enqueue(r);
    }
    void QueueOpenFiles(const QStringList &files)
    {
        QMutexLocker l(&m_);
        opens_.enqueue(files);
    }
    void QueueSaveFile(const QString &file)
    {
        QMutexLocker l(&m_);
        saves_.enqueue(file);
    }
    void QueueFolder(const QString &folder)
    {
        QMutexLocker l(&m_);
        folders_.enqueue(folder);
    }

    QList<Call> Calls() const
    {
        QMutexLocker l(&m_);
        return calls_;
    }
    QList<Call> Messages() const
    {
        QList<Call> out;
        for (const Call &c : Calls())
            if (c.kind == QLatin1String("message"))
                out.append(c);
        return out;
    }
    // Processes events until at least n calls were recorded or the time is up (for flows on worker threads).
    bool WaitForCalls(qsizetype n, int timeoutMs = kEventWaitMs) const
    {
        return WaitUntil([&] { return Calls().size() >= n; }, timeoutMs);
    }

    platform::MsgResult MessageBox(QWidget *owner, const QString &text, const QString &caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override
    {
        Call c = base(QStringLiteral("message"), owner);
        c.text = text;
        c.caption = caption;
        c.buttons = buttons;
        c.icon = icon;
        return record(c, messages_, platform::MsgResult::OK);
    }
    QStringList OpenFile(QWidget *owner, const platform::FileDialogOptions &o) override
    {
        return record(fileCall(QStringLiteral("open"), owner, o), opens_);
    }
    QString SaveFile(QWidget *owner, const platform::FileDialogOptions &o) override
    {
        return record(fileCall(QStringLiteral("save"), owner, o), saves_);
    }
    QString SelectFolder(QWidget *owner, const QString &description, const QString &selectedPath) override
    {
        Call c = base(QStringLiteral("folder"), owner);
        c.text = description;
        c.options.initialDirectory = selectedPath;
        return record(c, folders_);
    }

private:
    static Call base(const QString &kind, QWidget *owner)
    {
        Call c;
        c.kind = kind;
        c.onUiThread = platform::OnUiThread();
        c.thread = QThread::currentThread()->objectName();
        c.hadOwner = owner != nullptr && c.onUiThread;
        return c;
    }
    static Call fileCall(const QString &kind, QWidget *owner, const platform::FileDialogOptions &o)
    {
        Call c = base(kind, owner);
        c.text = o.title;
        c.options = o;
        return c;
    }

    // Notes the call and gives the next queued answer, or the fallback once none is queued.
    template <typename T>
    T record(const Call &c, QQueue<T> &answers, T fallback = T())
    {
        QMutexLocker l(&m_);
        calls_.append(c);
        return answers.isEmpty() ? fallback : answers.dequeue();
    }

    mutable QMutex m_;
    QList<Call> calls_;
    QQueue<platform::MsgResult> messages_;
    QQueue<QStringList> opens_;
    QQueue<QString> saves_;
    QQueue<QString> folders_;
    platform::Dialogs *previous_ = nullptr;
};
