/*
 * Builds a dialog from a constant table of preset tiers, one group of editors for each, and reads
 * the editors back into PricingTier values. The editors hold the only copy of the input: m_columns
 * keeps pointers to them, and tiers() reads them afresh. Name edits drive the enabled state of the
 * apply button, which apply() in turn takes as its permission to go on. Without a callback,
 * apply() and reject() close the dialog in the usual way.
 */
#include "workflowpricingtiersheet.h"

#include "foundation/hexcolor.h"
#include "foundation/textrules.h"
#include "settings/l10n.h"
#include "sheetparts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The strings are read with QString::fromUtf8, so they have to be UTF-8. In features each line
// break starts another feature, which gives Plus three of them.
struct DefaultTier {
    const char* name;
    const char* price;
    const char* features;
};

// Each price is the number, a blank, the euro sign, a slash and "Mt".
constexpr DefaultTier defaultTiers[] = {
    {"Free", "0 \u20ac/Mt", "1 Workspace\nBasic-Templates"},
    {"Plus", "9 \u20ac/Mt", "Alles aus Free\n10 Workspaces\nAI-Autocomplete"},
    {"Pro", "29 \u20ac/Mt", "Alles aus Plus\nUnlimited Workspaces\nMirror-Sync\nPriority-Support"},
};

} // namespace

WorkflowPricingTierSheet::WorkflowPricingTierSheet(const TemplateColors& colors, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(QStringLiteral("workflow.tier.title")));
    // The margins leave 600 pixels. Three columns of 180 with two gaps of 12 take 564, and the
    // trailing stretch gets the other 36. A fourth preset needs 192 more, so the width has to grow
    // with the table.
    setFixedWidth(640);
    const QColor background = colorFromHex(colors.background);
    const QColor text = colorFromHex(colors.text);
    setStyleSheet(QStringLiteral("WorkflowPricingTierSheet { background: %1; }"
                                 "QLabel#title { color: %2; }"
                                 "QLabel#hint, QLabel#features { color: %3; }"
                                 "QLineEdit, QPlainTextEdit { color: %2; background: %4; border: none;"
                                 " border-radius: 4px; padding: 6px; }")
                      .arg(background.name(), text.name(), SheetParts::rgba(text, 0.6), SheetParts::rgba(text, 0.06)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    SheetParts::addTitle(column, windowTitle(), this);
    auto* hint = new QLabel(L10n::f(QStringLiteral("workflow.tier.hint")), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (const DefaultTier& tier : defaultTiers) {
        auto* tierColumn = new QVBoxLayout;
        tierColumn->setSpacing(6);
        Column c;
        c.name = new QLineEdit(QString::fromUtf8(tier.name), this);
        c.name->setPlaceholderText(L10n::f(QStringLiteral("workflow.tier.name")));
        QFont semibold = c.name->font();
        semibold.setPixelSize(12);
        semibold.setWeight(QFont::DemiBold);
        c.name->setFont(semibold);
        c.name->setFixedWidth(180);
        c.price = new QLineEdit(QString::fromUtf8(tier.price), this);
        c.price->setPlaceholderText(L10n::f(QStringLiteral("workflow.tier.price")));
        c.price->setFixedWidth(180);
        auto* featuresLabel = new QLabel(L10n::f(QStringLiteral("workflow.tier.features")), this);
        featuresLabel->setObjectName(QStringLiteral("features"));
        c.features = new QPlainTextEdit(QString::fromUtf8(tier.features), this);
        c.features->setFixedSize(180, 110);
        // Otherwise Tab would type a tab character and keep the focus in this editor.
        c.features->setTabChangesFocus(true);
        tierColumn->addWidget(c.name);
        tierColumn->addWidget(c.price);
        tierColumn->addWidget(featuresLabel);
        tierColumn->addWidget(c.features);
        tierColumn->addStretch(1);
        row->addLayout(tierColumn);
        // Connected after the editor has its preset text, so the slot does not run before m_apply
        // is set. Only names count for the button, so price and features have no such connection.
        connect(c.name, &QLineEdit::textChanged, this, &WorkflowPricingTierSheet::updateApplyEnabled);
        connect(c.name, &QLineEdit::returnPressed, this, &WorkflowPricingTierSheet::apply);
        connect(c.price, &QLineEdit::returnPressed, this, &WorkflowPricingTierSheet::apply);
        m_columns.append(c);
    }
    row->addStretch(1);
    column->addLayout(row);

    const SheetParts::Buttons buttons =
        SheetParts::addButtonRow(column, L10n::f(QStringLiteral("workflow.tier.apply")), this);
    auto* cancel = buttons.cancel;
    m_apply = buttons.confirm;
    connect(cancel, &QPushButton::clicked, this, &WorkflowPricingTierSheet::reject);
    connect(m_apply, &QPushButton::clicked, this, &WorkflowPricingTierSheet::apply);
    // Sets the starting state; it needs both m_columns filled and m_apply assigned.
    updateApplyEnabled();
}

QList<PricingTier> WorkflowPricingTierSheet::tiers() const
{
    QList<PricingTier> out;
    for (const Column& c : m_columns) {
        PricingTier tier{c.name->text(), c.price->text(), {}};
        for (const QString& line : TextRules::newlineSplit(c.features->toPlainText())) {
            const QString feature = TextRules::trimmedWhitespace(line);
            if (!feature.isEmpty())
                tier.features << feature;
        }
        // Tiers with a blank name are kept, so the result matches the columns in number and order.
        // WorkflowDocumentTransforms::withPricingTiers leaves the nameless ones out.
        out << tier;
    }
    return out;
}

// Uses the same blank test as withPricingTiers, so an enabled button means at least one tier will
// be written.
void WorkflowPricingTierSheet::updateApplyEnabled()
{
    bool named = false;
    for (const Column& c : std::as_const(m_columns))
        named = named || !TextRules::trimmedWhitespace(c.name->text()).isEmpty();
    m_apply->setEnabled(named);
}

void WorkflowPricingTierSheet::apply()
{
    // Return in a name or price field comes here without passing through the button, so its state
    // has to be checked again.
    if (!m_apply->isEnabled())
        return;
    if (onConfirm)
        onConfirm(tiers());
    else
        accept();
}

void WorkflowPricingTierSheet::reject()
{
    // QDialog sends Escape and the window's close button through reject() too. A callback that
    // closes the sheet should use done(), since calling reject() would lead back here.
    if (onCancel)
        onCancel();
    else
        QDialog::reject();
}
