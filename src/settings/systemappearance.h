#pragma once

#include <QObject>
#include <QVariant>

#include <QDBusVariant>
#include <optional>

// Whether the desktop asks for dark appearance: the freedesktop settings portal's
// "org.freedesktop.appearance" "color-scheme" when the portal answers (1 prefers
// dark), else the darkness of the palette the desktop gave the application at start.
// Announces changes the portal reports. Main thread only.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    static SystemAppearance& shared();

    bool isDark() const;

    // Reads a portal "color-scheme" value: 1 dark, 2 light, 0 no preference (light);
    // nothing for anything else.
    static std::optional<bool> darkFromPortalValue(const QVariant& value);

    // Tests pin the answer; nothing restores the desktop's.
    void overrideForTesting(std::optional<bool> dark);

signals:
    void changed();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    SystemAppearance();
    void setPortalDark(std::optional<bool> dark);

    std::optional<bool> m_portalDark;
    bool m_paletteDark = false;
    std::optional<bool> m_override;
};
