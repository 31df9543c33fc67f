/*
 * Builds the widgets of the find and replace bar and keeps them in step with a
 * FindReplaceBarModel. Typing and clicks go to the model; its signals come back to syncFromState
 * and showMatchCount, which update the widgets without writing to the model again. Steps and
 * replacements leave through the model's post. Both rows use the same wrapping layout, which
 * wrapRows measures again whenever widths may have changed. The rows and actions have to exist
 * before the first colouring and sync, because these touch nearly every widget.
 */
#include "findreplacebar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "autocompletesource.h"
#include "findbarbutton.h"
#include "foundation/hexcolor.h"
#include "settings/localizationbus.h"

namespace {

// Sizes in logical pixels. wrapRows subtracts horizontalPadding twice to get the width of a row,
// so the margins of the bar have to use the same constant.
constexpr int rowSpacing = 4;
constexpr int itemSpacing = 6;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int symbolPixels = 14;
// As wide as symbolPixels, so that the search and replacement fields begin at the same distance
// from the edge.
constexpr int replaceSymbolWidth = 14;

// The placeholder also serves as the accessible name, since the field has no text label that a
// screen reader could use. retranslate has to renew both.
QLineEdit* makeField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setClearButtonEnabled(false);
    field->setFont(FindBarButton::interfaceFont(12));
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return field;
}

QPushButton* makeSmallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(FindBarButton::interfaceFont(11));
    // In a dialog an auto-default button could take the Return key, which the fields use for a
    // step.
    button->setAutoDefault(false);
    // Tab reaches the button, but a click leaves the focus where it was, so typing can go on in
    // the field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FindReplaceBar::FindReplaceBar(FindPaneState* state, const QString& columnTag, const TemplateColors& colors,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(state, columnTag)
    , m_colors(colors)
{
    setObjectName(QStringLiteral("findReplaceBar"));
    // The height follows the size hint, so the bar grows when the replace row is shown or a row
    // wraps.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    m_rows->setSpacing(rowSpacing);
    m_rows->addWidget(buildFindRow());
    m_replaceRow = buildReplaceRow();
    m_rows->addWidget(m_replaceRow);

    // The context covers the widget that holds the action and all its children, so Escape works
    // wherever the focus is inside the shortcut scope, not only in the fields.
    m_cancelAction = new QAction(this);
    m_cancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cancelAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_cancelAction, &QAction::triggered, this, &FindReplaceBar::cancel);
    m_replaceAllAction = new QAction(this);
    // Qt has separate key codes for the main Return key and the Enter key of the number pad, so
    // both are listed.
    m_replaceAllAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Enter)});
    m_replaceAllAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_replaceAllAction, &QAction::triggered, this, [this] {
        if (m_model.state().showReplaceRow && m_model.canStep())
            m_model.post(FindRequest::Direction::replaceAll);
    });
    // Until another scope is set, the shortcuts work only with the focus inside the bar.
    setShortcutScope(this);

    connect(&m_model, &FindReplaceBarModel::stateChanged, this, &FindReplaceBar::syncFromState);
    connect(&m_model, &FindReplaceBarModel::matchCountChanged, this, &FindReplaceBar::showMatchCount);
    // When the user clicks into the field, eventFilter tells the model and the signal arrives here
    // with the field already focused; the hasFocus test ends the round trip. A change to false
    // does not take the focus away.
    connect(&m_model, &FindReplaceBarModel::queryFocusedChanged, this, [this](bool focused) {
        if (focused && !m_queryField->hasFocus())
            m_queryField->setFocus(Qt::OtherFocusReason);
    });
    // As for the query, but a field in a hidden row cannot take the keyboard, so the row has to be
    // on screen too.
    connect(&m_model, &FindReplaceBarModel::replacementFocusedChanged, this, [this](bool focused) {
        if (focused && m_replaceRow->isVisible() && !m_replacementField->hasFocus())
            m_replacementField->setFocus(Qt::OtherFocusReason);
    });

    applyColors();
    // No stateChanged has arrived yet, so the first sync is made by hand. It brings a query or
    // options that the pane state already holds into the new widgets.
    syncFromState();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &FindReplaceBar::retranslate);
}

FindReplaceBar::~FindReplaceBar() = default;

