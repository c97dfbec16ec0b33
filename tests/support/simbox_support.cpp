/*
 * Runs adb and a simulated box as child processes for tests, each with its own temporary directory
 * and only inside a network namespace whose sole interface is loopback. AdbSandbox gives adb a
 * private HOME and a server port picked below the kernel's own port range, and any adb call marks
 * the server as started so that the destructor kills it. SimBox starts the box on port 0 with its
 * standard output going to an events file, learns the port from the first event line, and then
 * reads that file by byte offset so that each call sees only the new lines. When a precondition
 * fails, both constructors stop early and leave the reason in m_error.
 */
#include "simbox_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simbox {

namespace {

// How long a start (of adb, of the box) may take before it counts as failed: generous, so that a loaded machine
// starts late but never fails a test for it.
constexpr int kStartWaitMs = 60000;

// The first port of the kernel's range for ports it picks by itself (bind to port 0, outgoing connections).
int ephemeralPortsStart()
{
    // The file holds "low high"; only low is read. A file that cannot be read, or a low of 12000
    // or less, gives 32768, so the port range below it in freeLoopbackPort starts at 2001 or
    // higher.
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    int low = 0;
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt();
    return low > 12000 ? low : 32768;
}

bool loopbackPortBindable(quint16 port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A port for an adb server that starts later. It lies below the kernel's own range: a box listening on port 0
// or an outgoing connection of adb can then never take it between this check and the server's bind. Each
// process walks its own sequence (by pid), so parallel processes in one namespace do not pick the same one.
quint16 freeLoopbackPort()
{
    // Shared by every call in the process and advanced once per try, so later calls continue where
    // earlier ones stopped.
    static std::atomic<unsigned> next{0};
    constexpr unsigned span = 10000;
    const unsigned first = unsigned(ephemeralPortsStart()) - span;
    for (unsigned tries = 0; tries < span; ++tries) {
        const unsigned n = next.fetch_add(1);
        // Example: low 32768 gives first 22768; pid 1000 with n 0 gives (101000 + 0) % 10000 =
        // 1000, so port 23768, and the next try 23769. Since n grows by one per try, 10000 tries
        // cover the whole span once; 0 means every port was taken.
        const quint16 port = quint16(first + (unsigned(::getpid()) * 101u + n) % span);
        if (loopbackPortBindable(port))
            return port;
    }
    return 0;
}

// Reverses the log's escaping: backslash-n gives a newline, backslash-r a carriage return, and a
// backslash before any other character gives that character, so a doubled backslash becomes one. A
// lone backslash at the very end stays.
QString unescapeLogLine(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            const QChar c = line[++i];
            out += c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c;
        } else {
            out += line[i];
        }
    }
    return out;
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    // Directories come before their contents in the iteration, so each file's directory exists
    // before the copy. QFile::copy does not overwrite, so a target that already holds a file of
    // the same name makes the whole copy fail.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(dst))
                return false;
        } else if (!QFile::copy(src, dst)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool insidePrivateNetwork(QString *why)
{
    QFile dev(QStringLiteral("/proc/self/net/dev"));
    if (!dev.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("cannot read /proc/self/net/dev");
        return false;
    }
    QStringList names;
    const QList<QByteArray> lines = dev.readAll().split('\n');
    // The first two lines of the file are headers; each following line is "name: counters".
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            names << QString::fromLatin1(lines[i].left(colon).trimmed());
    }
    // True only when the interface list is exactly loopback; a missing or extra interface fails.
    if (names == QStringList{QStringLiteral("lo")})
        return true;
    if (why)
        *why = QStringLiteral("not inside a private network namespace (interfaces: %1); run the test through "
                              "tests/support/netns-run")
                   .arg(names.join(QStringLiteral(", ")));
    return false;
}

// ---------------------------------------------------------------------------------------------

AdbSandbox::AdbSandbox()
{
    if (!insidePrivateNetwork(&m_error))
        return;
    // An early return above leaves m_dir null, which makes home() return an empty string.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/adb-sandbox-XXXXXX"));
    m_port = freeLoopbackPort();
    if (!m_dir->isValid() || m_port == 0 || !QDir().mkpath(home())) {
        m_error = QStringLiteral("cannot make the private HOME or find a free port");
        return;
    }
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("HOME"), home());
    m_env.insert(QStringLiteral("ANDROID_ADB_SERVER_PORT"), QString::number(m_port));
    // The user's own settings for device choice, keys and configuration never reach the sandboxed
    // adb.
    for (const char *key : {"ANDROID_SERIAL", "ADB_VENDOR_KEYS", "ANDROID_SDK_HOME", "ANDROID_USER_HOME"})
        m_env.remove(QString::fromLatin1(key));
}

