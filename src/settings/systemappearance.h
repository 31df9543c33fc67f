#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QDBusVariant>
#include <optional>

// Whether the desktop asks for dark appearance: the freedesktop settings portal's
// "org.freedesktop.appearance" "color-scheme" when the portal states a preference
// (1 dark, 2 light), else the darkness of the desktop's own palette, taken before the
// program applies a palette of its own (noteDesktopPalette()). Announces changes the
// portal reports. Main thread only.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // The desktop's portal on the session bus.
    static SystemAppearance& shared();

    // Asks the settings portal that `portalService` offers on `bus` (tests offer their
    // own) and follows its changes. Takes the application's palette as the desktop's
    // when a QGuiApplication exists.
    SystemAppearance(const QDBusConnection& bus, const QString& portalService, QObject* parent = nullptr);

    bool isDark() const;

    // Records the application's current palette as the desktop's, the first time it is
    // called while a QGuiApplication exists; later calls keep that record. Whoever
    // replaces the application's palette calls this first.
    void noteDesktopPalette();

    // Reads a portal "color-scheme" value (an unsigned integer, possibly inside
    // variants): 1 dark, 2 light; nothing for 0 (no preference) and for anything else.
    static std::optional<bool> darkFromPortalValue(const QVariant& value);

    // Tests pin the answer; nothing restores the desktop's.
    void overrideForTesting(std::optional<bool> dark);

signals:
    // isDark() gives another answer.
    void changed();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setPortalDark(std::optional<bool> dark);

    std::optional<bool> m_portalDark;
    std::optional<bool> m_desktopPaletteDark;
    std::optional<bool> m_override;
};
