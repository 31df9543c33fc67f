#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

// The banner that says a lazily listed vault has no index to search, with a button
// that switches the vault to indexed mode.
class VaultIndexRequiredHint : public QFrame {
    Q_OBJECT
public:
    explicit VaultIndexRequiredHint(std::function<void()> onEnableIndex, QWidget* parent = nullptr);

    QPushButton* enableButton() const { return m_enable; }

private:
    // Words the texts again in the interface language.
    void retranslate();

    std::function<void()> m_onEnableIndex;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_enable = nullptr;
};
