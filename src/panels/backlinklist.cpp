/*
 * Draws a column of text cards in one widget and keeps their places in step with text that is
 * wrapped a batch at a time. New backlinks or a new width go through restart, which places the
 * cards by guessed heights and starts the batches; a batch wraps some cards, then places them all
 * anew. Painting and hit testing read the places last given, not the newest heights, so what is
 * seen and what is clicked agree in between. m_moved carries the news that heights have changed
 * from layOut to placeCards.
 */
#include "backlinklist.h"

#include "foundation/isolatedtext.h"
#include "inspectorstyle.h"
#include "wrappedlabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// The space a card takes below its own height: the gap, the divider, the gap.
constexpr int between = 2 * BacklinkList::gap + 1;

// The lines a text of this length will likely take: its characters at their average
// width, one line at least, at most the most.
int guessedLines(const QString& text, double charWidth, int width, int most)
{
    // An empty text still takes one line, as layOut counts it, and the division below never meets
    // a width of zero.
    if (text.isEmpty() || width <= 0)
        return 1;
    // 100 characters of 6.5 pixels in a width of 200 give 3.25, so 4 lines; with a most of 2 they
    // give 2.
    const double lines = std::ceil(double(text.size()) * charWidth / double(width));
    return int(std::clamp(lines, 1.0, double(most)));
}

} // namespace

