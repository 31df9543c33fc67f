/*
 * Builds the toolbar's controls once, then shows, hides, enables and recolours them as its width,
 * document, editor history and theme change. The constructor creates them, and applyTheme and
 * applyTier bring them to a first state. Later, resizing and showing lead to applyTier, and a
 * changed document to refreshDocumentState, which in turn calls applyTier and
 * refreshHistoryButtons. The flags m_themeApplied, m_tierKnown and m_documentStateKnown tell
 * whether the stored values still stand for what the controls show; while one is false, new values
 * are applied even if they equal the old.
 */
#include "windowtoolbar.h"

#include "delayedtooltip.h"
#include "documents/markdowndocument.h"
#include "foundation/commandbus.h"
#include "foundation/hexcolor.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "thememenu.h"
#include "toolbariconbutton.h"
#include "toolbarsecondtier.h"
#include "tooloverflowmenu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {

// The thin line between groups of controls, filled with its colour (a fill of its own
// looks as a style sheet's background does, without a sheet to read and apply).
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 16);
    }
    void setColor(const QColor& color)
    {
        if (color == m_color)
            return;
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color = Qt::transparent;
};

QWidget* divider(QWidget* parent)
{
    return new Divider(parent);
}

// The toolbar's own layout: its height is the height of the tier that the width it is
// given asks for. The column that holds the toolbar asks for that height with the very
// width it is about to hand down, in the same pass, so the row is never left at the
// height of the tier it had before a resize.
class TierRowsLayout : public QBoxLayout {
public:
    explicit TierRowsLayout(QWidget* parent)
        : QBoxLayout(QBoxLayout::LeftToRight, parent)
    {
    }
    bool hasHeightForWidth() const override { return true; }
    // Answers from the width alone, without asking the children, so the height is right even
    // before applyTier has arranged the rows for that width.
    int heightForWidth(int width) const override { return WindowToolbar::rowHeightFor(width); }
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
};

// Shows or hides a control only where that changes it: showing a control that already
// shows with its row polishes it and lays out its contents again, for nothing.
void showControl(QWidget* control, bool shown)
{
    // isVisibleTo the parent, not isVisible: in a window not yet shown isVisible is false for
    // every control, and one that should be hidden would be skipped.
    if (control->isVisibleTo(control->parentWidget()) != shown)
        control->setVisible(shown);
}

} // namespace

WindowToolbar::Tier WindowToolbar::tierFor(int width)
{
    Tier tier;
    tier.useCompactToolbar = width < 870;
    // Each row form has its own limit: 1100 is one row with 0, 1000 one row with 1, 869 two rows
    // with 0 again, since the icons then have a row to themselves, and 699 two rows with 1.
    // applyTier may still raise a 0 to 1.
    tier.toolbarCompactness = ((width < 870 && width < 700) || (width >= 870 && width < 1100)) ? 1 : 0;
    return tier;
}

int WindowToolbar::rowHeightFor(int width)
{
    return tierFor(width).useCompactToolbar ? twoRowHeight : oneRowHeight;
}