void FindReplaceBar::retranslate()
{
    // What is typed in the fields, the selection in them and the options stay; only
    // the words change.
    for (QLineEdit* field : {m_queryField, m_replacementField}) {
        const QString placeholder = field == m_queryField ? FindReplaceBarModel::queryPlaceholder()
                                                          : FindReplaceBarModel::replacementPlaceholder();
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder);
    }
    const QList<std::pair<QAbstractButton*, QString>> tips{
        {m_caseToggle, FindReplaceBarModel::caseSensitiveToolTip()},
        {m_wholeWordToggle, FindReplaceBarModel::wholeWordToolTip()},
        {m_regexToggle, FindReplaceBarModel::regexToolTip()},
        {m_previousButton, FindReplaceBarModel::findPreviousToolTip()},
        {m_nextButton, FindReplaceBarModel::findNextToolTip()},
        {m_closeButton, FindReplaceBarModel::closeToolTip()},
    };
    for (const auto& [button, tip] : tips) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    m_replaceButton->setText(FindReplaceBarModel::replaceOneTitle());
    m_replaceAllButton->setText(FindReplaceBarModel::replaceAllTitle());
    // The replace-row button's tip, and the count in the new words.
    syncFromState();
    // Without a text the label is left alone, as it may still be fading out with its last words.
    if (const std::optional<QString> count = m_model.matchCountText())
        m_countLabel->setText(*count);
    // Wider or narrower controls may wrap a row, or unwrap it.
    wrapRows();
}

// Makes the frame that both rows share: a field part and a controls part in a box layout whose
// direction can be flipped later. The four reference parameters are outputs, which the caller then
// fills. Everything made here has `row` above it in the parent chain, so it is deleted with the
// row.
QBoxLayout* FindReplaceBar::makeWrappingRow(QWidget* row, QWidget*& fieldPart, QHBoxLayout*& field, QWidget*& controls,
                                            QHBoxLayout*& controlsLayout)
{
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(itemSpacing);
    fieldPart = new QWidget(row);
    field = new QHBoxLayout(fieldPart);
    field->setContentsMargins(0, 0, 0, 0);
    field->setSpacing(itemSpacing);
    // Stretch 1 against 0 for the controls gives all spare width to the field while the two stand
    // side by side.
    layout->addWidget(fieldPart, 1);
    controls = new QWidget(row);
    controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(itemSpacing);
    // Under the field the controls keep to the trailing edge.
    controlsLayout->addStretch(1);
    layout->addWidget(controls, 0);
    return layout;
}

void FindReplaceBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    wrapRows();
}

void FindReplaceBar::wrapRows()
{
    // A row whose field and controls do not fit side by side puts the controls under the
    // field, so that the field keeps its width in a narrow column.
    const int inner = width() - 2 * horizontalPadding;
    const auto wrap = [inner](QBoxLayout* row, QWidget* fieldPart, QWidget* controls) {
        // A bar 400 wide has 380 inside its padding. With a field part of at least 160 and
        // controls of 220, the row needs 160 + 6 + 220 = 386 and wraps; from a width of 406 it
        // fits on one line again.
        const int needed = fieldPart->minimumSizeHint().width() + itemSpacing + controls->sizeHint().width();
        const QBoxLayout::Direction direction = inner >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The choice rests on widths alone, so the change of height after a flip, and the resize
        // event it may bring, cannot flip the row back.
        if (row->direction() != direction)
            row->setDirection(direction);
    };
    wrap(m_findRow, m_queryPart, m_findControls);
    wrap(m_replaceRowLayout, m_replacementPart, m_replaceControls);
}

// The layout's direction is the only record of the wrap, so the answer cannot differ from what is
// shown.
bool FindReplaceBar::isFindRowWrapped() const
{
    return m_findRow->direction() == QBoxLayout::TopToBottom;
}

