/*
 * Turns text changes into at most one pending request and its reply into a short, selectable list.
 * requestSuggestions() answers from the cache or starts the timer, the timer runs
 * fetchSuggestions(), and a successful reply goes through applyReply() to present(). The
 * generation number ties these steps together: each step that finishes a request compares its copy
 * with m_requestGeneration before it touches the list. The state setters at the end store first
 * and emit after, and stay silent when nothing changed, so listeners can read the provider from
 * within a signal.
 */
#include "autocompleteprovider.h"

#include "autocompletepanel.h"
#include "cloudlog.h"
#include "foundation/futures.h"
#include "platform/platformscheduler.h"
#include "platform/tessaramindservice.h"
#include "settings/appsettings.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

// Text further from the cursor does not enter the key, so an edit 200 characters before the cursor
// still finds the earlier answer.
constexpr qsizetype keyCharactersBefore = 100;
constexpr qsizetype keyCharactersAfter = 50;

// The grapheme boundaries of text, 0 and its length included.
QList<qsizetype> graphemeBoundaries(QStringView text)
{
    // The list holds one entry more than there are characters: "ab" gives 0, 1, 2. Callers use the
    // entries directly as cut positions.
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype position = 0;
    // The finder returns -1 once it has passed the last boundary, which ends the loop.
    while ((position = finder.toNextBoundary()) > 0)
        out.append(position);
    if (out.last() != text.size())
        out.append(text.size());
    return out;
}

// The code points that form flag emoji. Two in a row make one flag, so where a run of them starts
// decides how it is paired.
bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The last count user-perceived characters of text. Only a window at the end of the
// text is read (a note may be megabytes long and this runs on every key press): the
// boundaries a few characters into the window are those of the whole text, once the
// window does not start inside a surrogate pair or a run of flag halves, whose pairing
// counts from the run's start.
QString lastGraphemes(const QString& text, qsizetype count)
{
    // Spare characters at the front of the window, where a cut may differ from the whole text's.
    // With a count of 100 a window is accepted from 105 characters up, so the cut used lies well
    // inside it.
    constexpr qsizetype margin = 4;
    // Doubles the window when long clusters leave too few characters in it. It ends at the latest
    // when the window covers the text, which is then handled whole.
    for (qsizetype window = 1024;; window *= 2) {
        if (window >= text.size())
            return AutocompleteWire::lastGraphemes(text, count);
        qsizetype start = text.size() - window;
        // Moves back onto the first half of the pair. The window is shorter than the text here, so
        // start is at least 1 and cannot go below 0.
        if (text.at(start).isLowSurrogate())
            --start;
        // Walks back one flag half, two code units, at a time to the start of the run, so that the
        // pairs are counted as in the whole text.
        while (start >= 2 && text.at(start - 1).isLowSurrogate() && text.at(start - 2).isHighSurrogate()
               && isRegionalIndicator(QChar::surrogateToUcs4(text.at(start - 2), text.at(start - 1))))
            start -= 2;
        const QList<qsizetype> cuts = graphemeBoundaries(QStringView(text).sliced(start));
        // One less than the number of cuts. With 300 characters and a count of 100, cuts.at(200)
        // is where the last 100 begin.
        const qsizetype total = cuts.size() - 1;
        if (total > count + margin)
            return text.sliced(start + cuts.at(total - count));
    }
}

// The first count user-perceived characters of text, reading only a window at its start.
QString firstGraphemes(const QString& text, qsizetype count)
{
    for (qsizetype window = 512;; window *= 2) {
        if (window >= text.size())
            return AutocompleteWire::firstGraphemes(text, count);
        qsizetype end = window;
        // Takes in the second half of a split pair. The window is shorter than the text, so end
        // stays within it.
        if (text.at(end - 1).isHighSurrogate())
            ++end;
        // The boundary at the window's end is the window's, not the text's.
        const QList<qsizetype> cuts = graphemeBoundaries(QStringView(text).first(end));
        // Needs more than count characters, not just as many: for 50 there must be a 51st, which
        // makes cuts.at(50) a boundary inside the window.
        if (cuts.size() - 1 > count)
            return text.first(cuts.at(count));
    }
}

