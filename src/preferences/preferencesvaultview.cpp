/*
 * Builds a page of four cards for the vault settings and keeps it in step with AppSettings. Edits
 * reach a setter through the commit, step, add and remove methods or directly from a control's
 * handler; when the settings announce changed, refresh() copies the stored values back. The name
 * being typed for a new skip folder is not a setting: it lives in its field and is mirrored to the
 * draft, if there is one, until addSkipFolder() stores it.
 */
#include "preferencesvaultview.h"

#include "advancedcard.h"
#include "preferencesicon.h"
#include "preferenceslog.h"
#include "segmentedpicker.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settingscaption.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

PreferencesVaultView::PreferencesVaultView(AppSettings& settings, QWidget* parent, FolderNameDraft* draft)
    : QWidget(parent)
    , m_settings(settings)
    , m_draft(draft)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    grid->addWidget(makeFileCapCard(), 0, 0);
    grid->addWidget(makeModeCard(), 0, 1);
    grid->addWidget(makeSkipFoldersCard(), 1, 0);
    grid->addWidget(makeBehaviorCard(), 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 2 holds no card; it takes the spare height, so the cards stay at the top.
    grid->setRowStretch(2, 1);

    connect(&m_settings, &AppSettings::changed, this, &PreferencesVaultView::refresh);
    refresh();

    // The draft is restored before the handlers below are connected, so restoring is not taken for
    // an edit. The text change still reaches updateAddButton(), connected earlier, so a restored
    // name enables the add button.
    if (m_draft) {
        m_newSkipFolder->setText(m_draft->text);
        // setSelection() places the caret itself, so the stored cursor matters only when nothing
        // was selected.
        if (m_draft->selectionStart >= 0 && m_draft->selectionLength != 0)
            m_newSkipFolder->setSelection(m_draft->selectionStart, m_draft->selectionLength);
        else
            m_newSkipFolder->setCursorPosition(m_draft->cursor);
        const auto keep = [this] {
            // A page taken away (its tab left, a language switch) hides its field first,
            // which loses its selection: that is no edit of the draft.
            if (!m_newSkipFolder->isVisible())
                return;
            m_draft->text = m_newSkipFolder->text();
            m_draft->cursor = m_newSkipFolder->cursorPosition();
            m_draft->selectionStart = m_newSkipFolder->selectionStart();
            m_draft->selectionLength = int(m_newSkipFolder->selectedText().size());
            // A selection made from its end keeps the caret at its start.
            if (m_draft->selectionLength > 0 && m_draft->cursor == m_draft->selectionStart) {
                // With "tes" selected backwards in "notes", the field reports start 2, length 3
                // and caret 2. This stores start 5 and length -3, from which setSelection()
                // rebuilds the same selection with the caret at 2.
                m_draft->selectionStart += m_draft->selectionLength;
                m_draft->selectionLength = -m_draft->selectionLength;
            }
        };
        // Three signals are needed, as the caret and the selection can change without the text.
        // Clearing the visible field after an add empties the draft the same way.
        connect(m_newSkipFolder, &QLineEdit::textChanged, this, keep);
        connect(m_newSkipFolder, &QLineEdit::cursorPositionChanged, this, keep);
        connect(m_newSkipFolder, &QLineEdit::selectionChanged, this, keep);
    }
}

QWidget* PreferencesVaultView::makeFileCapCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("preferences.vault.file_cap.label")), this);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // A text field, not a spin box: a spin box would pull a typed cap into the
    // buttons' range, and a typed cap is kept as typed.
    m_fileCap = new QLineEdit(card);
    m_fileCap->setFixedWidth(100);
    m_fileCap->setAlignment(Qt::AlignRight);
    m_fileCap->setAccessibleName(card->title());
    // Fires on Enter or when the field loses the focus, so a half-typed number is not stored at
    // each key.
    connect(m_fileCap, &QLineEdit::editingFinished, this, &PreferencesVaultView::commitFileCap);
    m_decrement = new QToolButton(card);
    m_decrement->setText(QStringLiteral("\u2212"));
    m_decrement->setAccessibleName(QStringLiteral("-"));
    // Holding the button down repeats clicked, and each repeat is a full step.
    m_decrement->setAutoRepeat(true);
    connect(m_decrement, &QToolButton::clicked, this, [this] { stepFileCap(-1); });
    m_increment = new QToolButton(card);
    m_increment->setText(QStringLiteral("+"));
    m_increment->setAutoRepeat(true);
    connect(m_increment, &QToolButton::clicked, this, [this] { stepFileCap(1); });
    row->addWidget(m_fileCap);
    row->addWidget(m_decrement);
    row->addWidget(m_increment);
    row->addStretch(1);
    card->contentLayout()->addLayout(row);
    m_fileCapError = new QLabel(card);
    m_fileCapError->setWordWrap(true);
    m_fileCapError->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_fileCapError->hide();
    card->contentLayout()->addWidget(m_fileCapError);
    card->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("preferences.vault.file_cap.hint")), card));
    return card;
}

