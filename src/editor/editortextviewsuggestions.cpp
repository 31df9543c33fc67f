/*
 * Asks for completions of the text around the caret, shows them in a floating panel that belongs
 * to the editor's window, and inserts the chosen one. The shared AutocompleteSource holds the
 * suggestions, the selection and the shown state; its signals drive showing and hiding here. A
 * suggestion comes in by handleAutocompleteTab() or by a pick in the panel, and both insert the
 * text first and clear the source afterwards. The panel window is reused between shows and fades
 * in and out, while its content is built anew each time.
 */
#include "editortextview.h"

// The suggestion panel of the editor view: asking the shared suggestion source after
// edits, showing its panel window over the editor's window and taking a suggestion in.

#include <QColor>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QTextCursor>
#include <algorithm>

#include "autocompletesource.h"
#include "editorlog.h"
#include "foundation/hexcolor.h"
#include "foundation/uuidtext.h"
#include "settings/appsettings.h"
#include "separatormarks.h"

int EditorTextView::autocompletePanelHeight(int count)
{
    // Grows by 44 per suggestion up to the cap: one gives 94, three give 182, and four would give
    // 226 but stop at 220. A negative count is taken as zero.
    return std::min(44 * std::max(count, 0) + 50, 220);
}

bool EditorTextView::isAccentDark(const QColor& accent)
{
    QColor rgb = accent.toRgb();
    if (!rgb.isValid())
        rgb = accent;
    // Weighted brightness from 0 (black) to 1 (white), green counting most: pure green, at 0.587,
    // is not dark, while pure red, at 0.299, is.
    return 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF() < 0.55;
}

void EditorTextView::observeAutocompleteSource()
{
    AutocompleteSource* source = AutocompleteSource::shared();
    if (!source)
        return;
    // Each call adds its own connections, so calling this twice would run the handlers twice per
    // signal. With the view as context, they end when it is destroyed.
    connect(source, &AutocompleteSource::showSuggestionsChanged, this, [this](bool show) {
        AutocompleteSource* current = AutocompleteSource::shared();
        if (show && current && !current->suggestionTexts().isEmpty())
            showAutocompleteWindow();
        else
            hideAutocomplete();
    });
    // New suggestions while the panel is up rebuild it, since its height depends on their number.
    connect(source, &AutocompleteSource::suggestionsChanged, this, [this] {
        AutocompleteSource* current = AutocompleteSource::shared();
        if (!current || !current->showSuggestions())
            return;
        if (current->suggestionTexts().isEmpty())
            hideAutocomplete();
        else
            showAutocompleteWindow();
    });
}

void EditorTextView::requestAutocompleteSuggestions()
{
    if (!m_settings || !m_settings->canUseAutocomplete())
        return;
    AutocompleteSource* source = AutocompleteSource::shared();
    if (!source)
        return;
    const QString& text = documentText();
    // Clamped because first() and sliced() need a position within the text. For "abcdef" and a
    // caret at 4, the source gets "abcd" and "ef".
    const qsizetype caret = std::min(selectedRange().location, text.size());
    source->requestSuggestions(UuidText::format(UuidText::random()), text.first(caret), text.sliced(caret),
                               QStringLiteral("auto"), QStringLiteral("neutral"));
}

// Returns true only when a suggestion went in; on false the text is unchanged and the key is still
// the caller's to handle.
bool EditorTextView::handleAutocompleteTab()
{
    if (!m_settings || !m_settings->canUseAutocomplete())
        return false;
    AutocompleteSource* source = AutocompleteSource::shared();
    if (!source || !source->showSuggestions())
        return false;
    const std::optional<QString> selected = source->selectedSuggestionText();
    if (!selected)
        return false;
    insertAutocompleteSuggestion(*selected);
    source->clearSuggestions();
    return true;
}

