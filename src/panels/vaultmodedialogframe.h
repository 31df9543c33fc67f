#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The common face of the vault-mode dialogs: a window-modal dialog of a fixed width
// holding, centred, the title (headline), the message (lines centred), any extra rows
// and a row of buttons. Each button runs its action and closes the dialog; the last
// button added is the default (Return). Escape and the window's close button run the
// action of the button named as the escape button.
class VaultModeDialogFrame : public QDialog {
    Q_OBJECT
public:
    VaultModeDialogFrame(const QString& titleKey, const QString& messageKey, int width, QWidget* parent = nullptr);

    // Adds a button labelled with the key's text; it runs action, then closes.
    QPushButton* addButton(const QString& key, std::function<void()> action);
    // The button whose action Escape runs.
    void setEscapeButton(QPushButton* button) { m_escape = button; }
    // Rows between the message and the buttons.
    void addRow(QWidget* row);

    QList<QPushButton*> buttons() const { return m_buttons; }

    void reject() override;

private:
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton* m_escape = nullptr;
};
