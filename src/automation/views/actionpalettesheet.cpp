/*
 * Shows the actions as a searchable list in sections and runs the chosen one. A change of the
 * search text, the language or the skill store leads to rebuildSections(), which replaces the rows
 * along with the button and action kept for each id and the display order. Clicks and chooseRow()
 * meet in press(), which opens a form first if the action has parameters; startRun() then does the
 * work. While m_isRunning is set, press() refuses another run. A result fills the banner, and a
 * successful run that showed a note also asks for the palette to be dismissed.
 */
#include "actionpalettesheet.h"

#include "actionparamsheet.h"
#include "automation/actionpalettelisting.h"
#include "automation/actionrunner.h"
#include "automation/automationlog.h"
#include "automation/scriptingbridge.h"
#include "automation/skills/skillactions.h"
#include "automation/skills/skillrunner.h"
#include "foundation/futures.h"
#include "foundation/isolatedtext.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "workspace/workspaceviewmodel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace PaletteLook {

// Green marks a successful result. Orange marks a failed one, and also the reason under a row that
// cannot run.
const QColor green{52, 199, 89};
const QColor orange{255, 149, 0};

// The row's detail is one line; longer text is cut with an ellipsis (the whole text
// stays in the tooltip). The reason an action is unavailable wraps instead.
constexpr int rowTextWidth = 300;

QColor secondary(const QWidget* widget)
{
    return widget->palette().color(QPalette::PlaceholderText);
}

QFont sized(const QWidget* widget, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    if (points > 0) // a font given in pixels keeps its size
        font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QFont caption(const QWidget* widget, QFont::Weight weight = QFont::Normal)
{
    // A 10-point font gives 8.5 points. A font set in pixels reports -1, which becomes -0.85,
    // still not positive, so sized() leaves its size alone.
    return sized(widget, widget->font().pointSizeF() * 0.85, weight);
}

// Labels show action titles, skills' texts and results as written, never as markup.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The colour is written with its alpha first, so a translucent palette colour keeps its
    // transparency; the orange above becomes "#ffff9500".
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name(QColor::HexArgb)));
    // Lets a click on the text reach the row button beneath it; otherwise the label would be the
    // widget under the pointer.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(IconTable::tinted(symbol, tint, size).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Cut between words, never inside one.
QString elided(const QLabel* label, const QString& text, int width)
{
    return IsolatedText::elided(text, label->fontMetrics(), width);
}

} // namespace PaletteLook

ActionPaletteSheet::ActionPaletteSheet(WorkspaceViewModel* window, SkillRunner& skills, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_skills(skills)
    , m_context(ScriptingBridge::shared().actionContext(window))
{
    setFixedSize(560, 580);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header());
    layout->addWidget(PaletteLook::divider(this));
    layout->addWidget(banner());
    layout->addWidget(sectionsView(), 1);
    // A skill installed, removed or run elsewhere shows at once. The rows are rebuilt
    // after the event that changed the store (a run starts from a row's own click).
    connect(&m_skills, &SkillRunner::installedSkillsChanged, this, &ActionPaletteSheet::rebuildSections,
            Qt::QueuedConnection);
    // Must follow the building of all parts: it words the header and banner buttons, builds the
    // first rows from the search field into the scroll area, and hides the banner while there is
    // no result.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &ActionPaletteSheet::retranslate);
}

void ActionPaletteSheet::retranslate()
{
    m_title->setText(L10n::f(QStringLiteral("Aktionen")));
    m_search->setPlaceholderText(L10n::f(QStringLiteral("Suche…")));
    m_close->setText(L10n::f(QStringLiteral("Schließen")));
    m_bannerOK->setText(L10n::f(QStringLiteral("OK")));
    // The rows and section titles are worded as they are built; the selection stays.
    const std::optional<QString> selected = m_selected;
    rebuildSections();
    // The rebuild has just selected the first runnable row. The earlier choice is put back only if
    // its row still exists and can run, and without scrolling to it.
    if (selected && runnableRows().contains(*selected))
        select(selected, false);
    refreshBanner();
}

ActionPaletteSheet::~ActionPaletteSheet() = default;

