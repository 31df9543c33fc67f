#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that renames a document from its tab: "Rename Document", the name field
// (focused, filled with the tab's title) and the buttons Cancel (Escape) and Rename
// (Return). Accepted by Rename or Return in the field; the window then reads title().
// A name the window's check refuses is not accepted: the sheet stays with what was typed
// and says why below the field, until the field is edited. A language switch words it
// anew at once; what was typed and selected in the field stays.
class RenameSheetView : public QDialog {
    Q_OBJECT
public:
    explicit RenameSheetView(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // Why the name typed cannot be used (the text shown), or nothing when it can.
    std::function<std::optional<QString>(const QString& name)> check;
    // The check's reason for the name last confirmed; hidden while there is none.
    QLabel* problemLabel() const { return m_problem; }

    void accept() override;
    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* renameButton() const { return m_rename; }

private:
    // Takes the size its texts need at its width.
    void fitSize();
    void retranslate();
    void showProblem(const std::optional<QString>& problem);

    QLabel* m_heading = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_rename = nullptr;
};
