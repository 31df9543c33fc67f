/*
 * Shows the workspace a document is bound to, from a State taken once in the constructor: the
 * name, a status line with a dot, an error if there is one, and the two buttons. No method here
 * updates the widgets later, so a changed state needs a new section. statusLabel() and dotColor()
 * turn the sync state into text and colour. Clicks are passed on to onSyncNow and
 * onUnbindWorkspace. ButtonRow places the buttons and turns from a row into a column when its
 * width changes.
 */
#include "platformworkspacesection.h"

#include "elidinglabel.h"
#include "foundation/isolatedtext.h"
#include "inspectorstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "statusdot.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The sync and unbind buttons side by side, spacing 8, or the one under the other where
// the column is too narrow for both: the row never asks for more width than its widest
// button.
class ButtonRow final : public QWidget {
public:
    explicit ButtonRow(QWidget* parent)
        : QWidget(parent)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        // The stretch stays the last item and takes the spare room, which keeps the buttons
        // together at the start in either direction.
        m_layout->addStretch(1);
    }

    void add(QWidget* button)
    {
        // count() - 1 is the place of the stretch: the first button goes in at 0, the second at 1,
        // both before it.
        m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_buttons.append(button);
    }

    // Without this override the hint would come from the layout, which side by side asks for the
    // sum of the buttons. The column could then not become narrow enough for resizeEvent() to
    // stack them.
    QSize minimumSizeHint() const override
    {
        QSize widest;
        for (const QWidget* button : m_buttons)
            widest = widest.expandedTo(button->sizeHint().expandedTo(button->minimumSizeHint()));
        return widest;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Buttons of 90 and 70 need 90 + 8 + 70 = 168: at width 168 they stay side by side, at 167
        // they are stacked. The max keeps an empty row from counting a negative gap.
        int together = m_layout->spacing() * int(std::max<qsizetype>(0, m_buttons.size() - 1));
        for (const QWidget* button : std::as_const(m_buttons))
            together += button->sizeHint().width();
        const auto direction = together <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Acts on a real change only. The new height can bring another resize, and with the width
        // unchanged that one finds the direction already right and ends there.
        if (m_layout->direction() != direction) {
            m_layout->setDirection(direction);
            updateGeometry(); // as high as its new rows
        }
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout* m_layout;
    QList<QWidget*> m_buttons;
};

} // namespace