QWidget* ActionPaletteSheet::header()
{
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    const QColor accent = palette().color(QPalette::Highlight);
    row->addWidget(PaletteLook::symbolLabel(QStringLiteral("bolt.circle.fill"), 20, accent, bar));
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("actionPaletteTitle"));
    m_title->setFont(PaletteLook::sized(this, font().pointSizeF(), QFont::DemiBold));
    row->addWidget(m_title);
    row->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("actionPaletteSearch"));
    m_search->setMaximumWidth(220);
    m_search->setClearButtonEnabled(true);
    // Typing, the clear button and setSearchText() all arrive here, so each changed text builds a
    // fresh list.
    connect(m_search, &QLineEdit::textChanged, this, &ActionPaletteSheet::rebuildSections);
    // Lets eventFilter() see the field's keys first, so the rows can be worked from the keyboard
    // while the cursor stays in the field.
    m_search->installEventFilter(this);
    row->addWidget(m_search);
    m_close = new QPushButton(bar);
    m_close->setObjectName(QStringLiteral("actionPaletteClose"));
    // In a dialog, Return pressed in another field triggers an auto-default button; here that
    // would close the palette instead of choosing an action.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &ActionPaletteSheet::dismissRequested);
    row->addWidget(m_close);
    return bar;
}

QWidget* ActionPaletteSheet::banner()
{
    // Built once and kept. refreshBanner() fills it and shows or hides it, depending on whether
    // m_resultBanner holds a result.
    m_banner = new QWidget(this);
    auto* column = new QVBoxLayout(m_banner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(m_banner);
    body->setAutoFillBackground(true);
    body->setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    m_bannerSymbol = new QLabel(body);
    m_bannerSymbol->setFixedSize(18, 18);
    row->addWidget(m_bannerSymbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_bannerMessage = new QLabel(body);
    m_bannerMessage->setTextFormat(Qt::PlainText);
    m_bannerMessage->setObjectName(QStringLiteral("actionPaletteBannerMessage"));
    // Twelve thirteenths of the widget's own size: 13 points give 12, and 10 points give about
    // 9.2.
    m_bannerMessage->setFont(PaletteLook::sized(this, font().pointSizeF() * 12 / 13, QFont::Medium));
    // A long message (a skill's failure with its reason) is shown whole, on more lines.
    m_bannerMessage->setWordWrap(true);
    texts->addWidget(m_bannerMessage);
    m_bannerDetail = PaletteLook::textLabel(QString(), PaletteLook::caption(this), PaletteLook::secondary(this), body);
    // Undoes what textLabel() set: this label has a tooltip of its own, which needs the mouse to
    // reach it.
    m_bannerDetail->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_bannerDetail->setObjectName(QStringLiteral("actionPaletteBannerDetail"));
    m_bannerDetail->setWordWrap(true);
    texts->addWidget(m_bannerDetail);
    row->addLayout(texts, 1);
    m_bannerOK = new QPushButton(body);
    m_bannerOK->setObjectName(QStringLiteral("actionPaletteBannerOK"));
    m_bannerOK->setAutoDefault(false);
    m_bannerOK->setFont(PaletteLook::caption(this));
    connect(m_bannerOK, &QPushButton::clicked, this, &ActionPaletteSheet::clearResult);
    row->addWidget(m_bannerOK);
    column->addWidget(body);
    column->addWidget(PaletteLook::divider(m_banner));
    return m_banner;
}

QWidget* ActionPaletteSheet::sectionsView()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport equally wide for long and short lists, so the
    // rows do not change width while a search narrows them.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m_scroll;
}

QList<ScriptAction> ActionPaletteSheet::skillActions() const
{
    // Asked of the store at each call and not kept here, so a rebuild after an installation or
    // removal finds the current skills.
    return SkillActions::actions(m_skills);
}

QString ActionPaletteSheet::searchText() const
{
    return m_search->text();
}

void ActionPaletteSheet::setSearchText(const QString& text)
{
    m_search->setText(text);
}

QList<ScriptAction> ActionPaletteSheet::visible(ActionGroup group) const
{
    // The skills are fetched for their own group alone; for the other groups the conditional
    // passes an empty list and leaves the store untouched.
    return ActionPaletteListing::visible(group, searchText(),
                                         group == ActionGroup::skills ? skillActions() : QList<ScriptAction>());
}

QList<ActionGroup> ActionPaletteSheet::shownSections() const
{
    QList<ActionGroup> shown;
    for (ActionGroup group : ActionGroups::all())
        if (!visible(group).isEmpty())
            shown.append(group);
    return shown;
}

ActionAvailability ActionPaletteSheet::availability(const ScriptAction& action) const
{
    // The one test behind a row's look, its enabled state, the keyboard order and press(). It uses
    // the context obtained in the constructor, so these places agree on what can run. A run in
    // progress is not part of it; m_isRunning is checked separately.
    return ActionPaletteListing::availability(action, m_context);
}

ActionParamSheet* ActionPaletteSheet::paramSheet() const
{
    return m_paramSheet;
}

QAbstractButton* ActionPaletteSheet::rowButton(const QString& actionId) const
{
    return m_rows.value(actionId);
}

void ActionPaletteSheet::rebuildSections()
{
    // Built without a parent and filled completely before it goes into the scroll area, which then
    // takes ownership.
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(18, 14, 18, 14);
    sections->setSpacing(18);
    // The old buttons live a little longer than this call. Once they are out of m_rows, rowOf() no
    // longer finds them, so a late event from one of them cannot select a row.
    m_rows.clear();
    m_rowActions.clear();
    m_rowOrder.clear();
    for (ActionGroup group : ActionGroups::all()) {
        const QList<ScriptAction> rows = visible(group);
        if (rows.isEmpty())
            continue;
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        QFont titleFont = PaletteLook::caption(this, QFont::DemiBold);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        QLabel* title = PaletteLook::textLabel(ActionPaletteListing::sectionTitle(group).toUpper(), titleFont,
                                               PaletteLook::secondary(this), content);
        title->setObjectName(QStringLiteral("section:") + ActionGroups::stringValue(group));
        section->addWidget(title);
        for (const ScriptAction& action : rows)
            section->addWidget(row(action, content));
        sections->addLayout(section);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its
    // sections out.
    sections->addStretch(1);
    // The old rows go after the current event: a row's own click may have led here.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // QScrollArea deletes a widget it still holds as soon as it gets another, so the old content
    // has to be taken out before this call.
    m_scroll->setWidget(content);
    // A new search selects its first runnable row.
    const QStringList runnable = runnableRows();
    m_selected.reset();
    select(runnable.isEmpty() ? std::nullopt : std::optional(runnable.constFirst()), false);
}

QStringList ActionPaletteSheet::runnableRows() const
{
    // These positions are the row numbers used by selectedRow(), selectRow() and chooseRow(). With
    // A runnable, B unavailable and C runnable, the list is A, C, so C is row 1 and B has no
    // number.
    QStringList runnable;
    for (const QString& id : m_rowOrder)
        if (availability(m_rowActions.value(id)).available)
            runnable.append(id);
    return runnable;
}

void ActionPaletteSheet::select(const std::optional<QString>& actionId, bool reveal)
{
    // The new choice is stored before any styling, because styleRow() compares the id with
    // m_selected: the former row then loses its frame and the new one gains it.
    const std::optional<QString> before = std::exchange(m_selected, actionId);
    if (before)
        styleRow(*before);
    if (!m_selected)
        return;
    styleRow(*m_selected);
    if (QAbstractButton* button = m_rows.value(*m_selected); button && reveal)
        m_scroll->ensureWidgetVisible(button);
}

int ActionPaletteSheet::selectableRowCount() const
{
    return int(runnableRows().size());
}

int ActionPaletteSheet::selectedRow() const
{
    // Gives -1 when nothing is selected, and also when the selected id is not among the runnable
    // rows.
    return m_selected ? int(runnableRows().indexOf(*m_selected)) : -1;
}

void ActionPaletteSheet::selectRow(int row)
{
    // Moved from a row with the focus, the focus goes along; moved from the search
    // field, it stays there.
    const bool fromRow = rowOf(QApplication::focusWidget()).has_value();
    // The row must lie between 0 and selectableRowCount() - 1; at() has no fallback for an index
    // outside the list.
    select(runnableRows().at(row));
    // Giving a row the focus leads back through eventFilter(), which selects the same row again
    // and so changes nothing.
    if (QAbstractButton* button = m_rows.value(*m_selected); button && fromRow)
        button->setFocus(Qt::TabFocusReason);
}

void ActionPaletteSheet::chooseRow(int row)
{
    // Goes through the same checks as a click, since this path does not depend on the button being
    // enabled.
    press(m_rowActions.value(runnableRows().at(row)));
}

std::optional<QString> ActionPaletteSheet::rowOf(const QObject* object) const
{
    // Compares pointers only, so any object may be asked about; the search field, or null when
    // nothing has the focus, simply gives no row.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (it.value() == object)
            return it.key();
    return std::nullopt;
}

void ActionPaletteSheet::styleRow(const QString& actionId)
{
    // An id without a row gives null. This happens when the formerly selected action has dropped
    // out of the list.
    QAbstractButton* button = m_rows.value(actionId);
    if (!button)
        return;
    const bool available = availability(m_rowActions.value(actionId)).available;
    const bool selected = m_selected == actionId;
    const QColor ground = palette().color(QPalette::Base);
    // The selected row is framed in the accent colour; the frame of the others is
    // there but clear, so that no row moves when the selection does.
    const QColor frame = selected ? palette().color(QPalette::Highlight) : QColor(Qt::transparent);
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1, %2, %3, %4); border: 2px solid %5; "
                                         "border-radius: 6px; text-align: left; }")
                              .arg(ground.red())
                              .arg(ground.green())
                              .arg(ground.blue())
                              .arg(available ? 1.0 : 0.5)
                              .arg(frame.name(QColor::HexArgb)));
}

