/*
 * Builds the settings grid and keeps it in step with three sources: the settings, the platform
 * connection and the updater. The constructor makes the cards first, then connects the change
 * signals, then runs each refresh and rebuild once, since these use the widgets the cards created.
 * A control writes straight to the settings; their changed signal leads back to refresh(), which
 * copies the stored values into the controls without setting off their handlers. The recent
 * documents and the default folder vary in their rows, so their cards are emptied and filled anew.
 */
#include "advancedsettingsview.h"

#include "advancedcard.h"
#include "cloud/tessaramindstatuspresentation.h"
#include "cloud/tessaramindstatusview.h"
#include "compactmenupicker.h"
#include "foundation/commandbus.h"
#include "foundation/dialogfolder.h"
#include "foundation/timestamp.h"
#include "panels/elidinglabel.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "preferencesicon.h"
#include "preferenceslog.h"
#include "settings/appsettings.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizedformatters.h"
#include "settingscaption.h"
#include "updater/updatechecker.h"
#include "updater/updatestatusindicator.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int recentLimit = 8;
// Position 3 means 3 / 2.0 = 1.5 s, and 1.5 s goes back to position 3. Reading and writing must
// use the same scale.
constexpr double debounceScale = 2.0; // slider positions are half seconds

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPixmap dot(const QColor& colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(0, 0, 8, 8);
    return pixmap;
}