AdbSandbox::~AdbSandbox()
{
    stopServer();
}

QString AdbSandbox::home() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/home") : QString();
}

AdbResult AdbSandbox::adb(const QStringList &args, int timeoutMs, const QByteArray &input) const
{
    AdbResult r;
    if (!isValid())
        return r;
    // Set before the start, so that even a failed call later makes stopServer run kill-server.
    m_serverStarted = true;
    QProcess p;
    p.setProcessEnvironment(m_env);
    // With no input, stdin is the null device, so adb never waits to read from the test.
    if (input.isEmpty())
        p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("adb"), args);
    if (!p.waitForStarted(kStartWaitMs))
        return r;
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    // On a timeout the process is killed and timedOut is set; exitCode is only taken after a
    // normal exit, so a crash leaves it as AdbResult sets it.
    if (!p.waitForFinished(timeoutMs)) {
        r.timedOut = true;
        p.kill();
        p.waitForFinished(5000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.exitCode = p.exitCode();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool AdbSandbox::startServer()
{
    if (!isValid())
        return false;
    const AdbResult r = adb({QStringLiteral("start-server")});
    if (r.exitCode != 0) {
        m_error = QStringLiteral("adb start-server failed: ") + r.errText();
        return false;
    }
    return true;
}

void AdbSandbox::stopServer()
{
    // The flag is cleared first, so a second call, such as the destructor's after an explicit
    // stop, does nothing.
    if (!m_serverStarted)
        return;
    m_serverStarted = false;
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("adb"), {QStringLiteral("kill-server")});
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

bool AdbSandbox::connect(const QString &serial) const
{
    // Success is read from the output text, not the exit code.
    return adb({QStringLiteral("connect"), serial}).outText().contains(QStringLiteral("connected to ") + serial);
}

QString AdbSandbox::deviceState(const QString &serial) const
{
    const QStringList lines = adb({QStringLiteral("devices")}).outText().split(u'\n');
    for (const QString &line : lines) {
        // Matching the serial followed by a tab keeps one serial from matching a longer one that
        // begins with it. No such line gives an empty state.
        if (line.startsWith(serial + u'\t'))
            return line.mid(serial.size() + 1).trimmed();
    }
    return {};
}

bool AdbSandbox::waitForState(const QString &serial, const QString &state, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // The state is checked before the deadline, so a timeout of 0 still checks once; the
        // polling interval is 200 ms.
        if (deviceState(serial) == state)
            return true;
        if (deadline.hasExpired())
            return false;
        ::usleep(200 * 1000);
    }
}

// ---------------------------------------------------------------------------------------------

QString SimBox::defaultProfile()
{
    return QStringLiteral(SIMBOX_DIR "/profiles/default");
}

QString SimBox::makeProfile(const QString &dir, const QJsonObject &boxOverrides, const QMap<QString, QString> &props,
                            const QString &baseProfile)
{
    // A box.json that is missing or not a JSON object counts as empty; each override replaces its
    // key.
    if (!copyTree(baseProfile, dir))
        return {};
    QFile f(dir + QStringLiteral("/box.json"));
    QJsonObject box;
    if (f.open(QIODevice::ReadOnly))
        box = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    for (auto it = boxOverrides.begin(); it != boxOverrides.end(); ++it)
        box.insert(it.key(), it.value());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(QJsonDocument(box).toJson());
    f.close();
    if (props.isEmpty())
        return dir;

    QFile propsFile(dir + QStringLiteral("/props.txt"));
    QByteArray kept;
    if (propsFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : propsFile.readAll().split('\n')) {
            const QString key = QString::fromUtf8(line.left(line.indexOf('='))).trimmed();
            // Drops empty lines and the lines that set an overridden key; comments and other keys
            // stay in place.
            if (line.isEmpty() || (line.contains('=') && !line.trimmed().startsWith('#') && props.contains(key)))
                continue;
            kept += line + '\n';
        }
        propsFile.close();
    }
    // A null value only removes its key. Example: file "a=0\nc=2\n", props {a: "1", b: null} gives
    // "c=2\na=1\n".
    for (auto it = props.begin(); it != props.end(); ++it) {
        if (!it.value().isNull())
            kept += (it.key() + u'=' + it.value()).toUtf8() + '\n';
    }
    if (!propsFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || propsFile.write(kept) != kept.size())
        return {};
    return dir;
}