// Also true for an empty string, since there is no character to fail the test.
bool isBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

// Allocated once and never deleted, so its destructor does not run among the static objects torn
// down at exit.
AutocompleteProvider& AutocompleteProvider::shared()
{
    static AutocompleteProvider* provider = new AutocompleteProvider(TessaramindService::shared());
    return *provider;
}

AutocompleteProvider::AutocompleteProvider(TessaramindService& service, PlatformScheduler* scheduler, QObject* parent)
    : AutocompleteSource(parent)
    , m_service(service)
    , m_scheduler(scheduler)
{
    // After this m_scheduler is set either way, and the rest of the class need not know who owns
    // it.
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<TimerScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
}

// A pending timer on a scheduler that outlives this object must not fire for it. An own scheduler
// is still alive here, as members go after the body.
AutocompleteProvider::~AutocompleteProvider()
{
    cancelDebounce();
}

// --- Keys and cleaning -----------------------------------------------------------------------

int AutocompleteProvider::debounceMs(double seconds)
{
    // Must come before the clamp: comparisons with NaN are false, so it would pass through to
    // lround(). Otherwise 0.2 gives 500, 1.25 gives 1250 and 9 gives 5000.
    if (std::isnan(seconds))
        seconds = 5.0;
    return int(std::lround(std::clamp(seconds, 0.5, 5.0) * 1000));
}

QString AutocompleteProvider::cacheKey(const QString& contextBefore, const QString& contextAfter)
{
    return lastGraphemes(contextBefore, keyCharactersBefore) + u'|' + firstGraphemes(contextAfter, keyCharactersAfter);
}

// Removes one opening and one closing fence. "```cpp\nint x;\n```" loses its first line, then
// everything from the last fence on, and ends as "int x;".
QString AutocompleteProvider::stripCodeFences(const QString& text)
{
    QString result = text.trimmed();
    // Covers blank input too, because the test holds for an empty string.
    if (std::all_of(result.begin(), result.end(), [](QChar c) { return c == u'`' || c == u'~'; }))
        return {};
    if (result.startsWith(QLatin1String("```")) || result.startsWith(QLatin1String("~~~"))) {
        // The whole opening line goes, with a language tag if there is one. Without a line break
        // just the three fence characters go, so "```x = 1```" becomes "x = 1".
        const qsizetype newline = result.indexOf(u'\n');
        result = newline >= 0 ? result.sliced(newline + 1) : result.sliced(3);
    }
    const QString trimmed = result.trimmed();
    for (const QLatin1String fence : {QLatin1String("```"), QLatin1String("~~~")}) {
        if (trimmed.endsWith(fence)) {
            // The search runs on the untrimmed text. Only whitespace can follow the closing fence
            // there, so its last occurrence is the one found at the end of trimmed.
            result = result.first(result.lastIndexOf(fence));
            break;
        }
    }
    return result.trimmed();
}

// --- Requests --------------------------------------------------------------------------------

