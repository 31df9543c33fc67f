/*
 * Shows a document's links as a painted list in a dialog and hands the chosen one to a callback.
 * The sheet holds its own copy of the links; the model and the delegate only refer to that copy,
 * so it has to outlive the list view that owns them. Clicks and keys both end in choose(), which
 * calls onSelect and then accepts the dialog. Row heights come from font metrics taken once in the
 * delegate, and layout, painting and rowRect() share them through boxHeight(). Without links no
 * list is built and m_list stays null.
 */
#include "linkslistsheet.h"

#include "foundation/hexcolor.h"
#include "panels/inspectorstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Whether the row shows its target under its label.
bool showsTarget(const DocumentLinkItem& item)
{
    // Label "Notes" with target "a.md" gives two lines; label and target both "a.md" give one. The
    // raw strings are compared, before line breaks are replaced.
    return item.target != item.label;
}

// A label or target on one line: a Markdown label may hold a line break.
QString oneLine(QString text)
{
    // Works on the by-value copy, one space per break character, so the length stays the same:
    // "a\r\nb" becomes "a", two spaces, "b".
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return text;
}

// The links as rows of a list: the label is the row's text (what keyboard search and
// screen readers read), the target its description.
class LinkRows final : public QAbstractListModel {
public:
    // Keeps a reference, not a copy: the list passed in has to live as long as the model.
    LinkRows(const QList<DocumentLinkItem>& links, QObject* parent)
        : QAbstractListModel(parent)
        , m_links(links)
    {
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_links.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_links.size())
            return {};
        const DocumentLinkItem& item = m_links[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return oneLine(item.label);
        case Qt::AccessibleDescriptionRole:
            // Empty when the target equals the label, so a screen reader is not given the same
            // text twice.
            return showsTarget(item) ? oneLine(item.target) : QString();
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    const QList<DocumentLinkItem>& m_links;
};

// Draws a row: the tinted rounded box, the kind's icon in the link colour, the label and,
// when it differs, the target below it in the caption font. A row's height depends only
// on whether it shows its target, so laying the list out measures no text.
class LinkRowPainter final : public QStyledItemDelegate {
public:
    // Fonts and colours are fixed here, so the heights measured below stay right for the
    // delegate's whole life.
    LinkRowPainter(const QList<DocumentLinkItem>& links, const TemplateColors& colors, const QFont& labelFont,
                   QObject* parent)
        : QStyledItemDelegate(parent)
        , m_links(links)
        , m_labelFont(labelFont)
        , m_targetFont(InspectorStyle::captionFont())
        , m_text(colorFromHex(colors.text))
        , m_faint(withOpacity(m_text, 0.55))
        , m_link(colorFromHex(colors.link))
        , m_tint(withOpacity(m_link, 0.12))
    {
        const int label = QFontMetrics(m_labelFont).height();
        m_labelHeight = label;
        m_targetHeight = QFontMetrics(m_targetFont).height();
        // Padding plus the taller of icon and text. With a label height of 17 and a target height
        // of 14, one line gives 12 + max(16, 17) = 29 and two lines give 12 + max(16, 17 + 2 + 14)
        // = 45.
        m_oneLine = 2 * LinksListSheet::rowPaddingY + std::max(LinksListSheet::iconSize, label);
        m_twoLines = 2 * LinksListSheet::rowPaddingY
            + std::max(LinksListSheet::iconSize, label + LinksListSheet::lineGap + m_targetHeight);
        // paint() picks the icon by the numeric value of the item's kind, so the order here has to
        // follow that enum.
        m_icons[0] = IconTable::tinted(QStringLiteral("link"), m_link, LinksListSheet::iconSize);
        m_icons[1] = IconTable::tinted(QStringLiteral("doc.text"), m_link, LinksListSheet::iconSize);
        m_icons[2] = IconTable::tinted(QStringLiteral("globe"), m_link, LinksListSheet::iconSize);
    }

