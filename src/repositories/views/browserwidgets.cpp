/*
 * Builds the labels, badges, buttons, pages and list rows that the repository browser's panes are
 * put together from. The functions keep no state of their own: what a later restyle needs is
 * stored as dynamic properties on the widgets, such as badgeColour on a label or
 * rowsFollowSelection on a list. The text labels made here all come from plainLabel(). For lists,
 * rows go in through addListRow(); showCurrentRow() then sets the current row and calls
 * styleRows(), which reads those properties to recolour the rows.
 */
#include "browserwidgets.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "settings/l10n.h"
#include "settings/contrast.h"

namespace BrowserWidgets {

QString text(const char* key)
{
    return L10n::f(QString::fromUtf8(key));
}

QLabel* plainLabel(const QString& text, QWidget* parent, int pointDelta, bool secondary)
{
    auto* label = new QLabel(parent);
    // With the default format QLabel guesses from the content, and a branch named <b>x</b> would
    // show as a bold x.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (pointDelta != 0) {
        QFont font = label->font();
        // Never below 6 points: a base size of 8 with a delta of -3 gives 5, which is raised to 6.
        font.setPointSizeF(std::max(6.0, font.pointSizeF() + pointDelta));
        label->setFont(font);
    }
    if (secondary) {
        // Lets styleRows() tell grey texts from normal ones when it gives a deselected row its
        // colours back.
        label->setProperty("secondaryText", true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent, 2);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QWidget* detailRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(plainLabel(label.toUpper(), row, -3, true));
    // At most three lines: the rest is cut.
    QStringList lines = value.split(u'\n');
    if (lines.size() > 3)
        lines = lines.mid(0, 3);
    QLabel* shown = plainLabel(lines.join(u'\n'), row, -1);
    shown->setWordWrap(true);
    // The cut above counts line breaks only, and a long line can still wrap into several. The
    // height is therefore capped too: with a line spacing of 15, at 15 * 3 + 4 = 49 pixels.
    shown->setMaximumHeight(shown->fontMetrics().lineSpacing() * 3 + 4);
    column->addWidget(shown);
    return row;
}

namespace {

// Mixes a colour into an opaque background, channel by channel. For example #007aff at 0.12 on
// white gives red 0 * 0.12 + 255 * 0.88 = 224, green 239 and blue 255. The contrast of the text
// can then be measured against the colour that is really seen.
QColor over(const QColor& colour, double opacity, const QColor& behind)
{
    const auto mix = [opacity](float a, float b) { return float(a * opacity + b * (1.0 - opacity)); };
    return QColor::fromRgbF(mix(colour.redF(), behind.redF()), mix(colour.greenF(), behind.greenF()),
                            mix(colour.blueF(), behind.blueF()));
}

// A badge's colours on what lies behind it: the tinted background, and the text in the
// badge's colour made dark or light enough to be read on it.
void styleBadge(QLabel* label, const QColor& behind)
{
    const QColor colour = label->property("badgeColour").value<QColor>();
    const double opacity = label->property("badgeOpacity").toDouble();
    const QColor background = over(colour, opacity, behind);
    // Small text: held to the stricter 4.5:1, so that its thin strokes still read.
    const QColor text = Contrast::withContrast(colour, background, 4.5);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 2px 6px; }")
                             .arg(text.name(), background.name()));
}

} // namespace

QLabel* badge(const QString& text, const QString& colour, double backgroundOpacity, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent, -3);
    // Kept on the label because styleRows() works the badge's colours out again when the row's
    // background changes. A valid badgeColour is also what marks a label as a badge there.
    label->setProperty("badgeColour", QColor(colour));
    label->setProperty("badgeOpacity", backgroundOpacity);
    // Starts with the colours for an unselected row, on the palette's base colour.
    styleBadge(label, label->palette().color(QPalette::Base));
    return label;
}

void clear(QLayout* layout)
{
    // takeAt() hands the item over to the caller and returns null once the layout is empty, which
    // ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once but deleted only from the event loop: the call can come from the
            // click of a button inside this very widget, which must outlive its own signal.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout())
            clear(inner);
        // For a nested layout the item is the layout itself, emptied just before. For a widget it
        // is only the wrapper, which is why the widget needs its own deletion above.
        delete item;
    }
}

QPushButton* button(const QString& title, QWidget* parent, bool prominent)
{
    auto* b = new QPushButton(title, parent);
    // In a dialog, an auto-default button would be clicked by Enter pressed in a text field.
    b->setAutoDefault(false);
    if (prominent) {
        QFont font = b->font();
        font.setBold(true);
        b->setFont(font);
    }
    return b;
}