void AutocompleteProvider::requestSuggestions(const QString& documentId, const QString& contextBefore,
                                              const QString& contextAfter, const QString& language, const QString& tone)
{
    Q_UNUSED(documentId); // the endpoint makes an identity of its own for every request
    if (!m_service.canUseAutocomplete()) {
        clearSuggestions();
        return;
    }
    cancelDebounce();
    // From here on a reply to an earlier request no longer matches and cannot fill the list.
    ++m_requestGeneration;
    // The old rows belong to the text before this change, so they go at once instead of staying up
    // during the delay.
    if (m_showSuggestions || !m_suggestions.isEmpty()) {
        setShowSuggestions(false);
        setSuggestions({});
        setSelected(0);
    }

    Request request{contextBefore,      contextAfter, language, tone, cacheKey(contextBefore, contextAfter),
                    m_requestGeneration};
    // A stored empty list is a hit as well: it hides the panel and sends nothing, since this
    // context is known to yield no usable text.
    const auto cached = m_cache.constFind(request.cacheKey);
    if (cached != m_cache.cend()) {
        present(*cached);
        setWaiting(false);
        return;
    }

    setWaiting(true);
    const int delay = debounceMs(AppSettings::shared().autocompleteDebounceSeconds());
    // The callback may be held by a scheduler this object does not own, so it checks that the
    // provider still exists.
    QPointer<AutocompleteProvider> guard(this);
    m_debounceHandle = m_scheduler->schedule(delay, [guard, request = std::move(request)] {
        if (!guard)
            return;
        // The timer has fired and its handle is spent. It is dropped first because
        // fetchSuggestions() may clear, which would otherwise cancel that handle.
        guard->m_debounceHandle.reset();
        guard->fetchSuggestions(request);
    });
}

void AutocompleteProvider::fetchSuggestions(const Request& request)
{
    // With no text on either side of the cursor there is nothing to complete, so no request is
    // sent.
    if (request.contextBefore.isEmpty() && request.contextAfter.isEmpty()) {
        if (request.generation == m_requestGeneration)
            clearSuggestions();
        return;
    }
    setLoading(true);
    const auto reply = m_service.getAutocompleteSuggestions(request.contextBefore, request.contextAfter,
                                                            request.language, request.tone);
    // Only what the reply needs is kept: the contexts may be a whole long note.
    Futures::then(reply, this,
                  [this, key = request.cacheKey,
                   generation = request.generation](const PlatformResult<AutocompleteReply>& result) {
                      // Carries the key and the generation alone. applyReply() must not read the
                      // contexts, language or tone, which are empty here.
                      Request answered;
                      answered.cacheKey = key;
                      answered.generation = generation;
                      if (result) {
                          applyReply(answered, *result);
                          return;
                      }
                      qCDebug(lcCloud) << "autocomplete request failed:" << result.error().message();
                      if (generation == m_requestGeneration)
                          clearSuggestions();
                      setLoading(false);
                      setWaiting(false);
                  });
}

// The order matters: a superseded reply is dropped before it can reach the cache, and a current
// one is cached before the check of whether it may still be shown.
void AutocompleteProvider::applyReply(const Request& request, const AutocompleteReply& reply)
{
    if (request.generation != m_requestGeneration) {
        setLoading(false);
        return;
    }
    QList<AutocompleteSuggestion> cleaned;
    cleaned.reserve(reply.suggestions.size());
    // Taken by value, as the reply is const and the text is rewritten before the suggestion is
    // moved on.
    for (AutocompleteSuggestion suggestion : reply.suggestions) {
        suggestion.text = stripCodeFences(suggestion.text);
        // Drops what is empty after cleaning, such as a suggestion made of fences alone, so no
        // blank row appears.
        if (!isBlank(suggestion.text))
            cleaned.append(std::move(suggestion));
    }
    // A fallback (the service is unavailable) is no answer to this text: asking again
    // later must reach the platform.
    if (!reply.isFallback()) {
        // Stores the full cleaned list; present() cuts it to the number shown.
        m_cache.insert(request.cacheKey, cleaned);
        trimCacheIfNeeded();
    }
    // Autocompletion may have been switched off, or the account gone, while the
    // request was under way.
    if (!m_service.canUseAutocomplete()) {
        // Clearing also resets the loading and waiting flags, so nothing remains to be done.
        clearSuggestions();
        return;
    }
    // The list is set while loading is still true. The other way round, the panel would first
    // rebuild with no rows and then again with them.
    present(cleaned);
    setLoading(false);
    setWaiting(false);
}

void AutocompleteProvider::clearSuggestions()
{
    cancelDebounce();
    // A reply still under way belongs to what was cleared: it must not bring the panel
    // back when it arrives.
    ++m_requestGeneration;
    setShowSuggestions(false);
    setSuggestions({});
    setSelected(0);
    setLoading(false);
    setWaiting(false);
}

