#pragma once

#include <QDialog>

#include "settings/templatecolors.h"

class QLineEdit;

// Asks for a line number, as a window-modal sheet: a title, the field (focused, filled
// with the caret's line), Cancel (Escape) and Jump (Return). Accepted with Jump or
// Return in the field; the window then reads input().
class JumpToLineSheet : public QDialog {
    Q_OBJECT
public:
    JumpToLineSheet(const QString& input, const TemplateColors& colors, QWidget* parent = nullptr);

    QString input() const;
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field = nullptr;
};
