// Follows the desktop's light or dark preference: the freedesktop settings portal's
// "org.freedesktop.appearance" "color-scheme" value, read at start and followed live through its
// SettingChanged signal. Without a bus, without the portal, or when the portal states no preference,
// the lightness of the system palette decides.
#pragma once

#include "config/app_theme.h"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <optional>

class QDBusVariant;
class QDBusPendingCallWatcher;

class SystemAppearanceWatcher : public QObject {
    Q_OBJECT
public:
    // fallbackPalette: the system's own palette, taken before the program installs any theme palette.
    SystemAppearanceWatcher(const QDBusConnection &bus, const QPalette &fallbackPalette, QObject *parent = nullptr);

    Brightness brightness() const { return m_brightness; }
    // True once the first answer (the portal's, or the fallback's when there is no portal) is in.
    bool isResolved() const { return m_resolved; }

    // Dark when the palette draws light text on a darker window.
    static Brightness brightnessFromPalette(const QPalette &palette);
    // The portal's color-scheme value: 1 prefers dark, 2 prefers light; anything else states no preference.
    static std::optional<Brightness> brightnessFromColorScheme(uint value);

    static constexpr const char *portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *settingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char *colorSchemeKey = "color-scheme";

signals:
    void brightnessChanged(Brightness brightness);
    void resolved();

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void read(bool useReadOne);
    void onReadFinished(QDBusPendingCallWatcher *watcher, bool usedReadOne);
    void applyValue(const QVariant &value);
    void setBrightness(Brightness brightness);
    void resolve();

    QDBusConnection m_bus;
    Brightness m_fallback;
    Brightness m_brightness;
    bool m_resolved = false;
    bool m_signalSeen = false;
};
