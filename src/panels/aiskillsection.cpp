#include "aiskillsection.h"

#include "inspectorstyle.h"
#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A button drawn by its own row of a title and an arrow: as wide as that row where there
// is room, and down to the arrow alone (the title cut at its tail) where there is not.
class LabelledButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
};

} // namespace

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
    // A borderless button: the skill's title in the interface language, and an arrow,
    // both in the accent colour.
    m_button = new LabelledButton(this);
    m_button->setObjectName(QStringLiteral("runSkill"));
    m_button->setFlat(true);
    m_button->setAutoDefault(false);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    auto* label = new QHBoxLayout(m_button);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(4);
    m_title = InspectorStyle::elidingLabel(L10n::f(skill.title), InspectorStyle::systemFont(11),
                                           InspectorStyle::color(colors.accent), m_button);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_title, 0, Qt::AlignVCenter);
    QLabel* arrow = InspectorStyle::symbol(QStringLiteral("arrow.right.circle"), 10,
                                           InspectorStyle::color(colors.accent), m_button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(arrow, 0, Qt::AlignVCenter);
    m_button->setFixedHeight(label->sizeHint().height());
    m_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (onRun)
            onRun(m_skill.slug);
    });
    layout->addWidget(m_button, 0, Qt::AlignLeft);
}
