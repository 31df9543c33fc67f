/*
 * Collects a name for a new workspace and shows the progress or failure of creating it, without
 * doing the creation itself. Create emits createRequested; the receiver then drives the sheet with
 * setCreating() and setError() and accepts it on success. The creating flag and the field's text
 * together decide whether Create is enabled. The error is kept as a function that produces its
 * text, so that a language switch can word it again.
 */
#include "mirrorworkspacecreatesheet.h"

#include "cloudviewstyle.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

MirrorWorkspaceCreateSheet::MirrorWorkspaceCreateSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("mirrorWorkspaceCreateSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    setMinimumHeight(200);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    m_title = CloudViewStyle::label(QString(), CloudViewStyle::sizedFont(this, 13, true), this);
    m_title->setObjectName(QStringLiteral("createTitle"));
    column->addWidget(m_title);
    m_hint = CloudViewStyle::secondaryLabel(QString(), CloudViewStyle::sizedFont(this, 10), this);
    m_hint->setObjectName(QStringLiteral("createHint"));
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("workspaceName"));
    column->addWidget(m_field);
    m_error = CloudViewStyle::label(QString(), CloudViewStyle::sizedFont(this, 10), this);
    m_error->setObjectName(QStringLiteral("createError"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(CloudViewStyle::red.name()));
    m_error->setWordWrap(true);
    // A hidden label takes no room in the layout, so the sheet starts without a gap for the error.
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);

    auto* row = new QHBoxLayout;
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("createCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &MirrorWorkspaceCreateSheet::reject);
    row->addWidget(m_cancel);
    row->addStretch(1);
    m_progress = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(32, 6);
    m_progress->hide();
    row->addWidget(m_progress);
    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("createConfirm"));
    m_create->setDefault(true);
    // The condition matches refreshButtons(), so no request goes out with a blank name or during a
    // creation.
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (!m_creating && !trimmedName(name()).isEmpty())
            emit createRequested();
    });
    row->addWidget(m_create);
    column->addLayout(row);
    // Clearing the field from code also fires textChanged, which turns Create off when the sheet
    // is reused.
    connect(m_field, &QLineEdit::textChanged, this, &MirrorWorkspaceCreateSheet::refreshButtons);
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this,
            &MirrorWorkspaceCreateSheet::retranslate);
}

void MirrorWorkspaceCreateSheet::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("workspace.mirror_picker.create_title")));
    m_title->setText(L10n::f(QStringLiteral("workspace.mirror_picker.create_title")));
    m_hint->setText(L10n::f(QStringLiteral("workspace.mirror_picker.create_hint")));
    m_field->setPlaceholderText(L10n::f(QStringLiteral("workspace.mirror_picker.create_name_placeholder")));
    m_cancel->setText(L10n::f(QStringLiteral("general.cancel")));
    if (m_errorWording)
        m_error->setText(m_errorWording());
    // The state does not change here; the call words Create again, whose caption is empty during a
    // creation.
    setCreating(m_creating);
    fitHeight();
}

QString MirrorWorkspaceCreateSheet::name() const
{
    return m_field->text();
}

// Only the ends are cut: "  My  notes " becomes "My  notes". The picker uses the same function, so
// the name it sends is the one tested here.
QString MirrorWorkspaceCreateSheet::trimmedName(const QString& name)
{
    // QString::trimmed() takes white space in Unicode's sense, line breaks included.
    return name.trimmed();
}

void MirrorWorkspaceCreateSheet::setCreating(bool creating)
{
    // Set before refreshButtons(), which reads it.
    m_creating = creating;
    m_field->setEnabled(!creating);
    m_cancel->setEnabled(!creating);
    m_progress->setVisible(creating);
    m_create->setText(creating ? QString() : L10n::f(QStringLiteral("workspace.mirror_picker.create_confirm")));
    refreshButtons();
}

// Wraps a fixed text in a function, so it stays the same after a language switch. No value clears
// the error; an empty string still counts as one and shows a blank label.
void MirrorWorkspaceCreateSheet::setError(const std::optional<QString>& error)
{
    if (error)
        setError([text = *error] { return text; });
    else
        setError(std::function<QString()>());
}

void MirrorWorkspaceCreateSheet::setError(std::function<QString()> wording)
{
    m_errorWording = std::move(wording);
    m_error->setText(m_errorWording ? m_errorWording() : QString());
    m_error->setVisible(bool(m_errorWording));
    fitHeight();
}

void MirrorWorkspaceCreateSheet::fitHeight()
{
    // The width is fixed, so a wrapped line that grows by a line (a failure shown, a
    // language switched) needs the sheet to grow downwards; a window's layout does not
    // ask its labels how tall they are at a width by itself.
    layout()->activate();
    // If the wrapped lines need 236, a sheet 200 high grows to 236. When the error goes, the
    // minimum falls back but the sheet keeps its height.
    const int needed = std::max(200, layout()->totalHeightForWidth(width()));
    setMinimumHeight(needed);
    if (height() < needed)
        resize(width(), needed);
}

// QDialog's close handling also comes through here, so closing the window is refused during a
// creation too. accept() is not affected.
void MirrorWorkspaceCreateSheet::reject()
{
    if (m_creating)
        return;
    QDialog::reject();
}

void MirrorWorkspaceCreateSheet::refreshButtons()
{
    m_create->setEnabled(!m_creating && !trimmedName(name()).isEmpty());
}