QFrame* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* sectionTitle(const QString& title, QWidget* parent)
{
    QLabel* label = plainLabel(title, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void syncText(QLineEdit* field, const QString& value)
{
    // setText() moves the cursor to the end, which would disturb someone typing in the middle of
    // the text.
    if (field->text() != value)
        field->setText(value);
}

QVBoxLayout* addRowBox(QVBoxLayout* column, QWidget* parent, int spacing)
{
    auto* box = new QWidget(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    column->addWidget(box);
    return rows;
}

QWidget* busyPage(const QString& message, QWidget* parent, bool secondary)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* bar = new QProgressBar(page);
    // A range of 0 to 0 makes the bar show activity without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(plainLabel(message, page, 0, secondary), 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget* emptyPage(const QIcon& icon, int iconSize, const QString& message, const QString& hint, int spacing,
                   QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    column->addStretch();
    auto* picture = new QLabel(page);
    picture->setPixmap(icon.pixmap(iconSize, iconSize));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addWidget(plainLabel(message, page, 0, true), 0, Qt::AlignHCenter);
    if (!hint.isEmpty()) {
        QLabel* shown = plainLabel(hint, page, -1, true);
        shown->setWordWrap(true);
        shown->setAlignment(Qt::AlignCenter);
        column->addWidget(shown);
    }
    column->addStretch();
    return page;
}

QWidget* detailPlaceholder(const QString& title, const QString& hint, int spacing, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    column->addWidget(headline(title, page));
    QLabel* shown = plainLabel(hint, page, 0, true);
    shown->setWordWrap(true);
    column->addWidget(shown);
    column->addStretch();
    return page;
}

QWidget* twoColumns(QWidget* list, const std::function<QWidget*()>& buildDetail, int detailWidth, QWidget* parent)
{
    auto* columns = new QWidget(parent);
    auto* row = new QHBoxLayout(columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Only the list has a stretch factor, so it takes the width left over by the fixed detail
    // column.
    row->addWidget(list, 1);
    row->addWidget(divider(columns, Qt::Vertical));
    auto* scroll = new QScrollArea(columns);
    scroll->setFixedWidth(detailWidth);
    // The content is fitted to the width of the scroll area, so wrapped texts break there and
    // scrolling stays vertical.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildDetail());
    row->addWidget(scroll);
    return columns;
}

void showListPage(QStackedWidget* stack, bool busy, bool hasItems)
{
    // Busy wins over content: a list that already has items is hidden while it loads again.
    stack->setCurrentIndex(busy ? 0 : hasItems ? 1 : 2);
}

void addListRow(QListWidget* list, QWidget* row, const QString& accessibleName)
{
    for (QLabel* label : row->findChildren<QLabel*>()) {
        // plainLabel() makes texts selectable with the mouse, and such a label would keep the
        // click to itself. With both settings the click passes through to the list.
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* item = new QListWidgetItem(list);
    // Read once, here, so the row must be completely filled before it is added; the item does not
    // follow its widget's size.
    item->setSizeHint(row->sizeHint());
    // The item has no text of its own, as the widget draws everything, so a screen reader gets the
    // name from this role.
    item->setData(Qt::AccessibleTextRole, accessibleName);
    list->setItemWidget(item, row);
}

void styleRows(QListWidget* list)
{
    const QPalette colours = list->palette();
    const QColor highlight = colours.color(QPalette::Active, QPalette::Highlight);
    const QColor base = colours.color(QPalette::Base);
    for (int i = 0; i < list->count(); ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        if (!row)
            continue;
        const bool selected = list->item(i)->isSelected();
        const QColor behind = selected ? highlight : base;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->property("badgeColour").isValid()) {
                // A badge's tint is mixed with what lies behind it, so both of its colours have to
                // be worked out anew.
                styleBadge(label, behind);
                continue;
            }
            // On the selection every text takes the selection's text colour; elsewhere
            // the texts keep theirs.
            QPalette palette = label->palette();
            // Taken from the list's palette and not from the label's, which may still hold the
            // selection's colour from an earlier call.
            const QColor normal = label->property("secondaryText").toBool() ? colours.color(QPalette::PlaceholderText)
                                                                             : colours.color(QPalette::WindowText);
            palette.setColor(QPalette::WindowText,
                             selected ? Contrast::readableOn(highlight, colours.color(QPalette::HighlightedText))
                                      : normal);
            label->setPalette(palette);
        }
    }
}

void showCurrentRow(QListWidget* list, int row)
{
    if (list->currentRow() != row) {
        // Without the blocker, listeners would take this move for a choice made by the user.
        const QSignalBlocker block(list);
        list->setCurrentRow(row);
    }
    // The property ensures that the restyling is connected once per list, however often this is
    // called.
    if (!list->property("rowsFollowSelection").toBool()) {
        list->setProperty("rowsFollowSelection", true);
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] { styleRows(list); });
    }
    // Needed in each case: the blocked signal did not reach the handler, and rows just added have
    // not been styled for the selection yet.
    styleRows(list);
}

} // namespace BrowserWidgets
