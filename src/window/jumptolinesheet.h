#pragma once

#include <QDialog>

#include "settings/templatecolors.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a line number, as a window-modal sheet: a title, the field (focused, filled
// with the caret's line), Cancel (Escape) and Jump (Return). Accepted with Jump or
// Return in the field; the window then reads input(). A language switch words it anew
// at once; what was typed and selected in the field stays.
class JumpToLineSheet : public QDialog {
    Q_OBJECT
public:
    JumpToLineSheet(const QString& input, const TemplateColors& colors, QWidget* parent = nullptr);

    QString input() const;
    QLineEdit* field() const { return m_field; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* jumpButton() const { return m_jump; }

private:
    void retranslate();

    QLabel* m_title = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_jump = nullptr;
};