void EditorTextView::insertAutocompleteSuggestion(const QString& text)
{
    // Comes before the cursor is read, so that the insertion point belongs to the text as this
    // call leaves it.
    finishLoadingText();
    m_isInsertingSuggestion = true;
    QTextCursor cursor = textCursor();
    // Collapses a selection to its start without removing it: with 4 to 9 selected, the suggestion
    // goes in at 4 and the selected text stays behind it.
    cursor.setPosition(cursor.selectionStart());
    cursor.beginEditBlock();
    cursor.insertText(text, SeparatorMarks::insertionFormat(cursor));
    cursor.endEditBlock();
    setTextCursor(cursor);
    m_isInsertingSuggestion = false;
}

void EditorTextView::showAutocompleteWindow()
{
    AutocompleteSource* source = AutocompleteSource::shared();
    const int count = source ? int(source->suggestionTexts().size()) : 0;
    QWidget* host = window();
    if (count == 0 || !host || host == this || !host->isVisible())
        return;

    const int height = autocompletePanelHeight(count);
    // Centred on the window, 60 pixels below its top edge.
    const QRect frame = host->frameGeometry();
    const QRect geometry(frame.center().x() - autocompletePanelWidth / 2, frame.top() + 60, autocompletePanelWidth,
                         height);

    // The panel is a child of the window, not of the view, so a view that has moved to another
    // window needs a new one.
    if (!m_autocompleteWindow || m_autocompleteWindow->parentWidget() != host) {
        if (m_autocompleteWindow)
            delete m_autocompleteWindow.data();
        auto* panel = new QWidget(
            host, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        // Starts transparent so that the opacity check further down begins the fade-in.
        panel->setWindowOpacity(0.0);
        m_autocompleteWindow = panel;
    }
    m_autocompleteWindow->setGeometry(geometry);

    const TemplateColors colors = (m_settings ? m_settings : &AppSettings::shared())->resolvedThemeColors();
    AutocompleteSource::PanelStyle style;
    style.background = colorFromHex(colors.background);
    style.foreground = colorFromHex(colors.text);
    style.accent = colorFromHex(colors.accent);
    style.accentIsDark = isAccentDark(style.accent);

    if (m_autocompletePanel)
        delete m_autocompletePanel.data();
    // The panel content can outlive the view, as its window belongs to the host; the guard turns a
    // late pick into a no-op.
    QPointer<EditorTextView> guard(this);
    QWidget* content = source->createPanel(
        [guard](const QString& suggestion) {
            if (!guard)
                return;
            guard->insertAutocompleteSuggestion(suggestion);
            if (AutocompleteSource* current = AutocompleteSource::shared())
                current->clearSuggestions();
        },
        style, m_autocompleteWindow);
    m_autocompletePanel = content;
    if (content)
        content->setGeometry(0, 0, autocompletePanelWidth, height);
    else
        qCWarning(lcEditor) << "The suggestion source made no panel for" << count << "suggestions";

    // A tool window stays above the window it belongs to.
    if (!m_autocompleteWindow->isVisible())
        m_autocompleteWindow->show();
    if (m_autocompleteWindow->windowOpacity() < 1.0) {
        if (m_autocompleteFade)
            m_autocompleteFade->stop();
        // No start value is set, so the fade goes on from the current opacity: a panel caught at
        // 0.4 while hiding rises from 0.4.
        auto* fade = new QPropertyAnimation(m_autocompleteWindow, "windowOpacity", m_autocompleteWindow);
        fade->setDuration(180);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        fade->setEndValue(1.0);
        m_autocompleteFade = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void EditorTextView::hideAutocomplete()
{
    if (!m_autocompleteWindow)
        return;
    if (m_autocompleteFade)
        m_autocompleteFade->stop();
    QPointer<QWidget> panel = m_autocompleteWindow;
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(50);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, panel, [panel] {
        // A show that began meanwhile keeps the panel.
        if (panel && panel->windowOpacity() == 0.0)
            panel->hide();
    });
    m_autocompleteFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