BacklinkList::BacklinkList(const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_titleFont(InspectorStyle::systemFont(13, QFont::DemiBold))
    , m_previewFont(InspectorStyle::captionFont())
    , m_titleColor(InspectorStyle::color(colors.text))
    , m_previewColor(InspectorStyle::color(colors.text, 0.7))
{
    setObjectName(QStringLiteral("backlinkList"));
    m_titleLineHeight = QFontMetrics(m_titleFont).lineSpacing();
    m_previewLineHeight = QFontMetrics(m_previewFont).lineSpacing();
    m_titleCharWidth = QFontMetricsF(m_titleFont).averageCharWidth();
    m_previewCharWidth = QFontMetricsF(m_previewFont).averageCharWidth();
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Moves must arrive with no button held too, or the cursor would not change over a card.
    setMouseTracking(true);
    // Fires once per start, when the event loop has come round; layOutBatch starts it again while
    // cards remain.
    m_batches.setSingleShot(true);
    m_batches.setInterval(0);
    connect(&m_batches, &QTimer::timeout, this, &BacklinkList::layOutBatch);
}

QColor BacklinkList::titleColor() const
{
    return m_titleColor;
}

QColor BacklinkList::previewColor() const
{
    return m_previewColor;
}

QList<BacklinkItem> BacklinkList::backlinks() const
{
    QList<BacklinkItem> items;
    items.reserve(m_cards.size());
    for (const Card& card : m_cards)
        items.append(card.item);
    return items;
}

void BacklinkList::setBacklinks(const QList<BacklinkItem>& backlinks)
{
    // The same backlinks in the same order keep their wrapped lines, their places and a press in
    // progress.
    const bool same = backlinks.size() == m_cards.size()
        && std::equal(backlinks.cbegin(), backlinks.cend(), m_cards.cbegin(),
                      [](const BacklinkItem& item, const Card& card) { return item == card.item; });
    if (same)
        return;
    m_cards.clear();
    m_cards.reserve(backlinks.size());
    for (const BacklinkItem& item : backlinks)
        m_cards.append(Card{item});
    // An index kept from a press would now mean a card of the new list.
    m_pressed = -1;
    restart();
}

void BacklinkList::open(qsizetype index)
{
    if (index < 0 || index >= m_cards.size())
        return;
    // A copy: opening the note may give this list other backlinks.
    const BacklinkItem item = m_cards[index].item;
    // Copied too, as the action may set another onOpen while it runs.
    const std::function<void(const BacklinkItem&)> action = onOpen;
    if (action)
        action(item);
}

int BacklinkList::guessedHeight(qsizetype index, int width) const
{
    const BacklinkItem& item = m_cards[index].item;
    // The same sum as in layOut, with guessed line counts, so a card's height changes on layout
    // only where the number of lines was guessed wrong.
    return guessedLines(item.source.title, m_titleCharWidth, width, titleLines) * m_titleLineHeight + titleGap
        + guessedLines(item.preview, m_previewCharWidth, width, previewLines) * m_previewLineHeight;
}

int BacklinkList::cardHeight(qsizetype index) const
{
    const Card& card = m_cards[index];
    return card.height >= 0 ? card.height : guessedHeight(index, m_width);
}

int BacklinkList::placedHeight(qsizetype index) const
{
    // Worked back from the tops, as card.height may have changed since. With tops 0 and 61 the
    // first card is 61 - 21 = 40 high. The last has no next top: m_total leaves out one gap, so a
    // total of 112 gives 112 + 10 - 21 - 61 = 40.
    return (index + 1 < m_cards.size() ? m_cards[index + 1].top : m_total + gap) - between - m_cards[index].top;
}

void BacklinkList::layOut(qsizetype index) const
{
    Card& card = m_cards[index];
    if (card.height >= 0 || m_width <= 0)
        return;
    const BacklinkItem& item = card.item;
    card.title = WrappedLabel::wrappedLines(item.source.title, m_titleFont, m_width, titleLines);
    card.preview = WrappedLabel::wrappedLines(item.preview, m_previewFont, m_width, previewLines);
    m_textLayouts += 2;
    // A text that wraps to no lines still holds the space of one, which paintEvent also counts
    // when it places the preview.
    card.height = int(std::max<qsizetype>(1, card.title.size())) * m_titleLineHeight + titleGap
        + int(std::max<qsizetype>(1, card.preview.size())) * m_previewLineHeight;
    ++m_laidOut;
    // The tops below this card may no longer fit; they stay as they are until placeCards runs.
    m_moved = true;
}

void BacklinkList::restart()
{
    m_batches.stop();
    for (Card& card : m_cards) {
        card.height = -1;
        card.title.clear();
        card.preview.clear();
    }
    m_laidOut = 0;
    m_next = 0;
    // Set by hand, as no card has been laid out yet and placeCards would otherwise return at once,
    // leaving new cards all at top 0.
    m_moved = true;
    // Placed before the first batch looks for the cards in sight.
    placeCards();
    // Without a width nothing can be wrapped; resizeEvent starts over when one is known.
    if (m_width > 0)
        layOutBatch();
    update();
}

void BacklinkList::layOutBatch()
{
    qsizetype done = 0;
    if (m_width > 0) {
        // The cards in sight first, so that what is seen stands still soonest.
        const QRect seen = visibleRegion().boundingRect();
        // The tops hold still during this loop, since layOut places nothing. Both loops share
        // done, so together they lay out at most batchSize cards.
        if (!seen.isEmpty())
            for (qsizetype i = firstCardBelow(seen.top());
                 i < m_cards.size() && m_cards[i].top <= seen.bottom() && done < batchSize; ++i)
                if (m_cards[i].height < 0) {
                    layOut(i);
                    ++done;
                }
        // m_next only moves forward between restarts and passes over cards already laid out by
        // painting or by the loop above. With none in sight, 120 cards take batches of 48, 48 and
        // 24.
        for (; m_next < m_cards.size() && done < batchSize; ++m_next)
            if (m_cards[m_next].height < 0) {
                layOut(m_next);
                ++done;
            }
    }
    placeCards();
    if (m_width > 0 && m_laidOut < m_cards.size())
        m_batches.start();
}

void BacklinkList::placeCards()
{
    if (!m_moved)
        return;
    m_moved = false;
    int y = 0;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        m_cards[i].top = y;
        y += cardHeight(i) + between;
    }
    // The last card keeps its gap and divider but not the gap after it: two cards of 40 bring y to
    // 122 and the total to 112.
    const int total = m_cards.isEmpty() ? 0 : y - gap;
    // The layouts are asked again only for a new total, not after every batch.
    if (total != m_total) {
        m_total = total;
        updateGeometry();
    }
    update();
}

qsizetype BacklinkList::firstCardBelow(int y) const
{
    // The first card whose divider is not above y.
    const auto after = std::upper_bound(m_cards.cbegin(), m_cards.cend(), y,
                                        [](int value, const Card& card) { return value < card.top; });
    // The card before the first one that starts below y: with tops 0, 61 and 122, a y of 70 gives
    // card 1, as does a y in the space under it. The search relies on tops that rise from card to
    // card. An empty list gives 0, so callers check the size themselves.
    return std::max<qsizetype>(0, (after - m_cards.cbegin()) - 1);
}

qsizetype BacklinkList::cardAt(const QPoint& point) const
{
    if (m_cards.isEmpty() || point.x() < 0 || point.x() >= width() || point.y() < 0)
        return -1;
    const qsizetype index = firstCardBelow(point.y());
    // Rules out the space under the card: with top 61 and height 40, y 100 is on it and y 101 is
    // not.
    return point.y() < m_cards[index].top + placedHeight(index) ? index : -1;
}

