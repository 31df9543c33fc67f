/*
 * Shows the account connection as a fixed header and footer around a scroll area whose content is
 * thrown away and built again on every change. Signals from the connection go through
 * scheduleRebuild(), which folds a burst of them into one rebuild(); that picks the view for the
 * current state and, when connected, adds the usage section. Pointers to widgets inside the
 * content are therefore short-lived. The avatar picture, its address and its running reply are
 * members that outlast a rebuild, so the picture is not fetched again each time. Dialogs are
 * children of the view rather than of the content, so they stay open across rebuilds.
 */
#include "tessaramindstatusview.h"

#include "accountkeydialog.h"
#include "cloudlog.h"
#include "cloudviewstyle.h"
#include "foundation/isolatedtext.h"
#include "http/httpaccess.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/localizedformatters.h"
#include "tessaramindstatuspresentation.h"
#include "topupsheetview.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace CloudViewStyle;

namespace {

constexpr int avatarSize = 48;

// Looks a text up under this view's own prefix: key("close") asks for
// "views.preferences.tessaramindstatusview.close". Texts that belong to other views, such as the
// top-up title, have to call L10n::f with their full key.
QString key(const char* name)
{
    return L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.") + QLatin1String(name));
}

QPushButton* makeButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // Inside a dialog, an auto-default button takes over the Enter key while it has focus.
    // Switching that off leaves Enter with the footer's Close button, which is set as the default.
    b->setAutoDefault(false);
    return b;
}

// The borderless column of one state's view.
QVBoxLayout* stateColumn(QWidget* view, int spacing)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A state's first row: its symbol and its title, left-aligned.
void addHeaderRow(QVBoxLayout* column, QWidget* symbol, QLabel* title)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(symbol);
    row->addWidget(title);
    row->addStretch(1);
    column->addLayout(row);
}

// Scales the picture until its shorter side fills the frame, centres it and cuts it to a circle.
// The result is always avatarSize square, whatever the shape of the source.
QPixmap circled(const QPixmap& source)
{
    QPixmap round(avatarSize, avatarSize);
    // A new pixmap starts with undefined pixels. The fill clears them and keeps the corners
    // outside the circle see-through.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, avatarSize, avatarSize);
    painter.setClipPath(clip);
    // Filled into the frame, keeping its aspect ratio.
    const QPixmap scaled =
        source.scaled(avatarSize, avatarSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The longer side overhangs equally at both ends. A 200 x 100 picture is scaled to 96 x 48 and
    // drawn at x = (48 - 96) / 2 = -24, y = 0, so its middle 48 columns show.
    painter.drawPixmap((avatarSize - scaled.width()) / 2, (avatarSize - scaled.height()) / 2, scaled);
    return round;
}

} // namespace