PlatformWorkspaceSection::PlatformWorkspaceSection(const State& state, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("platformWorkspace"));
    using InspectorStyle::color;
    using InspectorStyle::faint;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        InspectorStyle::sectionTitle(L10n::f(QStringLiteral("inspector.workspace.section")), colors, this));

    auto* binding = new QHBoxLayout;
    binding->setSpacing(4);
    binding->addWidget(InspectorStyle::symbol(QStringLiteral("link.circle.fill"), 10, color(colors.accent), this));
    // Elided in the middle, so both the start of the sentence and its end stay readable in a
    // narrow column.
    auto* name = new ElidingLabel(IsolatedText::sentence(L10n::f(QStringLiteral("inspector.workspace.bound_to"),
                                                                 {IsolatedText::name(state.workspaceName)})),
                                  Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("boundTo"));
    name->setFont(InspectorStyle::captionFont());
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, color(colors.text, 0.85));
    name->setPalette(palette);
    binding->addWidget(name, 1);
    layout->addLayout(binding);

    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    m_dot = new StatusDot(dotColor(state.syncState), this);
    status->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status =
        InspectorStyle::elidingLabel(statusLabel(state), InspectorStyle::caption2Font(), faint(colors, 0.55), this);
    m_status->setObjectName(QStringLiteral("syncStatus"));
    status->addWidget(m_status, 1, Qt::AlignVCenter);
    layout->addLayout(status);

    // An empty detail is treated like a missing one; a label for it would leave a blank line and
    // its spacing.
    if (state.errorDetail && !state.errorDetail->isEmpty()) {
        // At most two lines, the second cut at its tail; a long word (an address) wraps
        // where it must.
        m_error = InspectorStyle::wrappedLabel(*state.errorDetail, 2, InspectorStyle::caption2Font(),
                                               InspectorStyle::withOpacity(QColor(0xFF, 0x3B, 0x30), 0.8), this);
        m_error->setObjectName(QStringLiteral("syncError"));
        layout->addWidget(m_error);
    }

    auto* buttons = new ButtonRow(this);
    const bool syncing = state.syncState == MirrorSyncState::syncing;
    m_sync = new QPushButton(L10n::f(QStringLiteral("inspector.workspace.sync_now")), this);
    m_sync->setObjectName(QStringLiteral("syncNow"));
    // Buttons in a dialog are auto-default, and Enter pressed elsewhere in it could then start a
    // sync.
    m_sync->setAutoDefault(false);
    // Disabled during a sync, so this button cannot ask for a second one meanwhile.
    m_sync->setEnabled(!syncing);
    if (syncing) {
        auto* progress = new QProgressBar(m_sync);
        // A range from 0 to 0 makes the bar a busy indicator, with no percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(24, 6);
        m_progress = progress;
        // The bar is a child of the button outside any layout, covering x 6 to 30; the leading
        // spaces widen the text to make room for it. The text is set first because the next line
        // centres the bar by the button's size hint: a hint 26 high gives y = (26 - 6) / 2 = 10.
        m_sync->setText(QStringLiteral("      ") + m_sync->text());
        progress->move(6, (m_sync->sizeHint().height() - progress->height()) / 2);
    } else {
        m_sync->setIcon(IconTable::icon(QStringLiteral("arrow.triangle.2.circlepath")));
    }
    // The callback is tested at the click, since calling an empty std::function throws. It can
    // therefore be set after construction.
    connect(m_sync, &QPushButton::clicked, this, [this] {
        if (onSyncNow)
            onSyncNow();
    });
    buttons->add(m_sync);
    m_unbind = new QPushButton(L10n::f(QStringLiteral("inspector.workspace.unbind")), this);
    m_unbind->setObjectName(QStringLiteral("unbind"));
    m_unbind->setFlat(true);
    m_unbind->setAutoDefault(false);
    m_unbind->setFont(InspectorStyle::caption2Font());
    // The button is flat, so the red of its text is what sets it apart. The palette is copied and
    // put back, which leaves its other colours as they were.
    QPalette red = m_unbind->palette();
    red.setColor(QPalette::ButtonText, QColor(0xFF, 0x3B, 0x30));
    m_unbind->setPalette(red);
    connect(m_unbind, &QPushButton::clicked, this, [this] {
        if (onUnbindWorkspace)
            onUnbindWorkspace();
    });
    buttons->add(m_unbind);
    layout->addWidget(buttons);
}

// The bar is made only when the section is built with a sync under way, so the answer holds for
// the section's whole life.
bool PlatformWorkspaceSection::showsProgress() const
{
    return m_progress != nullptr;
}

// A running sync hides the description of the last one. Otherwise that description is shown
// whatever the outcome was, and the dot's colour tells success from failure; without a description
// the text says that no sync has taken place.
QString PlatformWorkspaceSection::statusLabel(const State& state)
{
    if (state.syncState == MirrorSyncState::syncing)
        return L10n::f(QStringLiteral("inspector.workspace.syncing"));
    return state.lastSyncDescription ? *state.lastSyncDescription
                                     : L10n::f(QStringLiteral("inspector.workspace.never_synced"));
}

// Idle leaves the switch and gets the faint grey below, as would a value outside the enum. Without
// a default case, a compiler that checks enum switches can report a new state that has no colour.
QColor PlatformWorkspaceSection::dotColor(MirrorSyncState state)
{
    switch (state) {
    case MirrorSyncState::syncing: return QColor(0x00, 0x7A, 0xFF);
    case MirrorSyncState::success: return QColor(0x34, 0xC7, 0x59);
    case MirrorSyncState::partial: return QColor(0xFF, 0x95, 0x00);
    case MirrorSyncState::failure: return QColor(0xFF, 0x3B, 0x30);
    case MirrorSyncState::idle: break;
    }
    return InspectorStyle::withOpacity(QColor(0x8E, 0x8E, 0x93), 0.4);
}
