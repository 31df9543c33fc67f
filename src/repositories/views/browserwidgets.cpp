#include "browserwidgets.h"

#include <QColor>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "settings/l10n.h"

namespace BrowserWidgets {

QString text(const char* key)
{
    return L10n::f(QString::fromUtf8(key));
}

QLabel* plainLabel(const QString& text, QWidget* parent, int pointDelta, bool secondary)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (pointDelta != 0) {
        QFont font = label->font();
        font.setPointSizeF(std::max(6.0, font.pointSizeF() + pointDelta));
        label->setFont(font);
    }
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent, 2);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QWidget* detailRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(plainLabel(label.toUpper(), row, -3, true));
    // At most three lines: the rest is cut.
    QStringList lines = value.split(u'\n');
    if (lines.size() > 3)
        lines = lines.mid(0, 3);
    QLabel* shown = plainLabel(lines.join(u'\n'), row, -1);
    shown->setWordWrap(true);
    shown->setMaximumHeight(shown->fontMetrics().lineSpacing() * 3 + 4);
    column->addWidget(shown);
    return row;
}

QLabel* badge(const QString& text, const QString& colour, double backgroundOpacity, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent, -3);
    QColor background(colour);
    background.setAlphaF(backgroundOpacity);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 7px; "
                                        "padding: 2px 6px; }")
                             .arg(colour)
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(backgroundOpacity));
    return label;
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout())
            clear(inner);
        delete item;
    }
}

} // namespace BrowserWidgets
