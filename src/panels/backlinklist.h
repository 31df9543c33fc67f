#pragma once

#include <QFont>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "documents/backlinkitem.h"
#include "settings/templatecolors.h"

// The backlinks of a note as a column of cards, each followed by a divider: the linking
// note's title (13 points, semibold, on up to titleLines lines) above the link's preview
// (caption font, on up to two lines), both wrapped inside the width as wrapped labels
// wrap, the last line cut with an ellipsis. A click on a card opens its note.
//
// The cards are drawn, not made of widgets: a note may have thousands of backlinks, and a
// widget per card, each label shaping its text anew for every height the layouts ask,
// held the window for seconds. The lines of a card are laid out once per width; cards
// are laid out in small batches, those in sight first, one batch per turn of the event
// loop, with the height of a card not yet laid out guessed from its length meanwhile.
// Whatever the number of backlinks, the window never waits for more than one batch.
class BacklinkList : public QWidget {
    Q_OBJECT
public:
    explicit BacklinkList(const TemplateColors& colors, QWidget* parent = nullptr);

    // A title wraps onto at most this many lines, a preview onto two.
    static constexpr int titleLines = 8;
    static constexpr int previewLines = 2;
    // Cards laid out in one batch at most.
    static constexpr int batchSize = 48;
    // Space between a card and its divider, and between a divider and the next card;
    // between a title and its preview.
    static constexpr int gap = 10;
    static constexpr int titleGap = 4;

    void setBacklinks(const QList<BacklinkItem>& backlinks);
    QList<BacklinkItem> backlinks() const;
    qsizetype count() const { return m_cards.size(); }

    std::function<void(const BacklinkItem&)> onOpen;
    // Opens the card's note, as a click on it does.
    void open(qsizetype index);

    // The card at a point of this widget (cards only, not the space between them); -1
    // for none.
    qsizetype cardAt(const QPoint& point) const;
    // The card's rectangle in this widget as laid out now.
    QRect cardRect(qsizetype index) const;
    // The lines the card draws at the present width (laying them out if need be).
    QStringList titleLinesOf(qsizetype index) const;
    QStringList previewLinesOf(qsizetype index) const;
    // Cards laid out at the present width; all of them once the batches are done.
    qsizetype laidOutCount() const { return m_laidOut; }
    // How many texts have been laid out since the list was made.
    qsizetype textLayoutCount() const { return m_textLayouts; }

    QFont titleFont() const { return m_titleFont; }
    QFont previewFont() const { return m_previewFont; }
    QColor titleColor() const;
    QColor previewColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Everything the list knows of one card, in one record: its backlink, where it was
    // placed and what it draws, so that no part can be longer or shorter than another.
    struct Card {
        BacklinkItem item;
        // Where the card was placed when the cards were last placed, from its height
        // as guessed or laid out then.
        int top = 0;
        // Laid out at m_width when height >= 0.
        int height = -1;
        QStringList title;
        QStringList preview;
    };

    // Lays the card out at the present width.
    void layOut(qsizetype index) const;
    int guessedHeight(qsizetype index, int width) const;
    int cardHeight(qsizetype index) const;
    // The height the card was given when the cards were last placed.
    int placedHeight(qsizetype index) const;
    // Forgets the cards' lines, places them by their guessed heights and lays out the
    // first batch.
    void restart();
    // One batch: the cards in sight not yet laid out, then the next ones in order.
    void layOutBatch();
    // Places the cards anew from their heights; a new total height asks the layouts
    // again.
    void placeCards();
    qsizetype firstCardBelow(int y) const;

    QFont m_titleFont;
    QFont m_previewFont;
    QColor m_titleColor;
    QColor m_previewColor;
    int m_titleLineHeight = 0;
    int m_previewLineHeight = 0;
    double m_titleCharWidth = 0;
    double m_previewCharWidth = 0;

    // The width the cards are laid out at; 0 before the first.
    int m_width = 0;
    mutable QList<Card> m_cards;
    // The height of all the cards with their dividers.
    int m_total = 0;
    mutable qsizetype m_laidOut = 0;
    mutable qsizetype m_textLayouts = 0;
    // The first card that may not be laid out yet.
    qsizetype m_next = 0;
    // Cards were laid out since they were last placed.
    mutable bool m_moved = false;
    QTimer m_batches;
    qsizetype m_pressed = -1;
    bool m_pointing = false;
};
