// The light/dark switch against a settings-portal stand-in on a private session bus of its own
// (dbus-run-session), and the palette fallback without a portal or without any bus.
#include "config/system_appearance.h"
#include "config/theme_controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Builds a palette with clearly dark or clearly light window colours, which the watcher uses when
// the portal gives no preference.
QPalette paletteOf(Brightness b)
{
    QPalette p;
    p.setColor(QPalette::Window, b == Brightness::dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::WindowText, b == Brightness::dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x10, 0x10, 0x10));
    return p;
}

// One fake portal on one private bus, for one test.
class PrivateBusPortal {
public:
    // Runs fake_appearance_portal from the test binary's directory under dbus-run-session, so each
    // instance has a bus session of its own. Every failure is kept in error() rather than thrown,
    // and each test checks it first.
    explicit PrivateBusPortal(const QStringList &portalArgs)
    {
        const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (runner.isEmpty()) {
            m_error = "dbus-run-session is not installed";
            return;
        }
        const QString fake = QCoreApplication::applicationDirPath() + QStringLiteral("/fake_appearance_portal");
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(runner, QStringList{QStringLiteral("--"), fake} + portalArgs);
        if (!m_process.waitForStarted(10000)) {
            m_error = "cannot start dbus-run-session: " + m_process.errorString().toStdString();
            return;
        }
        // The program announces itself with a single "ready <address>" line. That line is read up
        // to its newline within 15 s; the loop stops early if no more output comes.
        QByteArray line;
        const QDeadlineTimer deadline(15000);
        while (!line.endsWith('\n') && !deadline.hasExpired()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            line += m_process.readLine();
        }
        if (!line.startsWith("ready ")) {
            m_error = "portal did not come up: " + line.toStdString() + m_process.readAllStandardError().toStdString();
            return;
        }
        // mid(6) skips the six characters of "ready ", leaving the bus address.
        const QString address = QString::fromUtf8(line.mid(6).trimmed());
        // Qt keeps named connections per process and connectToBus reuses an existing name, so each
        // instance takes a new name from the counter.
        m_name = QStringLiteral("private-bus-%1").arg(++s_counter);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
        if (!m_bus->isConnected())
            m_error = "cannot connect to the private bus " + address.toStdString();
    }

