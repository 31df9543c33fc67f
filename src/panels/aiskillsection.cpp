#include "aiskillsection.h"

#include "inspectorstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"

#include <QPushButton>
#include <QVBoxLayout>

AISkillSection::AISkillSection(const AISkill& skill, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_skill(skill)
{
    setObjectName(QStringLiteral("aiSkill"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(InspectorStyle::headerRow(QStringLiteral("wand.and.stars"), InspectorStyle::color(colors.accent),
                                                L10n::f(QStringLiteral("AI Assist")), colors, nullptr, this));
    // Shown as written: skill titles are no interface keys.
    m_button = new QPushButton(skill.title, this);
    m_button->setObjectName(QStringLiteral("runSkill"));
    m_button->setFlat(true);
    m_button->setAutoDefault(false);
    m_button->setFont(InspectorStyle::systemFont(11));
    m_button->setIcon(IconTable::icon(QStringLiteral("arrow.right.circle")));
    m_button->setLayoutDirection(Qt::RightToLeft);
    QPalette palette = m_button->palette();
    palette.setColor(QPalette::ButtonText, InspectorStyle::color(colors.accent));
    m_button->setPalette(palette);
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (onRun)
            onRun(m_skill.slug);
    });
    layout->addWidget(m_button, 0, Qt::AlignLeft);
}
