/*
 * Shows the account's token usage and a card for each token package, and turns a click on a card's
 * button into a billing address handed to openUrl. The constructor copies its inputs, then build()
 * lays everything out in one pane through quotaBlock() and packageCard(), which also record the
 * usage bar and the buy buttons in members. A language change makes the packages again and then
 * the pane, so widgets taken from the accessors before it no longer exist afterwards. The address
 * is worked out by checkoutURL() at the click, not when the card is made.
 */
#include "topupsheetview.h"

#include "cloudlog.h"
#include "cloudviewstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "tessaramindstatuspresentation.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace CloudViewStyle;

TopUpSheetView::TopUpSheetView(const std::optional<TokenTopUpInfo>& topUp, const std::optional<QuotaInfo>& quota,
                               std::function<void()> onDismiss, const QString& siteRoot, QWidget* parent)
    : QWidget(parent)
    , m_topUp(topUp)
    , m_quota(quota)
    , m_onDismiss(std::move(onDismiss))
    , m_siteRoot(siteRoot)
    , m_packages(defaultPackages())
{
    setObjectName(QStringLiteral("topUpSheet"));
    // Read at each click, so a replacement set after construction takes effect.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    setFixedWidth(520);
    // build() adds its pane to this layout, so the layout has to exist first.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    build();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] {
        // The notes are stored already translated, so the packages are made again before the cards
        // that show them.
        m_packages = defaultPackages();
        build();
    });
}

void TopUpSheetView::build()
{
    // Built anew in the interface language of the moment; the old pane goes at once.
    delete m_pane;
    // The old buttons and bar went with the pane, so their pointers must go too. packageCard()
    // fills the list again, but quotaBlock() sets the bar only for a limit above 0, hence the
    // reset to null.
    m_buyButtons.clear();
    m_usageBar = nullptr;
    m_pane = new QWidget(this);
    QWidget::layout()->addWidget(m_pane);
    auto* layout = new QVBoxLayout(m_pane);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    // Widgets here are made with the sheet as parent; adding their layout to the pane's layout
    // moves them under the pane, so deleting the pane deletes them as well.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(symbol(QStringLiteral("bolt.badge.a.fill"), 18, yellow, this));
    titleRow->addWidget(label(L10n::f(QStringLiteral("views.topup.title")), sizedFont(this, 15, true), this));
    titleRow->addStretch(1);
    header->addLayout(titleRow);
    header->addWidget(secondaryLabel(L10n::f(QStringLiteral("views.topup.subtitle")), sizedFont(this, 11), this));
    layout->addLayout(header);

    if (m_quota)
        layout->addWidget(quotaBlock(*m_quota));

    auto* packages = new QVBoxLayout;
    packages->setSpacing(12);
    packages->addWidget(label(L10n::f(QStringLiteral("views.topup.choose_package")), sizedFont(this, 13, true), this));
    for (const Package& package : m_packages)
        packages->addWidget(packageCard(package));
    layout->addLayout(packages);

    if (m_topUp && m_topUp->description && !m_topUp->description->isEmpty()) {
        QLabel* description = secondaryLabel(*m_topUp->description, sizedFont(this, 10), this);
        description->setObjectName(QStringLiteral("topUpDescription"));
        description->setWordWrap(true);
        layout->addWidget(description);
    }
    layout->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->addWidget(secondaryLabel(L10n::f(QStringLiteral("views.topup.footer_hint")), sizedFont(this, 10), this));
    footer->addStretch(1);
    m_close = new QPushButton(L10n::f(QStringLiteral("general.close")), this);
    m_close->setObjectName(QStringLiteral("topUpClose"));
    m_close->setAutoDefault(false);
    // The sheet does not close itself: that is left to the callback, and without one the button
    // does nothing.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    footer->addWidget(m_close);
    layout->addLayout(footer);
    // A pane made while the sheet is open shows at once, not after the next event.
    m_pane->show();
}

// Price and token count are for display only; of a package, just the id reaches the billing page.
// A changed price or count here therefore changes nothing there.
QList<TopUpSheetView::Package> TopUpSheetView::defaultPackages()
{
    return {
        {QStringLiteral("tokens_50k"), 50000, QStringLiteral("5,00 €"), false,
         L10n::f(QStringLiteral("views.topup.package.note.50k"))},
        {QStringLiteral("tokens_200k"), 200000, QStringLiteral("18,00 €"), true,
         L10n::f(QStringLiteral("views.topup.package.note.200k"))},
    };
}