// Empties a layout for a rebuild, nested layouts included. Widgets go through deleteLater because
// a rebuild can start from the click of a button that is itself in the layout, and that button
// must outlive its own signal. A layout item does not own its widget, so both have to be released.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// The settings window shows no note: the panel opens where a vault folder was last
// chosen, else in the home folder.
std::optional<QString> askForFolder(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(DialogFolder::startFolder(DialogFolder::Kind::vault, std::nullopt));
    dialog.setLabelText(QFileDialog::Accept, L10n::f(QStringLiteral("settings.default_folder.browse")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    DialogFolder::rememberFolder(DialogFolder::Kind::vault, dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

} // namespace

// The number in each pair is the value stored in the settings, the text only its label. A week is
// 7 * 24 = 168 hours and has its own text instead of a count of hours.
QList<QPair<qint64, QString>> AdvancedSettingsView::checkIntervals()
{
    const auto hours = [](qint64 n) {
        return QPair<qint64, QString>{
            n, LocalizedFormatters::formatMeasure(QStringLiteral("views.preferencesview.updates.interval_hours"), {n})};
    };
    return {hours(1), hours(6), hours(12), hours(24),
            {168, L10n::f(QStringLiteral("views.preferencesview.updates.interval_week"))}};
}

QString AdvancedSettingsView::debounceText(double seconds)
{
    return LocalizedFormatters::formatMeasure(QStringLiteral("views.preferencesview.ai_autocomplete_debounce_value"),
                                              {seconds});
}

AdvancedSettingsView::AdvancedSettingsView(AppSettings& settings, TessaramindService& platform, UpdateChecker& updater,
                                           QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_platform(platform)
    , m_updater(updater)
{
    // Both are public, so a caller can replace them; with an empty function the action does
    // nothing.
    chooseFolder = askForFolder;
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    grid->addWidget(makePlatformCard(), 0, 0);
    grid->addWidget(makeIntegrationCard(), 0, 1);
    grid->addWidget(makeRecentCard(), 1, 0);
    grid->addWidget(makeFolderCard(), 1, 1);
    grid->addWidget(makeUpdatesCard(), 2, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 3 holds no card. It takes the spare height, so that the three rows above stay at the
    // top.
    grid->setRowStretch(3, 1);

    // Every change refreshes the plain controls, but the two cards with varying rows are rebuilt
    // just for their own setting, since that discards and recreates their widgets. An empty name
    // counts as a change of everything.
    connect(&m_settings, &AppSettings::changed, this, [this](const QString& setting) {
        refresh();
        if (setting == SettingKey::recentDocuments || setting.isEmpty())
            rebuildRecent();
        if (setting == SettingKey::defaultWorkspaceFolderBookmark || setting.isEmpty())
            rebuildFolder();
    });
    connect(&m_platform.connection(), &PlatformConnection::connectionStateChanged, this,
            &AdvancedSettingsView::refreshPlatform);
    connect(&m_platform.connection(), &PlatformConnection::planChanged, this, &AdvancedSettingsView::refreshPlatform);
    connect(&m_updater, &UpdateChecker::stateChanged, this, &AdvancedSettingsView::refreshUpdater);
    refresh();
    rebuildRecent();
    rebuildFolder();
    refreshPlatform();
    refreshUpdater();
}

QUrl AdvancedSettingsView::loginPage()
{
    return QUrl(TessaramindService::defaultSiteRoot() + QStringLiteral("/login"));
}

// --- Web platform

QWidget* AdvancedSettingsView::makePlatformCard()
{
    // The labels and the connect button stay blank here; refreshPlatform() gives them their text,
    // and refresh() sets the stored values.
    auto* card = new AdvancedCard(QStringLiteral("Tessaramind"), this);
    QVBoxLayout* content = card->contentLayout();

    auto* connection = new QHBoxLayout;
    m_statusDot = new QLabel(card);
    m_connectionText = new QLabel(card);
    m_connect = new QPushButton(card);
    // In a dialog a push button is an auto-default button unless told otherwise, and Enter could
    // then press it.
    m_connect->setAutoDefault(false);
    connect(m_connect, &QPushButton::clicked, this, [this] {
        // The state is read again when pressed.
        if (m_platform.connectionState().isOnline())
            m_platform.disconnect();
        else
            m_platform.connect();
    });
    connection->addWidget(m_statusDot);
    connection->addWidget(m_connectionText);
    connection->addStretch(1);
    connection->addWidget(m_connect);
    content->addLayout(connection);

    // Whether the account's plan is in force; only while connected.
    m_planRow = new QWidget(card);
    auto* plan = new QHBoxLayout(m_planRow);
    plan->setContentsMargins(0, 0, 0, 0);
    plan->setSpacing(4);
    m_planSymbol = new QLabel(m_planRow);
    m_planText = SettingsCaption::create(QString(), m_planRow);
    m_planText->setWordWrap(false);
    plan->addWidget(m_planSymbol);
    plan->addWidget(m_planText);
    plan->addStretch(1);
    content->addWidget(m_planRow);

    content->addWidget(divider(card));
    m_autocomplete = new QCheckBox(L10n::f(QStringLiteral("views.preferencesview.enable_ai_autocomplete")), card);
    // toggled also fires when code changes the box, which is why refresh() blocks the signal while
    // it copies the stored value.
    connect(m_autocomplete, &QCheckBox::toggled, this, [this](bool on) { m_settings.setEnableAutocomplete(on); });
    content->addWidget(m_autocomplete);

    auto* debounce = new QHBoxLayout;
    debounce->setSpacing(8);
    auto* label =
        SettingsCaption::create(L10n::f(QStringLiteral("views.preferencesview.ai_autocomplete_debounce")), card);
    label->setWordWrap(false);
    m_debounce = new QSlider(Qt::Horizontal, card);
    // Positions 1 to 10 stand for 0.5 to 5.0 seconds in steps of half a second; a delay of zero
    // cannot be chosen.
    m_debounce->setRange(1, 10);
    m_debounce->setPageStep(1);
    m_debounce->setFixedWidth(140);
    m_debounce->setAccessibleName(label->text());
    // With the slider's default tracking this runs for each new position during a drag, not just
    // on release. The label is not set here; it follows through refresh().
    connect(m_debounce, &QSlider::valueChanged, this,
            [this](int v) { m_settings.setAutocompleteDebounceSeconds(v / debounceScale); });
    m_debounceValue = SettingsCaption::create(QString(), card);
    m_debounceValue->setWordWrap(false);
    // As wide as the widest value in the interface language, so that the slider stays put.
    int widest = 0;
    for (int position = m_debounce->minimum(); position <= m_debounce->maximum(); ++position)
        widest = std::max(widest, m_debounceValue->fontMetrics().horizontalAdvance(debounceText(position / debounceScale)));
    // Two pixels of margin, but at least 36 in all: a widest text of 30 gives 36, one of 41 gives
    // 43.
    m_debounceValue->setFixedWidth(std::max(36, widest + 2));
    m_debounceValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    debounce->addWidget(label);
    debounce->addWidget(m_debounce);
    debounce->addWidget(m_debounceValue);
    debounce->addStretch(1);
    content->addLayout(debounce);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* details = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.open_detailed_status")), card);
    details->setAutoDefault(false);
    connect(details, &QPushButton::clicked, this, &AdvancedSettingsView::openAccountStatus);
    buttons->addWidget(details);
    m_loginLink = new QPushButton(loginPage().host(), card);
    m_loginLink->setFlat(true);
    m_loginLink->setCursor(Qt::PointingHandCursor);
    m_loginLink->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline; border: none;"));
    connect(m_loginLink, &QPushButton::clicked, this, [this] {
        if (openUrl)
            openUrl(loginPage());
    });
    buttons->addWidget(m_loginLink);
    buttons->addStretch(1);
    content->addLayout(buttons);
    return card;
}

void AdvancedSettingsView::openAccountStatus()
{
    // A second press brings the open dialog forward instead of making another. The member is a
    // QPointer: WA_DeleteOnClose deletes the dialog on closing, the pointer turns null, and the
    // next call builds a new one.
    if (m_accountDialog) {
        m_accountDialog->raise();
        m_accountDialog->activateWindow();
        return;
    }
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(L10n::f(QStringLiteral("window.sheet.account_status")));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TessaramindStatusView(m_platform, dialog);
    // The callback holds a guarded pointer, so that a dismissal arriving after the dialog is gone
    // does nothing. accept() closes the dialog, which also deletes it.
    view->onDismiss = [frame = QPointer<QDialog>(dialog)] {
        if (frame)
            frame->accept();
    };
    layout->addWidget(view);
    m_accountDialog = dialog;
    // open() returns at once and blocks just the parent window, so the dialog has to live on the
    // heap beyond this call.
    dialog->open();
}

QString AdvancedSettingsView::planSymbolName(bool hasValidPlan)
{
    return hasValidPlan ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle");
}

QColor AdvancedSettingsView::planSymbolColor(bool hasValidPlan)
{
    return hasValidPlan ? QColor(52, 199, 89) : QColor(255, 149, 0);
}

// Redraws all that depends on the connection, from one reading of the state. Offline, the plan row
// goes and the login link appears, and the autocomplete controls are greyed out but keep showing
// the stored values.
void AdvancedSettingsView::refreshPlatform()
{
    const PlatformConnectionState state = m_platform.connectionState();
    const bool online = state.isOnline();
    const bool validPlan = m_platform.hasValidPlan();
    m_statusDotColor = TessaramindStatusPresentation::statusColor(state, validPlan);
    m_statusDot->setPixmap(dot(m_statusDotColor));
    m_planRow->setVisible(online);
    const int symbolSize = m_planText->fontMetrics().height();
    m_planSymbol->setPixmap(IconTable::tinted(planSymbolName(validPlan), planSymbolColor(validPlan), symbolSize)
                                .pixmap(symbolSize, symbolSize));
    m_planText->setText(L10n::f(validPlan ? QStringLiteral("views.preferencesview.valid_plan")
                                          : QStringLiteral("views.preferencesview.no_active_plan")));
    m_connectionText->setText(L10n::f(online ? QStringLiteral("views.preferencesview.connected")
                                             : QStringLiteral("views.preferencesview.disconnected")));
    m_connect->setText(L10n::f(online ? QStringLiteral("views.preferencesview.disconnect")
                                      : QStringLiteral("views.preferencesview.connect")));
    m_autocomplete->setEnabled(online);
    m_debounce->setEnabled(online);
    m_loginLink->setVisible(!online);
}

// --- System integration

QWidget* AdvancedSettingsView::makeIntegrationCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.system_integration")), this);
    QVBoxLayout* content = card->contentLayout();
    content->setSpacing(6);
    m_markdown = new QCheckBox(L10n::f(QStringLiteral("views.preferencesview.open_all_md_files_with_scrivlet")), card);
    connect(m_markdown, &QCheckBox::toggled, this, [this](bool on) { m_settings.setIsDefaultAppForMarkdown(on); });
    m_text = new QCheckBox(L10n::f(QStringLiteral("views.preferencesview.open_all_txt_files_with_scrivlet")), card);
    connect(m_text, &QCheckBox::toggled, this, [this](bool on) { m_settings.setIsDefaultAppForText(on); });
    content->addWidget(m_markdown);
    content->addWidget(m_text);
    content->addWidget(
        SettingsCaption::create(L10n::f(QStringLiteral("views.preferencesview.changes_apply_immediately")), card, 2));
    content->addSpacing(2);
    content->addWidget(divider(card));
    content->addSpacing(2);
    content->addWidget(new QLabel(L10n::f(QStringLiteral("settings.dragmode.title")), card));
    m_dropMode = new QButtonGroup(this);
    // The button ids are the positions in this list, and they are used as positions in
    // allCases<DropFileMode>() too. The order here has to match the order there, or a button would
    // store the mode of another.
    const QStringList keys{QStringLiteral("settings.dragmode.open"),
                           QStringLiteral("settings.dragmode.open_in_new_tab"),
                           QStringLiteral("settings.dragmode.insert_content")};
    for (int i = 0; i < keys.size(); ++i) {
        auto* radio = new QRadioButton(L10n::f(keys[i]), card);
        m_dropMode->addButton(radio, i);
        content->addWidget(radio);
    }
    // idClicked comes from a click, not from setChecked(), so refresh() can check a button without
    // causing a write.
    connect(m_dropMode, &QButtonGroup::idClicked, this,
            [this](int id) { m_settings.setDropFileMode(allCases<DropFileMode>().value(id)); });
    return card;
}

// --- Recent documents

QWidget* AdvancedSettingsView::makeRecentCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.recent_documents")), this);
    card->contentLayout()->setSpacing(6);
    m_recentRows = card->contentLayout();
    m_recentCard = card;
    return card;
}

// Walks the stored list in its own order and keeps the documents that can still be found, with now
// as the reference for the relative dates. The limit is tested against the rows kept, not the
// entries read: with ten entries of which the second and fifth are gone, the other eight all
// appear.
QList<AdvancedSettingsView::RecentFileItem> AdvancedSettingsView::recentFileItems(const AppSettings& settings,
                                                                                  const QDateTime& now)
{
    // The program's own list: the one the File menu shows and the clear button empties.
    QList<RecentFileItem> items;
    for (const RecentDocument& document : settings.recentDocuments()) {
        if (items.size() >= recentLimit)
            break;
        const QFileInfo info(document.path);
        if (document.path.isEmpty() || !info.exists())
            continue;
        RecentFileItem item;
        item.path = document.path;
        // Only the last suffix goes: "notes.v2.md" becomes "notes.v2".
        item.name = info.completeBaseName();
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            item.date =
                LocalizedFormatters::relativeString(Timestamp::fromDateTime(modified), Timestamp::fromDateTime(now));
        items.append(item);
    }
    return items;
}

// Existence and relative dates are taken at this moment and stay on screen until the next rebuild;
// a file deleted meanwhile keeps its row until then.
void AdvancedSettingsView::rebuildRecent()
{
    clearLayout(m_recentRows);
    QWidget* card = m_recentCard;
    const QList<RecentFileItem> items = recentFileItems(m_settings, QDateTime::currentDateTime());
    // Covers an empty list and one whose documents are all gone. Neither case gets a clear button.
    if (items.isEmpty()) {
        m_recentRows->addWidget(
            SettingsCaption::create(L10n::f(QStringLiteral("views.preferencesview.no_recent_documents")), card));
        return;
    }
    for (const RecentFileItem& item : items) {
        auto* row = new QPushButton(card);
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setToolTip(item.path);
        row->setAccessibleName(item.name);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 2, 4, 2);
        rowLayout->setSpacing(6);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("recentDocumentSymbol"));
        icon->setPixmap(PreferencesIcon::tinted(QStringLiteral("doc.text"), palette().color(QPalette::PlaceholderText), 10));
        // A long name gives way to the date, cut between its words with an ellipsis.
        auto* name = new ElidingLabel(item.name, Qt::ElideRight, row);
        name->setObjectName(QStringLiteral("recentDocumentName"));
        QFont small = name->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        name->setFont(small);
        auto* date = SettingsCaption::create(item.date, row, 2);
        date->setWordWrap(false);
        rowLayout->addWidget(icon);
        rowLayout->addWidget(name, 1);
        rowLayout->addWidget(date);
        // A push button works out its size from its own text and icon, not from a layout inside
        // it. Without a minimum the row could be too low for the name; 6 covers the margins of 2
        // above and below plus 2 spare.
        row->setMinimumHeight(name->sizeHint().height() + 6);
        const QUrl url = QUrl::fromLocalFile(item.path);
        // The address is captured by value, because the list of items ends with this method while
        // the row lives on.
        connect(row, &QPushButton::clicked, this, [url] {
            CommandBus::shared().post(CommandNames::openRecentDocument, nullptr, {{CommandNames::urlKey, url}});
        });
        m_recentRows->addWidget(row);
    }
    m_recentRows->addSpacing(4);
    auto* clear = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.clear_recent_documents")), card);
    clear->setFlat(true);
    clear->setAutoDefault(false);
    clear->setObjectName(QStringLiteral("clearRecentDocuments"));
    clear->setStyleSheet(QStringLiteral("color: palette(link); border: none; text-align: left;"));
    connect(clear, &QPushButton::clicked, this, [this] { m_settings.setRecentDocuments({}); });
    m_recentRows->addWidget(clear, 0, Qt::AlignLeft);
}

// --- Default folder

QWidget* AdvancedSettingsView::makeFolderCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("settings.default_folder.title")), this);
    card->contentLayout()->setSpacing(6);
    m_folderRows = card->contentLayout();
    return card;
}

