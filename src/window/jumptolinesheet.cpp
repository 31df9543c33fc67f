#include "jumptolinesheet.h"

#include "foundation/hexcolor.h"
#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

JumpToLineSheet::JumpToLineSheet(const QString& input, const TemplateColors& colors, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(QStringLiteral("views.contentview.jump_to_line_title")));
    setFixedWidth(320);
    setStyleSheet(QStringLiteral("JumpToLineSheet { background: %1; } QLabel { color: %2; }")
                      .arg(colorFromHex(colors.background).name(), colorFromHex(colors.text).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(windowTitle(), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);
    m_field = new QLineEdit(input, this);
    m_field->setPlaceholderText(L10n::f(QStringLiteral("views.contentview.jump_to_line_placeholder")));
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L10n::f(QStringLiteral("views.contentview.cancel")), this);
    auto* jump = new QPushButton(L10n::f(QStringLiteral("views.contentview.jump")), this);
    jump->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(jump, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(jump);
    column->addLayout(buttons);
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

QString JumpToLineSheet::input() const
{
    return m_field->text();
}
