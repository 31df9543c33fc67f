/*
 * Stacks a bold title, one point larger than the label's own font, above an inner layout that
 * starts empty and that callers fill through contentLayout, so their rows land below the title.
 */
#include "settingssection.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_title = new QLabel(title, this);
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + 1);
    m_title->setFont(font);
    layout->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(10);
    layout->addLayout(m_content);
}

QString SettingsSection::title() const
{
    return m_title->text();
}