    ~PrivateBusPortal()
    {
        // The connection object is released before its name is disconnected, and both happen
        // before the session process is asked to end.
        m_bus.reset();
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        if (m_process.state() != QProcess::NotRunning) {
            // Closing the program's input first lets the session end on its own; it is killed only
            // if it has not finished within 10 s.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    const std::string &error() const { return m_error; }
    QDBusConnection &bus() { return *m_bus; }

    void setColorScheme(uint scheme) { control(QStringLiteral("SetColorScheme"), {QVariant::fromValue(scheme)}); }
    void emitUnrelated() { control(QStringLiteral("EmitUnrelated"), {}); }

private:
    // Sends a blocking control call to the program on the private bus, waiting up to 5 s.
    // ASSERT_NE in a void helper returns only from the helper, so the calling test goes on after a
    // failed call.
    void control(const QString &method, const QVariantList &args)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/control"),
                                           QStringLiteral("test.morvane.PortalControl"), method);
        call.setArguments(args);
        const QDBusMessage reply = m_bus->call(call, QDBus::Block, 5000);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    // Shared by every instance in the process, so connection names never repeat within one run.
    static inline int s_counter = 0;
    QProcess m_process;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    std::string m_error;
};

bool waitResolved(SystemAppearanceWatcher &watcher)
{
    // Returns at once when the first answer is already there; otherwise it waits up to 10 s for
    // resolved, and the final isResolved() also accepts a watcher that resolved without the spy
    // seeing the signal.
    if (watcher.isResolved())
        return true;
    QSignalSpy spy(&watcher, &SystemAppearanceWatcher::resolved);
    return spy.wait(10000) || watcher.isResolved();
}

struct StartCase {
    const char *what;
    QStringList portalArgs;
    Brightness systemPalette;
    Brightness expected;
};

TEST(SystemAppearanceTest, FirstAnswerFromThePortalOrThePalette)
{
    // Scheme 1 prefers dark and 2 prefers light, whatever the palette. For 0, an unknown value or
    // a bus with no portal, the palette decides. --legacy covers a portal that answers only
    // through the older Read call.
    const StartCase cases[] = {
        {"prefers dark over a light palette", {"--scheme", "1"}, Brightness::light, Brightness::dark},
        {"prefers light over a dark palette", {"--scheme", "2"}, Brightness::dark, Brightness::light},
        {"no preference: the palette decides", {"--scheme", "0"}, Brightness::dark, Brightness::dark},
        {"unknown value: the palette decides", {"--scheme", "7"}, Brightness::light, Brightness::light},
        {"older portal with Read only", {"--legacy", "--scheme", "1"}, Brightness::light, Brightness::dark},
        {"bus without a portal", {"--no-portal"}, Brightness::dark, Brightness::dark},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBusPortal portal(c.portalArgs);
        ASSERT_EQ(portal.error(), "");
        // The watcher gets the private connection and the palette to fall back on.
        SystemAppearanceWatcher watcher(portal.bus(), paletteOf(c.systemPalette));
        ASSERT_TRUE(waitResolved(watcher));
        EXPECT_EQ(watcher.brightness(), c.expected);
    }
}

TEST(SystemAppearanceTest, FollowsTheSettingLiveAndIgnoresOtherSettings)
{
    PrivateBusPortal portal({"--scheme", "2"});
    ASSERT_EQ(portal.error(), "");
    SystemAppearanceWatcher watcher(portal.bus(), paletteOf(Brightness::dark));
    ASSERT_TRUE(waitResolved(watcher));
    ASSERT_EQ(watcher.brightness(), Brightness::light);

    // Each scheme change below must give exactly one brightnessChanged carrying the new value.
    QSignalSpy changes(&watcher, &SystemAppearanceWatcher::brightnessChanged);
    portal.setColorScheme(1);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(changes.takeFirst().at(0).value<Brightness>(), Brightness::dark);

    // Another key of the same namespace carries 1 as well; it must not count as a preference.
    portal.emitUnrelated();
    portal.setColorScheme(2);
    ASSERT_TRUE(changes.wait(10000));
    // Only the signal from SetColorScheme(2) is here; the unrelated key emitted before it added
    // none.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).value<Brightness>(), Brightness::light);

    // Going back to "no preference" hands the decision to the (dark) system palette.
    portal.setColorScheme(0);
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(changes.takeFirst().at(0).value<Brightness>(), Brightness::dark);
}

TEST(SystemAppearanceTest, ThemeControllerSwitchesTheApplicationPaletteLive)
{
    // The controller changes application-wide state, so the palette is saved here, and it is
    // restored together with the active brightness at the end.
    const QPalette before = QApplication::palette();
    PrivateBusPortal portal({"--scheme", "2"});
    ASSERT_EQ(portal.error(), "");
    {
        ThemeController controller(portal.bus(), true);
        // The spy is created only when the watcher is not resolved yet, because || stops at the
        // first true operand.
        ASSERT_TRUE(controller.watcher().isResolved()
                    || QSignalSpy(&controller.watcher(), &SystemAppearanceWatcher::resolved).wait(10000));
        EXPECT_EQ(controller.brightness(), Brightness::light);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF8, 0xF9, 0xFA));

        QSignalSpy themeChanges(&controller, &ThemeController::themeChanged);
        portal.setColorScheme(1);
        ASSERT_TRUE(themeChanges.wait(10000));
        EXPECT_EQ(themeChanges.takeFirst().at(0).value<Brightness>(), Brightness::dark);
        // The switch must show in the AppTheme state as well as in the signal: the active
        // brightness, the active theme object and the application palette.
        EXPECT_EQ(AppTheme::activeBrightness(), Brightness::dark);
        EXPECT_EQ(&AppTheme::active(), &AppTheme::darkTheme());
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x12, 0x12, 0x12));
        EXPECT_EQ(QApplication::font().families().first(), QStringLiteral("Microsoft YaHei"));
    }
    QApplication::setPalette(before);
    AppTheme::setActiveBrightness(Brightness::light);
}

TEST(SystemAppearanceTest, WithoutABusThePaletteDecides)
{
    for (Brightness system : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(system == Brightness::dark ? "dark palette" : "light palette");
        // A connection object whose name was never opened is not connected, so the watcher cannot
        // reach any portal.
        const QDBusConnection noBus(QStringLiteral("never-connected"));
        ASSERT_FALSE(noBus.isConnected());
        SystemAppearanceWatcher watcher(noBus, paletteOf(system));
        // Without a bus the palette answer is there at once, before any wait, and resolving does
        // not change it.
        EXPECT_EQ(watcher.brightness(), system);
        ASSERT_TRUE(waitResolved(watcher));
        EXPECT_EQ(watcher.brightness(), system);
    }
}

} // namespace