TessaramindStatusView::TessaramindStatusView(TessaramindService& service, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("tessaramindStatusView"));
    // Only a default: presentTopUp() looks the member up at the moment an address is opened, so a
    // replacement set after construction still takes effect.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    setMinimumSize(480, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(12);
    header->addWidget(symbol(QStringLiteral("cloud.fill"), 24, blue, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("Tessaramind"), sizedFont(this, 13, true), this));
    m_subtitle = secondaryLabel(key("pro_header_subtitle"), sizedFont(this, 10), this);
    m_subtitle->setObjectName(QStringLiteral("statusSubtitle"));
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_headerClose = new QToolButton(this);
    m_headerClose->setObjectName(QStringLiteral("statusHeaderClose"));
    m_headerClose->setAutoRaise(true);
    m_headerClose->setIcon(IconTable::tinted(QStringLiteral("xmark.circle.fill"), secondary(this), 18));
    m_headerClose->setIconSize(QSize(18, 18));
    m_headerClose->setToolTip(key("close"));
    connect(m_headerClose, &QToolButton::clicked, this, &TessaramindStatusView::dismiss);
    header->addWidget(m_headerClose);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    m_scroll = new QScrollArea(this);
    // Makes the content follow the width of the viewport, which the word-wrapped labels need in
    // order to break their lines instead of widening the page.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->addStretch(1);
    m_closeButton = new QPushButton(key("close"), this);
    m_closeButton->setObjectName(QStringLiteral("statusClose"));
    m_closeButton->setDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, &TessaramindStatusView::dismiss);
    footer->addWidget(m_closeButton);
    layout->addLayout(footer);

    PlatformConnection& connection = m_service.connection();
    // Three signals share one slot because the view does not care which part changed: rebuild()
    // reads state, user and quota afresh. They go through scheduleRebuild() and never straight to
    // rebuild(), since a signal may be raised from inside a button's click.
    connect(&connection, &PlatformConnection::connectionStateChanged, this, &TessaramindStatusView::scheduleRebuild);
    connect(&connection, &PlatformConnection::userChanged, this, &TessaramindStatusView::scheduleRebuild);
    connect(&connection, &PlatformConnection::quotaChanged, this, &TessaramindStatusView::scheduleRebuild);
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &TessaramindStatusView::retranslate);
    // Fills the scroll area directly, so the view has content before the first signal arrives. It
    // has to come after m_scroll is created.
    rebuild();
}

// Header, footer and open dialogs lie outside the scroll content, so rebuild() does not reach them
// and their texts are set one by one here. A text added to one of those places needs a line here
// as well.
void TessaramindStatusView::retranslate()
{
    m_subtitle->setText(key("pro_header_subtitle"));
    m_headerClose->setToolTip(key("close"));
    m_closeButton->setText(key("close"));
    // The sections word their texts as they are built.
    rebuild();
    // The pointer turns null by itself once the box has closed and been deleted, so only an open
    // box is worded again.
    if (m_disconnectBox)
        wordDisconnectBox(*m_disconnectBox);
    // The top-up sheet words itself; its frame is this view's.
    if (m_topUpSheet && m_topUpSheet->parentWidget())
        m_topUpSheet->parentWidget()->setWindowTitle(L10n::f(QStringLiteral("views.topup.title")));
}

// Used both when the box is first built and when the language changes while it is open. It finds
// the buttons by object name, so confirmDisconnect() must have named them before calling; a button
// that is not found keeps its old text.
void TessaramindStatusView::wordDisconnectBox(QMessageBox& box)
{
    box.setWindowTitle(key("disconnect"));
    box.setText(IsolatedText::sentence(key("disconnect")));
    box.setInformativeText(IsolatedText::sentence(key("disconnect_confirm_message")));
    if (auto* confirm = box.findChild<QPushButton*>(QStringLiteral("confirmDisconnect")))
        confirm->setText(key("disconnect"));
    if (auto* cancel = box.findChild<QPushButton*>(QStringLiteral("cancelDisconnect")))
        cancel->setText(L10n::f(QStringLiteral("views.contentview.cancel")));
}

TessaramindStatusView::~TessaramindStatusView()
{
    // Done in the destructor's body, while the members still exist: if abort() raises finished at
    // once, the handler connected in loadAvatar() still finds a valid view.
    if (m_avatarReply)
        m_avatarReply->abort();
}

void TessaramindStatusView::showEvent(QShowEvent* event)
{
    // Qt also sends a show event when a minimised window is restored, so that asks the service to
    // connect again too.
    QWidget::showEvent(event);
    // Every appearance connects anew; the outcome shows through the client's state.
    m_service.connect();
}

void TessaramindStatusView::dismiss()
{
    // Calling an empty std::function throws, so a view without a presenter simply ignores its
    // close buttons.
    if (onDismiss)
        onDismiss();
}

