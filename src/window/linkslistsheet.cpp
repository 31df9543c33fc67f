#include "linkslistsheet.h"

#include "foundation/hexcolor.h"
#include "settings/l10n.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString iconName(DocumentLinkItem::Kind kind)
{
    switch (kind) {
    case DocumentLinkItem::Kind::markdown: return QStringLiteral("insert-link");
    case DocumentLinkItem::Kind::wikilink: return QStringLiteral("text-x-generic");
    case DocumentLinkItem::Kind::autolink: return QStringLiteral("applications-internet");
    }
    return {};
}

} // namespace

LinksListSheet::LinksListSheet(const QList<DocumentLinkItem>& links, const TemplateColors& colors, QWidget* parent)
    : QDialog(parent)
    , m_links(links)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::f(QStringLiteral("views.contentview.links_in_document"), {QString::number(links.size())}));
    resize(540, 460);
    const QColor background = colorFromHex(colors.background);
    const QColor text = colorFromHex(colors.text);
    const QColor link = colorFromHex(colors.link);
    setStyleSheet(
        QStringLiteral("LinksListSheet { background: %1; } QLabel { color: %2; }").arg(background.name(), text.name()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(windowTitle(), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(L10n::f(QStringLiteral("views.preferencesview.done")), this);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);

    if (links.isEmpty()) {
        auto* empty = new QLabel(L10n::f(QStringLiteral("views.contentview.no_links_in_document")), this);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(cssRgba(text, 0.55)));
        column->addWidget(empty);
        column->addStretch(1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const DocumentLinkItem& item : links) {
        auto* row = new QToolButton(list);
        row->setAutoRaise(true);
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setIcon(QIcon::fromTheme(iconName(item.kind)));
        row->setText(item.target == item.label ? item.label : item.label + u'\n' + item.target);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 6px 10px; border-radius: 6px;"
                                          " background: %1; color: %2; }")
                               .arg(cssRgba(link, 0.12), text.name()));
        connect(row, &QToolButton::clicked, this, [this, item] {
            if (onSelect)
                onSelect(item);
            accept();
        });
        rows->addWidget(row);
        m_rows << row;
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}
