#include "statbadge.h"

#include "inspectorstyle.h"
#include "settings/templatecolors.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

StatBadge::StatBadge(const QString& label, const QString& value, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_fill(InspectorStyle::color(colors.text, 0.06))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(2);
    m_value = InspectorStyle::label(value, InspectorStyle::systemFont(14, QFont::DemiBold),
                                    InspectorStyle::color(colors.text), this);
    m_value->setAlignment(Qt::AlignHCenter);
    m_label =
        InspectorStyle::label(label, InspectorStyle::caption2Font(), InspectorStyle::color(colors.text, 0.55), this);
    m_label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_value);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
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
}

void StatBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, m_fill);
}
