/*
 * Builds a window-modal prompt for a secret and hands the trimmed input to the key store. Typing
 * switches the accept button on and off, the button box leads to store(), and store() accepts the
 * dialog after a successful write. Accepting and rejecting both end in done(), where the field is
 * wiped. The widgets are created without text; retranslate() words them at construction and again
 * when the localization bus reports a change.
 */
#include "accountkeydialog.h"

#include "cloudviewstyle.h"
#include "platform/accountkeystore.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountKeyDialog::AccountKeyDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("accountKeyDialog"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    m_title = CloudViewStyle::label(QString(), CloudViewStyle::sizedFont(this, 13, true), this);
    m_title->setObjectName(QStringLiteral("accountKeyTitle"));
    layout->addWidget(m_title);
    m_hint = CloudViewStyle::secondaryLabel(QString(), CloudViewStyle::sizedFont(this, 10), this);
    m_hint->setObjectName(QStringLiteral("accountKeyMessage"));
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("accountKeyField"));
    m_field->setEchoMode(QLineEdit::Password);
    // No completion history and no input method prediction for a secret.
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    layout->addWidget(m_field);
    m_error = CloudViewStyle::label(QString(), CloudViewStyle::sizedFont(this, 10), this);
    m_error->setObjectName(QStringLiteral("accountKeyError"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(CloudViewStyle::red.name()));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_connect->setObjectName(QStringLiteral("accountKeyConnect"));
    m_connect->setDefault(true);
    // textChanged fires on a change, not for the empty start, so the first state is set by hand.
    m_connect->setEnabled(false);
    m_cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("accountKeyCancel"));
    // Goes to store() and not straight to accept(), so a failed write can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &AccountKeyDialog::store);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Trims as store() does, so a field holding just spaces leaves the button off.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_connect->setEnabled(!text.trimmed().isEmpty()); });
    layout->addWidget(buttons);
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &AccountKeyDialog::retranslate);
}

// The error label is tested with isHidden(), which reports its own state even while the dialog is
// not on screen; isVisible() would be false then and leave the old wording in place.
void AccountKeyDialog::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("cloud.account_key.title")));
    m_title->setText(L10n::f(QStringLiteral("cloud.account_key.title")));
    m_hint->setText(L10n::f(QStringLiteral("cloud.account_key.message")));
    m_field->setPlaceholderText(L10n::f(QStringLiteral("cloud.account_key.placeholder")));
    m_connect->setText(L10n::f(QStringLiteral("cloud.account_key.connect")));
    m_cancel->setText(L10n::f(QStringLiteral("general.cancel")));
    // The one error this dialog shows.
    if (!m_error->isHidden())
        m_error->setText(L10n::f(QStringLiteral("cloud.account_key.store_failed")));
}

void AccountKeyDialog::store()
{
    const QString key = m_field->text().trimmed();
    if (key.isEmpty())
        return;
    // On failure the field keeps its text, so the user can press the button again without
    // retyping.
    if (!AccountKeyStore::shared().setAccountKey(key)) {
        m_error->setText(L10n::f(QStringLiteral("cloud.account_key.store_failed")));
        m_error->show();
        return;
    }
    accept();
}

// Overridden because accept() and reject() both pass through here. Clearing also fires
// textChanged, which disables the button. A caller that needs the text must read it before the
// dialog closes.
void AccountKeyDialog::done(int result)
{
    // The key is not kept in the widget once it has been stored or given up.
    m_field->clear();
    QDialog::done(result);
}
