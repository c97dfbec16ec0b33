// Records every message box (answering OK) together with whether the window was busy at that moment, so that
// tests can check the busy state around each message. Installed for its lifetime.
#pragma once

#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"

#include <QGroupBox>
#include <QMutex>
#include <QTabWidget>

#include <memory>
#include <ostream>

struct Msg {
    QString text;
    QString caption;
    platform::MsgIcon icon;
    bool busy;
    bool operator==(const Msg &o) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Msg &m)
{
    return os << "{\"" << m.text.toStdString() << "\", \"" << m.caption.toStdString() << "\", icon " << int(m.icon)
              << (m.busy ? ", busy}" : ", not busy}");
}

// Records every message box (answering OK) together with the window's busy state at the time.
class BusyRecordingDialogs final : public platform::Dialogs {
public:
    explicit BusyRecordingDialogs(MainWin *w)
        : win_(w)
    {
        previous_ = platform::SetDialogs(this);
    }
    ~BusyRecordingDialogs() override { platform::SetDialogs(previous_); }

    QList<Msg> Messages() const
    {
        QMutexLocker l(&m_);
        return messages_;
    }

    platform::MsgResult MessageBox(QWidget *, const QString &text, const QString &caption, platform::MsgButtons,
                                   platform::MsgIcon icon) override
    {
        const bool busy = platform::runOnUi(
            [this] { return !win_->tabPage1->groupBox11->isEnabled() && !win_->tabControl1->isEnabled(); });
        QMutexLocker l(&m_);
        messages_.append({text, caption, icon, busy});
        return platform::MsgResult::OK;
    }
    QStringList OpenFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SaveFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SelectFolder(QWidget *, const QString &, const QString &) override { return {}; }

private:
    MainWin *win_;
    mutable QMutex m_;
    QList<Msg> messages_;
    platform::Dialogs *previous_ = nullptr;
};

// Opens a fresh window, with no console shell or current device left from before, whose message boxes go to
// dialogs and whose device readings (started after each connection) are only counted in readings.
inline void OpenCountingWindow(std::unique_ptr<MainWin> &win, std::unique_ptr<BusyRecordingDialogs> &dialogs,
                               int &readings)
{
    ToolBoxCLi::ResetForTests();
    CliboxHelperClass::SetCurrentDevice(QString());
    win = std::make_unique<MainWin>();
    dialogs = std::make_unique<BusyRecordingDialogs>(win.get());
    win->tabPage1->startDeviceReading = [&readings] { ++readings; };
}
