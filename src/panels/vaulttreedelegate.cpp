/*
 * Draws the rows of the vault's file tree and answers tooltip requests over them. Painting and
 * tooltips both start from contentRect, which takes the depth-dependent indentation and the
 * padding off the item's rectangle, and both work out a note's marks from the same state, so a tip
 * belongs to the dot drawn there. What a row shows comes partly from the model's item (name,
 * depth, loading) and partly from the state given at construction (colours, expansion, active and
 * modified notes, spinner angle).
 */
#include "vaulttreedelegate.h"

#include "foundation/hexcolor.h"
#include "foundation/isolatedtext.h"
#include "foundation/onelinetext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "notestatusdots.h"
#include "settings/l10n.h"
#include "sidebarsymbols.h"
#include "vaulttreemodel.h"

namespace {

constexpr int verticalPadding = 3;
constexpr int chevronWidth = 10;
constexpr int folderIconSize = 11;
constexpr int noteIconSize = 11;

void paintChevron(QPainter& p, const QRect& slot, bool open, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Lengths are in pixels around the slot's centre: open points down, closed points right. The
    // centre is taken from a QRectF because QRect's integer centre would round it off by half a
    // pixel.
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = QRectF(slot).center();
    QPainterPath path;
    if (open) {
        path.moveTo(c + QPointF(-3.5, -1.75));
        path.lineTo(c + QPointF(0, 1.75));
        path.lineTo(c + QPointF(3.5, -1.75));
    } else {
        path.moveTo(c + QPointF(-1.75, -3.5));
        path.lineTo(c + QPointF(1.75, 0));
        path.lineTo(c + QPointF(-1.75, 3.5));
    }
    p.drawPath(path);
    p.restore();
}

void paintSpinner(QPainter& p, const QRect& slot, int angle, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    const int d = qMin(slot.width(), slot.height());
    // The circle is 2 pixels smaller than the slot, so the 1.5 pixel stroke, half of which lies
    // outside the circle, is not cut off.
    QRectF r(0, 0, d - 2, d - 2);
    r.moveCenter(QRectF(slot).center());
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start makes a
    // growing angle turn clockwise: 90 gives a start of -1440 and the span stays 4320, three
    // quarters of a circle.
    p.drawArc(r, -angle * 16, 270 * 16);
    p.restore();
}

} // namespace

VaultTreeDelegate::VaultTreeDelegate(const VaultTreeModel& model, const State& state, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_state(state)
{
}

// The step grows with depth: folders at depths 1, 2 and 3 are indented by 20, 48 and 84 pixels.
// Notes of a lazy source get 8 pixels less per level, so 12, 32 and 60.
int VaultTreeDelegate::indentation(int depth, bool folder, bool lazy)
{
    if (lazy && !folder)
        return 4 * depth * depth + 8 * depth;
    return 4 * depth * depth + 16 * depth;
}

// The area for icon, text and marks. An index without an item gets no indentation. Paint adds the
// same padding back to find the row's outline, so the two must change together.
QRect VaultTreeDelegate::contentRect(const QRect& itemRect, const QModelIndex& index) const
{
    const VaultTreeModel::Item* item = m_model.item(index);
    const int indent =
        item ? indentation(item->depth, item->isFolder(), m_model.source() == VaultTreeModel::Source::lazy) : 0;
    QRect row = itemRect.adjusted(horizontalInset + indent, rowSpacing / 2, -horizontalInset, -(rowSpacing / 2));
    return row.adjusted(rowPadding, verticalPadding, -rowPadding, -verticalPadding);
}

QSize VaultTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height depends only on the font, with a floor of 14 pixels for the text: a 17 pixel font
    // gives 17 + 6 plus the row spacing.
    const int text = option.fontMetrics.height();
    return {0, qMax(text, 14) + 2 * verticalPadding + rowSpacing};
}

void VaultTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const VaultTreeModel::Item* item = m_model.item(index);
    // Leaves before the painter is saved, so there is nothing to restore.
    if (!item)
        return;
    const QRect content = contentRect(option.rect, index);
    const QRect row = content.adjusted(-rowPadding, -verticalPadding, rowPadding, verticalPadding);
    painter->save();
    painter->setFont(option.font);
    const QFontMetrics& fm = option.fontMetrics;
    int x = content.left();
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's current row, while the tree has the focus.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(withOpacity(m_state.accent, 0.8), 1.5));
        painter->setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so that the whole stroke stays inside the row.
        painter->drawRoundedRect(QRectF(row).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        painter->restore();
    }

    if (item->isFolder()) {
        // Without an expansion callback each folder is drawn closed.
        const bool open = m_state.isExpanded && m_state.isExpanded(index);
        const QRect slot(x, content.top(), chevronWidth, content.height());
        if (item->loading)
            paintSpinner(*painter, slot, m_state.spinnerAngle, withOpacity(m_state.text, 0.55));
        else
            paintChevron(*painter, slot, open, withOpacity(m_state.text, 0.55));
        x += chevronWidth + 4;
        const QPixmap icon =
            SidebarSymbols::tinted(open ? u"folder.fill"_qs : u"folder"_qs, withOpacity(m_state.text, 0.6),
                                   folderIconSize + 2, painter->device()->devicePixelRatioF());
        painter->drawPixmap(
            QRect(x, content.center().y() - (folderIconSize + 2) / 2, folderIconSize + 2, folderIconSize + 2), icon);
        x += folderIconSize + 2 + 4;
        painter->setPen(m_state.text);
        // Deep nesting in a narrow sidebar can leave less than nothing for the name; the width
        // then stops at zero.
        const QRect textRect(x, content.top(), qMax(0, content.right() - 4 - x), content.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          IsolatedText::elidedName(TextRules::shownOnOneLine(item->name), fm, textRect.width()));
        painter->restore();
        // Folders end here, with their own restore; what follows may rely on the item being a
        // note.
        return;
    }

    const VaultNoteRef& ref = item->ref();
    const VaultNoteStatus status = m_state.statusFor ? m_state.statusFor(ref) : VaultNoteStatus{};
    // Matched by note id, not by path: rows that share an id are highlighted together. The same
    // goes for the modified ids below.
    const bool active = m_state.activeNoteID && *m_state.activeNoteID == ref.noteId;
    const bool modified = status.modifiedInEditor || m_state.modifiedNoteIDs.contains(ref.noteId);
    if (active) {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(row), 4, 4);
        painter->fillPath(background, withOpacity(QApplication::palette().color(QPalette::Highlight), 0.18));
    }
    const QColor iconColour = modified ? withOpacity(m_state.accent, 0.75) : withOpacity(m_state.text, 0.55);
    const QPixmap icon =
        SidebarSymbols::tinted(u"doc.text"_qs, iconColour, noteIconSize + 2, painter->device()->devicePixelRatioF());
    painter->drawPixmap(QRect(x, content.center().y() - (noteIconSize + 2) / 2, noteIconSize + 2, noteIconSize + 2),
                        icon);
    x += noteIconSize + 2 + 6;
    const QList<NoteStatusDots::Mark> marks = NoteStatusDots::marks(status, modified);
    const int marksWidth = NoteStatusDots::width(marks);
    // The marks' width is set aside first, so a long title is shortened before it reaches them.
    const int textRight = content.right() - marksWidth - 4;
    painter->setPen(m_state.text);
    const QRect textRect(x, content.top(), qMax(0, textRight - x), content.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      IsolatedText::elidedName(TextRules::shownOnOneLine(ref.title), fm, textRect.width()));
    NoteStatusDots::paint(*painter, content, marks);
    painter->restore();
}

bool VaultTreeDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const VaultTreeModel::Item* item = m_model.item(index);
    // Folders carry no marks, so they go to the base class, before ref() is asked for.
    if (!event || event->type() != QEvent::ToolTip || !item || item->isFolder())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const VaultNoteStatus status = m_state.statusFor ? m_state.statusFor(item->ref()) : VaultNoteStatus{};
    const bool modified = status.modifiedInEditor || m_state.modifiedNoteIDs.contains(item->ref().noteId);
    const QList<NoteStatusDots::Mark> marks = NoteStatusDots::marks(status, modified);
    // Must use the same rectangle and marks as paint, or the tips would drift from the dots.
    const QList<QRect> rects = NoteStatusDots::markRects(contentRect(option.rect, index), marks);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // The target is larger than the dot, by 2 pixels at each side and 4 above and below. Where
        // two enlarged areas overlap, the earlier mark wins.
        if (rects[i].adjusted(-2, -4, 2, 4).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), L10n::f(marks[i].tooltipKey), view->viewport(), rects[i]);
            return true;
        }
    }
    // Over a note but beside its marks, a tip still showing from a dot is taken down.
    QToolTip::hideText();
    event->ignore();
    return true;
}
