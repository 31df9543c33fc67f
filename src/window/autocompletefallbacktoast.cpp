/*
 * Builds a small message plate from a symbol and a label, and paints the rounded background
 * beneath them. textKey turns a reason into a localization key and is static, so a caller can
 * choose and translate the message before a toast exists. The constructor and setText take text
 * ready to show, and both fit the widget to it.
 */
#include "autocompletefallbacktoast.h"

#include "settings/icontable.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

AutocompleteFallbackToast::AutocompleteFallbackToast(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(IconTable::icon(QStringLiteral("bolt.slash.fill")).pixmap(14, 14));
    QPalette orange = symbol->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    symbol->setPalette(orange);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    QFont font = m_text->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    // Comes after the label is in the row, because setText measures the layout to size the toast.
    setText(text);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // An alpha of 51 out of 255 makes the shadow 20 % black.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
}

QString AutocompleteFallbackToast::textKey(const QString& reason)
{
    if (reason == u"quota_exhausted")
        return QStringLiteral("views.contentview.ai_quota_exhausted_typing_continues_normally");
    if (reason == u"provider_down")
        return QStringLiteral("views.contentview.ai_offline_typing_continues_normally");
    return QStringLiteral("views.contentview.ai_offline_typing_continues_normally_2");
}

QString AutocompleteFallbackToast::text() const
{
    return m_text->text();
}

void AutocompleteFallbackToast::setText(const QString& text)
{
    m_text->setText(text);
    // The toast sets its own size; without this a longer message would be squeezed into the size
    // of the former one.
    adjustSize();
}

void AutocompleteFallbackToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // Half a pixel is taken off each side, so a widget of 200 by 30 gets a plate of 199 by 29,
    // with its smoothed edge inside the widget.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(plate, palette().color(QPalette::Button));
}
