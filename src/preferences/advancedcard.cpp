/*
 * Builds the card as two nested columns: the outer one holds the title, and the inner one, empty
 * at first, takes the widgets that callers add.
 */
#include "advancedcard.h"

#include <QLabel>
#include <QVBoxLayout>

AdvancedCard::AdvancedCard(const QString& title, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("advancedCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The name selector keeps this background off the child widgets.
    setStyleSheet(QStringLiteral("#advancedCard { background: rgba(128, 128, 128, 20); border-radius: 10px; }"));
    setMinimumHeight(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    m_title = new QLabel(title, this);
    QFont font = m_title->font();
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    layout->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(8);
    layout->addLayout(m_content);
    // Takes the spare height below the content.
    layout->addStretch(1);
}

QString AdvancedCard::title() const
{
    return m_title->text();
}