// The client publishes state, user and quota one after another, and a button may be
// what caused the change: the view is rebuilt once, after the event that changed it.
void TessaramindStatusView::scheduleRebuild()
{
    // A rebuild that is already waiting will read the latest state when it runs, so further
    // requests can be dropped.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // A zero timer runs from the event loop, once the current handlers have returned. Rebuilding
    // at once could delete the very button whose clicked signal is still being delivered. With
    // this as the context, the timer does nothing if the view is gone by then.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled while it runs schedules another
        // one instead of being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

// Builds a complete new content widget first and only then swaps it in. The builders point the
// members at the new widgets before the old ones are deleted, and members they did not set turn
// null with the old content. After a change from connected to error, for example,
// disconnectButton() returns null and tryAgainButton() the new button.
void TessaramindStatusView::rebuild()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);
    const PlatformConnection& connection = m_service.connection();
    const PlatformConnectionState state = connection.connectionState();
    using Kind = PlatformConnectionState::Kind;
    switch (state.kind) {
    case Kind::disconnected:
        m_section = Section::disconnected;
        column->addWidget(disconnectedView(content));
        break;
    case Kind::connecting:
        m_section = Section::connecting;
        column->addWidget(connectingView(content));
        break;
    case Kind::connected:
    // A quota warning gets no view of its own; the tint of the usage bars carries the warning.
    case Kind::quotaWarning:
        m_section = Section::connected;
        column->addWidget(connectedView(content));
        // The quota may still be missing while connected. Then only the account rows are shown,
        // and quotaChanged brings the usage section in later.
        if (const auto quota = connection.quota()) {
            column->addWidget(divider(content));
            column->addWidget(quotaSection(*quota, content));
        }
        break;
    case Kind::error:
        m_section = Section::error;
        column->addWidget(errorView(content));
        break;
    }
    // Takes up the spare height, so the sections stay at the top instead of spreading out.
    column->addStretch(1);
    m_scroll->setWidget(content); // deletes the previous content
}

// The only state that offers nothing but the key dialog: connecting begins there, once the dialog
// has been accepted.
QWidget* TessaramindStatusView::disconnectedView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    QVBoxLayout* column = stateColumn(view, 12);
    QLabel* title = secondaryLabel(key("disconnected"), sizedFont(this, 13, true), view);
    addHeaderRow(column, symbol(QStringLiteral("xmark.circle.fill"), 16, grey, view), title);
    m_connectButton = makeButton(key("connect_to_tessaramind"), QStringLiteral("statusConnect"), view);
    connect(m_connectButton, &QPushButton::clicked, this, &TessaramindStatusView::presentConnectDialog);
    column->addWidget(m_connectButton, 0, Qt::AlignLeft);
    return view;
}

QWidget* TessaramindStatusView::connectingView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* spinner = new QProgressBar(view);
    // An empty range turns the bar into a busy indicator, as the progress of connecting is not
    // known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    row->addWidget(spinner);
    row->addWidget(secondaryLabel(key("connecting_to_tessaramind"), sizedFont(this, 12), view));
    row->addStretch(1);
    return view;
}