WindowToolbar::WindowToolbar(QWidget* parent)
    : QWidget(parent)
    , m_colors(AppSettings::shared().resolvedThemeColors())
{
    setObjectName(QStringLiteral("windowToolbar"));
    // The main column decides the width; the tiers adapt to it, and the height follows
    // the tier of that width (TierRowsLayout), so the row is given no fixed height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumWidth(0);
    m_rows = new TierRowsLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    // The row never asks for more width than its column gives: the tiers make it fit.
    m_rows->setSizeConstraint(QLayout::SetNoConstraint);
    m_tabHost = new QWidget(this);
    m_tabHost->setObjectName(QStringLiteral("tabStripHost"));
    m_tabHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_tabHost->setMinimumWidth(0);
    auto* tabLayout = new QHBoxLayout(m_tabHost);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    m_rows->addWidget(m_tabHost, 1);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("actionIcons"));
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(12);
    // Pushes the icons to the trailing end where their row is wider than they need, as with two
    // rows. It has no widget, so actionsWidth passes over it.
    row->addStretch(1);
    const QColor text = colorFromHex(m_colors.text);
    const auto iconButton = [&](QWidget* parentWidget, const char* name, const QString& symbol, const QString& tipKey,
                                std::function<void()> action) {
        auto* b = new ToolbarIconButton(symbol, text, L10n::f(tipKey), false, std::move(action), parentWidget);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_open = iconButton(m_actions, "openButton", QStringLiteral("doc.text"), QStringLiteral("app.scrivletapp.open"),
                        [this] { emit openRequested(); });
    row->addWidget(m_open);
    m_warning = new QLabel(m_actions);
    m_warning->setObjectName(QStringLiteral("unsavedWarning"));
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.85);
    m_warning->setPixmap(
        ToolbarIconButton::tintedSymbol(QStringLiteral("exclamationmark.triangle.fill"), orange, 11).pixmap(11, 11));
    DelayedTooltip::tip(m_warning, L10n::f(QStringLiteral("views.contentview.autosave_warning_tooltip")));
    m_warning->hide();
    row->addWidget(m_warning);

    m_extraTools = new QWidget(m_actions);
    m_extraTools->setObjectName(QStringLiteral("extraTools"));
    auto* extras = new QHBoxLayout(m_extraTools);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(12);
    m_extraButtons << iconButton(m_extraTools, "openVaultButton", QStringLiteral("folder.badge.plus"),
                                 QStringLiteral("app.scrivletapp.open_folder_as_vault"),
                                 [this] { emit openVaultRequested(); });
    m_extraButtons << iconButton(m_extraTools, "repositoryButton", QStringLiteral("folder"),
                                 QStringLiteral("app.scrivletapp.repository_manager"),
                                 [this] { emit repositoryRequested(); });
    m_extraButtons << iconButton(m_extraTools, "templatesButton", QStringLiteral("square.grid.2x2"),
                                 QStringLiteral("app.scrivletapp.browse_templates"),
                                 [this] { emit templateGalleryRequested(); });
    // Runs before the export button joins the list, so that the theme menu can be laid out between
    // the two; the full list then serves applyTheme.
    for (ToolbarIconButton* b : m_extraButtons)
        extras->addWidget(b);
    m_themeMenu = new ToolbarControl(m_extraTools);
    m_themeMenu->setObjectName(QStringLiteral("themeMenuButton"));
    m_themeMenu->setPopupMode(QToolButton::InstantPopup);
    m_themeMenu->setMenu(ThemeMenu::createFilledWhenOpened(m_themeMenu));
    DelayedTooltip::tip(m_themeMenu, L10n::f(QStringLiteral("app.scrivletapp.theme")));
    extras->addWidget(m_themeMenu);
    auto* exportButton = iconButton(m_extraTools, "exportButton", QStringLiteral("square.and.arrow.up"),
                                    QStringLiteral("app.scrivletapp.export"), [this] { emit exportRequested(); });
    m_extraButtons << exportButton;
    extras->addWidget(exportButton);
    row->addWidget(m_extraTools);

    m_secondTier = new ToolbarSecondTier(m_actions);
    row->addWidget(m_secondTier);
    m_dividers << divider(m_actions);
    row->addWidget(m_dividers.last());
    m_undo = iconButton(m_actions, "undoButton", QStringLiteral("arrow.uturn.backward"),
                        QStringLiteral("toolbar.tooltip.undo"),
                        [this] {
                            // historyTarget is asked at each click, so it may be set or changed
                            // after the toolbar is built; while it is unset, a null target goes
                            // out.
                            CommandBus::shared().post(QStringLiteral("applyUndo"),
                                                      historyTarget ? historyTarget() : nullptr);
                        });
    row->addWidget(m_undo);
    m_redo = iconButton(m_actions, "redoButton", QStringLiteral("arrow.uturn.forward"),
                        QStringLiteral("toolbar.tooltip.redo"),
                        [this] {
                            CommandBus::shared().post(QStringLiteral("applyRedo"),
                                                      historyTarget ? historyTarget() : nullptr);
                        });
    row->addWidget(m_redo);
    m_dividers << divider(m_actions);
    row->addWidget(m_dividers.last());
    m_save = new ToolbarControl(m_actions);
    m_save->setObjectName(QStringLiteral("saveButton"));
    DelayedTooltip::tip(m_save, L10n::f(QStringLiteral("toolbar.tooltip.save")));
    connect(m_save, &QToolButton::clicked, this, &WindowToolbar::saveRequested);
    row->addWidget(m_save);
    m_settings = iconButton(m_actions, "settingsButton", QStringLiteral("gear"),
                            QStringLiteral("toolbar.tooltip.settings"), [this] { emit settingsRequested(); });
    row->addWidget(m_settings);
    m_overflow = new ToolOverflowMenu(text, m_actions);
    row->addWidget(m_overflow);
    connect(m_overflow, &ToolOverflowMenu::saveRequested, this, &WindowToolbar::saveRequested);
    connect(m_overflow, &ToolOverflowMenu::settingsRequested, this, &WindowToolbar::settingsRequested);
    connect(m_overflow, &ToolOverflowMenu::openVaultRequested, this, &WindowToolbar::openVaultRequested);
    connect(m_overflow, &ToolOverflowMenu::repositoryRequested, this, &WindowToolbar::repositoryRequested);
    connect(m_overflow, &ToolOverflowMenu::templateGalleryRequested, this, &WindowToolbar::templateGalleryRequested);
    connect(m_overflow, &ToolOverflowMenu::exportRequested, this, &WindowToolbar::exportRequested);
    m_rows->addWidget(m_actions, 0);

    // The theme goes first: its refreshDocumentState settles whether the warning shows, which
    // applyTier takes into account, and leaves out its own applyTier while no tier is known.
    applyTheme(m_colors);
    applyTier(width());
}

