#include "conflictresolutionview.h"

#include "cloudviewstyle.h"
#include "foundation/isolatedtext.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizedformatters.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConflictResolutionView::ConflictResolutionView(const QString& documentTitle, const CloudDocument& serverVersion,
                                               QWidget* parent)
    : QDialog(parent)
{
    // This view's texts are in the interface language.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(QStringLiteral("views.sync_conflict.title")));
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        IconTable::tinted(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0), 32).pixmap(32, 32));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(windowTitle(), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* message = new QLabel(IsolatedText::sentence(L10n::f(QStringLiteral("views.sync_conflict.message"),
                                                              {IsolatedText::name(documentTitle)})),
                               this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    message->setMaximumWidth(320);
    column->addWidget(message, 0, Qt::AlignHCenter);
    auto* modified = new QLabel(L10n::f(QStringLiteral("views.sync_conflict.server_modified"),
                                        {LocalizedFormatters::formatDateTimeMedium(serverVersion.lastModified)}),
                                this);
    modified->setObjectName(QStringLiteral("modified"));
    modified->setTextFormat(Qt::PlainText);
    QFont caption = modified->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    modified->setFont(caption);
    QPalette palette = modified->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    modified->setPalette(palette);
    modified->setContentsMargins(0, 8, 0, 8);
    column->addWidget(modified);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* keepLocal = new QPushButton(L10n::f(QStringLiteral("views.sync_conflict.keep_local")), this);
    keepLocal->setObjectName(QStringLiteral("keepLocal"));
    keepLocal->setDefault(true);
    auto* keepServer = new QPushButton(L10n::f(QStringLiteral("views.sync_conflict.keep_server")), this);
    keepServer->setObjectName(QStringLiteral("keepServer"));
    keepServer->setAutoDefault(false);
    auto* mergeLater = new QPushButton(L10n::f(QStringLiteral("views.sync_conflict.merge_later")), this);
    mergeLater->setObjectName(QStringLiteral("mergeLater"));
    mergeLater->setAutoDefault(false);
    row->addWidget(keepLocal);
    row->addWidget(keepServer);
    row->addWidget(mergeLater);
    column->addLayout(row);
    connect(keepLocal, &QPushButton::clicked, this, [this] {
        if (onKeepLocal)
            onKeepLocal();
    });
    connect(keepServer, &QPushButton::clicked, this, [this] {
        if (onKeepServer)
            onKeepServer();
    });
    connect(mergeLater, &QPushButton::clicked, this, &ConflictResolutionView::reject);
}

void ConflictResolutionView::reject()
{
    // Escape is Merge Later.
    if (onMerge)
        onMerge();
}

void ConflictResolutionView::closeEvent(QCloseEvent* event)
{
    // Closed by the window system: as Merge Later.
    if (onMerge)
        onMerge();
    event->accept();
    done(QDialog::Rejected);
}
