#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that renames a document from its tab: "Rename Document", the name field
// (focused, filled with the tab's title) and the buttons Cancel (Escape) and Rename
// (Return). Accepted by Rename or Return in the field; the window then reads title().
// The sheet does not check the name itself. A language switch words it anew at once;
// what was typed and selected in the field stays.
class RenameSheetView : public QDialog {
    Q_OBJECT
public:
    explicit RenameSheetView(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* renameButton() const { return m_rename; }

private:
    void retranslate();

    QLabel* m_heading = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_rename = nullptr;
};
