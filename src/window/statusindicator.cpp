/*
 * Builds a row of a coloured dot and a dimmed label. The constructor creates both children first
 * and then passes its arguments through the public setters, so first setup and later changes take
 * the same path.
 */
#include "statusindicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }
    // Writing this does not repaint the dot; the writer has to call update() afterwards.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect());
    }
};

} // namespace

StatusIndicator::StatusIndicator(const QString& label, const QColor& color, const QColor& textColor, bool isActive,
                                 QWidget* parent)
    : QWidget(parent)
    , m_isActive(isActive)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_dot = new Dot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = new QLabel(this);
    // Keeps a label that contains markup from being shown as rich text.
    m_label->setTextFormat(Qt::PlainText);
    QFont font = m_label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    m_label->setFont(font);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    setLabel(label);
    setColor(color);
    setTextColor(textColor);
}

void StatusIndicator::setLabel(const QString& label)
{
    m_label->setText(label);
}

QString StatusIndicator::label() const
{
    return m_label->text();
}

void StatusIndicator::setColor(const QColor& color)
{
    m_color = color;
    // The member is typed QWidget because Dot is local to this file; the cast holds as the
    // constructor stores a Dot there.
    static_cast<Dot*>(m_dot)->color = color;
    m_dot->update();
}

void StatusIndicator::setTextColor(const QColor& textColor)
{
    m_textColor = textColor;
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, labelColor());
    m_label->setPalette(p);
}

QColor StatusIndicator::labelColor() const
{
    QColor c = m_textColor;
    // Scales the colour's own opacity, so 0.5 becomes 0.3. The stored text colour keeps its full
    // value, and repeated calls do not fade it further.
    c.setAlphaF(c.alphaF() * 0.6f);
    return c;
}