bool ActionPaletteSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The row with the focus is the selected one.
        if (const std::optional<QString> row = rowOf(watched))
            select(row);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The cast is valid because everything except key presses has returned above.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_search) {
        // The shared key handling comes first; a key it takes is swallowed and never reaches the
        // text field.
        if (queryFieldKeyPressed(*key))
            return true;
        // Plain Tab goes straight to the selected row instead of the next widget in the focus
        // chain. During a run the rows are disabled, so Tab then moves on in its usual way.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && m_selected) {
            if (QAbstractButton* button = m_rows.value(*m_selected); button && button->isEnabled()) {
                button->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (const std::optional<QString> row = rowOf(watched)) {
        if (rowKeyPressed(*key, int(runnableRows().indexOf(*row))))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* ActionPaletteSheet::row(const ScriptAction& given, QWidget* parent)
{
    // The localized copy is what gets shown, stored in m_rowActions and captured by the click, so
    // mouse and keyboard hand press() the same action.
    const ScriptAction action = ActionPaletteListing::localized(given);
    const ActionAvailability state = availability(action);
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("action:") + action.id);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->installEventFilter(this);

    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(12);
    const QColor tint = state.available ? palette().color(QPalette::Highlight) : PaletteLook::secondary(this);
    line->addWidget(PaletteLook::symbolLabel(action.symbol, 22, tint, button));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QColor titleColor = state.available ? palette().color(QPalette::WindowText) : PaletteLook::secondary(this);
    // The desktop's own text size stands for the 13-point system text.
    texts->addWidget(PaletteLook::textLabel(action.title, PaletteLook::sized(this, font().pointSizeF(), QFont::Medium),
                                            titleColor, button));
    // Created empty because shortening needs the label's own font metrics; the text is set once
    // the font is in place.
    QLabel* below = state.available
        ? PaletteLook::textLabel(QString(), PaletteLook::caption(this), PaletteLook::secondary(this), button)
        : PaletteLook::textLabel(QString(), PaletteLook::caption(this), PaletteLook::orange, button);
    below->setObjectName(QStringLiteral("rowNote"));
    const QString note = state.available ? action.detail : state.reason;
    if (state.available) {
        below->setText(PaletteLook::elided(below, note, PaletteLook::rowTextWidth));
    } else {
        // Why an action cannot run is read whole, on as many lines as it takes: cut,
        // it would end before the program it needs.
        below->setText(note);
        below->setWordWrap(true);
        below->setFixedWidth(PaletteLook::rowTextWidth);
        // The height is fixed for exactly this width, so the layout's size hint, from which the
        // button's height is taken below, counts all the wrapped lines.
        below->setFixedHeight(below->heightForWidth(PaletteLook::rowTextWidth));
    }
    button->setToolTip(note);
    texts->addWidget(below);
    line->addLayout(texts);
    line->addStretch(1);
    line->addWidget(
        PaletteLook::textLabel(action.outcomeHint, PaletteLook::caption(this), PaletteLook::secondary(this), button));
    // The ellipsis marks an action that asks for parameters before it runs.
    if (!action.params.isEmpty())
        line->addWidget(PaletteLook::symbolLabel(QStringLiteral("ellipsis"), 12, PaletteLook::secondary(this), button));

    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A push button's own size hint reckons with its text and icon, not with a layout placed
    // inside it, so the height has to come from the layout.
    button->setFixedHeight(line->sizeHint().height());
    // The running state counts here too: a search typed during a run builds new rows, and they
    // must start out disabled.
    button->setEnabled(state.available && !m_isRunning);
    connect(button, &QPushButton::clicked, this, [this, action] { press(action); });
    // styleRow() looks up both the button and the action by id, so the entries have to exist
    // before it is called.
    m_rows.insert(action.id, button);
    m_rowActions.insert(action.id, action);
    m_rowOrder.append(action.id);
    styleRow(action.id);
    return button;
}

void ActionPaletteSheet::refreshRows()
{
    // Switches the existing buttons instead of rebuilding, so the selection and the scroll
    // position survive the start and end of a run.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setEnabled(availability(m_rowActions.value(it.key())).available && !m_isRunning);
}

void ActionPaletteSheet::refreshBanner()
{
    m_banner->setVisible(m_resultBanner.has_value());
    if (!m_resultBanner)
        return;
    const ActionResult& result = *m_resultBanner;
    m_bannerSymbol->setPixmap(IconTable::tinted(result.success ? QStringLiteral("checkmark.circle.fill")
                                                               : QStringLiteral("exclamationmark.triangle.fill"),
                                                result.success ? PaletteLook::green : PaletteLook::orange, 18)
                                  .pixmap(18, 18));
    m_bannerMessage->setText(ActionPaletteListing::shownMessage(result.message));
    const QString detail = result.detail.value_or(QString());
    m_bannerDetail->setVisible(!detail.isEmpty());
    // Shown whole, in the interface language (a stopped export says why, then the path),
    // wrapping after a path's slashes too.
    QString shown = ActionPaletteListing::shownMessage(detail);
    // A zero-width space after each slash allows a line break there: "a/b/c.pdf" gets two such
    // places. The tooltip below receives the detail without these additions.
    shown.replace(u'/', QStringLiteral("/\u200B"));
    m_bannerDetail->setText(shown);
    m_bannerDetail->setToolTip(detail);
}

void ActionPaletteSheet::clearResult()
{
    m_resultBanner.reset();
    refreshBanner();
}

void ActionPaletteSheet::setRunning(bool running)
{
    m_isRunning = running;
    refreshRows();
}

void ActionPaletteSheet::press(const ScriptAction& action)
{
    // Checked again here because a keyboard choice does not pass through the disabled button. An
    // open parameter form also blocks a second one.
    if (!availability(action).available || m_isRunning || m_paramSheet)
        return;
    if (!action.params.isEmpty()) {
        // The initial values must be in place before presentParamSheet(), which hands
        // m_paramValues to the form.
        m_paramValues = ActionPaletteListing::initialValues(action);
        m_pendingAction = action;
        presentParamSheet(action);
        return;
    }
    startRun(action, {});
}

void ActionPaletteSheet::presentParamSheet(const ScriptAction& action)
{
    auto* form = new ActionParamSheet(action, m_paramValues, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_paramSheet = form;
    // The action is captured by value because the form stays open after this function has
    // returned. The run takes the values carried by the signal, so clearing m_paramValues does not
    // affect it.
    connect(form, &ActionParamSheet::confirmed, this, [this, action](const QHash<QString, QString>& values) {
        m_pendingAction.reset();
        startRun(action, values);
    });
    connect(form, &ActionParamSheet::cancelled, this, [this] { m_pendingAction.reset(); });
    // However the form goes, the next one starts from the defaults again.
    connect(form, &QDialog::finished, this, [this] {
        m_pendingAction.reset();
        m_paramValues.clear();
    });
    // open() returns at once and does not wait for an answer, which is why the outcome arrives
    // through the connections made above.
    form->open();
}

void ActionPaletteSheet::startRun(const ScriptAction& action, const QHash<QString, QString>& params)
{
    // The runner acts on the scripting target: the palette's own window, whose state the
    // rows were tested against.
    if (m_window)
        m_window->makeScriptingTarget();
    // Set before the run starts, so a second choice made while it is working is refused.
    setRunning(true);
    // A run that makes or opens a note in the palette's window ends with that note in
    // front: the palette closes, and the note takes the keyboard.
    const auto noteShown = std::make_shared<bool>(false);
    // Connected before the run starts, so a note shown during the call itself is noticed too.
    // Without a window the connection stays empty, and disconnecting it later does nothing.
    const QMetaObject::Connection shown =
        m_window ? connect(m_window, &WorkspaceViewModel::tabShown, this, [noteShown] { *noteShown = true; })
                 : QMetaObject::Connection();
    const QFuture<ActionResult> run = ActionRunner::run(action, params);
    Futures::then(run, this, [this, noteShown, shown](const ActionResult& result) {
        // Ends the watch first, so a tab shown after the result no longer counts as the run's
        // note.
        disconnect(shown);
        setRunning(false);
        m_resultBanner = result;
        refreshBanner();
        emit resultShown(result);
        // The banner and resultShown() come before the request to close. A failed run leaves the
        // palette open even if it showed a note, so its message can be read.
        if (result.success && *noteShown)
            emit dismissRequested();
    });
    // A cancelled run delivers no result, so the handler above does not unlock the rows; without
    // this one they would stay disabled. The banner keeps what it showed before.
    Futures::onCanceled(run, this, [this, id = action.id] {
        qCWarning(lcAutomation).noquote() << "the run of" << id << "ended without a result";
        setRunning(false);
    });
}