QRect BacklinkList::cardRect(qsizetype index) const
{
    if (index < 0 || index >= m_cards.size())
        return {};
    return {0, m_cards[index].top, width(), placedHeight(index)};
}

QStringList BacklinkList::titleLinesOf(qsizetype index) const
{
    if (index < 0 || index >= m_cards.size())
        return {};
    layOut(index);
    return m_cards[index].title;
}

QStringList BacklinkList::previewLinesOf(qsizetype index) const
{
    if (index < 0 || index >= m_cards.size())
        return {};
    layOut(index);
    return m_cards[index].preview;
}

int BacklinkList::heightForWidth(int width) const
{
    if (width == m_width)
        return m_total;
    // A width the cards are not laid out at: their heights guessed, as the layouts ask
    // the height of many widths they never give.
    if (m_cards.isEmpty())
        return 0;
    // Starts below zero to take off the gap after the last divider, as placeCards does: -10 + 61 +
    // 61 = 112.
    int total = -gap;
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        total += guessedHeight(i, width) + between;
    return total;
}

QSize BacklinkList::sizeHint() const
{
    return {0, heightForWidth(m_width > 0 ? m_width : 200)};
}

QSize BacklinkList::minimumSizeHint() const
{
    return {0, 0};
}

void BacklinkList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new total can bring a resize of the height alone; starting over then would throw away the
    // lines just wrapped.
    if (event->size().width() == m_width)
        return;
    m_width = event->size().width();
    restart();
}

void BacklinkList::paintEvent(QPaintEvent* event)
{
    if (m_cards.isEmpty())
        return;
    QPainter painter(this);
    const QRect area = event->rect();
    const QColor dividerColor = InspectorStyle::withOpacity(palette().color(QPalette::WindowText), 0.15);
    for (qsizetype i = firstCardBelow(area.top()); i < m_cards.size() && m_cards[i].top <= area.bottom(); ++i) {
        // Its place was given by its height as guessed or laid out before; the lines
        // it draws now keep to that place until the cards are placed anew.
        const int height = placedHeight(i);
        layOut(i);
        const Card& card = m_cards[i];
        const QRect box(0, m_cards[i].top, width(), height);
        painter.save();
        // A card with more lines than were guessed is cut at its placed height instead of running
        // into the next one.
        painter.setClipRect(box);
        painter.setPen(m_titleColor);
        // Each line of a note's name keeps its parts in order in any script (a name in
        // Arabic ends with its own words, not with the line's punctuation moved aside),
        // in the name's own direction on every line.
        WrappedLabel::paintLines(painter, IsolatedText::nameLines(card.title), box, m_titleFont, Qt::AlignLeft);
        painter.setPen(m_previewColor);
        const int previewTop =
            box.top() + int(std::max<qsizetype>(1, card.title.size())) * m_titleLineHeight + titleGap;
        // bottom() is the last row inside the box, so the height left needs one more.
        WrappedLabel::paintLines(painter, card.preview, QRect(0, previewTop, width(), box.bottom() - previewTop + 1),
                                 m_previewFont, Qt::AlignLeft);
        painter.restore();
        // Drawn after the restore, as it lies outside the card's clip: a box from 61 to 100 has
        // its divider at 111.
        painter.fillRect(QRect(0, box.bottom() + 1 + gap, width(), 1), dividerColor);
    }
    // Cards laid out for this paint take their places at once.
    if (m_moved && !m_batches.isActive())
        m_batches.start();
}

void BacklinkList::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? cardAt(event->position().toPoint()) : -1;
    event->accept();
}

void BacklinkList::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared before open, whose action may replace the cards. A release on another card
    // or between cards opens nothing.
    const qsizetype pressed = m_pressed;
    m_pressed = -1;
    event->accept();
    if (pressed >= 0 && event->button() == Qt::LeftButton && cardAt(event->position().toPoint()) == pressed)
        open(pressed);
}

void BacklinkList::mouseMoveEvent(QMouseEvent* event)
{
    const bool onCard = cardAt(event->position().toPoint()) >= 0;
    if (onCard != m_pointing) {
        m_pointing = onCard;
        if (onCard)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void BacklinkList::leaveEvent(QEvent* event)
{
    // Reset so that coming back straight onto a card sets the hand cursor again.
    m_pointing = false;
    unsetCursor();
    QWidget::leaveEvent(event);
}
