#include "renamesheetview.h"

#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenameSheetView::RenameSheetView(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(QStringLiteral("window.rename_document.title")));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* heading = new QLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    m_field = new QLineEdit(title, this);
    m_field->setPlaceholderText(L10n::f(QStringLiteral("window.rename_document.placeholder")));
    m_field->setFixedWidth(250);
    column->addWidget(m_field, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L10n::f(QStringLiteral("general.cancel")), this);
    cancel->setAutoDefault(false);
    auto* rename = new QPushButton(L10n::f(QStringLiteral("window.rename_document.rename")), this);
    rename->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
    // 300 by 140 at the least, and as large as the title, field and buttons need in
    // the desktop's font and the interface language: nothing is cut.
    setFixedSize(sizeHint().expandedTo(QSize(300, 140)));
}

QString RenameSheetView::title() const
{
    return m_field->text();
}