// Besides returning the block, sets m_usageBar, so build() must have cleared that pointer first.
QWidget* TopUpSheetView::quotaBlock(const QuotaInfo& quota)
{
    auto* block = new QFrame(this);
    block->setObjectName(QStringLiteral("topUpQuota"));
    block->setAutoFillBackground(true);
    block->setBackgroundRole(QPalette::Base);
    block->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(label(L10n::f(QStringLiteral("views.topup.current_usage")), sizedFont(this, 11, true), block));
    row->addStretch(1);
    QLabel* counts =
        label(QString::number(quota.used) + QStringLiteral(" / ") + QString::number(quota.limit), sizedFont(this, 11), block);
    counts->setObjectName(QStringLiteral("topUpCounts"));
    QFont mono = counts->font();
    // The style hint steers font matching to a fixed-pitch font where no family has the name set
    // next.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    counts->setFont(mono);
    row->addWidget(counts);
    column->addLayout(row);
    // Without a positive limit there is no share to draw; the counts above still show.
    if (quota.limit > 0) {
        // Strictly more than 80 %: with a limit of 50000, 40000 used is still blue and 40001 is
        // orange.
        const bool high = double(quota.used) > 0.8 * double(quota.limit);
        m_usageBar = progressBar(quota.used, quota.limit, high ? orange : blue, block);
        column->addWidget(m_usageBar);
    }
    if (quota.resetsAt)
        column->addWidget(
            secondaryLabel(L10n::f(QStringLiteral("views.topup.resets_at"), {FormatArg(*quota.resetsAt)}),
                           sizedFont(this, 10), block));
    return block;
}

QWidget* TopUpSheetView::packageCard(const Package& package)
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("package:") + package.id);
    QColor outline = package.highlight ? palette().color(QPalette::Highlight) : grey;
    outline.setAlphaF(package.highlight ? 0.5 : 0.25);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 10px; }")
                            .arg(card->objectName(), outline.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(label(L10n::f(QStringLiteral("views.topup.package.title"), {FormatArg(package.tokens)}),
                              sizedFont(this, 11, true), card));
    if (package.highlight) {
        QColor accent = palette().color(QPalette::Highlight);
        titleRow->addWidget(badge(L10n::f(QStringLiteral("views.topup.best_value")), accent, card));
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(label(package.priceDisplay, sizedFont(this, 15, true), card));
    QLabel* note = secondaryLabel(package.note, sizedFont(this, 10), card);
    note->setWordWrap(true);
    column->addWidget(note);
    row->addLayout(column, 1);

    auto* buy = new QPushButton(IconTable::icon(QStringLiteral("arrow.up.forward.app")),
                                L10n::f(QStringLiteral("views.topup.buy_button")), card);
    buy->setObjectName(QStringLiteral("buy:") + package.id);
    buy->setAutoDefault(false);
    // Missing top-up settings leave buying possible; only settings that say disabled turn the
    // button off.
    buy->setEnabled(!m_topUp || m_topUp->enabled);
    // The package is captured by value: the reference leads into m_packages, which a language
    // change replaces.
    connect(buy, &QPushButton::clicked, this, [this, package] { openCheckout(package); });
    row->addWidget(buy, 0, Qt::AlignTop);
    m_buyButtons.append(buy);
    return card;
}

std::optional<QUrl> TopUpSheetView::checkoutURL(const std::optional<TokenTopUpInfo>& topUp, const QString& packageID,
                                                const QString& siteRoot)
{
    // Stays empty until an account address is accepted, which is how the fallback below knows it
    // is needed.
    QUrl base;
    // The account address comes from the platform's reply: only a safe page is taken,
    // any other gives way to the site's own billing page.
    if (topUp && topUp->accountUrl) {
        // Strict parsing makes a malformed address invalid instead of repairing it into one the
        // platform did not send.
        const QUrl given(*topUp->accountUrl, QUrl::StrictMode);
        if (TessaramindStatusPresentation::isSafeWebAddress(given))
            base = given;
        else
            qCWarning(lcCloud) << "the platform's top-up address is not a safe web address; using the billing page";
    }
    if (base.isEmpty()) {
        base = QUrl(siteRoot, QUrl::StrictMode);
        if (!base.isValid() || base.host().isEmpty())
            return std::nullopt;
        // The page is added to the root's own path: a root with path "/x" gives "/x/app". The
        // query set next replaces any the root had.
        base.setPath(base.path() + QStringLiteral("/app"));
        base.setQuery(QStringLiteral("section=billing&context=ai-tokens&source=quillmere"));
    }
    QUrlQuery query(base);
    // Removing first keeps an account address that already names a package from carrying two:
    // "package=a&x=1" becomes "x=1&package=tokens_50k".
    query.removeAllQueryItems(QStringLiteral("package"));
    // QUrlQuery expects values already percent-encoded; an id "a&b" goes in as "a%26b" and so
    // cannot start a new item. The present ids pass unchanged.
    query.addQueryItem(QStringLiteral("package"), QString::fromLatin1(QUrl::toPercentEncoding(packageID)));
    base.setQuery(query);
    if (!base.isValid())
        return std::nullopt;
    return base;
}

void TopUpSheetView::openCheckout(const Package& package)
{
    const std::optional<QUrl> url = checkoutURL(m_topUp, package.id, m_siteRoot);
    // Calling an empty std::function would throw, so a cleared openUrl ends here just like a
    // missing address.
    if (!url || !openUrl)
        return;
    if (!openUrl(*url))
        qCWarning(lcCloud) << "the desktop did not open the billing page";
}
