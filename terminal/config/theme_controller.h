// Installs the light or the dark theme of AppTheme on the application and switches live when the
// desktop's light/dark preference changes.
#pragma once

#include "config/app_theme.h"
#include "config/system_appearance.h"

#include <QObject>

class ThemeController : public QObject {
    Q_OBJECT
public:
    // Watches the given bus (the session bus in the program). applyToApplication installs the theme's
    // palette and font on the QApplication at every change.
    explicit ThemeController(const QDBusConnection &bus, bool applyToApplication = true, QObject *parent = nullptr);
    // The session bus when one is configured, else no bus at all (the palette decides).
    explicit ThemeController(QObject *parent = nullptr);

    Brightness brightness() const { return AppTheme::activeBrightness(); }
    const ThemeData &theme() const { return AppTheme::active(); }
    const SystemAppearanceWatcher &watcher() const { return *m_watcher; }

signals:
    void themeChanged(Brightness brightness);

private:
    void install(Brightness brightness);

    SystemAppearanceWatcher *m_watcher = nullptr;
    bool m_apply = true;
};
