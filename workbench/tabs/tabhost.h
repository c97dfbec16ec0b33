// What a tab may ask of the window that holds it: the worker set, the busy state and the waits for adb runs, the
// text viewer, config.ini, the logger, the row under the tabs and the start of mirroring. The main window
// implements it (mainwin.h); a test builds a tab alone with a host of its own.
#pragma once

#include "platform/ui.h"
#include "ui/workers.h"

#include <QString>
#include <Qt>

#include <optional>
#include <type_traits>
#include <utility>

class BottomRow;
class LoggerHelper;
class Viewer;

class TabHost {
public:
    virtual ~TabHost() = default;

    // Every worker thread of the window.
    virtual WorkerSet &Workers() = 0;
    virtual LoggerHelper &Logger() = 0;
    // The row under the tabs (device list, operator province, adb rights).
    virtual BottomRow &Bottom() = 0;

    // Busy convention: disable / enable the login group and the tabs. Any thread.
    virtual void EnterBusyState() = 0;
    virtual void RestoreUIState() = 0;

    // Writes config.ini with exactly ip and port, in that order (any thread).
    virtual void SaveConfig(const QString &ip, const QString &port) = 0;

    // Opens a new viewer with the text (any thread: off the UI thread the call is handed over and waited for).
    virtual Viewer *ToViewer(const QString &text, const QString &title, int width, int height,
                             Qt::WindowStates windowState) = 0;
    // Runs one captured adb command for the current serial on a worker under the busy state and shows its output
    // in a viewer. Returns at once.
    virtual void GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                             Qt::WindowStates windowState) = 0;

    // Starts the mirroring program for the serial (the tab "投屏" does it), with an argument text when given.
    virtual void StartMirroring(const QString &serial, const std::optional<QString> &arguments) = 0;

    // A captured adb run (or a few) that a handler on the UI thread waits for: run on a worker while the window
    // keeps serving events, with the login group and the tabs disabled meanwhile (each put back as it was).
    // Returns what fn returned or throws what it threw; off the UI thread fn simply runs there.
    template <typename F>
    auto WaitForAdb(const QString &name, F fn) -> std::invoke_result_t<F &>;

protected:
    // What was enabled before a wait, so that its end puts back exactly that.
    struct BusyMark {
        bool group = false, tabs = false;
    };
    virtual BusyMark MarkBusyForWait() = 0;
    virtual void EndBusyForWait(const BusyMark &mark) = 0;
};

template <typename F>
auto TabHost::WaitForAdb(const QString &name, F fn) -> std::invoke_result_t<F &>
{
    if (!platform::OnUiThread())
        return fn();
    const BusyMark mark = MarkBusyForWait();
    struct Restore {
        TabHost *host;
        BusyMark mark;
        ~Restore() { host->EndBusyForWait(mark); }
    } restore{this, mark};
    return Workers().Call(name, std::move(fn));
}