// The user record can be missing although the connection stands. The view then shows the fallback
// name, the free badge and the person symbol, and leaves the renewal row out.
QWidget* TessaramindStatusView::connectedView(QWidget* parent)
{
    const std::optional<TessaramindUser> user = m_service.connection().user();
    auto* view = new QWidget(parent);
    QVBoxLayout* column = stateColumn(view, 16);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_avatar = makeAvatar(view);
    row->addWidget(m_avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_nameLabel = label(accountName(user), sizedFont(this, 13, true), view);
    m_nameLabel->setObjectName(QStringLiteral("statusAccountName"));
    names->addWidget(m_nameLabel);
    const PlanTier tier = user ? user->tier : PlanTier::basic;
    // Without a user the tier counts as basic, so the grey here matches the free label that
    // tierLabel() returns in the same case.
    const QColor tierColor = tier == PlanTier::pro ? orange : tier == PlanTier::plus ? purple : grey;
    m_tierBadge = badge(tierLabel(user), tierColor, view);
    m_tierBadge->setObjectName(QStringLiteral("statusTier"));
    names->addWidget(m_tierBadge, 0, Qt::AlignLeft);
    row->addLayout(names);
    row->addStretch(1);
    m_disconnectButton = makeButton(key("disconnect"), QStringLiteral("statusDisconnect"), view);
    m_disconnectButton->setFlat(true);
    m_disconnectButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
    connect(m_disconnectButton, &QPushButton::clicked, this, &TessaramindStatusView::confirmDisconnect);
    row->addWidget(m_disconnectButton);
    column->addLayout(row);
    // Without an expiry date no row is built, and m_renewalLabel turns null when the previous
    // content is deleted.
    if (user && user->expiresAt) {
        auto* renewal = new QHBoxLayout;
        renewal->setSpacing(6);
        renewal->addWidget(symbol(QStringLiteral("calendar"), 12, secondary(view), view));
        m_renewalLabel =
            secondaryLabel(L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.renews"),
                                   {FormatArg(LocalizedFormatters::formatDateTimeMedium(*user->expiresAt))}),
                           sizedFont(this, 10), view);
        m_renewalLabel->setObjectName(QStringLiteral("statusRenewal"));
        renewal->addWidget(m_renewalLabel);
        renewal->addStretch(1);
        column->addLayout(renewal);
    }
    // Comes after makeAvatar(), because the reply's handler writes the picture into whatever
    // m_avatar points at. If the address has not changed and its picture is loaded or on its way,
    // the call returns at once.
    loadAvatar(user ? user->avatarUrl : std::nullopt);
    return view;
}