// Can be called with no timer pending, and leaves no handle behind that a second call could cancel
// again.
void AutocompleteProvider::cancelDebounce()
{
    if (m_debounceHandle)
        m_scheduler->cancel(*m_debounceHandle);
    m_debounceHandle.reset();
}

// Entries leave in hash order, not by age. With a limit of 50, the insert that makes 51 removes
// one.
void AutocompleteProvider::trimCacheIfNeeded()
{
    while (m_cache.size() > cacheLimit)
        m_cache.erase(m_cache.begin());
}

// No value means the context has no cached answer; an empty list means it was answered with
// nothing usable.
std::optional<QList<AutocompleteSuggestion>> AutocompleteProvider::cachedSuggestions(const QString& key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

// --- Selection -------------------------------------------------------------------------------

void AutocompleteProvider::selectNext()
{
    const int count = int(m_suggestions.size());
    if (count == 0)
        return;
    // Wraps at the end: with three rows, index 2 goes to 0.
    setSelected((m_selectedIndex + 1) % count);
}

void AutocompleteProvider::selectPrevious()
{
    const int count = int(m_suggestions.size());
    if (count == 0)
        return;
    // Adding count - 1 steps back without going negative: with three rows, index 0 becomes 2 % 3 =
    // 2.
    setSelected((m_selectedIndex + count - 1) % count);
}

void AutocompleteProvider::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_suggestions.size())
        return;
    setSelected(index);
}

// The index is 0 even when the list is empty, so the range check is what yields no value then.
std::optional<AutocompleteSuggestion> AutocompleteProvider::selectedSuggestion() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_suggestions.size())
        return std::nullopt;
    return m_suggestions.at(m_selectedIndex);
}

std::optional<QString> AutocompleteProvider::selectedSuggestionText() const
{
    const auto selected = selectedSuggestion();
    if (!selected)
        return std::nullopt;
    return selected->text;
}

QStringList AutocompleteProvider::suggestionTexts() const
{
    QStringList texts;
    texts.reserve(m_suggestions.size());
    for (const AutocompleteSuggestion& suggestion : m_suggestions)
        texts.append(suggestion.text);
    return texts;
}

// Narrows the panel's handler to the plain text the editor side expects. The panel belongs to the
// given parent, or to the caller if that is null.
QWidget* AutocompleteProvider::createPanel(ApplyHandler onApply, const PanelStyle& style, QWidget* parent)
{
    return new AutocompletePanel(
        *this, [onApply = std::move(onApply)](const AutocompleteSuggestion& chosen) { onApply(chosen.text); }, style,
        parent);
}

// --- State -----------------------------------------------------------------------------------

void AutocompleteProvider::present(const QList<AutocompleteSuggestion>& list)
{
    // first() must not be asked for more than the list holds, hence the minimum: five suggestions
    // give three, two give two.
    setSuggestions(list.first(std::min<qsizetype>(list.size(), maxSuggestions)));
    setSelected(0);
    // Comes last, so a listener that opens the panel on this signal finds the rows and the
    // selection already in place.
    setShowSuggestions(!m_suggestions.isEmpty());
}

void AutocompleteProvider::setSuggestions(const QList<AutocompleteSuggestion>& list)
{
    if (m_suggestions == list)
        return;
    m_suggestions = list;
    emit suggestionsChanged();
}

void AutocompleteProvider::setShowSuggestions(bool show)
{
    if (m_showSuggestions == show)
        return;
    m_showSuggestions = show;
    emit showSuggestionsChanged(show);
}

void AutocompleteProvider::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit loadingChanged(loading);
}

void AutocompleteProvider::setWaiting(bool waiting)
{
    if (m_isWaitingForResponse == waiting)
        return;
    m_isWaitingForResponse = waiting;
    emit waitingForResponseChanged(waiting);
}

void AutocompleteProvider::setSelected(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged(index);
}
