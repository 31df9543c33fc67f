/*
 * Asks the user how to settle a sync conflict and hands the answer to callbacks that the owner
 * assigns. The constructor lays out empty labels and buttons, and retranslate() fills them, then
 * and after each language switch. Keep Local and Keep Server call their callbacks directly, while
 * Merge Later goes through reject(). Apart from a close event, no path here ends the dialog, so
 * the owner has to.
 */
#include "conflictresolutionview.h"

#include "cloudviewstyle.h"
#include "foundation/isolatedtext.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/localizedformatters.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConflictResolutionView::ConflictResolutionView(const QString& documentTitle, const CloudDocument& serverVersion,
                                               QWidget* parent)
    : QDialog(parent)
    , m_documentTitle(documentTitle)
    , m_serverModified(serverVersion.lastModified)
{
    // This view's texts are in the interface language.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        IconTable::tinted(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0), 32).pixmap(32, 32));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    auto* message = m_message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    // The width of 380 less two margins of 20 leaves 340; the message wraps at 320.
    message->setMaximumWidth(320);
    column->addWidget(message, 0, Qt::AlignHCenter);
    auto* modified = m_modified = new QLabel(this);
    modified->setObjectName(QStringLiteral("modified"));
    modified->setTextFormat(Qt::PlainText);
    QFont caption = modified->font();
    // A 10 point font gives 8.5 points.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    modified->setFont(caption);
    QPalette palette = modified->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    modified->setPalette(palette);
    modified->setContentsMargins(0, 8, 0, 8);
    column->addWidget(modified);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* keepLocal = m_keepLocal = new QPushButton(this);
    keepLocal->setObjectName(QStringLiteral("keepLocal"));
    keepLocal->setDefault(true);
    auto* keepServer = m_keepServer = new QPushButton(this);
    keepServer->setObjectName(QStringLiteral("keepServer"));
    // Buttons in a QDialog are auto-default, so a focused one would take Return from Keep Local.
    keepServer->setAutoDefault(false);
    auto* mergeLater = m_mergeLater = new QPushButton(this);
    mergeLater->setObjectName(QStringLiteral("mergeLater"));
    mergeLater->setAutoDefault(false);
    row->addWidget(keepLocal);
    row->addWidget(keepServer);
    row->addWidget(mergeLater);
    column->addLayout(row);
    // The callback is looked up at click time, so it may be assigned after construction. Calling
    // an empty std::function would throw, hence the test.
    connect(keepLocal, &QPushButton::clicked, this, [this] {
        if (onKeepLocal)
            onKeepLocal();
    });
    connect(keepServer, &QPushButton::clicked, this, [this] {
        if (onKeepServer)
            onKeepServer();
    });
    connect(mergeLater, &QPushButton::clicked, this, &ConflictResolutionView::reject);
    // This must follow the creation of every label and button, as it writes to them without null
    // checks.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &ConflictResolutionView::retranslate);
}

void ConflictResolutionView::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.sync_conflict.title")));
    m_title->setText(windowTitle());
    m_message->setText(IsolatedText::sentence(
        L10n::f(QStringLiteral("views.sync_conflict.message"), {IsolatedText::name(m_documentTitle)})));
    // The time is kept as received and formatted here, so the date also follows a language switch.
    m_modified->setText(L10n::f(QStringLiteral("views.sync_conflict.server_modified"),
                                {LocalizedFormatters::formatDateTimeMedium(m_serverModified)}));
    m_keepLocal->setText(L10n::f(QStringLiteral("views.sync_conflict.keep_local")));
    m_keepServer->setText(L10n::f(QStringLiteral("views.sync_conflict.keep_server")));
    m_mergeLater->setText(L10n::f(QStringLiteral("views.sync_conflict.merge_later")));
}

// QDialog::reject() is not called, so the dialog stays open and its result is unchanged.
void ConflictResolutionView::reject()
{
    // Escape is Merge Later.
    if (onMerge)
        onMerge();
}

// The base handler is not called: it would go through reject(), which reports onMerge a second
// time and leaves the dialog visible, so the close would be refused. A close() from code sends the
// same event and reports onMerge too.
void ConflictResolutionView::closeEvent(QCloseEvent* event)
{
    // Closed by the window system: as Merge Later.
    if (onMerge)
        onMerge();
    event->accept();
    // done() ends the dialog without passing through the overridden reject().
    done(QDialog::Rejected);
}
