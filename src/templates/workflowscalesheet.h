#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

#include "settings/templatecolors.h"

class QLineEdit;
class QPushButton;

// The factor by which a recipe's ingredient quantities are multiplied: preset buttons
// ("0.5×" ...) and a field (a comma counts as a decimal point). Apply (Return) hands
// the field's number to onConfirm, enabled only while it reads as a number greater
// than 0; Cancel (Escape, the window's close button) calls onCancel. The sheet never
// closes itself; its presenter does, from those callbacks.
class WorkflowScaleSheet : public QDialog {
    Q_OBJECT
public:
    WorkflowScaleSheet(const QString& title, const TemplateColors& colors, double selectedFactor,
                       const QString& customText, const QList<double>& presets, QWidget* parent = nullptr);

    std::function<void(double factor)> onConfirm;
    std::function<void()> onCancel;

    // A preset's label without the sign: "%g" with a fraction, "%.0f" when whole.
    static QString formatFactor(double factor);
    // The text as a finite number: commas read as points, C locale, read whole; empty
    // or starting with white space or a line break is no number.
    static std::optional<double> readNumber(const QString& text);

    double selectedFactor() const { return m_selected; }
    QLineEdit* field() const { return m_field; }
    QList<QPushButton*> presetButtons() const { return m_presetButtons; }
    QPushButton* applyButton() const { return m_apply; }

    void apply();
    void reject() override;

private:
    void select(double factor);
    void restylePresets();

    TemplateColors m_colors;
    QList<double> m_presets;
    double m_selected = 2.0;
    QLineEdit* m_field = nullptr;
    QList<QPushButton*> m_presetButtons;
    QPushButton* m_apply = nullptr;
};