// Gives nothing for a missing bookmark, an empty one, a relative path such as "notes" or one with
// a null character in it. Whether the folder exists is not checked, so one on an absent drive is
// still shown as the default.
std::optional<QString> AdvancedSettingsView::defaultFolderPath(const AppSettings& settings)
{
    // The stored bookmark is the folder's path, as the workspace reads it.
    const std::optional<QByteArray>& bookmark = settings.defaultWorkspaceFolderBookmark();
    if (!bookmark)
        return std::nullopt;
    // The counterpart of encodeName() in browseDefaultFolder(); the two have to stay a pair for
    // names outside ASCII to survive.
    const QString path = QFile::decodeName(*bookmark);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0')))
        return std::nullopt;
    return path;
}

// Asks for a folder and stores it. A missing chooser, a cancelled dialog or a path that is no
// folder leaves the old setting alone. The card is not touched here: the change signal brings
// rebuildFolder().
void AdvancedSettingsView::browseDefaultFolder()
{
    if (!chooseFolder)
        return;
    const std::optional<QString> folder = chooseFolder(this);
    if (!folder)
        return;
    // Stored absolute, as defaultFolderPath() demands, and tidied: "/home/me/a/../vault" becomes
    // "/home/me/vault".
    const QString path = QDir::cleanPath(QFileInfo(*folder).absoluteFilePath());
    if (!QFileInfo(path).isDir()) {
        qCWarning(lcPreferences).noquote()
            << "[Quillmere] Failed to create security-scoped bookmark for default folder:" << path << "is not a folder";
        return;
    }
    m_settings.setDefaultWorkspaceFolderBookmark(QFile::encodeName(path));
}

