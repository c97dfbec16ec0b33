// Test support for end-to-end tests against the real adb and the simulated box (tests/support/simbox).
//
// Every test that uses it must run inside a private network namespace: register it with
// CROSSCOMPILING_EMULATOR set to ${QUILLON_NETNS_RUN} (see tests/support/simbox/README.md).
// The helpers refuse to start outside one (isValid() is false, error() says why).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace simbox {

// True when this process's network namespace has loopback only; otherwise false and *why says what.
bool insidePrivateNetwork(QString *why = nullptr);

struct AdbResult {
    int exitCode = -1; // -1 when adb could not start or was stopped at the timeout
    bool timedOut = false;
    QByteArray out; // standard output, untouched
    QByteArray err; // standard error
    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

// A private adb server: its own HOME (keys), its own ANDROID_ADB_SERVER_PORT. The destructor stops
// the server (adb kill-server with the private port) and removes the HOME.
class AdbSandbox {
public:
    AdbSandbox();
    ~AdbSandbox();
    AdbSandbox(const AdbSandbox &) = delete;
    AdbSandbox &operator=(const AdbSandbox &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString home() const;
    quint16 serverPort() const { return m_port; }
    // The environment for every child that runs adb (the workbench under test included).
    QProcessEnvironment environment() const { return m_env; }

    bool startServer(); // adb start-server; false with error() set when it fails
    void stopServer();  // adb kill-server on the private port; safe to call twice

    AdbResult adb(const QStringList &args, int timeoutMs = 60000, const QByteArray &input = {}) const;
    // "connect" + serial; true when adb printed "connected to" (also "already connected to").
    bool connect(const QString &serial) const;
    // The state column of "adb devices" for serial ("device", "offline", "unauthorized"), or empty.
    QString deviceState(const QString &serial) const;
    bool waitForState(const QString &serial, const QString &state, int timeoutMs = 30000) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    quint16 m_port = 0;
    QProcessEnvironment m_env;
    QString m_error;
    mutable bool m_serverStarted = false; // any adb run may have started the server
};

// The simulated box on a free port of 127.0.0.1, run as a child process for the object's lifetime.
class SimBox {
public:
    // behaviour: "normal", "refuse-auth", "silent" or "drop-mid-transfer";
    // profileDir: a profile directory, empty for the default TV box.
    explicit SimBox(const QString &behaviour = QStringLiteral("normal"), const QString &profileDir = {});
    ~SimBox();
    SimBox(const SimBox &) = delete;
    SimBox &operator=(const SimBox &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    quint16 port() const { return m_port; }
    // The box's process (tests pause it with SIGSTOP to play a box that stops answering).
    qint64 processId() const { return m_process.processId(); }
    QString serial() const; // "127.0.0.1:<port>", what "adb connect" and "adb devices" use

    // Every service the box was asked for, in order ("shell:getprop", "sync:", "sync:RECV /sdcard/x",
    // "exec:screencap '-p'", "reboot:fastboot", ...).
    QStringList services() const;
    // Link events the box printed, after its first "listening" line ("link from 127.0.0.1:N online as shell", "...
    // closed").
    QStringList events();
    bool waitForEvent(const QString &text, int count = 1, int timeoutMs = 30000);

    // The box's file tree on this machine (a fresh copy of the profile's files), and where a box path
    // such as "/sdcard/x.png" lives in it: tests may check or plant files there directly.
    QString rootDir() const;
    QString hostPath(const QString &devicePath) const;

    void stop();

    static QString defaultProfile();
    // Copies a profile into dir, replaces keys of its box.json ({"root": true}, {"features": [...]}) and
    // sets properties ({"ro.serialno", "..."}; a null QString removes one). Returns dir, or empty on failure.
    // Files can then be written or removed under dir + "/files/" before the box starts.
    static QString makeProfile(const QString &dir, const QJsonObject &boxOverrides,
                               const QMap<QString, QString> &props = {}, const QString &baseProfile = defaultProfile());

private:
    void readEvents();

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QStringList m_events;
    QByteArray m_partial;
    qint64 m_eventsRead = 0;
};

} // namespace simbox