// Offers two ways out: Try Again connects straight away, while Reconnect opens the key dialog
// first and connects only after it is accepted.
QWidget* TessaramindStatusView::errorView(QWidget* parent)
{
    // Copied, so the texts below all describe the same error even if the connection moves on.
    const TessaramindError error = m_service.connection().connectionState().error;
    auto* view = new QWidget(parent);
    QVBoxLayout* column = stateColumn(view, 12);
    QLabel* title = label(key("connection_error"), sizedFont(this, 13, true), view);
    addHeaderRow(column, symbol(QStringLiteral("exclamationmark.triangle.fill"), 16, orange, view), title);
    m_errorMessage = secondaryLabel(error.userMessage(), sizedFont(this, 12), view);
    m_errorMessage->setObjectName(QStringLiteral("statusErrorMessage"));
    m_errorMessage->setWordWrap(true);
    column->addWidget(m_errorMessage);
    m_errorCode =
        secondaryLabel(L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.error_code"), {error.code()}),
                       sizedFont(this, 9), view);
    m_errorCode->setObjectName(QStringLiteral("statusErrorCode"));
    column->addWidget(m_errorCode);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_tryAgainButton = makeButton(key("try_again"), QStringLiteral("statusTryAgain"), view);
    // The service may change state during this call; the delayed rebuild keeps this button alive
    // until its click has been handled.
    connect(m_tryAgainButton, &QPushButton::clicked, this, [this] { m_service.connect(); });
    buttons->addWidget(m_tryAgainButton);
    m_reconnectButton = makeButton(key("reconnect"), QStringLiteral("statusReconnect"), view);
    connect(m_reconnectButton, &QPushButton::clicked, this, &TessaramindStatusView::presentConnectDialog);
    buttons->addWidget(m_reconnectButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return view;
}

// Builds the request block, and the monthly token block only if the quota carries one. The quota
// reference is used only during the call: no connection made here captures it, and presentTopUp()
// reads the quota again for itself.
QWidget* TessaramindStatusView::quotaSection(const QuotaInfo& quota, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("statusUsage"));
    m_usage = section;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(label(key("usage_this_month"), sizedFont(this, 13, true), section));

    auto* requests = new QVBoxLayout;
    requests->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(label(L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.ai_requests")),
                         sizedFont(this, 11), section));
    row->addStretch(1);
    QLabel* counts = secondaryLabel(QString::number(quota.used) + QStringLiteral(" / ") + QString::number(quota.limit),
                                    sizedFont(this, 10), section);
    counts->setObjectName(QStringLiteral("statusRequestCounts"));
    row->addWidget(counts);
    requests->addLayout(row);
    // The comparison is strict: with a limit of 100, 80 used requests stay blue and 81 turn
    // orange. With a limit of 0, the first used request already turns the bar orange.
    const bool high = double(quota.used) > 0.8 * double(quota.limit);
    m_requestsBar = progressBar(quota.used, quota.limit, high ? orange : blue, section);
    m_requestsBar->setObjectName(QStringLiteral("statusRequestsBar"));
    requests->addWidget(m_requestsBar);
    if (quota.resetsAt)
        requests->addWidget(
            secondaryLabel(L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.requests_reset"),
                                   {LocalizedFormatters::formatDateTimeMedium(*quota.resetsAt)}),
                           sizedFont(this, 10), section));
    column->addLayout(requests);

    // Without this block there is no token bar and no top-up button either, since the button sits
    // inside it.
    if (quota.aiTokensMonthly) {
        const MonthlyTokenQuota& monthly = *quota.aiTokensMonthly;
        column->addWidget(divider(section));
        auto* tokens = new QVBoxLayout;
        tokens->setSpacing(8);
        auto* tokenRow = new QHBoxLayout;
        tokenRow->addWidget(label(L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.ai_tokens_monthly")),
                                  sizedFont(this, 11), section));
        tokenRow->addStretch(1);
        // The counts and the bar share this number, while the tint is worked out from what
        // remains. With a limit of 1000, 200 remaining and no used count, the row reads 800 of
        // 1000 and the bar is orange at 20 % left.
        const qint64 used = monthlyUsed(monthly);
        QLabel* tokenCounts = secondaryLabel(LocalizedFormatters::formatInteger(used) + QStringLiteral(" / ")
                                                 + LocalizedFormatters::formatInteger(monthly.limit),
                                             sizedFont(this, 10), section);
        tokenCounts->setObjectName(QStringLiteral("statusTokenCounts"));
        tokenRow->addWidget(tokenCounts);
        tokens->addLayout(tokenRow);
        m_tokensBar = progressBar(used, monthly.limit, monthlyQuotaTint(monthly), section);
        m_tokensBar->setObjectName(QStringLiteral("statusTokensBar"));
        tokens->addWidget(m_tokensBar);
        if (monthly.resetsAt)
            tokens->addWidget(
                secondaryLabel(L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.monthly_refresh"),
                                       {LocalizedFormatters::formatDateTimeMedium(*monthly.resetsAt)}),
                               sizedFont(this, 10), section));
        const auto user = m_service.connection().user();
        // The button and its help text appear together or not at all. The decision needs the user
        // and the service's base address as well as the quota, so it is taken anew at each
        // rebuild.
        if (TessaramindStatusPresentation::canOpenTokenTopUp(quota, user, m_service.baseURL())) {
            m_topUpButton = makeButton(TessaramindStatusPresentation::tokenTopUpButtonTitle(quota),
                                   QStringLiteral("statusTopUp"), section);
            connect(m_topUpButton, &QPushButton::clicked, this, &TessaramindStatusView::presentTopUp);
            tokens->addWidget(m_topUpButton, 0, Qt::AlignLeft);
            QLabel* help =
                secondaryLabel(TessaramindStatusPresentation::tokenTopUpHelpText(quota), sizedFont(this, 10), section);
            help->setWordWrap(true);
            tokens->addWidget(help);
        }
        column->addLayout(tokens);
    }
    return section;
}

