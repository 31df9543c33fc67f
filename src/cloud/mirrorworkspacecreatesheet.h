#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The small sheet of the mirror workspace picker that names a new cloud workspace: a
// name field, the error of the last attempt in red, Cancel and Create. Create asks the
// picker (createRequested) and is enabled only while the name, trimmed of white space
// and line breaks, is not empty and no creation is under way. The picker does the
// work and closes the sheet when it succeeds.
class MirrorWorkspaceCreateSheet : public QDialog {
    Q_OBJECT
public:
    explicit MirrorWorkspaceCreateSheet(QWidget* parent = nullptr);

    QString name() const;
    // The name trimmed of white space and line breaks at both ends.
    static QString trimmedName(const QString& name);

    // While creating, the field and Cancel are disabled and Create shows progress.
    void setCreating(bool creating);
    bool isCreating() const { return m_creating; }
    void setError(const std::optional<QString>& error);
    // The error worded by `wording`, again at each language switch.
    void setError(std::function<QString()> wording);

    QLineEdit* nameField() const { return m_field; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

    // Escape cancels only while nothing is being created.
    void reject() override;

signals:
    void createRequested();

private:
    void refreshButtons();
    // Words the texts again in the interface language.
    void retranslate();
    // Grows the sheet to the height its wrapped lines need at its width.
    void fitHeight();

    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_creating = false;
    std::function<QString()> m_errorWording;
};
