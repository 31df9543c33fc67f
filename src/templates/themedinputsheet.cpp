/*
 * Prompts for one line of text in a window-modal dialog. The constructor builds the styled column
 * and connects both the confirm button and Return to commit, which trims the value, puts it
 * through the optional check and then calls onConfirm or accepts the dialog. A refusal is shown by
 * showProblem, which also grows the sheet, and typing clears it. After followKeys, retranslate
 * replaces the constructor's title and confirm label whenever the language changes.
 */
#include "themedinputsheet.h"

#include "foundation/hexcolor.h"
#include "foundation/textrules.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "sheetparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString trimmedText(const QString& text)
{
    return TextRules::trimmedWhitespaceAndNewlines(text);
}

} // namespace

ThemedInputSheet::ThemedInputSheet(const QString& title, const QString& subtitle, const QString& initialValue,
                                   const QString& confirmLabel, const TemplateColors& colors, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(380);
    const QColor background = colorFromHex(colors.background);
    const QColor text = colorFromHex(colors.text);
    const QColor accent = colorFromHex(colors.accent);
    // QColor::name() writes no alpha, so the translucent shades go through SheetParts::rgba.
    setStyleSheet(QStringLiteral("ThemedInputSheet { background: %1; }"
                                 "QLabel#title { color: %2; }"
                                 "QLabel#subtitle { color: %3; }"
                                 "QLineEdit { color: %2; background: %4; border: 1px solid %5; border-radius: 6px;"
                                 " padding: 6px 8px; }")
                      .arg(background.name(), text.name(), SheetParts::rgba(text, 0.6), SheetParts::rgba(text, 0.08),
                           SheetParts::rgba(accent, 0.4)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    m_title = SheetParts::addTitle(column, title, this);
    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("subtitle"));
        // Plain text keeps any markup in the caller's string literal.
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        QFont caption = m_subtitle->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        m_subtitle->setFont(caption);
        // At most two lines.
        m_subtitle->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 2 + 2);
        column->addWidget(m_subtitle);
    }
    m_field = new QLineEdit(initialValue, this);
    column->addWidget(m_field);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    m_problem->hide();
    column->addWidget(m_problem);

    const SheetParts::Buttons buttons = SheetParts::addButtonRow(column, confirmLabel, this);
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;

    connect(m_cancel, &QPushButton::clicked, this, &ThemedInputSheet::reject);
    connect(m_confirm, &QPushButton::clicked, this, &ThemedInputSheet::commit);
    connect(m_field, &QLineEdit::returnPressed, this, &ThemedInputSheet::commit);
    connect(m_field, &QLineEdit::textChanged, this, &ThemedInputSheet::updateConfirmEnabled);
    // textEdited fires for the user's edits but not for setText, whereas the confirm button has to
    // follow both and so uses textChanged.
    connect(m_field, &QLineEdit::textEdited, this, [this] { showProblem(std::nullopt); });
    // The initial value was set before the connections existed, so the button's first state is
    // worked out here.
    updateConfirmEnabled();
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &ThemedInputSheet::retranslate);
}

void ThemedInputSheet::followKeys(const QString& titleKey, const QString& confirmKey)
{
    m_titleKey = titleKey;
    m_confirmKey = confirmKey;
    retranslate();
}

// An empty key leaves its text as constructed; the cancel label is always looked up again.
void ThemedInputSheet::retranslate()
{
    m_cancel->setText(L10n::f(QStringLiteral("general.cancel")));
    if (!m_titleKey.isEmpty()) {
        setWindowTitle(L10n::f(m_titleKey));
        m_title->setText(windowTitle());
    }
    if (!m_confirmKey.isEmpty())
        m_confirm->setText(L10n::f(m_confirmKey));
    // Runs the check again so that it can word a shown refusal in the new language. isVisibleTo
    // also holds while the sheet itself is hidden.
    if (m_problem->isVisibleTo(this) && check)
        showProblem(check(trimmedValue()));
}

// Returns true when there is no problem, which commit tests directly. A set but empty string still
// counts as a refusal.
bool ThemedInputSheet::showProblem(const std::optional<QString>& problem)
{
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    // The width is fixed: the sheet grows downwards by the reason's lines (a window's
    // layout does not ask a wrapped line how tall it is at its width by itself), so that
    // neither the field nor the reason is cut.
    layout()->invalidate();
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
    // The minimum follows the needed height down as well as up, but the sheet does not shrink: at
    // 200 high with 170 needed, it stays at 200 and only the minimum drops.
    setMinimumHeight(needed);
    return !problem;
}

QString ThemedInputSheet::trimmedValue() const
{
    return trimmedText(m_field->text());
}

void ThemedInputSheet::commit()
{
    const QString value = trimmedValue();
    // Return gets here even while the confirm button is disabled, so emptiness is tested again.
    if (value.isEmpty())
        return;
    // Refused: the sheet stays with the typed text, the field keeps the keyboard.
    if (check && !showProblem(check(value))) {
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With onConfirm set, the dialog is not accepted here: closing it is left to the callback.
    if (onConfirm)
        onConfirm(value);
    else
        accept();
}

// Escape and the window's close button also arrive here through QDialog. With onCancel set the
// base is not called, so closing is up to that callback.
void ThemedInputSheet::reject()
{
    if (onCancel)
        onCancel();
    else
        QDialog::reject();
}

void ThemedInputSheet::updateConfirmEnabled()
{
    // Whitespace alone keeps the button disabled, in line with the trimming in commit.
    m_confirm->setEnabled(!trimmedValue().isEmpty());
}
