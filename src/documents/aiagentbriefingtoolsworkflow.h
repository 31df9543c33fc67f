#pragma once

#include "templateworkflowextractor.h"

// The tools an AI agent may use and the boundaries it must keep: one row per bullet
// under a tools heading ("## Tools", "## MCP Server") or a boundaries heading
// ("## Boundaries", "## Grenzen").
class AIAgentBriefingToolsWorkflow final : public TemplateWorkflowExtractor {
public:
    QString sectionTitle() const override;
    QList<WorkflowItem> extract(const QString& text) const override;
};
