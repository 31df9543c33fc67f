/*
 * Draws the updater's current state as one pane and turns its buttons into calls on the checker,
 * the downloader and the installer. A state change leads to rebuild(), which replaces the whole
 * pane, except that progress during a download only refreshes the bar and the byte counts. The
 * build functions fill m_pane, so rebuild() has to create it before calling them. Leaving the pane
 * goes through the dismiss callback given by the owner, and an accepted update goes through
 * downloadAndInstall().
 */
#include "updatedialogview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/infoplist.h"
#include "releasenotes.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/localizedformatters.h"
#include "updatechecker.h"
#include "updatedownloader.h"
#include "updateinstaller.h"
#include "updatesymbols.h"

namespace {

// A pane's large symbol, in the accent colour unless another is given.
QLabel* symbolLabel(const QString& symbol, QWidget* parent, const QColor& color = {})
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("symbol"));
    // A default-made QColor is invalid, which is how a caller asks for the accent colour.
    const QColor ink = color.isValid() ? color : UpdateSymbols::accent(parent->palette());
    label->setPixmap(UpdateSymbols::tinted(symbol, ink, 48).pixmap(48, 48));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* titleLabel(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("title"));
    // Titles carry the version the update server names: never read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Scaled from the label's own font, so it follows the user's setting: 10 points become 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* secondaryLabel(const QString& message, QWidget* parent)
{
    auto* label = new QLabel(message, parent);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // Keeps short messages in a narrow centred column; buildError() lifts this limit for its own
    // message.
    label->setMaximumWidth(360);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton* button(const QString& label, const QString& name, QWidget* parent, bool prominent = false)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setDefault(prominent);
    // Push buttons in a dialog are auto-default unless told otherwise, and would take over the
    // Enter key on gaining focus. Turning it off leaves Enter to the prominent one.
    b->setAutoDefault(prominent);
    return b;
}

QString closeText()
{
    return L10n::f(QStringLiteral("views.update.close"));
}

} // namespace

UpdateDialogView::UpdateDialogView(UpdateChecker& checker, UpdateDownloader& downloader, UpdateInstaller& installer,
                                   std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_checker(checker)
    , m_downloader(downloader)
    , m_installer(installer)
    , m_dismiss(std::move(dismiss))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    // The state comes from the checker inside rebuild(), so the signal's argument is not needed.
    connect(&m_checker, &UpdateChecker::stateChanged, this, [this] { rebuild(); });
    // The pane words its texts as it is built: a language switch builds it again.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] {
        // Without clearing this, a language switch during a download would take the shortcut in
        // rebuild() and change only the numbers, leaving title and button in the old language.
        m_built = false;
        rebuild();
    });
    // The view is made while a state is already published, so the first pane is built here rather
    // than at the next change.
    rebuild();
}

int UpdateDialogView::heightFor(const UpdateState& state)
{
    // The container sizes the sheet with these heights. For an error the value is a minimum, since
    // the container raises it for a long message.
    switch (state.kind()) {
    case UpdateState::Kind::updateAvailable: return 420;
    case UpdateState::Kind::downloading:
    case UpdateState::Kind::verifying:
    case UpdateState::Kind::installing: return 300;
    case UpdateState::Kind::error:
    case UpdateState::Kind::noUpdate: return 280;
    case UpdateState::Kind::idle:
    case UpdateState::Kind::checking: return 200;
    }
    return 200;
}

QString UpdateDialogView::byteCount(qint64 bytes)
{
    // SI units count in thousands with one decimal, so 12345678 bytes read as 12.3 MB in English.
    // Negative counts are shown as zero.
    return LocalizedFormatters::overrideLocale().formattedDataSize(qMax<qint64>(0, bytes), 1,
                                                                   QLocale::DataSizeSIFormat);
}

double UpdateDialogView::downloadFraction(const DownloadProgress& progress)
{
    // A total of zero or less means there is nothing to divide by, and the bar stays empty.
    if (progress.totalBytes < 1)
        return 0.0;
    // 30 of 120 bytes give 0.25; 130 of 120 are held at 1.0, so the bar never gets a value beyond
    // its range.
    return qMin(1.0, double(progress.bytesDownloaded) / double(progress.totalBytes));
}