    // Does no range check of its own; its callers test the row first.
    int boxHeight(qsizetype row) const { return showsTarget(m_links[row]) ? m_twoLines : m_oneLine; }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const qsizetype row = index.row();
        if (row < 0 || row >= m_links.size())
            return {};
        const bool last = row + 1 == m_links.size();
        // The gap between rows is part of the row's own height, except in the last row: a box of
        // 29 makes a row of 35, or 29 at the end. The width is a constant 36, so long labels never
        // widen the list; they are elided when drawn.
        return {2 * LinksListSheet::rowPaddingX + LinksListSheet::iconSize,
                boxHeight(row) + (last ? 0 : LinksListSheet::rowSpacing)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const qsizetype row = index.row();
        if (row < 0 || row >= m_links.size())
            return;
        const DocumentLinkItem& item = m_links[row];
        // Uses boxHeight() instead of the height of option.rect, which includes the gap; otherwise
        // the tint would fill the space between rows.
        const QRect box(option.rect.topLeft(), QSize(option.rect.width(), boxHeight(row)));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(box), LinksListSheet::cornerRadius, LinksListSheet::cornerRadius);
        painter->fillPath(rounded, m_tint);
        // The row the keyboard is on.
        if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
            // The inset is half the pen width, so the whole stroke falls inside the box and leaves
            // nothing in the gap.
            painter->setPen(QPen(m_link, 1.5));
            painter->drawRoundedRect(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75), LinksListSheet::cornerRadius,
                                     LinksListSheet::cornerRadius);
        }
        const QRect inner = box.adjusted(LinksListSheet::rowPaddingX, LinksListSheet::rowPaddingY,
                                         -LinksListSheet::rowPaddingX, -LinksListSheet::rowPaddingY);
        // The + 1 makes up for QRect::center() rounding down: for an inner box from 0 with height
        // 16, center().y() is 7, and 7 - 8 + 1 puts the icon at 0.
        const QRect icon(inner.left(), inner.center().y() - LinksListSheet::iconSize / 2 + 1, LinksListSheet::iconSize,
                         LinksListSheet::iconSize);
        m_icons[int(item.kind)].paint(painter, icon);
        // QRect::right() is the last pixel inside, hence the + 1. In a box starting at 0 the icon
        // covers 10 to 25 and the text starts at 25 + 1 + 10 = 36.
        const int textLeft = icon.right() + 1 + LinksListSheet::iconGap;
        // Stays at 0 when the list is too narrow for any text.
        const int textWidth = std::max(0, inner.right() + 1 - textLeft);
        const bool two = showsTarget(item);
        const int textHeight = two ? m_labelHeight + LinksListSheet::lineGap + m_targetHeight : m_labelHeight;
        // Centres the text block; this matters when the icon is taller. A label of 12 in an inner
        // height of 16 starts 2 pixels down.
        const int top = inner.top() + (inner.height() - textHeight) / 2;
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        painter->setFont(m_labelFont);
        painter->setPen(m_text);
        // drawText() does not shorten text itself, so it is elided to the available width
        // beforehand.
        painter->drawText(QRect(textLeft, top, textWidth, m_labelHeight), flags,
                          QFontMetrics(m_labelFont).elidedText(oneLine(item.label), Qt::ElideRight, textWidth));
        if (two) {
            painter->setFont(m_targetFont);
            painter->setPen(m_faint);
            painter->drawText(QRect(textLeft, top + m_labelHeight + LinksListSheet::lineGap, textWidth, m_targetHeight),
                              flags,
                              QFontMetrics(m_targetFont).elidedText(oneLine(item.target), Qt::ElideRight, textWidth));
        }
        painter->restore();
    }

private:
    const QList<DocumentLinkItem>& m_links;
    QFont m_labelFont;
    QFont m_targetFont;
    // Members are initialised in the order declared here: m_faint is made from m_text and m_tint
    // from m_link, so each source has to stay above its derived colour.
    QColor m_text;
    QColor m_faint;
    QColor m_link;
    QColor m_tint;
    int m_labelHeight = 0;
    int m_targetHeight = 0;
    int m_oneLine = 0;
    int m_twoLines = 0;
    QIcon m_icons[3];
};

// The list of rows: Return, Enter or Space on the current row chooses it, as a click does.
class LinkRowsView final : public QListView {
public:
    using QListView::QListView;
    // Receives the row of the current index; may be unset, in which case the key is still
    // consumed.
    std::function<void(int)> onChoose;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter on the number pad arrives with KeypadModifier; left in, it would fail the
        // comparison with NoModifier below.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool choosing = modifiers == Qt::NoModifier
            && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space);
        if (choosing && currentIndex().isValid()) {
            // Handled here, the key does not travel up to the dialog, where QDialog answers Return
            // by clicking its default button.
            event->accept();
            if (onChoose)
                onChoose(currentIndex().row());
            return;
        }
        // The remaining keys, and the choosing keys held with a modifier such as Ctrl, keep the
        // list view's normal handling.
        QListView::keyPressEvent(event);
    }
};

} // namespace

