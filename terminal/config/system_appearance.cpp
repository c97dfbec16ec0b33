/*
 * Works out light or dark from the desktop settings portal, with a palette-derived fallback. The
 * constructor subscribes to SettingChanged and starts an asynchronous read, first with ReadOne
 * and, when the portal reports that method unknown, again with Read. Both the read answer and each
 * signal pass through applyValue, which maps the value to a Brightness or to the fallback.
 * setBrightness emits only on real changes, and resolve emits resolved at most once, whichever
 * path arrives first. m_signalSeen keeps a late read answer from overriding a signalled change.
 */
#include "config/system_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace {

QVariant unwrapVariant(QVariant value)
{
    // Settings.Read (the older call) wraps the value in one more variant than ReadOne does.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

// m_fallback must be set before m_brightness, which copies it; this holds because m_fallback is
// declared first.
SystemAppearanceWatcher::SystemAppearanceWatcher(const QDBusConnection &bus, const QPalette &fallbackPalette,
                                                 QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_fallback(brightnessFromPalette(fallbackPalette))
    , m_brightness(m_fallback)
{
    if (!m_bus.isConnected()) {
        // No session bus: the palette decides, reported on the next turn of the event loop like a bus answer.
        QTimer::singleShot(0, this, [this] { resolve(); });
        return;
    }
    // The slot's argument types must be known before QtDBus matches the signal to it.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                  QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // ReadOne is tried first; onReadFinished retries with Read when needed.
    read(true);
}

Brightness SystemAppearanceWatcher::brightnessFromPalette(const QPalette &palette)
{
    // Equal lightness of window and text counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? Brightness::dark
               : Brightness::light;
}

std::optional<Brightness> SystemAppearanceWatcher::brightnessFromColorScheme(uint value)
{
    switch (value) {
    // Values other than 1 and 2, such as 0, give no preference, and applyValue then uses the
    // fallback.
    case 1: return Brightness::dark;
    case 2: return Brightness::light;
    default: return std::nullopt;
    }
}

void SystemAppearanceWatcher::read(bool useReadOne)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(portalService), QString::fromLatin1(portalPath), QString::fromLatin1(settingsInterface),
        useReadOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    // Five-second timeout; the watcher is parented to this object and freed in onReadFinished.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, useReadOne](QDBusPendingCallWatcher *w) { onReadFinished(w, useReadOne); });
}

void SystemAppearanceWatcher::onReadFinished(QDBusPendingCallWatcher *watcher, bool usedReadOne)
{
    // deleteLater defers deletion to the event loop, so reading the reply just below is still
    // valid.
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Portals before version 2 only know Read.
        if (usedReadOne && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            // Retrying without resolve keeps resolved pending until the Read answer arrives.
            read(false);
            return;
        }
        // Any other error, such as a missing portal or a timeout, keeps the current brightness and
        // still counts as resolved.
        resolve();
        return;
    }
    // A change signalled while the call was under way is newer than this answer.
    if (!m_signalSeen && !reply.arguments().isEmpty())
        applyValue(reply.arguments().constFirst());
    resolve();
}

void SystemAppearanceWatcher::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The portal signals every setting; only the colour-scheme key matters here.
    if (ns != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey))
        return;
    m_signalSeen = true;
    applyValue(value.variant());
    resolve();
}

void SystemAppearanceWatcher::applyValue(const QVariant &raw)
{
    const QVariant value = unwrapVariant(raw);
    bool ok = false;
    // A value that is not a number fails here; both that and an unknown number fall back to the
    // palette brightness.
    const uint scheme = value.toUInt(&ok);
    const std::optional<Brightness> preferred = ok ? brightnessFromColorScheme(scheme) : std::nullopt;
    if (preferred)
        setBrightness(*preferred);
    else
        setBrightness(m_fallback);
}

void SystemAppearanceWatcher::setBrightness(Brightness brightness)
{
    // Unchanged brightness emits nothing, so listeners see only real switches.
    if (brightness == m_brightness)
        return;
    m_brightness = brightness;
    emit brightnessChanged(brightness);
}

void SystemAppearanceWatcher::resolve()
{
    // Both the read and the first signal call this, yet resolved is emitted only once.
    if (m_resolved)
        return;
    m_resolved = true;
    emit resolved();
}
