#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "settings/templatecolors.h"
#include "workflowdocumenttransforms.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A small pricing table for the current document: three tiers side by side (Free, Plus
// and Pro to start with), each with a name, a price and one feature per line. Apply
// (Return) hands every row to onConfirm, names and prices as typed, features trimmed
// with empty lines dropped; it is enabled while at least one name is not blank. Cancel
// (Escape, the window's close button) calls onCancel. The sheet never closes itself.
class WorkflowPricingTierSheet : public QDialog {
    Q_OBJECT
public:
    explicit WorkflowPricingTierSheet(const TemplateColors& colors, QWidget* parent = nullptr);

    std::function<void(const QList<PricingTier>& tiers)> onConfirm;
    std::function<void()> onCancel;

    // The rows as they would be handed on now.
    QList<PricingTier> tiers() const;

    struct Column {
        QLineEdit* name = nullptr;
        QLineEdit* price = nullptr;
        QPlainTextEdit* features = nullptr;
    };
    QList<Column> columns() const { return m_columns; }
    QPushButton* applyButton() const { return m_apply; }

    void apply();
    void reject() override;

private:
    void updateApplyEnabled();

    QList<Column> m_columns;
    QPushButton* m_apply = nullptr;
};