// Shows either a caption and the browse button, or the path with browse and remove. The nested
// rows added here are the reason clearLayout() descends into layouts.
void AdvancedSettingsView::rebuildFolder()
{
    clearLayout(m_folderRows);
    QWidget* card = m_folderRows->parentWidget();
    auto* browse = new QPushButton(L10n::f(QStringLiteral("settings.default_folder.browse")), card);
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &AdvancedSettingsView::browseDefaultFolder);
    const std::optional<QString> path = defaultFolderPath(m_settings);
    if (!path) {
        m_folderRows->addWidget(
            SettingsCaption::create(L10n::f(QStringLiteral("settings.default_folder.none_set")), card));
        m_folderRows->addWidget(browse, 0, Qt::AlignLeft);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("defaultFolderSymbol"));
    icon->setPixmap(PreferencesIcon::tinted(QStringLiteral("house.fill"), PreferencesIcon::blue, 12));
    auto* label = SettingsCaption::create(QString(), card);
    label->setWordWrap(false);
    // Cut in the middle at 240 pixels, so the start of the path and the folder's own name remain;
    // the tooltip has the whole path. The label is made empty first because its font is needed for
    // measuring.
    label->setText(label->fontMetrics().elidedText(QDir::toNativeSeparators(*path), Qt::ElideMiddle, 240));
    label->setToolTip(*path);
    row->addWidget(icon);
    row->addWidget(label, 1);
    m_folderRows->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* remove = new QPushButton(L10n::f(QStringLiteral("settings.default_folder.remove")), card);
    remove->setFlat(true);
    remove->setAutoDefault(false);
    remove->setStyleSheet(QStringLiteral("color: #d70015;"));
    connect(remove, &QPushButton::clicked, this,
            [this] { m_settings.setDefaultWorkspaceFolderBookmark(std::nullopt); });
    buttons->addWidget(browse);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    m_folderRows->addLayout(buttons);
}