void UpdateDialogView::rebuild()
{
    const UpdateState& state = m_checker.state();
    // Progress can arrive many times a second. Rebuilding each time would replace the cancel
    // button between press and release and lose the click, so a download pane that is already up
    // is kept.
    if (m_built && state.kind() == UpdateState::Kind::downloading && m_shownKind == UpdateState::Kind::downloading) {
        updateDownloadNumbers(*state.downloadProgress());
        return;
    }
    m_built = true;
    m_shownKind = state.kind();
    if (m_pane) {
        // A button of the old pane may be the one whose click changed the state.
        m_layout->removeWidget(m_pane);
        // Deletion waits for the event loop, so the old pane is hidden at once; otherwise it would
        // be seen together with the new one.
        m_pane->hide();
        m_pane->deleteLater();
    }
    // These point into the old pane. Clearing them here means they are set only while a download
    // pane is the current one.
    m_bar = nullptr;
    m_doneLabel = m_totalLabel = nullptr;
    m_pane = new QWidget(this);
    m_layout->addWidget(m_pane);

    // The dereferences below rely on each kind carrying its own data: an offer, a progress or an
    // error.
    switch (state.kind()) {
    case UpdateState::Kind::updateAvailable: buildUpdateAvailable(*state.updateResult()); break;
    case UpdateState::Kind::downloading: buildDownloading(*state.downloadProgress()); break;
    case UpdateState::Kind::verifying:
        buildStatus(QStringLiteral("shield.checkerboard"), L10n::f(QStringLiteral("views.update.verifying_title")),
                    L10n::f(QStringLiteral("views.update.verifying_message")), false);
        break;
    case UpdateState::Kind::installing:
        buildStatus(QStringLiteral("arrow.down.circle.fill"), L10n::f(QStringLiteral("views.update.installing_title")),
                    L10n::f(QStringLiteral("views.update.installing_message")), false);
        break;
    case UpdateState::Kind::noUpdate: {
        const QString version =
            InfoPlist::nonEmptyString(InfoPlist::dictionary(), QStringLiteral("CFBundleShortVersionString"))
                .value_or(QStringLiteral("1.0"));
        buildStatus(QStringLiteral("checkmark.circle.fill"), L10n::f(QStringLiteral("views.update.up_to_date_title")),
                    L10n::f(QStringLiteral("views.update.up_to_date_message"), {version}), true);
        break;
    }
    case UpdateState::Kind::error: buildError(*state.updateError()); break;
    // Both leave an empty pane: idle normally closes the sheet, and checking lasts only until the
    // answer replaces it.
    case UpdateState::Kind::idle:
    case UpdateState::Kind::checking: break;
    }
    // A widget added to a parent that is already visible stays hidden until shown. The signal
    // follows once the pane is complete.
    m_pane->show();
    emit paneChanged();
}