// Starts with the picture already loaded, if there is one, so a rebuild does not flash the person
// symbol before the same picture.
QLabel* TessaramindStatusView::makeAvatar(QWidget* parent)
{
    auto* avatar = new QLabel(parent);
    avatar->setObjectName(QStringLiteral("statusAvatar"));
    avatar->setFixedSize(avatarSize, avatarSize);
    avatar->setPixmap(m_avatarPixmap.isNull()
                          ? IconTable::tinted(QStringLiteral("person.circle.fill"), secondary(parent), avatarSize)
                                .pixmap(avatarSize, avatarSize)
                          : m_avatarPixmap);
    return avatar;
}

// Brings the stored picture in line with the given address. Each rebuild of the connected view
// calls it, so the usual case is the early return for an unchanged address. After a failed load
// neither picture nor reply is left, so the next rebuild tries the same address again.
void TessaramindStatusView::loadAvatar(const std::optional<QString>& address)
{
    // Strict mode turns a malformed address into an invalid URL instead of repairing it.
    const QUrl url = address ? QUrl(*address, QUrl::StrictMode) : QUrl();
    if (url == m_avatarUrl && (!m_avatarPixmap.isNull() || m_avatarReply))
        return;
    if (m_avatarReply) {
        // The old reply still cleans up after itself: if its finished signal comes later, the
        // handler sees that m_avatarReply no longer names it, deletes it and touches nothing else.
        m_avatarReply->abort();
        m_avatarReply = nullptr;
    }
    // Address and picture are replaced before the early returns below, so a label built afterwards
    // starts with the person symbol until a new picture arrives.
    m_avatarUrl = url;
    m_avatarPixmap = QPixmap();
    if (!address)
        return;
    // The address comes from the platform's reply: only a secure page is fetched (or
    // the loopback host); any other keeps the person symbol.
    if (!TessaramindStatusPresentation::isSafeWebAddress(url)) {
        qCInfo(lcCloud) << "avatar address is not a safe web address; showing the person symbol";
        return;
    }
    // Created with the first picture to be fetched, and owned by the view from then on.
    if (!m_network)
        m_network = new HttpAccess(this);
    HttpRequest request;
    request.url = url;
    request.transferTimeoutMs = 30000;
    request.redirects = HttpRequest::Redirects::noLessSafe;
    HttpReply* reply = m_network->send(request);
    m_avatarReply = reply;
    // Stops an oversized picture while it is still arriving, either by the announced total or by
    // the bytes received so far. Exactly 2097152 bytes still pass; one more aborts.
    const auto tooLarge = [reply](qint64 received, qint64 total) {
        if (received > maxAvatarBytes || total > maxAvatarBytes)
            reply->abort();
    };
    connect(reply, &HttpReply::downloadProgress, reply, tooLarge);
    connect(reply, &HttpReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A newer address has replaced this reply, so its result must not overwrite the newer
        // picture or clear the newer reply.
        if (m_avatarReply != reply)
            return;
        m_avatarReply = nullptr;
        // The size is checked again here, since the progress signal need not have reported the
        // last bytes. Any failure leaves the picture empty and the person symbol in place.
        if (reply->error() != HttpReply::Error::none || reply->statusCode() != 200
            || reply->bytesAvailable() > maxAvatarBytes)
            return;
        QImage image;
        if (!image.loadFromData(reply->read(maxAvatarBytes)) || image.isNull())
            return;
        m_avatarPixmap = circled(QPixmap::fromImage(image));
        // The label is gone if the state left connected during the download. The picture is kept
        // all the same, and the next makeAvatar() uses it.
        if (m_avatar)
            m_avatar->setPixmap(m_avatarPixmap);
    });
}

// Shared by Connect and Reconnect. Only one key dialog is open at a time: the pointer turns null
// when the closed dialog deletes itself, which allows the next one.
void TessaramindStatusView::presentConnectDialog()
{
    if (m_keyDialog)
        return;
    auto* dialog = new AccountKeyDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_keyDialog = dialog;
    // Runs only when the dialog is accepted; cancelling it leaves the connection as it was.
    connect(dialog, &QDialog::accepted, this, [this] { m_service.connect(); });
    // open() returns at once, so the view goes on handling signals and rebuilding behind the
    // dialog.
    dialog->open();
}

