#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the Tessaramind account key: a hidden field, Connect and Cancel. Connect
// stores the key in the secure store (AccountKeyStore) and closes the dialog accepted;
// when the store does not take it, the dialog stays open and says so. The key never
// goes anywhere else, and the field is emptied once the dialog closes.
class AccountKeyDialog : public QDialog {
    Q_OBJECT
public:
    explicit AccountKeyDialog(QWidget* parent = nullptr);

    QLineEdit* keyField() const { return m_field; }
    QPushButton* connectButton() const { return m_connect; }
    QLabel* errorLabel() const { return m_error; }

    void done(int result) override;

private:
    void store();
    // Words the texts again in the interface language.
    void retranslate();

    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_error = nullptr;
};