// The order in which the controls are created is also their default Tab order, so moving one
// changes the keyboard path as well as the look.
QWidget* FindReplaceBar::buildFindRow()
{
    auto* row = new QWidget(this);
    QHBoxLayout* field = nullptr;
    QHBoxLayout* layout = nullptr;
    m_findRow = makeWrappingRow(row, m_queryPart, field, m_findControls, layout);
    QWidget* const controls = m_findControls;

    m_searchSymbol = new QLabel(m_queryPart);
    m_searchSymbol->setFixedSize(symbolPixels, symbolPixels);
    field->addWidget(m_searchSymbol);

    m_queryField = makeField(FindReplaceBarModel::queryPlaceholder(), m_queryPart);
    m_queryField->setMinimumWidth(minimumFieldWidth);
    m_queryField->setObjectName(QStringLiteral("findQuery"));
    m_queryField->installEventFilter(this);
    // textEdited comes only from the user's editing. textChanged would also follow the setText in
    // syncFromState and send the text back to the model.
    connect(m_queryField, &QLineEdit::textEdited, &m_model, &FindReplaceBarModel::setQuery);
    // Return reaches the field even when no step is possible, so it needs its own test. The step
    // buttons need none, because syncFromState disables them.
    connect(m_queryField, &QLineEdit::returnPressed, this, [this] {
        if (m_model.canStep())
            m_model.post(FindRequest::Direction::next);
    });
    field->addWidget(m_queryField, 1);

    m_caseToggle =
        FindBarButton::optionToggle(QStringLiteral("Aa"), FindReplaceBarModel::caseSensitiveToolTip(), controls);
    // clicked is not emitted by setChecked, so syncFromState can set the toggles without calling
    // the model's setters again.
    connect(m_caseToggle, &QAbstractButton::clicked, &m_model, &FindReplaceBarModel::setCaseSensitive);
    layout->addWidget(m_caseToggle);
    m_wholeWordToggle =
        FindBarButton::optionToggle(QStringLiteral("W"), FindReplaceBarModel::wholeWordToolTip(), controls);
    connect(m_wholeWordToggle, &QAbstractButton::clicked, &m_model, &FindReplaceBarModel::setWholeWord);
    layout->addWidget(m_wholeWordToggle);
    m_regexToggle = FindBarButton::optionToggle(QStringLiteral(".*"), FindReplaceBarModel::regexToolTip(), controls);
    connect(m_regexToggle, &QAbstractButton::clicked, &m_model, &FindReplaceBarModel::setUseRegex);
    layout->addWidget(m_regexToggle);

    m_countLabel = new QLabel(controls);
    m_countLabel->setObjectName(QStringLiteral("findMatchCount"));
    m_countLabel->setFont(FindBarButton::interfaceFont(10));
    m_countLabel->setContentsMargins(4, 0, 4, 0);
    m_countFade = new QVariantAnimation(this);
    m_countFade->setDuration(countFadeMs);
    // The fade works on the alpha of the text colour; the label keeps its place in the row until
    // the fade has ended.
    connect(m_countFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_countOpacity = value.toReal();
        applyCountColor();
    });
    // finished also comes at the end of a fade in, so m_countShown decides whether the label is to
    // go.
    connect(m_countFade, &QVariantAnimation::finished, this, [this] {
        if (!m_countShown)
            m_countLabel->hide();
    });
    m_countLabel->hide();
    layout->addWidget(m_countLabel);

    m_previousButton =
        FindBarButton::symbolButton(QStringLiteral("chevron.up"), FindReplaceBarModel::findPreviousToolTip(), controls);
    connect(m_previousButton, &QAbstractButton::clicked, this,
            [this] { m_model.post(FindRequest::Direction::previous); });
    layout->addWidget(m_previousButton);
    m_nextButton =
        FindBarButton::symbolButton(QStringLiteral("chevron.down"), FindReplaceBarModel::findNextToolTip(), controls);
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] { m_model.post(FindRequest::Direction::next); });
    layout->addWidget(m_nextButton);
    // Symbol and tip depend on whether the replace row is open, so the model supplies them and
    // syncFromState sets them again after each change.
    m_replaceRowButton =
        FindBarButton::symbolButton(m_model.replaceRowToggleSymbol(), m_model.replaceRowToggleToolTip(), controls);
    connect(m_replaceRowButton, &QAbstractButton::clicked, &m_model, &FindReplaceBarModel::toggleReplaceRow);
    layout->addWidget(m_replaceRowButton);
    m_closeButton = FindBarButton::symbolButton(QStringLiteral("xmark"), FindReplaceBarModel::closeToolTip(), controls);
    connect(m_closeButton, &QAbstractButton::clicked, &m_model, &FindReplaceBarModel::close);
    layout->addWidget(m_closeButton);
    return row;
}