QWidget* PreferencesVaultView::makeModeCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("preferences.vault.default_mode.label")), this);
    // The segments have to stay in the order of allCases<VaultEnumerationMode>(), since the
    // handler and refresh() translate by index.
    m_mode = new SegmentedPicker(
        {{L10n::f(QStringLiteral("Lazy-Tree")), {}}, {L10n::f(QStringLiteral("Indexed-Vault")), {}}}, card);
    m_mode->setAccessibleName(card->title());
    connect(m_mode, &SegmentedPicker::chosen, this,
            [this](int index) { m_settings.setVaultDefaultMode(allCases<VaultEnumerationMode>().value(index)); });
    card->contentLayout()->addWidget(m_mode);
    card->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("preferences.vault.default_mode.hint")), card));
    return card;
}

QWidget* PreferencesVaultView::makeSkipFoldersCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("preferences.vault.skip_folders.label")), this);
    m_skipFolders = new QListWidget(card);
    m_skipFolders->setFixedHeight(150);
    m_skipFolders->setAccessibleName(card->title());
    // The list's own actions form its context menu, so one action serves both the menu and the
    // keys.
    m_skipFolders->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_skipFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* remove = new QAction(L10n::f(QStringLiteral("preferences.vault.skip_folders.remove")), m_skipFolders);
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Limits the two keys to when the list itself has the focus; pressed elsewhere in the window,
    // they remove no folder.
    remove->setShortcutContext(Qt::WidgetShortcut);
    // With no current item the row is -1, which removeSkipFolder() ignores.
    connect(remove, &QAction::triggered, this, [this] { removeSkipFolder(m_skipFolders->currentRow()); });
    m_skipFolders->addAction(remove);
    card->contentLayout()->addWidget(m_skipFolders);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_newSkipFolder = new QLineEdit(card);
    m_newSkipFolder->setPlaceholderText(L10n::f(QStringLiteral("preferences.vault.skip_folders.placeholder")));
    m_newSkipFolder->setAccessibleName(m_newSkipFolder->placeholderText());
    connect(m_newSkipFolder, &QLineEdit::returnPressed, this, &PreferencesVaultView::addSkipFolder);
    connect(m_newSkipFolder, &QLineEdit::textChanged, this, &PreferencesVaultView::updateAddButton);
    m_add = new QToolButton(card);
    m_add->setText(QStringLiteral("+"));
    m_add->setAccessibleName(QStringLiteral("+"));
    connect(m_add, &QToolButton::clicked, this, &PreferencesVaultView::addSkipFolder);
    row->addWidget(m_newSkipFolder, 1);
    row->addWidget(m_add);
    card->contentLayout()->addLayout(row);
    // Has to follow the creation of m_add, which it uses. The empty field has sent no textChanged
    // yet, so this call is what disables the button at the start.
    updateAddButton();
    return card;
}

QWidget* PreferencesVaultView::makeBehaviorCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("preferences.vault.card.behavior")), this);
    m_suppress = new QCheckBox(L10n::f(QStringLiteral("preferences.vault.suppress_downgrade.label")), card);
    connect(m_suppress, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setHasSuppressedVaultModeDowngradeWarning(on); });
    card->contentLayout()->addWidget(m_suppress);
    card->contentLayout()->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("preferences.vault.suppress_downgrade.hint")), card));
    return card;
}