void UpdateDialogView::buildUpdateAvailable(const UpdateResult& result)
{
    auto* column = new QVBoxLayout(m_pane);
    column->setSpacing(20);
    column->addWidget(symbolLabel(QStringLiteral("arrow.down.circle.fill"), m_pane));

    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    const QString version = result.version.value_or(QString());
    heading->addWidget(titleLabel(L10n::f(QStringLiteral("views.update.available_title"), {version}), m_pane));
    // A flag the server left out counts as not mandatory.
    const bool mandatory = result.mandatory.value_or(false);
    if (mandatory) {
        auto* notice = new QLabel(L10n::f(QStringLiteral("views.update.mandatory_notice")), m_pane);
        notice->setObjectName(QStringLiteral("mandatoryNotice"));
        notice->setStyleSheet(QStringLiteral("color: #e67e00;"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        heading->addWidget(notice);
    }
    column->addLayout(heading);

    // Missing and empty notes are treated alike: no heading and no empty box.
    if (result.releaseNotes && !result.releaseNotes->isEmpty()) {
        auto* whatsNew = new QLabel(L10n::f(QStringLiteral("views.update.whats_new")), m_pane);
        whatsNew->setObjectName(QStringLiteral("whatsNew"));
        QFont font = whatsNew->font();
        font.setWeight(QFont::DemiBold);
        whatsNew->setFont(font);
        auto* box = new QScrollArea(m_pane);
        box->setObjectName(QStringLiteral("releaseNotes"));
        box->setMaximumHeight(160);
        // Lets the rows take the box's width, so that long lines wrap instead of running out
        // sideways.
        box->setWidgetResizable(true);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* rows = new QWidget(box);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(10, 10, 10, 10);
        rowsLayout->setSpacing(6);
        // Each string the parser returns becomes a row of its own, with the bullet held at the top
        // so that it stays beside the first line of a wrapped text.
        for (const QString& line : ReleaseNotes::parse(*result.releaseNotes)) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* bullet = new QLabel(QStringLiteral("•"), rows);
            bullet->setForegroundRole(QPalette::Highlight);
            auto* lineLabel = new QLabel(line, rows);
            lineLabel->setObjectName(QStringLiteral("releaseNoteLine"));
            lineLabel->setWordWrap(true);
            // The notes come from the server, so tags in them are shown as written, as with the
            // title.
            lineLabel->setTextFormat(Qt::PlainText);
            row->addWidget(bullet, 0, Qt::AlignTop);
            row->addWidget(lineLabel, 1, Qt::AlignTop);
            rowsLayout->addLayout(row);
        }
        // Takes up the spare height, so a few short notes stay at the top instead of spreading
        // over the box.
        rowsLayout->addStretch();
        box->setWidget(rows);
        auto* notes = new QVBoxLayout;
        notes->setSpacing(6);
        notes->addWidget(whatsNew);
        notes->addWidget(box);
        column->addLayout(notes);
    }

    if (result.fileSize) {
        auto* size = new QLabel(L10n::f(QStringLiteral("views.update.size"), {byteCount(*result.fileSize)}), m_pane);
        size->setObjectName(QStringLiteral("fileSize"));
        size->setForegroundRole(QPalette::PlaceholderText);
        size->setAlignment(Qt::AlignCenter);
        column->addWidget(size);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    // A mandatory update offers neither button, in step with the container's userMayClose(), which
    // then refuses Escape and the window's close button.
    if (!mandatory) {
        auto* skip = button(L10n::f(QStringLiteral("views.update.skip")), QStringLiteral("skipButton"), m_pane);
        auto* later = button(L10n::f(QStringLiteral("views.update.later")), QStringLiteral("laterButton"), m_pane);
        // Both buttons lead to the same putOff(); they differ only in their wording.
        connect(skip, &QPushButton::clicked, this, &UpdateDialogView::putOff);
        connect(later, &QPushButton::clicked, this, &UpdateDialogView::putOff);
        buttons->addWidget(skip);
        buttons->addWidget(later);
    }
    auto* install = button(L10n::f(QStringLiteral("views.update.download_and_install")),
                           QStringLiteral("downloadButton"), m_pane, true);
    // The signal reports changes only, so the present value is read once here. The connection
    // below has the button as its context and ends when the pane is deleted.
    install->setEnabled(!m_downloader.isDownloading());
    connect(&m_downloader, &UpdateDownloader::isDownloadingChanged, install,
            [install](bool downloading) { install->setEnabled(!downloading); });
    // The offer is captured by value, because the reference points into the checker's state, which
    // is replaced as soon as the state moves on.
    connect(install, &QPushButton::clicked, this, [this, result] { downloadAndInstall(result); });
    buttons->addWidget(install);
    buttons->addStretch();
    column->addLayout(buttons);
}

void UpdateDialogView::buildDownloading(const DownloadProgress& progress)
{
    auto* column = new QVBoxLayout(m_pane);
    column->setSpacing(24);
    column->addStretch();
    column->addWidget(symbolLabel(QStringLiteral("arrow.down.circle"), m_pane));
    column->addWidget(titleLabel(L10n::f(QStringLiteral("views.update.downloading_title")), m_pane));
    auto* numbers = new QVBoxLayout;
    numbers->setSpacing(8);
    m_bar = new QProgressBar(m_pane);
    m_bar->setObjectName(QStringLiteral("downloadBar"));
    // A thousand steps move the bar by tenths of a percent, finer than whole percentages on a bar
    // 320 pixels wide.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(320);
    auto* row = new QHBoxLayout;
    m_doneLabel = new QLabel(m_pane);
    m_doneLabel->setObjectName(QStringLiteral("bytesDownloaded"));
    m_totalLabel = new QLabel(m_pane);
    m_totalLabel->setObjectName(QStringLiteral("totalBytes"));
    for (QLabel* l : {m_doneLabel, m_totalLabel})
        l->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_doneLabel);
    row->addStretch();
    row->addWidget(m_totalLabel);
    auto* rowHolder = new QWidget(m_pane);
    // As wide as the bar, so that the two counts line up with its ends.
    rowHolder->setFixedWidth(320);
    rowHolder->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    numbers->addWidget(m_bar, 0, Qt::AlignHCenter);
    numbers->addWidget(rowHolder, 0, Qt::AlignHCenter);
    column->addLayout(numbers);
    auto* cancel = button(L10n::f(QStringLiteral("views.update.cancel")), QStringLiteral("cancelButton"), m_pane);
    // Uses the plain cancel, not the quiet one that putOff() uses when the sheet is being left.
    connect(cancel, &QPushButton::clicked, this, [this] { m_downloader.cancelDownload(); });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addStretch();
    // Fills the new bar and labels at once, so the pane does not stay blank until the next
    // progress.
    updateDownloadNumbers(progress);
}

void UpdateDialogView::updateDownloadNumbers(const DownloadProgress& progress)
{
    // The bar and both labels are made and cleared together, so testing the bar covers all three.
    if (!m_bar)
        return;
    // The fraction is cut, not rounded: 0.3337 gives 333, and the bar is full only when all bytes
    // have arrived.
    m_bar->setValue(int(downloadFraction(progress) * 1000.0));
    m_doneLabel->setText(byteCount(progress.bytesDownloaded));
    m_totalLabel->setText(byteCount(progress.totalBytes));
}

// Serves the panes that have only a symbol, a title and a message. Verifying and installing pass
// false and offer no button; "up to date" passes true.
void UpdateDialogView::buildStatus(const QString& symbol, const QString& title, const QString& message,
                                   bool closeButton)
{
    auto* column = new QVBoxLayout(m_pane);
    column->setSpacing(20);
    column->addStretch();
    column->addWidget(symbolLabel(symbol, m_pane));
    column->addWidget(titleLabel(title, m_pane));
    column->addWidget(secondaryLabel(message, m_pane), 0, Qt::AlignHCenter);
    if (closeButton) {
        auto* close = button(closeText(), QStringLiteral("closeButton"), m_pane, true);
        // Leaves the state alone: the container closes the sheet in the callback, and its
        // sheetDismissed() then sets idle.
        connect(close, &QPushButton::clicked, this, [this] {
            if (m_dismiss)
                m_dismiss();
        });
        column->addWidget(close, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

void UpdateDialogView::buildError(const UpdateState::UpdateError& error)
{
    auto* column = new QVBoxLayout(m_pane);
    column->setSpacing(20);
    column->addStretch();
    column->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), m_pane, UpdateSymbols::orange));
    column->addWidget(titleLabel(L10n::f(QStringLiteral("views.update.error_title")), m_pane));
    // The message takes the pane's width (its lines centred), so that the layout asks it
    // for its height at the width it is really given and no line is cut.
    QLabel* message = secondaryLabel(error.errorDescription(), m_pane);
    message->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto* close = button(closeText(), QStringLiteral("closeButton"), m_pane);
    connect(close, &QPushButton::clicked, this, [this] {
        // With the container listening, idle already closes the sheet, and the callback then finds
        // nothing left to close. The pane with this button is deleted later, so the rest of the
        // handler can still run.
        m_checker.setState(UpdateState::idle());
        if (m_dismiss)
            m_dismiss();
    });
    buttons->addWidget(close);
    // A check refused for coming too soon offers only the close button.
    if (error.kind() != UpdateState::UpdateError::Kind::rateLimited) {
        auto* retry =
            button(L10n::f(QStringLiteral("views.update.try_again")), QStringLiteral("retryButton"), m_pane, true);
        // Forced, because the failed check has already stamped its date and the interval would
        // refuse another. Not silent, so that a second failure is shown too. No window is passed;
        // the open sheet is what presenter() finds first.
        connect(retry, &QPushButton::clicked, this, [this] { m_checker.checkForUpdates(true, false); });
        buttons->addWidget(retry);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
}

void UpdateDialogView::putOff()
{
    // Putting the update off also stops its transfer, which ends without an error.
    if (m_downloader.isDownloading())
        m_downloader.cancelDownloadQuietly();
    // Set after the transfer has been told to stop, so idle is the state this method leaves
    // behind. In the container it also closes the sheet, before the callback is reached.
    m_checker.setState(UpdateState::idle());
    if (m_dismiss)
        m_dismiss();
}

void UpdateDialogView::downloadAndInstall(const UpdateResult& result)
{
    UpdateInstaller* installer = &m_installer;
    // The callback holds its own copy of the checksum and the installer's address, but not this
    // view, so it does not depend on the view when the download ends.
    const std::optional<QString> checksum = result.checksumSha256;
    m_downloader.downloadUpdate(result, installer, [installer, checksum](std::optional<QString> file) {
        // Without a file nothing is installed. A checksum the server left out is handed on as
        // absent, for the installer to deal with.
        if (file)
            installer->installUpdate(*file, checksum);
    });
}
