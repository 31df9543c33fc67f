#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// A titled card, the grid cell of the General, Vault and Advanced tabs: a semibold
// title above the content, on a faint rounded background, at least 100 points high,
// content at the top. The title is shown as given.
class AdvancedCard : public QFrame {
    Q_OBJECT
public:
    explicit AdvancedCard(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_content; }
    QString title() const;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_content = nullptr;
};
