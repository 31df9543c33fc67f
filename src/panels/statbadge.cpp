#include "statbadge.h"

#include "inspectorstyle.h"
#include "settings/contrast.h"
#include "settings/templatecolors.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A one-line text that takes the width it is given, not the width it would like: too
// long, it is drawn in a smaller font (down to 7 points), then cut with an ellipsis.
// The whole text stays text() and is its tooltip.
class FittingLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

    // The font and text as drawn at the current width.
    std::pair<QFont, QString> shown() const
    {
        const int width = contentsRect().width();
        QFont font = this->font();
        while (QFontMetrics(font).horizontalAdvance(text()) > width && font.pointSizeF() > 7.0)
            font.setPointSizeF(std::max(7.0, font.pointSizeF() - 0.5));
        return {font, QFontMetrics(font).elidedText(text(), Qt::ElideRight, width)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const auto [font, text] = shown();
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text);
    }
};

QLabel* fitting(QLabel* label)
{
    auto* fitted = new FittingLabel(label->text(), label->parentWidget());
    fitted->setTextFormat(Qt::PlainText);
    fitted->setProperty("fitsItself", true);
    fitted->setFont(label->font());
    fitted->setPalette(label->palette());
    fitted->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fitted->setToolTip(label->text());
    delete label;
    return fitted;
}

// The count's name: secondary text, readable on the card's fill (the theme's text at a
// few per cent over the column, itself veiled).
QColor labelColour(const TemplateColors& colors)
{
    const QColor faint = InspectorStyle::faint(colors, 0.55);
    if (colors.text.isEmpty() || colors.background.isEmpty())
        return faint;
    const QColor card = Contrast::faded(InspectorStyle::color(colors.text), InspectorStyle::color(colors.background), 0.1, 1.0);
    return Contrast::withContrast(faint, card, 3.2);
}

} // namespace

StatBadge::StatBadge(const QString& label, const QString& value, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_fill(InspectorStyle::color(colors.text, 0.06))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(2);
    m_value = fitting(InspectorStyle::label(value, InspectorStyle::systemFont(14, QFont::DemiBold),
                                            InspectorStyle::color(colors.text), this));
    m_value->setAlignment(Qt::AlignHCenter);
    m_label = fitting(
        InspectorStyle::label(label, InspectorStyle::caption2Font(), labelColour(colors), this));
    m_label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_value);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

QString StatBadge::value() const
{
    return m_value->text();
}

QString StatBadge::label() const
{
    return m_label->text();
}

void StatBadge::setValue(const QString& value)
{
    m_value->setText(value);
    m_value->setToolTip(value);
}

void StatBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, m_fill);
}
