/*
 * Draws a capsule with a microphone disc and a label as an overlay child of its host. The
 * constructor builds the contents, installs a filter on the host and leaves the banner hidden.
 * place() sizes and centres it, and the filter repeats that on each host resize while the banner
 * is not hidden. paintEvent() draws only the capsule; the disc and text are child labels.
 */
#include "dictationbanner.h"

#include "settings/l10n.h"
#include "toolbariconbutton.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor orange(255, 149, 0);
}

DictationBanner::DictationBanner(QWidget* host)
    : QWidget(host)
{
    setObjectName(QStringLiteral("dictationBanner"));
    // Clicks go to whatever lies beneath the banner, so it must not hold controls of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(22, 22);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(ToolbarIconButton::tintedSymbol(QStringLiteral("mic.fill"), Qt::white, 12).pixmap(12, 12));
    // A radius of 11 is half the fixed 22 px side, which turns the square label into a disc.
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 11px;").arg(orange.name()));
    row->addWidget(m_icon);
    m_text = new QLabel(L10n::f(QStringLiteral("toolbar.dictation_banner")), this);
    QFont font = m_text->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    row->addWidget(m_text);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(255 * 0.18)));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    setWindowOpacity(0.9);
    host->installEventFilter(this);
    // An explicit hide keeps the banner from appearing along with its host; it has to be shown on
    // purpose.
    hide();
}

void DictationBanner::setTextColor(const QColor& color)
{
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, color);
    m_text->setPalette(p);
}

QString DictationBanner::text() const
{
    return m_text->text();
}

void DictationBanner::place()
{
    // The size must be current before centring: in a host 800 wide, a banner 240 wide goes to x =
    // 280.
    adjustSize();
    if (QWidget* host = parentWidget())
        move((host->width() - width()) / 2, 12);
    raise();
}

bool DictationBanner::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden, it is placed when it next shows.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void DictationBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the 1 px border, centred on the path, stays
    // inside the widget. At 200 by 34 the capsule is 199 by 33 and the radius 16.5, giving fully
    // round ends.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(capsule, radius, radius);
    // Painted over the window-coloured base and under the border; the order matters because the
    // layers are translucent.
    QColor wash = orange;
    wash.setAlphaF(0.18);
    painter.setBrush(wash);
    painter.drawRoundedRect(capsule, radius, radius);
    QColor border = orange;
    border.setAlphaF(0.55);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(capsule, radius, radius);
}