SimBox::SimBox(const QString &behaviour, const QString &profileDir)
{
    if (!insidePrivateNetwork(&m_error))
        return;
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/simbox-XXXXXX"));
    // Its events go to a file, not a pipe: a pipe nobody reads could fill up and stall the box.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(m_dir->path() + QStringLiteral("/events.txt"));
    // Port 0 lets the box choose its port; its log and file root lie inside the temporary
    // directory.
    m_process.start(QStringLiteral(SIMBOX_PYTHON),
                    {QStringLiteral(SIMBOX_DIR "/simbox.py"), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--profile"), profileDir.isEmpty() ? defaultProfile() : profileDir,
                     QStringLiteral("--log"), m_dir->path() + QStringLiteral("/services.log"),
                     QStringLiteral("--behaviour"), behaviour, QStringLiteral("--root"), rootDir()});
    if (!m_process.waitForStarted(kStartWaitMs)) {
        m_error = QStringLiteral("cannot start the simulated box: ") + m_process.errorString();
        return;
    }
    QDeadlineTimer deadline(kStartWaitMs);
    // Polls every 20 ms until the first event line arrives; the box exiting or the deadline
    // passing ends the wait as a failure.
    while (true) {
        readEvents();
        if (!m_events.isEmpty())
            break;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("the simulated box did not start listening");
            stop();
            return;
        }
        ::usleep(20 * 1000);
    }
    const QString first = m_events.takeFirst();
    const qsizetype at = first.indexOf(QStringLiteral("127.0.0.1:"));
    m_port = at < 0 ? 0 : first.mid(at + 10).section(u' ', 0, 0).toUShort();
    if (m_port == 0) {
        m_error = QStringLiteral("unexpected first line from the simulated box: ") + first;
        stop();
    }
}

SimBox::~SimBox()
{
    stop();
}

QString SimBox::serial() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QStringList SimBox::services() const
{
    QStringList out;
    if (!m_dir)
        return out;
    QFile f(m_dir->path() + QStringLiteral("/services.log"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // One escaped entry per line; empty lines are skipped.
        if (!line.isEmpty())
            out << unescapeLogLine(QString::fromUtf8(line));
    }
    return out;
}

QString SimBox::rootDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/root") : QString();
}

QString SimBox::hostPath(const QString &devicePath) const
{
    // Same mapping as the box: normalised, ".." never climbs above its root.
    QStringList parts;
    // Example: "/a/./b/../../../c" keeps a and b, removes both, ignores the ".." that finds
    // nothing left, and maps to root/c.
    for (const QString &part : devicePath.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (part != QStringLiteral("."))
            parts << part;
    }
    return parts.isEmpty() ? rootDir() : rootDir() + u'/' + parts.join(u'/');
}

void SimBox::readEvents()
{
    if (!m_dir)
        return;
    QFile f(m_dir->path() + QStringLiteral("/events.txt"));
    // Reads from the offset already consumed, so each call sees only new bytes.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(m_eventsRead))
        return;
    const QByteArray more = f.readAll();
    m_eventsRead += more.size();
    m_partial += more;
    qsizetype nl;
    // A last line without its newline stays in m_partial until the rest arrives; events accumulate
    // and are never cleared here.
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        m_events << QString::fromUtf8(m_partial.left(nl));
        m_partial.remove(0, nl + 1);
    }
}

QStringList SimBox::events()
{
    readEvents();
    return m_events;
}

bool SimBox::waitForEvent(const QString &text, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        readEvents();
        qsizetype seen = 0;
        // Counts every event so far that contains the text, earlier ones included, so count is a
        // running total.
        for (const QString &e : std::as_const(m_events))
            seen += e.contains(text) ? 1 : 0;
        if (seen >= count)
            return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        ::usleep(20 * 1000);
    }
}

void SimBox::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the box to end, then kills it if it is still running after 5 seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace simbox
