/*
 * Provides the layout and the closing rules that the vault-mode dialogs share; subclasses only add
 * rows and buttons in their constructors. The order of addButton calls matters: it sets both the
 * order on screen and which button is the default. Each click runs the button's action and then
 * closes the dialog, and reject is turned into such a click when an escape button is set.
 */
#include "vaultmodedialogframe.h"

#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VaultModeDialogFrame::VaultModeDialogFrame(const QString& titleKey, const QString& messageKey, int width,
                                           QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(titleKey));
    setFixedWidth(width);
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(16);
    auto* title = new QLabel(windowTitle(), this);
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_column->addWidget(title, 0, Qt::AlignHCenter);
    auto* message = new QLabel(L10n::f(messageKey), this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(message);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(12);
    // Two stretches, one for each side: buttons are inserted between them and so stay centred.
    m_buttonRow->addStretch(1);
    m_buttonRow->addStretch(1);
    m_column->addLayout(m_buttonRow);
}

void VaultModeDialogFrame::addRow(QWidget* row)
{
    // The button row is the column's last item, so a new row goes just above it and below earlier
    // ones. With title, message and buttons the count is 3 and the first row gets index 2.
    m_column->insertWidget(m_column->count() - 1, row, 0, Qt::AlignHCenter);
}

QPushButton* VaultModeDialogFrame::addButton(const QString& key, std::function<void()> action)
{
    auto* button = new QPushButton(L10n::f(key), this);
    // Between the two stretches, after the buttons added before.
    m_buttonRow->insertWidget(m_buttonRow->count() - 1, button);
    // Leaves the newest button as the only default.
    for (QPushButton* earlier : std::as_const(m_buttons)) {
        earlier->setDefault(false);
        earlier->setAutoDefault(false);
    }
    button->setDefault(true);
    m_buttons.append(button);
    // The action must not be empty, as it is called unchecked. The dialog is still open while it
    // runs. The result is Accepted for every button, Cancel included, so it doesn't tell which one
    // was pressed.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        action();
        done(Accepted);
    });
    return button;
}

void VaultModeDialogFrame::reject()
{
    // The click ends in done, not in reject, so this doesn't call itself again.
    if (m_escape)
        m_escape->click();
    else
        QDialog::reject();
}