// --- Updates

QWidget* AdvancedSettingsView::makeUpdatesCard()
{
    auto* card = new AdvancedCard(L10n::f(QStringLiteral("views.preferencesview.updates")), this);
    QVBoxLayout* content = card->contentLayout();
    m_autoCheck = new QCheckBox(L10n::f(QStringLiteral("views.preferencesview.updates.auto_check")), card);
    // The configuration is stored as a whole. This handler and the two like it below read the
    // current one, change their own field and write it back, so the other fields keep their
    // values.
    connect(m_autoCheck, &QCheckBox::toggled, this, [this](bool on) {
        UpdateConfig config = m_settings.updateConfig();
        config.enabled = on;
        m_settings.setUpdateConfig(config);
    });
    content->addWidget(m_autoCheck);
    m_startup = new QCheckBox(L10n::f(QStringLiteral("views.preferencesview.updates.check_on_startup")), card);
    connect(m_startup, &QCheckBox::toggled, this, [this](bool on) {
        UpdateConfig config = m_settings.updateConfig();
        config.checkOnStartup = on;
        m_settings.setUpdateConfig(config);
    });
    content->addWidget(m_startup);
    m_intervalRow = new QWidget(card);
    auto* intervalLayout = new QHBoxLayout(m_intervalRow);
    intervalLayout->setContentsMargins(0, 0, 0, 0);
    auto* intervalLabel = new QLabel(L10n::f(QStringLiteral("views.preferencesview.updates.check_interval")), card);
    QList<CompactMenuPicker::Option> options;
    for (const auto& [hours, label] : checkIntervals())
        options.append({QVariant::fromValue(hours), label});
    m_interval = new CompactMenuPicker(options, QVariant::fromValue(m_settings.updateConfig().checkIntervalHours),
                                       m_intervalRow);
    m_interval->setAccessibleName(intervalLabel->text());
    connect(m_interval, &CompactMenuPicker::chosen, this, [this](const QVariant& hours) {
        UpdateConfig config = m_settings.updateConfig();
        config.checkIntervalHours = hours.toLongLong();
        m_settings.setUpdateConfig(config);
    });
    // Adding the label to this layout also moves it from the card to m_intervalRow, so it is
    // hidden together with the picker.
    intervalLayout->addWidget(intervalLabel);
    intervalLayout->addWidget(m_interval);
    intervalLayout->addStretch(1);
    content->addWidget(m_intervalRow);
    content->addWidget(divider(card));

    auto* row = new QHBoxLayout;
    m_indicator = new UpdateStatusIndicator(m_updater.state(), card);
    m_indicator->follow(m_updater);
    m_checkNow = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.updates.check_now")), card);
    m_checkNow->setAutoDefault(false);
    connect(m_checkNow, &QPushButton::clicked, this, [this] { m_updater.checkForUpdates(true, false, window()); });
    row->addWidget(m_indicator, 1);
    row->addWidget(m_checkNow);
    content->addLayout(row);
    return card;
}

