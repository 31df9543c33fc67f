/*
 * Builds the rename dialog and routes its confirmations through accept(), which asks the caller's
 * check before the dialog may close. A refusal goes to showProblem(), which shows the reason and
 * has fitSize() work out the fixed size again; the next edit by the user clears it. retranslate()
 * words the widgets, both at construction and when the language changes.
 */
#include "renamesheetview.h"

#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

RenameSheetView::RenameSheetView(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont headline = m_heading->font();
    headline.setBold(true);
    m_heading->setFont(headline);
    column->addWidget(m_heading, 0, Qt::AlignHCenter);
    m_field = new QLineEdit(title, this);
    m_field->setFixedWidth(250);
    column->addWidget(m_field, 0, Qt::AlignHCenter);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setFixedWidth(250);
    m_problem->hide();
    column->addWidget(m_problem, 0, Qt::AlignHCenter);
    // textEdited follows the user's edits but not setText(), so only a change by hand withdraws
    // the reason.
    connect(m_field, &QLineEdit::textEdited, this, [this] { showProblem(std::nullopt); });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_cancel = new QPushButton(this);
    // An auto-default button becomes the default while it has the focus; with this off, Return
    // still means Rename when the focus is on Cancel.
    m_cancel->setAutoDefault(false);
    m_rename = new QPushButton(this);
    m_rename->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rename, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_rename);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
    // Writes to the heading, field, reason label and both buttons, so it must come after they are
    // made; it also gives the dialog its first size.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &RenameSheetView::retranslate);
}

void RenameSheetView::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("window.rename_document.title")));
    m_heading->setText(windowTitle());
    m_field->setPlaceholderText(L10n::f(QStringLiteral("window.rename_document.placeholder")));
    m_cancel->setText(L10n::f(QStringLiteral("general.cancel")));
    m_rename->setText(L10n::f(QStringLiteral("window.rename_document.rename")));
    // A reason on show is worded anew by running the check on the current text. isVisibleTo(this)
    // tells whether the label is shown within the dialog, even while the dialog itself is not up.
    if (m_problem->isVisibleTo(this) && check)
        m_problem->setText(check(title()).value_or(QString()));
    fitSize();
}

void RenameSheetView::fitSize()
{
    // 300 by 140 at the least, and as large as the title, field, reason and buttons need
    // in the desktop's font and the interface language: nothing is cut. A window's layout
    // does not ask a wrapped line how tall it is at its width by itself.
    layout()->invalidate();
    layout()->activate();
    // A width hint of 280 with height needs of 120 and 170 gives 300 by 170.
    const int width = std::max(300, sizeHint().width());
    setFixedSize(width, std::max({140, sizeHint().height(), layout()->totalHeightForWidth(width)}));
}

QString RenameSheetView::title() const
{
    return m_field->text();
}

// With no check set, or no reason returned, the dialog closes as accepted. An empty name gets no
// special treatment here: refusing it is up to the check.
void RenameSheetView::accept()
{
    // Refused: the sheet stays with the typed name, the field keeps the keyboard.
    if (const std::optional<QString> problem = check ? check(title()) : std::nullopt) {
        showProblem(problem);
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

void RenameSheetView::showProblem(const std::optional<QString>& problem)
{
    // Runs on every edit, so an unchanged state returns before the layout is worked out again.
    if (m_problem->isVisibleTo(this) == problem.has_value() && m_problem->text() == problem.value_or(QString()))
        return;
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    fitSize();
}
