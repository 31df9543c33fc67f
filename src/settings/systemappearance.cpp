/*
 * Works out whether the desktop is dark from three sources. The constructor records the palette's
 * darkness, asks the settings portal once and then subscribes to its changes; isDark() picks the
 * first source that has an answer, in the order override, portal, palette. Portal changes pass
 * through portalSettingChanged() to setPortalDark(), which emits changed() only when the answer
 * really flips.
 */
#include "systemappearance.h"

#include "settingslog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace {
const QString desktopPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// D-Bus variants arrive nested; unwrap to the value inside.
QVariant unwrap(QVariant v)
{
    // The type id is tested too, so that only a real QDBusVariant is opened and the loop ends at
    // the first plain value.
    while (v.canConvert<QDBusVariant>() && v.typeId() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}
} // namespace

SystemAppearance& SystemAppearance::shared()
{
    // Made on the first call and never deleted, so references to it stay valid until the process
    // ends.
    static SystemAppearance* appearance = new SystemAppearance(QDBusConnection::sessionBus(), desktopPortalService);
    return *appearance;
}

SystemAppearance::SystemAppearance(const QDBusConnection& connection, const QString& portalService, QObject* parent)
    : QObject(parent)
{
    noteDesktopPalette();

    QDBusConnection bus = connection;
    if (!bus.isConnected())
        return;
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // A desktop without the portal must not hold up the start for long.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_portalDark = darkFromPortalValue(reply.arguments().first());
    else // many desktops have no portal: the palette decides then
        qCDebug(lcSettings) << "The desktop portal gives no colour scheme:" << reply.errorName()
                            << reply.errorMessage();
    // SLOT() is matched as text at run time, so a change to the slot's parameters must be repeated
    // here or the connection fails.
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

void SystemAppearance::noteDesktopPalette()
{
    if (m_desktopPaletteDark || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QPalette palette = QGuiApplication::palette();
    // Light text on a darker window means dark: a window lightness of 40 with text at 220 gives
    // true, equal values give false.
    m_desktopPaletteDark =
        palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

std::optional<bool> SystemAppearance::darkFromPortalValue(const QVariant& value)
{
    const QVariant v = unwrap(value);
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar: break;
    default: return std::nullopt;
    }
    switch (v.toLongLong()) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt; // 0: no preference; the desktop's palette decides
    }
}

bool SystemAppearance::isDark() const
{
    if (m_override)
        return *m_override;
    if (m_portalDark)
        return *m_portalDark;
    return m_desktopPaletteDark.value_or(false);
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
    // The answers of isDark() are compared, not the portal values: going from no preference to
    // dark on an already dark palette emits nothing, nor does any portal change while an override
    // is set.
    const bool wasDark = isDark();
    m_portalDark = dark;
    if (isDark() != wasDark)
        emit changed();
}
