#include "systemappearance.h"

#include "settingslog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// D-Bus variants arrive nested; unwrap to the value inside.
QVariant unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.typeId() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}
} // namespace

SystemAppearance& SystemAppearance::shared()
{
    static SystemAppearance* appearance = new SystemAppearance;
    return *appearance;
}

SystemAppearance::SystemAppearance()
{
    // The palette the desktop gave us, before the settings store applies its own.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPalette palette = QGuiApplication::palette();
        m_paletteDark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // A desktop without the portal must not hold up the start for long.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_portalDark = darkFromPortalValue(unwrap(reply.arguments().first()));
    else // many desktops have no portal: the palette decides then
        qCDebug(lcSettings) << "The desktop portal gives no colour scheme:" << reply.errorName() << reply.errorMessage();
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<bool> SystemAppearance::darkFromPortalValue(const QVariant& value)
{
    const QVariant v = unwrap(value);
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (scheme) {
    case 0: return false;
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
    }
}

bool SystemAppearance::isDark() const
{
    if (m_override)
        return *m_override;
    if (m_portalDark)
        return *m_portalDark;
    return m_paletteDark;
}

void SystemAppearance::overrideForTesting(std::optional<bool> dark)
{
    m_override = dark;
    emit changed();
}

void SystemAppearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    setPortalDark(darkFromPortalValue(value.variant()));
}

void SystemAppearance::setPortalDark(std::optional<bool> dark)
{
    if (dark == m_portalDark)
        return;
    m_portalDark = dark;
    emit changed();
}
