/*
 * Shows a dialog for choosing a factor, by preset button or by typing. Both ways meet in the text
 * field: a preset writes its number there, and the field's change handler reads it with
 * readNumber(), switches Apply on or off and hands a usable number to select(), which stores it
 * and restyles the presets. Confirming reads the field afresh instead of the stored selection. The
 * constructor depends on its order: the field is filled before its handler is connected, so the
 * caller's selected factor survives the opening text.
 */
#include "workflowscalesheet.h"

#include "foundation/hexcolor.h"
#include "foundation/textrules.h"
#include "settings/l10n.h"
#include "sheetparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

QString WorkflowScaleSheet::formatFactor(double factor)
{
    // "%g" keeps six significant digits, so the whole number 2500000 would come out as "2.5e+06".
    if (std::trunc(factor) == factor)
        return QString::asprintf("%.0f", factor);
    return QString::asprintf("%g", factor);
}

std::optional<double> WorkflowScaleSheet::readNumber(const QString& text)
{
    // strtod_l() skips leading white space, so " 2" has to be turned away here; trailing white
    // space fails the end test below.
    if (text.isEmpty() || TextRules::isWhitespaceOrLineBreak(text.front().unicode()))
        return std::nullopt;
    QString pointed = text;
    // "1,5" becomes "1.5"; "1.000,5" becomes "1.000.5", where the conversion stops at the second
    // point and the text is refused.
    pointed.replace(u',', u'.');
    // The C library's conversion in the C locale, which must read the whole text.
    const QByteArray bytes = pointed.toLatin1();
    if (QString::fromLatin1(bytes) != pointed)
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // "inf", "nan" and numbers past the largest one ("1e999") are no factor to scale by.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    // Zero and negative numbers are returned too; the callers test for greater than 0.
    return value;
}

WorkflowScaleSheet::WorkflowScaleSheet(const QString& title, const TemplateColors& colors, double selectedFactor,
                                       const QString& customText, const QList<double>& presets, QWidget* parent)
    : QDialog(parent)
    , m_colors(colors)
    , m_presets(presets)
    , m_selected(selectedFactor)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(360);
    const QColor background = colorFromHex(colors.background);
    const QColor text = colorFromHex(colors.text);
    setStyleSheet(QStringLiteral("WorkflowScaleSheet { background: %1; }"
                                 "QLabel#title { color: %2; }"
                                 "QLabel#hint { color: %3; }"
                                 "QLabel#custom, QLabel#times { color: %4; }"
                                 "QLineEdit { color: %2; background: %5; border: none; border-radius: 4px;"
                                 " padding: 4px 6px; }")
                      .arg(background.name(), text.name(), SheetParts::rgba(text, 0.6), SheetParts::rgba(text, 0.7),
                           SheetParts::rgba(text, 0.08)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    SheetParts::addTitle(column, title, this);
    auto* hint = new QLabel(L10n::f(QStringLiteral("workflow.scale.hint")), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(8);
    for (const double preset : std::as_const(m_presets)) {
        auto* button = new QPushButton(formatFactor(preset) + QStringLiteral("\u00d7"), this);
        // Push buttons in a dialog are auto-default, so without this Return in the field could
        // press a preset.
        button->setAutoDefault(false);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, preset] {
            m_field->setText(QString::asprintf("%g", preset));
            // setText() sends no signal for an unchanged text, and "%g" may have rounded the
            // number: 1/3 is written as 0.333333. This call selects the preset's own value, which
            // restylePresets() compares exactly.
            select(preset);
        });
        presetRow->addWidget(button);
        // Kept in the order of m_presets, as restylePresets() pairs the two lists by index.
        m_presetButtons.append(button);
    }
    presetRow->addStretch(1);
    column->addLayout(presetRow);

    auto* customRow = new QHBoxLayout;
    customRow->setSpacing(8);
    auto* customLabel = new QLabel(L10n::f(QStringLiteral("workflow.scale.custom")), this);
    customLabel->setObjectName(QStringLiteral("custom"));
    customRow->addWidget(customLabel);
    m_field = new QLineEdit(customText, this);
    m_field->setFixedWidth(60);
    customRow->addWidget(m_field);
    auto* times = new QLabel(QStringLiteral("\u00d7"), this);
    times->setObjectName(QStringLiteral("times"));
    customRow->addWidget(times);
    customRow->addStretch(1);
    column->addLayout(customRow);

    const SheetParts::Buttons buttons =
        SheetParts::addButtonRow(column, L10n::f(QStringLiteral("workflow.scale.apply")), this);
    auto* cancel = buttons.cancel;
    m_apply = buttons.confirm;

    connect(cancel, &QPushButton::clicked, this, &WorkflowScaleSheet::reject);
    connect(m_apply, &QPushButton::clicked, this, &WorkflowScaleSheet::apply);
    // Return gets here even while the button is disabled, which is why apply() tests the number
    // itself.
    connect(m_field, &QLineEdit::returnPressed, this, &WorkflowScaleSheet::apply);
    // Typing "0,5" passes through "0" and "0,", both read as 0 with Apply off, before it selects
    // 0.5. A text that is no usable number leaves the last selection standing.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& value) {
        const std::optional<double> number = readNumber(value);
        m_apply->setEnabled(number && *number > 0);
        if (number && *number > 0)
            select(*number);
    });
    // The handler above has not seen the opening text, so the button's first state is set by hand.
    const std::optional<double> start = readNumber(customText);
    m_apply->setEnabled(start && *start > 0);
    restylePresets();
}

void WorkflowScaleSheet::select(double factor)
{
    m_selected = factor;
    restylePresets();
}

void WorkflowScaleSheet::restylePresets()
{
    const QColor text = colorFromHex(m_colors.text);
    const QColor accent = colorFromHex(m_colors.accent);
    for (qsizetype i = 0; i < m_presetButtons.size(); ++i) {
        // An exact comparison: 0.51 marks no preset when the list has only 0.5.
        const bool chosen = m_presets.at(i) == m_selected;
        m_presetButtons.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { font-size: 12px; font-weight: %1; color: %2; background: %3;"
                           " border: 1px solid %4; border-radius: 6px; padding: 6px 10px; }")
                .arg(chosen ? QStringLiteral("bold") : QStringLiteral("normal"), chosen ? accent.name() : text.name(),
                     chosen ? SheetParts::rgba(accent, 0.15) : SheetParts::rgba(text, 0.05),
                     chosen ? accent.name() : SheetParts::rgba(text, 0.15)));
        m_presetButtons.at(i)->setProperty("chosen", chosen);
    }
}

void WorkflowScaleSheet::apply()
{
    const std::optional<double> factor = readNumber(m_field->text());
    if (!factor || !(*factor > 0))
        return;
    // With a callback the sheet stays open until the callback's owner closes it; without one it
    // closes as accepted.
    if (onConfirm)
        onConfirm(*factor);
    else
        accept();
}

// QDialog sends Escape and the window's close button through this override as well.
void WorkflowScaleSheet::reject()
{
    if (onCancel)
        onCancel();
    else
        QDialog::reject();
}
