#include "inspectorstyle.h"

#include "elidinglabel.h"
#include "foundation/hexcolor.h"
#include "settings/contrast.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/templatecolors.h"
#include "wrappedlabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace InspectorStyle {

QColor color(const QString& hex, double opacity)
{
    return withOpacity(colorFromHex(hex), opacity);
}

QColor faint(const TemplateColors& colors, double opacity)
{
    if (colors.text.isEmpty() || colors.background.isEmpty())
        return color(colors.text, opacity);
    // The surfaces lie a few per cent off the theme's background (the column's veil,
    // a card's fill): the margin above 3:1 keeps the text readable on each of them.
    return Contrast::faded(color(colors.text), color(colors.background), opacity, 3.4);
}

QFont systemFont(double points, QFont::Weight weight, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QFont headlineFont()
{
    return systemFont(13, QFont::DemiBold);
}

QFont captionFont()
{
    return systemFont(10);
}

QFont caption2Font()
{
    return systemFont(9);
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* elidingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new ElidingLabel(text, Qt::ElideRight, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // As wide as its text where there is room, narrower where there is not.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

QLabel* wrappedLabel(const QString& text, int lines, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new WrappedLabel(text, lines, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QColor textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

QFrame* divider(QWidget* parent)
{
    // A row of one pixel filled with the faint colour: the same pixels as a frame's
    // plain line, which the raster engine draws pixel by pixel and, being translucent,
    // hands to its pool of threads (started by the first such line, before the first
    // paint is done); a fill of one row stays on the painting thread.
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, withOpacity(palette.color(QPalette::WindowText), 0.15));
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

QLabel* symbol(const QString& name, double points, const QColor& color, QWidget* parent)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QStringLiteral("symbol:") + name);
    const int side = qMax(8, qRound(points * 1.3));
    const qreal ratio = image->devicePixelRatioF();
    QPixmap pixmap = IconTable::icon(name).pixmap(QSize(side, side), ratio);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    image->setPixmap(pixmap);
    image->setFixedSize(side, side);
    return image;
}

QWidget* headerRow(const QString& symbolName, const QColor& symbolColor, const QString& title,
                   const TemplateColors& colors, QWidget* extra, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("header"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(symbol(symbolName, 10, symbolColor, row), 0, Qt::AlignVCenter);
    // The title (and a text beside it) is cut at the tail where the column is too narrow
    // for it: the row never asks for more width than the column has.
    QLabel* titleLabel = elidingLabel(title, systemFont(11, QFont::DemiBold), color(colors.text), row);
    titleLabel->setObjectName(QStringLiteral("title"));
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    if (extra) {
        extra->setParent(row);
        layout->addWidget(extra, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

QLabel* sectionTitle(const QString& title, const TemplateColors& colors, QWidget* parent)
{
    QLabel* line = label(title, systemFont(11, QFont::DemiBold), color(colors.text), parent);
    line->setObjectName(QStringLiteral("title"));
    return line;
}

QLabel* emptyStateLine(const TemplateColors& colors, QWidget* parent)
{
    QFont font = systemFont(11);
    font.setItalic(true);
    // Wrapped where the column is narrower than the sentence.
    QLabel* line = wrappedLabel(L10n::f(QStringLiteral("workflow.empty_state")), 3, font, faint(colors, 0.55), parent);
    line->setObjectName(QStringLiteral("emptyState"));
    return line;
}

} // namespace InspectorStyle