// The button is off while a check runs, so a second one cannot be started with it.
void AdvancedSettingsView::refreshUpdater()
{
    m_checkNow->setEnabled(m_updater.state().kind() != UpdateState::Kind::checking);
}

// Runs after a change made by these controls too, so it must not set off their handlers: a write
// from here would raise the change signal again.
void AdvancedSettingsView::refresh()
{
    const auto check = [](QCheckBox* box, bool on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    };
    check(m_autocomplete, m_settings.enableAutocomplete());
    {
        const QSignalBlocker blocker(m_debounce);
        // Rounds to the nearest half second, and the slider limits it to 1 to 10: a stored 1.3 s
        // gives 2.6 and so position 3. The blocker keeps that 1.5 s from being written over the
        // 1.3 s, and the label below shows the stored value.
        m_debounce->setValue(static_cast<int>(std::lround(m_settings.autocompleteDebounceSeconds() * debounceScale)));
    }
    m_debounceValue->setText(debounceText(m_settings.autocompleteDebounceSeconds()));
    check(m_markdown, m_settings.isDefaultAppForMarkdown());
    check(m_text, m_settings.isDefaultAppForText());
    // A mode outside the list gives index -1, for which the group has no button, and the choice
    // stays as it was.
    if (QAbstractButton* mode =
            m_dropMode->button(static_cast<int>(allCases<DropFileMode>().indexOf(m_settings.dropFileMode())))) {
        const QSignalBlocker blocker(m_dropMode);
        mode->setChecked(true);
    }
    const UpdateConfig& config = m_settings.updateConfig();
    check(m_autoCheck, config.enabled);
    check(m_startup, config.checkOnStartup);
    // With automatic checks off, the two finer options vanish but keep their stored values.
    m_startup->setVisible(config.enabled);
    m_intervalRow->setVisible(config.enabled);
    // setSelection() does not emit chosen(), so no blocker is needed. A stored interval outside
    // the choices, such as 48 hours, shows no label and stays stored.
    m_interval->setSelection(QVariant::fromValue(config.checkIntervalHours));
}
