#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "editor/autocompletesource.h"
#include "platform/autocompleterecords.h"

class PlatformScheduler;
class TessaramindService;

// The AI completions of the editors: one shared object for all windows, on the main
// thread. A text change asks for suggestions; a context seen before is answered from a
// small cache at once, otherwise a one-shot debounce timer (the settings' delay, 0.5 to
// 5 s) sends the request. Every request and every clear starts a new generation, and a
// reply counts only while its generation is the newest, so a late reply never shows
// after more typing, Escape or switching autocompletion off. At most three suggestions
// are shown, with one of them selected; the arrow keys move the selection around.
class AutocompleteProvider : public AutocompleteSource {
    Q_OBJECT
public:
    static constexpr int maxSuggestions = 3;
    static constexpr int cacheLimit = 50;

    // The program's provider over the shared platform client, created on first use.
    static AutocompleteProvider& shared();

    // The debounce timer runs on the scheduler (not owned; must outlive the provider),
    // or on single-shot timers of the provider's own when it is null.
    explicit AutocompleteProvider(TessaramindService& service, PlatformScheduler* scheduler = nullptr,
                                  QObject* parent = nullptr);
    ~AutocompleteProvider() override;

    const QList<AutocompleteSuggestion>& suggestions() const { return m_suggestions; }
    // A request of this provider is in flight.
    bool isLoading() const { return m_isLoading; }
    // A request has been asked for and not yet answered (set when the debounce starts).
    bool isWaitingForResponse() const { return m_isWaitingForResponse; }
    int selectedIndex() const { return m_selectedIndex; }
    // Selects a row (a click on it); an index outside the list is ignored.
    void setSelectedIndex(int index);
    std::optional<AutocompleteSuggestion> selectedSuggestion() const;
    quint64 requestGeneration() const { return m_requestGeneration; }
    // The cleaned reply kept for a cache key, if any.
    std::optional<QList<AutocompleteSuggestion>> cachedSuggestions(const QString& key) const;
    qsizetype cacheSize() const { return m_cache.size(); }

    // The debounce in milliseconds for a delay setting in seconds: clamped to 0.5 to 5 s;
    // a value that is not a number counts as 5 s.
    static int debounceMs(double seconds);
    // The cache key of a context: the last 100 user-perceived characters before the
    // cursor, "|", the first 50 after it.
    static QString cacheKey(const QString& contextBefore, const QString& contextAfter);
    // The suggestion text without the Markdown code fences around it; empty when it was
    // nothing but fence characters.
    static QString stripCodeFences(const QString& text);

    // AutocompleteSource
    void requestSuggestions(const QString& documentId, const QString& contextBefore, const QString& contextAfter,
                            const QString& language, const QString& tone) override;
    QStringList suggestionTexts() const override;
    bool showSuggestions() const override { return m_showSuggestions; }
    std::optional<QString> selectedSuggestionText() const override;
    void selectNext() override;
    void selectPrevious() override;
    void clearSuggestions() override;
    QWidget* createPanel(ApplyHandler onApply, const PanelStyle& style, QWidget* parent) override;

signals:
    void loadingChanged(bool loading);
    void waitingForResponseChanged(bool waiting);
    void selectedIndexChanged(int index);

private:
    struct Request {
        QString contextBefore;
        QString contextAfter;
        QString language;
        QString tone;
        QString cacheKey;
        quint64 generation = 0;
    };
    void fetchSuggestions(const Request& request);
    void applyReply(const Request& request, const AutocompleteReply& reply);
    void cancelDebounce();
    void trimCacheIfNeeded();
    // Shows the first rows of the list (selection on the first), or hides an empty one.
    void present(const QList<AutocompleteSuggestion>& list);
    void setSuggestions(const QList<AutocompleteSuggestion>& list);
    void setShowSuggestions(bool show);
    void setLoading(bool loading);
    void setWaiting(bool waiting);
    void setSelected(int index);

    TessaramindService& m_service;
    std::unique_ptr<PlatformScheduler> m_ownScheduler;
    PlatformScheduler* m_scheduler = nullptr;
    std::optional<int> m_debounceHandle;

    QList<AutocompleteSuggestion> m_suggestions;
    bool m_isLoading = false;
    bool m_showSuggestions = false;
    int m_selectedIndex = 0;
    bool m_isWaitingForResponse = false;
    quint64 m_requestGeneration = 0;
    QHash<QString, QList<AutocompleteSuggestion>> m_cache;
};
