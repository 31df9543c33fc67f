/*
 * Builds a row of checkable tool buttons whose ids in one button group are their positions, so the
 * group is the sole record of which segment is selected. A user's click leaves through the group's
 * idClicked signal as chosen, while a selection set from code stays silent. Text and fill colours
 * come from the palette and are written into each button's style sheet, once at construction and
 * again when the palette changes.
 */
#include "segmentedpicker.h"

#include "settings/contrast.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

SegmentedPicker::SegmentedPicker(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setText(segments[i].text);
        if (!segments[i].icon.isNull()) {
            button->setIcon(segments[i].icon);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout->addWidget(button, 1);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
    styleSegments();
}

int SegmentedPicker::selectedIndex() const
{
    // Gives -1 while no segment is checked, which is the state right after construction.
    return m_group->checkedId();
}

void SegmentedPicker::setSelectedIndex(int index)
{
    const QSignalBlocker blocker(m_group);
    // An index without a button leaves the present selection as it was.
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

QAbstractButton* SegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}

int SegmentedPicker::count() const
{
    return m_group->buttons().size();
}

QColor SegmentedPicker::selectedTextColor() const
{
    return Contrast::readableOn(palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText));
}

QColor SegmentedPicker::textColor() const
{
    // The grey fill of these segments has an alpha of only 31 out of 255, so the window colour
    // behind it is the background that counts.
    return Contrast::readableOn(palette().color(QPalette::Window), palette().color(QPalette::ButtonText));
}

void SegmentedPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        styleSegments();
}

void SegmentedPicker::styleSegments()
{
    // The colours are written out from the palette in force, and again whenever it
    // changes: a style sheet keeps the colours it was given. The segments join into one
    // bar, rounded at its two ends.
    const QString highlight = palette().color(QPalette::Highlight).name();
    const QString selectedText = selectedTextColor().name();
    const QString text = textColor().name();
    const int last = count() - 1;
    for (int i = 0; i <= last; ++i) {
        // With three segments the leading and trailing radii are 6/0, 0/0 and 0/6; a lone segment
        // gets 6/6. Only the first keeps a left border, so neighbours share one line instead of
        // doubling it.
        const int leading = i == 0 ? 6 : 0;
        const int trailing = i == last ? 6 : 0;
        // The checked rule stands last because it is as specific as the hover and focus rules, and
        // the later one wins.
        m_group->button(i)->setStyleSheet(
            QStringLiteral("QToolButton { padding: 3px 8px; color: %1; background: rgba(128, 128, 128, 31);"
                           " border: 1px solid rgba(128, 128, 128, 90); border-left-width: %2px;"
                           " border-top-left-radius: %3px; border-bottom-left-radius: %3px;"
                           " border-top-right-radius: %4px; border-bottom-right-radius: %4px; }"
                           "QToolButton:hover { background: rgba(128, 128, 128, 60); }"
                           "QToolButton:focus { border-color: %5; }"
                           "QToolButton:checked { color: %6; background: %5; border-color: %5; }")
                .arg(text)
                .arg(i == 0 ? 1 : 0)
                .arg(leading)
                .arg(trailing)
                .arg(highlight, selectedText));
    }
}
