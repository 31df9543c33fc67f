/*
 * Builds a small fixed-width dialog around one line edit. The constructor creates the widgets
 * without any wording, and retranslate() then fills it in, both at the end of construction and on
 * later versionChanged signals. Jump and Return in the field end in accept(), Cancel in reject().
 * The typed text is handed back unparsed, so turning it into a line number is left to the caller.
 */
#include "jumptolinesheet.h"

#include "foundation/hexcolor.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

JumpToLineSheet::JumpToLineSheet(const QString& input, const TemplateColors& colors, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(320);
    // The type selector keeps the background on the sheet itself; a bare rule would cascade into
    // the field and the buttons too.
    setStyleSheet(QStringLiteral("JumpToLineSheet { background: %1; } QLabel { color: %2; }")
                      .arg(colorFromHex(colors.background).name(), colorFromHex(colors.text).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("jumpTitle"));
    m_title->setWordWrap(true);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    column->addWidget(m_title);
    m_field = new QLineEdit(input, this);
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    m_jump = new QPushButton(this);
    m_jump->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_jump, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_jump);
    column->addLayout(buttons);
    // With the prefilled number selected, the first digit typed replaces it.
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
    // Runs after the widgets exist, as it dereferences the title, the field and both buttons.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &JumpToLineSheet::retranslate);
}

void JumpToLineSheet::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.contentview.jump_to_line_title")));
    m_title->setText(windowTitle());
    m_field->setPlaceholderText(L10n::f(QStringLiteral("views.contentview.jump_to_line_placeholder")));
    m_cancel->setText(L10n::f(QStringLiteral("views.contentview.cancel")));
    m_jump->setText(L10n::f(QStringLiteral("views.contentview.jump")));
}

// The text as typed, neither trimmed nor checked; it may be empty.
QString JumpToLineSheet::input() const
{
    return m_field->text();
}
