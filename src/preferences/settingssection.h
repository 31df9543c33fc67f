#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A titled group of the settings tabs: the title in a headline font above the content.
// The title is shown as given; callers pass localised text.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_content; }
    QString title() const;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_content = nullptr;
};
