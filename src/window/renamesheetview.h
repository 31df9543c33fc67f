#pragma once

#include <QDialog>

class QLineEdit;

// The sheet that renames a document from its tab: "Rename Document", the name field
// (focused, filled with the tab's title) and the buttons Cancel (Escape) and Rename
// (Return). Accepted by Rename or Return in the field; the window then reads title().
// The sheet does not check the name itself.
class RenameSheetView : public QDialog {
    Q_OBJECT
public:
    explicit RenameSheetView(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field = nullptr;
};