// " 2500 " gives 2500; "0", "-5", "2.5", "2,500", an empty text and a number too large for 64 bits
// all give nothing.
std::optional<qint64> PreferencesVaultView::parseFileCap(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

// Only the sign of the direction counts, and 0 steps up. Steps are not aligned to thousands: 2500
// goes up to 3500, while 1500 goes down to 500 and is clamped to 1000.
qint64 PreferencesVaultView::stepped(qint64 value, int direction)
{
    const qint64 next = value + (direction < 0 ? -stepperStep : stepperStep);
    return std::clamp(next, stepperMinimum, stepperMaximum);
}

void PreferencesVaultView::commitFileCap()
{
    const QString text = m_fileCap->text();
    // An unchanged number is not stored again, so merely leaving the field writes nothing.
    // Finishing the field once more after a refusal also takes the message away.
    if (text.trimmed() == QString::number(m_settings.vaultScanFileCap())) {
        m_fileCapError->hide();
        return;
    }
    const std::optional<qint64> value = parseFileCap(text);
    if (!value) {
        // A cap of no files (or fewer) would leave every vault empty; refuse it and say so.
        m_fileCapError->setText(L10n::f(QStringLiteral("preferences.vault.file_cap.invalid")));
        m_fileCapError->show();
        qCDebug(lcPreferences) << "refused file cap" << text;
        const QSignalBlocker blocker(m_fileCap);
        m_fileCap->setText(QString::number(m_settings.vaultScanFileCap()));
        return;
    }
    // Hidden before the value is stored, because refresh() rewrites a focused field only while the
    // message is hidden. A typed "02500" can then turn into "2500".
    m_fileCapError->hide();
    m_settings.setVaultScanFileCap(*value);
}

// Counts from the stored cap, not from a number still being typed in the field.
void PreferencesVaultView::stepFileCap(int direction)
{
    m_fileCapError->hide();
    const qint64 next = stepped(m_settings.vaultScanFileCap(), direction);
    // At an end of the range the clamped value equals the stored one, and nothing is written.
    if (next != m_settings.vaultScanFileCap())
        m_settings.setVaultScanFileCap(next);
}

void PreferencesVaultView::addSkipFolder()
{
    const QString name = m_newSkipFolder->text().trimmed();
    if (name.isEmpty())
        return;
    // Case counts: "Build" and "build" are two entries. A duplicate stays in the field, where it
    // can be corrected.
    if (m_settings.vaultScanSkipFolders().contains(name, Qt::CaseSensitive))
        return;
    QStringList folders = m_settings.vaultScanSkipFolders();
    folders.append(name);
    m_settings.setVaultScanSkipFolders(folders);
    // Cleared only once the name is stored; the text change also disables the add button again.
    m_newSkipFolder->clear();
}

// The row indexes the stored list, which works because refresh() shows the folders in their stored
// order.
void PreferencesVaultView::removeSkipFolder(int row)
{
    QStringList folders = m_settings.vaultScanSkipFolders();
    if (row < 0 || row >= folders.size())
        return;
    folders.removeAt(row);
    m_settings.setVaultScanSkipFolders(folders);
}

void PreferencesVaultView::updateAddButton()
{
    m_add->setEnabled(!m_newSkipFolder->text().trimmed().isEmpty());
}

void PreferencesVaultView::refresh()
{
    const QString cap = QString::number(m_settings.vaultScanFileCap());
    // A focused field is left alone only while the refusal message is up. isHidden() tells whether
    // the message itself was hidden; isVisible() would also be false whenever the page is off
    // screen.
    if (!m_fileCap->hasFocus() || m_fileCapError->isHidden()) {
        const QSignalBlocker blocker(m_fileCap);
        // Setting the text moves the caret to the end and drops the selection, so an equal text is
        // left as it is.
        if (m_fileCap->text() != cap)
            m_fileCap->setText(cap);
    }
    // A typed cap may lie outside the buttons' range. At 300 only the plus button works and at
    // 600000 only the minus, so a step leads back into the range.
    m_decrement->setEnabled(m_settings.vaultScanFileCap() > stepperMinimum);
    m_increment->setEnabled(m_settings.vaultScanFileCap() < stepperMaximum);
    m_mode->setSelectedIndex(static_cast<int>(allCases<VaultEnumerationMode>().indexOf(m_settings.vaultDefaultMode())));
    const QStringList& folders = m_settings.vaultScanSkipFolders();
    QStringList shown;
    for (int i = 0; i < m_skipFolders->count(); ++i)
        shown.append(m_skipFolders->item(i)->text());
    // The list is rebuilt only when its names differ, so a change to some other setting keeps the
    // current row and scroll position.
    if (shown != folders) {
        // Read before clear(), which loses it. Removing the last of three folders leaves row 2
        // with two names, and min(2, 1) selects the new last one; -1 stays -1, so no row is
        // selected.
        const int row = m_skipFolders->currentRow();
        m_skipFolders->clear();
        m_skipFolders->addItems(folders);
        if (!folders.isEmpty())
            m_skipFolders->setCurrentRow(std::min(row, static_cast<int>(folders.size()) - 1));
    }
    // Without the blocker, showing the stored state would call the setter again from inside
    // refresh().
    const QSignalBlocker blocker(m_suppress);
    m_suppress->setChecked(m_settings.hasSuppressedVaultModeDowngradeWarning());
}
