// Front end of the persistent shell: holds the selected device and aims "adb " console lines at it.
#pragma once

#include <QString>

#include <functional>

class CliboxHelperClass {
public:
    CliboxHelperClass() = delete;

    // The serial of the selected device (empty: none). Safe from any thread: a copy taken under a lock.
    static QString CurrentDevice();
    // Written by the device list's selection handler on the UI thread.
    static void SetCurrentDevice(const QString &serial);

    // Raises BeforeExecute, inserts the device selector when asked (see DeviceLine), sends the line to the
    // persistent shell. UI thread only.
    static void Execute(const QString &line, bool insertDevice);
    // The line as sent: with insertDevice, a selected (non-blank) device and a line beginning with "adb " in any
    // case, that "adb " becomes "adb -s " + device + " "; otherwise the line is unchanged.
    static QString DeviceLine(const QString &line, bool insertDevice, const QString &device);
    // Replaces the first occurrence of search (compared without regard to case) by replacement.
    static QString ReplaceFirstOccurrence(const QString &text, const QString &search, const QString &replacement);

    // BeforeExecute: handlers called at the start of every Execute. Returns an id for RemoveBeforeExecute.
    static int AddBeforeExecute(std::function<void()> handler);
    static void RemoveBeforeExecute(int id);
};