LinksListSheet::LinksListSheet(const QList<DocumentLinkItem>& links, const TemplateColors& colors, QWidget* parent)
    : QDialog(parent)
    , m_links(links)
{
    setWindowModality(Qt::WindowModal);
    resize(540, 460);
    const QColor background = colorFromHex(colors.background);
    const QColor text = colorFromHex(colors.text);
    QPalette sheetPalette = palette();
    sheetPalette.setColor(QPalette::Window, background);
    setPalette(sheetPalette);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    m_heading = InspectorStyle::label(QString(), InspectorStyle::headlineFont(), text, this);
    m_heading->setObjectName(QStringLiteral("linksHeading"));
    header->addWidget(m_heading);
    header->addStretch(1);
    m_done = new QPushButton(this);
    // Done ends in reject(); only choose() accepts, so the dialog's result tells whether a link
    // was chosen.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_done);
    column->addLayout(header);

    // Connected before the branch below, so the sheet without links follows a language switch as
    // well.
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &LinksListSheet::retranslate);
    if (links.isEmpty()) {
        m_empty = InspectorStyle::label(QString(), InspectorStyle::captionFont(), withOpacity(text, 0.55), this);
        column->addWidget(m_empty);
        column->addStretch(1);
        retranslate();
        return;
    }
    auto* list = new LinkRowsView(this);
    m_list = list;
    list->setObjectName(QStringLiteral("linksList"));
    list->setFrameShape(QFrame::NoFrame);
    // The keyboard position is the current index alone; clicked() is still emitted without a
    // selection.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows as wide as the list, whatever its width.
    list->setResizeMode(QListView::Adjust);
    QPalette listPalette = list->palette();
    listPalette.setColor(QPalette::Base, background);
    list->setPalette(listPalette);
    // Both objects get the member m_links, not the parameter: they keep a reference, and the
    // caller's list may be gone once the constructor returns. Their parent is the list, which
    // deletes them, as neither setModel() nor setItemDelegate() takes ownership.
    list->setModel(new LinkRows(m_links, list));
    list->setItemDelegate(new LinkRowPainter(m_links, colors, font(), list));
    list->onChoose = [this](int row) { choose(row); };
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(list, 1);
    // The keyboard starts on the first row: arrows move, Return chooses, Tab reaches Done.
    list->setCurrentIndex(list->model()->index(0, 0));
    list->setFocus();
    retranslate();
}

// Safe to repeat at any time after construction: m_empty is tested because it exists only when
// there are no links. The heading takes its text from the window title, so both show the same
// count.
void LinksListSheet::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.contentview.links_in_document"), {QString::number(m_links.size())}));
    m_heading->setText(windowTitle());
    m_done->setText(L10n::f(QStringLiteral("views.preferencesview.done")));
    if (m_empty)
        m_empty->setText(L10n::f(QStringLiteral("views.contentview.no_links_in_document")));
}

// QWidget deletes its children in the base destructor, which runs after the members of this class
// are destroyed. Without links m_list is null and the delete does nothing.
LinksListSheet::~LinksListSheet()
{
    // The model and the painter read m_links: they go before it does.
    delete m_list;
}

void LinksListSheet::choose(qsizetype index)
{
    // An index out of range neither calls onSelect nor closes the sheet.
    if (index < 0 || index >= m_links.size())
        return;
    // The callback gets a local copy. It runs while the sheet is still open, and the sheet must
    // still exist when it returns, since accept() is called on it afterwards.
    const DocumentLinkItem item = m_links[index];
    if (onSelect)
        onSelect(item);
    accept();
}

// The strings come as stored, whereas painting replaces line breaks and elides. An index out of
// range gives an empty list.
QStringList LinksListSheet::rowLines(qsizetype index) const
{
    if (index < 0 || index >= m_links.size())
        return {};
    const DocumentLinkItem& item = m_links[index];
    return showsTarget(item) ? QStringList{item.label, item.target} : QStringList{item.label};
}

QRect LinksListSheet::rowRect(qsizetype index) const
{
    if (!m_list || index < 0 || index >= m_links.size())
        return {};
    // In viewport coordinates, so a row scrolled out of sight can lie above or below the visible
    // area.
    const QRect rect = m_list->visualRect(m_list->model()->index(int(index), 0));
    if (rect.isEmpty())
        return {};
    // The cast relies on the constructor having set a LinkRowPainter on the list; another delegate
    // type there would break it. Its box height replaces the row's, which includes the gap: a row
    // of 35 yields a box of 29.
    const auto* painter = static_cast<const LinkRowPainter*>(m_list->itemDelegate());
    return {rect.topLeft(), QSize(rect.width(), painter->boxHeight(index))};
}
