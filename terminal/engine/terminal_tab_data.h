// The record of one terminal tab: its model, view controller, focus handle, host and session, with the
// session's start (waiting for the view's size) and end, and the roads of output, input and resizes between
// session and model. The home page creates and disposes it; the view is made elsewhere.
#pragma once

#include "core/host.h"
#include "engine/utf8_stream.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TerminalSurface;
class TerminalController;
class FocusHandle;

// One terminal tab: its terminal model, view controller, focus handle, host and session.
class TerminalTabData : public QObject {
    Q_OBJECT

public:
    static constexpr int scrollbackLines = 5000;
    static constexpr int sizeWaitAttempts = 10;
    static constexpr int sizeWaitMs = 100;
    static constexpr int resizeDebounceMs = 150;

    // `host` defaults to the local machine.
    explicit TerminalTabData(int id, std::unique_ptr<Host> host = nullptr, QObject *parent = nullptr);
    ~TerminalTabData() override;

    const int id;
    TerminalSurface *const terminal;
    TerminalController *const controller;
    FocusHandle *const focusNode;
    const std::unique_ptr<Host> host;
    // Set once, when initialize() has started the shell.
    std::unique_ptr<ExecutionSession> session;
    QString title;
    bool isInitialized = false;
    // Set once the shell has ended, after its last output; the session then takes no more input.
    bool hasEnded = false;
    // Why the shell could not be started, once a start has failed.
    std::optional<QString> startFailure;

    // Waits for the view's size (up to 10 x 100 ms), starts the shell and connects it to the terminal.
    // Ends with initialized() or initializeFailed(error). Does nothing when already initialized, already
    // starting, or disposed.
    void initialize();
    // Ends the session (when there is one) and releases the focus handle. A start still waiting is abandoned.
    void dispose();

signals:
    void initialized();
    void initializeFailed(const QString &error);

private:
    void waitAttempt();
    void startShell();
    void onResize(int columns, int rows);

    bool m_starting = false;
    bool m_disposed = false;
    int m_attempts = 0;
    quint64 m_resizeSerial = 0;
    bool m_resizeArmed = false; // the private "last resize time" is set
    Utf8Stream m_decoder;
};