// Built like the find row, with the same focus filter and the same use of textEdited. Return in
// this field replaces one match, while in the search field it moves on to the next.
QWidget* FindReplaceBar::buildReplaceRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("replaceRow"));
    QHBoxLayout* field = nullptr;
    QHBoxLayout* layout = nullptr;
    m_replaceRowLayout = makeWrappingRow(row, m_replacementPart, field, m_replaceControls, layout);

    m_replaceSymbol = new QLabel(m_replacementPart);
    m_replaceSymbol->setFixedSize(replaceSymbolWidth, symbolPixels);
    m_replaceSymbol->setAlignment(Qt::AlignCenter);
    field->addWidget(m_replaceSymbol);

    m_replacementField = makeField(FindReplaceBarModel::replacementPlaceholder(), m_replacementPart);
    m_replacementField->setMinimumWidth(minimumFieldWidth);
    m_replacementField->setObjectName(QStringLiteral("findReplacement"));
    m_replacementField->installEventFilter(this);
    connect(m_replacementField, &QLineEdit::textEdited, &m_model, &FindReplaceBarModel::setReplacement);
    connect(m_replacementField, &QLineEdit::returnPressed, this, [this] {
        if (m_model.canStep())
            m_model.post(FindRequest::Direction::replace);
    });
    field->addWidget(m_replacementField, 1);

    m_replaceButton = makeSmallButton(FindReplaceBarModel::replaceOneTitle(), m_replaceControls);
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { m_model.post(FindRequest::Direction::replace); });
    layout->addWidget(m_replaceButton);
    m_replaceAllButton = makeSmallButton(FindReplaceBarModel::replaceAllTitle(), m_replaceControls);
    connect(m_replaceAllButton, &QPushButton::clicked, this,
            [this] { m_model.post(FindRequest::Direction::replaceAll); });
    layout->addWidget(m_replaceAllButton);
    return row;
}

// Equal colours end here, which spares tinting the symbols again and a repaint.
void FindReplaceBar::setColors(const TemplateColors& colors)
{
    if (m_colors == colors)
        return;
    m_colors = colors;
    applyColors();
}

void FindReplaceBar::applyColors()
{
    const QColor text = colorFromHex(m_colors.text);
    const QColor accent = colorFromHex(m_colors.accent);
    // The cast relies on these seven buttons coming from FindBarButton's factory functions. A
    // plain QPushButton such as m_replaceButton must not join this list.
    for (QAbstractButton* button : {m_caseToggle, m_wholeWordToggle, m_regexToggle, m_previousButton, m_nextButton,
                                    m_replaceRowButton, m_closeButton})
        static_cast<FindBarButton*>(button)->setColors(text, accent);

    const QColor faint = withOpacity(text, 0.55);
    // The ratio is passed so that the symbols can be drawn at device resolution: 14 logical pixels
    // are 28 device pixels at a ratio of 2.
    const qreal ratio = devicePixelRatioF();
    m_searchSymbol->setPixmap(
        FindBarButton::tintedSymbol(QStringLiteral("magnifyingglass"), faint, symbolPixels, ratio));
    m_replaceSymbol->setPixmap(FindBarButton::tintedSymbol(QStringLiteral("arrow.right"), faint, symbolPixels, ratio));
    applyCountColor();
    update();
}

// The two opacities multiply, so halfway through a fade the text has 0.55 * 0.5 = 0.275. Since the
// current fade value is always included, new colours set during a fade do not make the label jump.
void FindReplaceBar::applyCountColor()
{
    QPalette countPalette = m_countLabel->palette();
    countPalette.setColor(QPalette::WindowText, withOpacity(colorFromHex(m_colors.text), 0.55 * m_countOpacity));
    m_countLabel->setPalette(countPalette);
}

// Takes both actions off the old widget before adding them to the new one, or the shortcuts would
// go on working in the old place. A null scope switches them off. The actions remain children of
// the bar, whichever widget carries them.
void FindReplaceBar::setShortcutScope(QWidget* scope)
{
    if (m_shortcutScope == scope)
        return;
    for (QAction* action : {m_cancelAction, m_replaceAllAction}) {
        if (m_shortcutScope)
            m_shortcutScope->removeAction(action);
        if (scope)
            scope->addAction(action);
    }
    m_shortcutScope = scope;
}

void FindReplaceBar::focusQuery()
{
    m_queryField->setFocus(Qt::ShortcutFocusReason);
    // With the old query selected, the first character typed replaces it.
    m_queryField->selectAll();
}