void TessaramindStatusView::confirmDisconnect()
{
    if (m_disconnectBox)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("disconnectConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // Both buttons are created without a text; wordDisconnectBox() fills them in once they have
    // their object names.
    QPushButton* confirm = box->addButton(QString(), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDisconnect"));
    QPushButton* cancel = box->addButton(QString(), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDisconnect"));
    wordDisconnectBox(*box);
    // Cancel answers both Enter and Escape, so disconnecting takes a deliberate choice of the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_disconnectBox = box;
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        // The buttons are told apart by pointer and not by text, as the texts change with the
        // language.
        if (clicked == confirm)
            m_service.disconnect();
    });
    box->open();
}

void TessaramindStatusView::presentTopUp()
{
    if (m_topUpSheet)
        return;
    const PlatformConnection& connection = m_service.connection();
    // Read at the click and not handed over by the button, so the sheet starts with the current
    // quota. It may be missing by now, in which case the sheet gets no top-up record either.
    const std::optional<QuotaInfo> quota = connection.quota();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("topUpDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(L10n::f(QStringLiteral("views.topup.title")));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet's close callback may be called after the dialog has been deleted; the guarded
    // pointer then makes it do nothing.
    QPointer<QDialog> frame(dialog);
    auto* sheet = new TopUpSheetView(quota ? quota->topUp : std::nullopt, quota,
                                     [frame] {
                                         if (frame)
                                             frame->accept();
                                     },
                                     m_service.baseURL(), dialog);
    // Returns false when no handler is set, so the sheet is told that the address was not opened.
    sheet->openUrl = [this](const QUrl& url) { return openUrl && openUrl(url); };
    layout->addWidget(sheet);
    // The guard above follows the sheet, not the dialog. The sheet is the dialog's child and goes
    // with it, which clears the pointer for the next click.
    m_topUpSheet = sheet;
    dialog->open();
}

QString TessaramindStatusView::accountName(const std::optional<TessaramindUser>& user)
{
    if (user && user->displayName)
        return *user->displayName;
    if (user && user->username)
        return *user->username;
    return L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.connected_user"));
}

QString TessaramindStatusView::tierLabel(const std::optional<TessaramindUser>& user)
{
    if (!user)
        return L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.tier_free"));
    // Plus and Pro are shown as plan names in every language; only the free label is looked up for
    // translation.
    switch (user->tier) {
    case PlanTier::plus: return QStringLiteral("Plus");
    case PlanTier::pro: return QStringLiteral("Pro");
    case PlanTier::basic: break;
    }
    return L10n::f(QStringLiteral("views.preferences.tessaramindstatusview.tier_free"));
}

QColor TessaramindStatusView::monthlyQuotaTint(const MonthlyTokenQuota& monthly)
{
    // A given remaining count wins over one worked out from the used count. With neither given,
    // the whole limit counts as remaining and the tint is blue.
    const qint64 remaining =
        monthly.remaining ? *monthly.remaining : std::max<qint64>(0, monthly.limit - monthly.used.value_or(0));
    // Has to come before the division, which a limit of 0 would spoil.
    if (monthly.limit <= 0)
        return red;
    const double ratio = double(remaining) / double(monthly.limit);
    // Both bounds are strict. With a limit of 1000, 49 left is red, 50 to 249 is orange and 250 is
    // blue.
    return ratio < 0.05 ? red : ratio < 0.25 ? orange : blue;
}

qint64 TessaramindStatusView::monthlyUsed(const MonthlyTokenQuota& monthly)
{
    if (monthly.used)
        return *monthly.used;
    // With neither count given, this is limit - limit = 0. If more remains than the limit allows,
    // say 1200 of 1000, the difference of -200 is raised to 0.
    return std::max<qint64>(0, monthly.limit - monthly.remaining.value_or(monthly.limit));
}
