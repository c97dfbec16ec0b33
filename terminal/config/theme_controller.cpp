#include "config/theme_controller.h"

#include <QApplication>
#include <QDBusConnection>

namespace {

QDBusConnection defaultBus()
{
    // Without a configured session bus, libdbus would try to autolaunch one; the palette is enough then.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QDBusConnection(QStringLiteral("morvane-no-bus"));
    return QDBusConnection::sessionBus();
}

} // namespace

ThemeController::ThemeController(const QDBusConnection &bus, bool applyToApplication, QObject *parent)
    : QObject(parent)
    , m_apply(applyToApplication)
{
    // The palette is taken before any theme palette is installed, so the fallback sees the system's own.
    m_watcher = new SystemAppearanceWatcher(bus, QGuiApplication::palette(), this);
    connect(m_watcher, &SystemAppearanceWatcher::brightnessChanged, this, &ThemeController::install);
    install(m_watcher->brightness());
}

ThemeController::ThemeController(QObject *parent)
    : ThemeController(defaultBus(), true, parent)
{
}

void ThemeController::install(Brightness brightness)
{
    const bool changed = brightness != AppTheme::activeBrightness();
    AppTheme::setActiveBrightness(brightness);
    if (m_apply && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const ThemeData &theme = AppTheme::theme(brightness);
        QApplication::setPalette(theme.toPalette());
        QApplication::setFont(theme.defaultFont());
    }
    if (changed)
        emit themeChanged(brightness);
}
