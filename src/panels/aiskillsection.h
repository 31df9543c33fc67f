#pragma once

#include <QWidget>
#include <functional>

#include "aiskill.h"
#include "settings/templatecolors.h"

class QLabel;
class QPushButton;

// The shortcut to the AI skill of the document's template: the "AI Assist" header and
// a borderless button with the skill's title that asks to run the skill.
class AISkillSection : public QWidget {
    Q_OBJECT
public:
    AISkillSection(const AISkill& skill, const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void(const QString& slug)> onRun;

    const AISkill& skill() const { return m_skill; }
    QPushButton* button() const { return m_button; }
    QLabel* titleLabel() const { return m_title; }

private:
    AISkill m_skill;
    QPushButton* m_button = nullptr;
    QLabel* m_title = nullptr;
};
