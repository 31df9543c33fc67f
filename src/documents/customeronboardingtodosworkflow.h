#pragma once

#include <QRegularExpression>

#include "templateworkflowextractor.h"

// The task lines of an onboarding agenda ("- [ ] task", "- [x] task"): the open tasks
// first, then the done ones, each in document order.
class CustomerOnboardingTodosWorkflow final : public TemplateWorkflowExtractor {
public:
    QString sectionTitle() const override;
    QList<WorkflowItem> extract(const QString& text) const override;

    // The box character (group 1) and the task text (group 2) of a task line.
    static const QRegularExpression& todoRegex();
};