void FindReplaceBar::syncFromState()
{
    const FindPaneState& state = m_model.state();
    // setText moves the cursor to the end and drops the selection. The model's signal also arrives
    // while the user types in the middle of a word, so a field that already holds the text is left
    // untouched.
    if (m_queryField->text() != state.query)
        m_queryField->setText(state.query);
    if (m_replacementField->text() != state.replacement)
        m_replacementField->setText(state.replacement);
    m_caseToggle->setChecked(state.caseSensitive);
    m_wholeWordToggle->setChecked(state.wholeWord);
    m_regexToggle->setChecked(state.useRegex);

    const bool canStep = m_model.canStep();
    for (QAbstractButton* button : {m_previousButton, m_nextButton, static_cast<QAbstractButton*>(m_replaceButton),
                                    static_cast<QAbstractButton*>(m_replaceAllButton)})
        button->setEnabled(canStep);

    auto* toggle = static_cast<FindBarButton*>(m_replaceRowButton);
    toggle->setSymbol(m_model.replaceRowToggleSymbol());
    toggle->setToolTip(m_model.replaceRowToggleToolTip());
    toggle->setAccessibleName(m_model.replaceRowToggleToolTip());
    // isVisibleTo tells whether the row would show if the bar did. isVisible is false for every
    // child of a hidden bar, so it could not be compared with the state before the bar is shown.
    if (m_replaceRow->isVisibleTo(this) != state.showReplaceRow) {
        // Hiding the row takes the focus out of it first, back to the search field.
        if (!state.showReplaceRow && m_replaceRow->isAncestorOf(QApplication::focusWidget()))
            m_queryField->setFocus(Qt::OtherFocusReason);
        m_replaceRow->setVisible(state.showReplaceRow);
    }
    // Replace all needs the open row as well as a usable query, so the shortcut does nothing while
    // the replacement is out of sight.
    m_replaceAllAction->setEnabled(state.showReplaceRow && canStep);
}

// A new text is set at once; only the coming and going of the label is animated. When the count
// disappears, the label keeps its last words while it fades.
void FindReplaceBar::showMatchCount()
{
    const std::optional<QString> text = m_model.matchCountText();
    const bool show = text.has_value();
    if (text)
        m_countLabel->setText(*text);
    // A count that changes from 3 to 2 ends here, with only the text replaced and no new fade.
    if (show == m_countShown)
        return;
    m_countShown = show;
    m_countFade->stop();
    // Starting from the present opacity lets a fade turn round midway: a count that returns when
    // the label is down to 0.4 fades in from 0.4 to 1.
    m_countFade->setStartValue(m_countOpacity);
    m_countFade->setEndValue(show ? 1.0 : 0.0);
    // The label is shown before wrapRows measures below, because a hidden widget adds nothing to
    // the size hint of the controls.
    if (show)
        m_countLabel->show();
    m_countFade->start();
    wrapRows();
}

void FindReplaceBar::cancel()
{
    // In the text, Escape first dismisses the AI suggestions, as it does without a bar.
    QWidget* focus = QApplication::focusWidget();
    // With the focus in the bar, or nowhere, the suggestions are not looked at and the bar closes
    // at once.
    if (focus && !isAncestorOf(focus))
        if (AutocompleteSource* source = AutocompleteSource::shared(); source && !source->suggestionTexts().isEmpty()) {
            source->clearSuggestions();
            // The bar stays open this time; with the suggestions gone, the next Escape closes it.
            return;
        }
    m_model.close();
}

// Show events come each time the bar is shown again, so m_appeared limits appear to the first one
// in the life of this widget.
void FindReplaceBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    // Set before the call, so that a show event arising within appear could not start it a second
    // time.
    m_appeared = true;
    m_model.appear();
}

// Installed on the two fields only. It reports focus changes to the model and passes the event on,
// so the fields still handle it themselves.
bool FindReplaceBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (watched == m_queryField)
            m_model.setQueryFocused(focused);
        else if (watched == m_replacementField)
            m_model.setReplacementFocused(focused);
    }
    return QWidget::eventFilter(watched, event);
}

void FindReplaceBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = colorFromHex(m_colors.background);
    painter.fillRect(rect(), withOpacity(background, 0.95));
    // A line one pixel high along the bottom edge, at y = 39 in a bar 40 high. It is translucent
    // and drawn after the background, so it tints that colour.
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(colorFromHex(m_colors.text), 0.12));
}
