/*
 * Paints a theme's decoration on a see-through widget kept over another one. A theme id selects
 * the decoration; the setters store it with the colours and insets and schedule a repaint, and
 * paintEvent picks the drawing by the decoration's name. An event filter on the followed widget
 * keeps the geometry in step. The static inset functions only compute a left edge: the caller has
 * to hand it to setInsets.
 */
#include "themedecorationoverlay.h"

#include "foundation/hexcolor.h"
#include "settings/appsettings.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <cmath>

namespace {

// Scales the colour's own alpha instead of replacing it: alpha 0.5 with opacity 0.4 ends at 0.2.
QColor withOpacity(const QString& hex, double opacity)
{
    QColor color = colorFromHex(hex);
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

std::optional<ThemeDecorationOverlay::Decoration> ThemeDecorationOverlay::decorationFor(const QString& themeId)
{
    if (themeId == u"diary")
        return Decoration{QStringLiteral("paperPattern"), QPainter::CompositionMode_Multiply};
    if (themeId == u"c3p64")
        return Decoration{QStringLiteral("c64Frame"), QPainter::CompositionMode_SourceOver};
    return std::nullopt;
}

double ThemeDecorationOverlay::effectiveTextLeftInset(QStringView content, const AppSettings& settings)
{
    if (!settings.showLineNumbers())
        return settings.editorPadding();
    // Counts line feeds plus one, so empty text has one line and a trailing line feed adds one.
    return effectiveTextLeftInset(content.count(u'\n') + 1, settings);
}

double ThemeDecorationOverlay::effectiveTextLeftInset(qsizetype lineCount, const AppSettings& settings)
{
    if (!settings.showLineNumbers())
        return settings.editorPadding();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(std::max(settings.fontSize() - 2, 8.0));
    const double width = QFontMetricsF(font).horizontalAdvance(QString::number(std::max<qsizetype>(lineCount, 1)));
    // A number 20.3 wide is rounded up to 21, plus 16 makes 37, so the inset is 41; one 7 wide
    // makes 23, is raised to 28 and gives 32.
    return std::max(std::ceil(width) + 16, 28.0) + 4;
}

ThemeDecorationOverlay::ThemeDecorationOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("themeDecorationOverlay"));
}

void ThemeDecorationOverlay::follow(QWidget* target)
{
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    // Null ends the following and leaves the overlay where it was.
    if (!m_target)
        return;
    m_target->installEventFilter(this);
    // geometry() is relative to the target's parent, so the copy lines up only when both widgets
    // share that parent.
    setGeometry(m_target->geometry());
    raise();
}

bool ThemeDecorationOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        setGeometry(m_target->geometry());
        raise();
    }
    // The event is only observed: the base returns false, so the target still handles its own move
    // or resize.
    return QWidget::eventFilter(watched, event);
}

void ThemeDecorationOverlay::setDecoration(const std::optional<Decoration>& decoration)
{
    if (m_decoration == decoration)
        return;
    m_decoration = decoration;
    update();
}

void ThemeDecorationOverlay::setColors(const TemplateColors& colors)
{
    m_colors = colors;
    update();
}

void ThemeDecorationOverlay::setInsets(double left, double right)
{
    if (m_leftInset == left && m_rightInset == right)
        return;
    m_leftInset = left;
    m_rightInset = right;
    update();
}

void ThemeDecorationOverlay::paintEvent(QPaintEvent*)
{
    if (!m_decoration)
        return;
    QPainter painter(this);
    painter.setCompositionMode(m_decoration->composition);
    if (m_decoration->name == u"paperPattern")
        paintPaperPattern(painter);
    else if (m_decoration->name == u"c64Frame")
        paintC64Frame(painter);
}

void ThemeDecorationOverlay::paintPaperPattern(QPainter& painter)
{
    const double w = width();
    const double h = height();
    QPen ruled(withOpacity(m_colors.text, 0.12), 0.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(ruled);
    // A height of 100 gets lines at 36, 64 and 92; none is drawn exactly at the bottom edge.
    for (double y = 36; y < h; y += 28)
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    QPen margin(withOpacity(m_colors.accent, 0.4), 0.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(margin);
    painter.drawLine(QPointF(m_leftInset, 0), QPointF(m_leftInset, h));
}

void ThemeDecorationOverlay::paintC64Frame(QPainter& painter)
{
    // A fixed colour, so setColors does not change these bands.
    QColor frame(0x86, 0x86, 0xFF);
    frame.setAlphaF(0.85f);
    painter.fillRect(QRectF(0, 0, m_leftInset, height()), frame);
    painter.fillRect(QRectF(width() - m_rightInset, 0, m_rightInset, height()), frame);
}
