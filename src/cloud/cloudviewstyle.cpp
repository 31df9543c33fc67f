/*
 * Builds small ready-styled widgets for the cloud views from a text, font, colour or count. The
 * functions keep no state between calls, and the parent passed in owns the new widget. Colours
 * that follow the theme are read from the palette once, when the function is called.
 */
#include "cloudviewstyle.h"

#include "settings/icontable.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <algorithm>

namespace CloudViewStyle {

QFont sizedFont(const QWidget* widget, qreal pointSize, bool bold)
{
    // Without a widget the application's default font is the base.
    QFont f = widget ? widget->font() : QFont();
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // Names can contain markup characters; plain text shows them literally.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* l = label(text, font, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    l->setPalette(p);
    return l;
}

QColor secondary(const QWidget* widget)
{
    return (widget ? widget->palette() : QPalette()).color(QPalette::PlaceholderText);
}

QColor accent(const QWidget* widget)
{
    return (widget ? widget->palette() : QPalette()).color(QPalette::Highlight);
}

QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // A default name, which callers may replace, as the picker's rows do.
    l->setObjectName(QStringLiteral("symbol:") + name);
    l->setPixmap(IconTable::tinted(name, color, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QProgressBar* progressBar(qint64 value, qint64 total, const QColor& tint, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // A progress bar counts in int: large counts are scaled to a per-mille share.
    const qint64 safeTotal = std::max<qint64>(total, 1);
    // 50 of 200 gives 0.25 and a bar value of 250. A total of 0 counts as 1, so 0 of 0 is empty
    // and 5 of 0 is full; negative values clamp to empty.
    const double share = std::clamp(double(value) / double(safeTotal), 0.0, 1.0);
    bar->setRange(0, 1000);
    bar->setValue(int(share * 1000));
    bar->setProperty("tint", tint);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                      "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                           .arg(QColor(128, 128, 128, 60).name(QColor::HexArgb), tint.name(QColor::HexArgb)));
    return bar;
}

QLabel* badge(const QString& text, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    // 13 points become 11, and 9 stop at 8. A font sized in pixels reports -1 and also gets 8.
    f.setPointSizeF(std::max(8.0, f.pointSizeF() - 2));
    f.setBold(true);
    l->setFont(f);
    QColor background = color;
    background.setAlphaF(0.2);
    // HexArgb keeps the alpha: red's background becomes #33ff3b30.
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 4px 8px; }")
                         .arg(color.name(QColor::HexArgb), background.name(QColor::HexArgb)));
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

} // namespace CloudViewStyle