WindowToolbar::~WindowToolbar() = default;

void WindowToolbar::setTabStrip(QWidget* strip)
{
    // Without this, handing in the present strip would delete it just before it is hosted again.
    if (m_tabStrip == strip)
        return;
    delete m_tabStrip;
    m_tabStrip = strip;
    if (strip) {
        strip->setParent(m_tabHost);
        m_tabHost->layout()->addWidget(strip);
        // Qt hides a widget that is given a new parent, so the strip must be shown explicitly.
        strip->show();
    }
}

void WindowToolbar::requestRename(const QUuid& tabID)
{
    emit renameRequested(tabID);
}

void WindowToolbar::setDocument(const std::shared_ptr<MarkdownDocument>& document)
{
    if (m_document != document) {
        disconnect(m_documentConnection);
        m_document = document;
        m_documentStateKnown = false;
        if (document)
            m_documentConnection =
                connect(document.get(), &MarkdownDocument::changed, this, &WindowToolbar::refreshDocumentState);
    }
    refreshDocumentState();
}

void WindowToolbar::refreshDocumentState()
{
    const bool modified = m_document && m_document->isModified();
    const bool unsaved = m_document && !m_document->fileURL();
    // The document announces every edit: redraw only on a real change.
    if (m_documentStateKnown && modified == m_shownModified && unsaved == m_shownUnsaved)
        return;
    m_documentStateKnown = true;
    m_shownModified = modified;
    m_shownUnsaved = unsaved;
    showControl(m_warning, unsaved);
    // The warning takes room in the icon row, so its coming or going can change the tier. It is
    // shown or hidden first because applyTier reads its state.
    if (m_tierKnown)
        applyTier(width());
    refreshHistoryButtons();
    QColor color = colorFromHex(modified ? m_colors.accent : m_colors.text);
    if (!modified)
        color.setAlphaF(0.7);
    m_save->setIcon(ToolbarIconButton::tintedSymbol(
        modified ? QStringLiteral("square.and.arrow.down.fill") : QStringLiteral("square.and.arrow.down"), color));
    m_save->setProperty("filled", modified);
}

void WindowToolbar::setTextComingIn(bool comingIn)
{
    if (comingIn == m_textComingIn)
        return;
    m_textComingIn = comingIn;
    refreshHistoryButtons();
}

void WindowToolbar::setEditorHistory(bool canUndo, bool canRedo)
{
    // From the first call on a history stays set: a change of document keeps the last one until
    // the next call.
    m_history = History{canUndo, canRedo};
    refreshHistoryButtons();
}

void WindowToolbar::refreshHistoryButtons()
{
    // What is typed while the text comes in waits for it, and an Undo or Redo with it.
    m_undo->setEnabled(m_textComingIn || m_shownModified || (m_history && m_history->canUndo));
    // Examples with no text coming in: a modified document whose history is {false, false} has
    // undo on and redo off; an unmodified one without a history has undo off and redo on.
    m_redo->setEnabled(m_textComingIn || !m_history || m_history->canRedo);
}

