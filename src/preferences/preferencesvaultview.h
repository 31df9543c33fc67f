#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class AppSettings;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class SegmentedPicker;

// The Vault tab: the file cap of vault scans, the default enumeration mode, the folder
// names that scans and listings skip, and whether switching an indexed vault to lazy
// mode warns first. Every change is saved at once.
//
// A folder name typed but not yet added is not a setting: the settings window keeps it
// (FolderNameDraft) while it shows other tabs and while a language switch builds the tab
// again, so that the name, its caret and selection come back with the tab.
class PreferencesVaultView : public QWidget {
    Q_OBJECT
public:
    struct FolderNameDraft {
        QString text;
        int cursor = 0;
        // As QLineEdit::setSelection() takes it: a negative length selects back from
        // the start, leaving the caret at the selection's start.
        int selectionStart = -1;
        int selectionLength = 0;
    };

    static constexpr qint64 stepperMinimum = 1000;
    static constexpr qint64 stepperMaximum = 500000;
    static constexpr qint64 stepperStep = 1000;

    // `draft`, when given, must outlive the view: the field starts from it and writes
    // every change back to it.
    explicit PreferencesVaultView(AppSettings& settings, QWidget* parent = nullptr,
                                  FolderNameDraft* draft = nullptr);

    // A typed file cap: a whole number of at least one file, or nothing. The stepper's
    // range binds only its buttons; a typed number is kept as typed.
    static std::optional<qint64> parseFileCap(const QString& text);
    // The stepper's next value from the current one, within its range.
    static qint64 stepped(qint64 value, int direction);

    // Takes what the file-cap field holds: a valid number is stored; anything else is
    // refused with a message and the stored cap is shown again.
    void commitFileCap();
    void stepFileCap(int direction);
    // Adds the field's trimmed name unless it is empty or already listed.
    void addSkipFolder();
    void removeSkipFolder(int row);

    QLineEdit* fileCapField() const { return m_fileCap; }
    QLabel* fileCapError() const { return m_fileCapError; }
    QLineEdit* newSkipFolderField() const { return m_newSkipFolder; }
    QToolButton* addButton() const { return m_add; }
    QListWidget* skipFolderList() const { return m_skipFolders; }
    SegmentedPicker* modePicker() const { return m_mode; }
    QCheckBox* suppressWarningBox() const { return m_suppress; }

private:
    QWidget* makeFileCapCard();
    QWidget* makeModeCard();
    QWidget* makeSkipFoldersCard();
    QWidget* makeBehaviorCard();
    void refresh();
    void updateAddButton();

    AppSettings& m_settings;
    FolderNameDraft* m_draft = nullptr;
    QLineEdit* m_fileCap = nullptr;
    QLabel* m_fileCapError = nullptr;
    QToolButton* m_decrement = nullptr;
    QToolButton* m_increment = nullptr;
    SegmentedPicker* m_mode = nullptr;
    QListWidget* m_skipFolders = nullptr;
    QLineEdit* m_newSkipFolder = nullptr;
    QToolButton* m_add = nullptr;
    QCheckBox* m_suppress = nullptr;
};
