/*
 * Builds the small widgets that sheets are put together from, so that titles, greyed labels, rules
 * and button rows look the same wherever they are used. The functions keep no state. Widgets are
 * created with the caller's parent, which owns and deletes them, and what the caller needs
 * afterwards is returned.
 */
#include "sheetparts.h"

#include "foundation/hexcolor.h"
#include "settings/l10n.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString SheetParts::text(const char* key)
{
    return L10n::f(QString::fromLatin1(key));
}

QLabel* SheetParts::plainLabel(const QString& value, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* SheetParts::secondary(QLabel* label, double scale)
{
    QPalette palette = label->palette();
    // A label draws its text in WindowText. The colour is copied now, so a later change of the
    // placeholder colour does not reach this label.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    // At a scale of 1 no font is set, and the label goes on following its parent's font.
    if (scale != 1.0) {
        QFont font = label->font();
        // pointSizeF() is -1 for a font sized in pixels; such a font keeps its size. Otherwise 10
        // points at a scale of 0.85 become 8.5.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    return label;
}

QFrame* SheetParts::rule(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFont SheetParts::scaled(QFont font, double factor, bool bold)
{
    // As in secondary(), a font sized in pixels is not resized, but the weight is still set.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QString SheetParts::rgba(const QColor& color, double opacity)
{
    return cssRgba(color, opacity);
}

QLabel* SheetParts::addTitle(QVBoxLayout* column, const QString& title, QWidget* sheet)
{
    auto* heading = new QLabel(title, sheet);
    heading->setObjectName(QStringLiteral("title"));
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    // Keeps a title that contains markup from being rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    return heading;
}

SheetParts::Buttons SheetParts::addButtonRow(QVBoxLayout* column, const QString& confirmLabel, QWidget* sheet)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch comes first and takes the spare width, which pushes both buttons to the right.
    row->addStretch(1);
    Buttons buttons;
    buttons.cancel = new QPushButton(L10n::f(QStringLiteral("general.cancel")), sheet);
    // In a dialog push buttons are auto-default, and a focused Cancel would take over as default
    // button. Turning it off leaves that role to the confirming button.
    buttons.cancel->setAutoDefault(false);
    buttons.confirm = new QPushButton(confirmLabel, sheet);
    buttons.confirm->setDefault(true);
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.confirm);
    // The row has no parent until here; the column takes ownership of it. The buttons belong to
    // the sheet and are not connected to anything yet.
    column->addLayout(row);
    return buttons;
}