void WindowToolbar::applyTheme(const TemplateColors& colors)
{
    // The window applies its theme once more after it made the toolbar.
    if (m_themeApplied && colors == m_colors)
        return;
    // The constructor passes m_colors itself, so the comparison alone would drop that first call
    // and leave the controls without their colours.
    m_themeApplied = true;
    m_colors = colors;
    // The save symbol is drawn in theme colours, so refreshDocumentState must redraw it even
    // though the document's state is the same.
    m_documentStateKnown = false;
    const QColor text = colorFromHex(colors.text);
    for (ToolbarIconButton* b : m_extraButtons)
        b->setColor(text);
    for (ToolbarIconButton* b : {m_open, m_undo, m_redo, m_settings})
        b->setColor(text);
    QColor faint = text;
    faint.setAlphaF(0.7);
    m_themeMenu->setIcon(ToolbarIconButton::tintedSymbol(QStringLiteral("paintpalette"), faint));
    m_overflow->setTextColor(text);
    m_secondTier->applyTheme(colors);
    QColor line = text;
    line.setAlphaF(0.5 * 0.3);
    // The cast holds because m_dividers takes only what divider() returns.
    for (QWidget* d : m_dividers)
        static_cast<Divider*>(d)->setColor(line);
    refreshDocumentState();
}

// Measures a set of controls that need not be the one on show, so applyTier can try the roomy set
// before it changes anything.
int WindowToolbar::actionsWidth(bool roomy, bool withWarning) const
{
    const auto* row = static_cast<QBoxLayout*>(m_actions->layout());
    const QMargins margins = row->contentsMargins();
    int width = margins.left() + margins.right();
    int controls = 0;
    for (int index = 0; index < row->count(); ++index) {
        QWidget* control = row->itemAt(index)->widget();
        const bool roomyOnly = control == m_extraTools || control == m_save || control == m_settings;
        // The stretch gives a null control. The roomy set leaves out the overflow menu, the other
        // set the three controls that menu stands in for.
        if (!control || (control == m_warning && !withWarning) || (roomy ? control == m_overflow : roomyOnly))
            continue;
        // A divider has no size hint of its own (-1) but a fixed width of 1, so the larger value
        // counts.
        width += std::max(control->minimumWidth(), control->minimumSizeHint().width());
        ++controls;
    }
    // Gaps lie only between controls: the roomy set without the warning has nine, so 8 gaps of 12
    // and the margins of 4 + 4 add 104 to their own widths.
    return width + std::max(0, controls - 1) * row->spacing();
}

void WindowToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyTier(event->size().width());
}

void WindowToolbar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTier(width());
}

void WindowToolbar::applyTier(int width)
{
    Tier tier = tierFor(width);
    // Where the warning leaves the extra tools too little room, the overflow menu
    // holds them, so that no icon is cut off (one row keeps its gap to the tab strip).
    const int room = tier.useCompactToolbar ? width : width - 12;
    // At 1100 in one row the room is 1088: if the roomy set needs 1095, the overflow menu takes
    // over although tierFor said 0. isHidden tells the warning's own state even while the window
    // is not shown. Only the compactness changes here, not the number of rows, so the height from
    // rowHeightFor still fits.
    if (tier.toolbarCompactness == 0 && room < actionsWidth(true, !m_warning->isHidden()))
        tier.toolbarCompactness = 1;
    // A default Tier equals the widest one, so without m_tierKnown a first call at 1200 could
    // return with nothing arranged.
    if (m_tierKnown && tier == m_tier)
        return;
    m_tierKnown = true;
    m_tier = tier;
    if (tier.useCompactToolbar) {
        m_rows->setDirection(QBoxLayout::TopToBottom);
        m_rows->setSpacing(4);
        // 28, the spacing of 4 and 32 make up twoRowHeight; they must change together.
        m_tabHost->setFixedHeight(28);
        m_actions->setFixedHeight(32);
    } else {
        m_rows->setDirection(QBoxLayout::LeftToRight);
        m_rows->setSpacing(12);
        // Lifts the fixed height of the two-row form, which would otherwise keep the strip at 28
        // in a row of 32.
        m_tabHost->setMinimumHeight(0);
        m_tabHost->setMaximumHeight(QWIDGETSIZE_MAX);
        m_actions->setFixedHeight(32);
    }
    m_rows->setStretchFactor(m_actions, tier.useCompactToolbar ? 1 : 0);
    const bool roomy = tier.toolbarCompactness == 0;
    // The same split as in actionsWidth: a control moved from one set to the other must change in
    // both places.
    showControl(m_extraTools, roomy);
    showControl(m_save, roomy);
    showControl(m_settings, roomy);
    showControl(m_overflow, !roomy);
    emit tierChanged();
}
