// A stand-in for the desktop settings portal, for tests. Run it under dbus-run-session: it registers
// org.freedesktop.portal.Desktop on that private session bus, serves the appearance color-scheme, prints
// "ready <bus address>" and ends when its standard input closes. A control object lets the test change
// the value (which emits SettingChanged) or emit a change of an unrelated setting.
//
//   fake_appearance_portal [--scheme N] [--legacy] [--no-portal]
//     --legacy     only the older Settings.Read call (the value wrapped in one more variant)
//     --no-portal  register nothing but the control object: a bus without a portal
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

uint g_scheme = 0;

// What both portals answer: the color-scheme (wrapped in one more variant for the older Read call), or the
// portal's NotFound error for any other setting.
class SettingsBase : public QObject, protected QDBusContext {
public:
    using QObject::QObject;

protected:
    QDBusVariant scheme(const QString &ns, const QString &key, bool wrapped)
    {
        if (ns != kNamespace || key != kKey) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        const QVariant value = QVariant::fromValue(g_scheme);
        return wrapped ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }
};

class Portal : public SettingsBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using SettingsBase::SettingsBase;

public slots:
    QDBusVariant ReadOne(const QString &ns, const QString &key) { return scheme(ns, key, false); }
    QDBusVariant Read(const QString &ns, const QString &key) { return scheme(ns, key, true); }

signals:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

class LegacyPortal : public SettingsBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using SettingsBase::SettingsBase;

public slots:
    QDBusVariant Read(const QString &ns, const QString &key) { return scheme(ns, key, true); }

signals:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "test.morvane.PortalControl")
public:
    explicit Control(QObject *portal)
        : m_portal(portal)
    {
    }

public slots:
    void SetColorScheme(uint scheme)
    {
        g_scheme = scheme;
        emitChange(kNamespace, kKey, scheme);
    }
    // A change of another setting, carrying a dark-looking value that must be ignored.
    void EmitUnrelated() { emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 1); }

private:
    void emitChange(const QString &ns, const QString &key, uint value)
    {
        if (!m_portal)
            return;
        QMetaObject::invokeMethod(m_portal, "SettingChanged", Q_ARG(QString, ns), Q_ARG(QString, key),
                                  Q_ARG(QDBusVariant, QDBusVariant(QVariant::fromValue(value))));
    }
    QObject *m_portal;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool legacy = false, noPortal = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--scheme") && i + 1 < args.size())
            g_scheme = args[++i].toUInt();
        else if (args[i] == QLatin1String("--legacy"))
            legacy = true;
        else if (args[i] == QLatin1String("--no-portal"))
            noPortal = true;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_appearance_portal: no session bus\n");
        return 1;
    }
    QObject *portal = nullptr;
    if (!noPortal) {
        portal = legacy ? static_cast<QObject *>(new LegacyPortal(&app)) : new Portal(&app);
        bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    }
    auto *control = new Control(portal);
    control->setParent(&app);
    bus.registerObject(QStringLiteral("/control"), control, QDBusConnection::ExportAllSlots);
    const QString service =
        noPortal ? QStringLiteral("test.morvane.NoPortal") : QStringLiteral("org.freedesktop.portal.Desktop");
    if (!bus.registerService(service)) {
        std::fprintf(stderr, "fake_appearance_portal: cannot own %s\n", qPrintable(service));
        return 1;
    }

    // The test closes our standard input to end us.
    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&app] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });

    std::printf("ready %s\n", qgetenv("DBUS_SESSION_BUS_ADDRESS").constData());
    std::fflush(stdout);
    return app.exec();
}

#include "fake_appearance_portal.moc"
