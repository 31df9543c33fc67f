#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What the editor needs of the AI suggestion provider: one shared object, on the main
// thread, that takes requests, publishes up to a few suggestions with one of them
// selected, and builds the panel that lists them. The provider itself lives with the
// cloud features; it registers itself here with setShared() before editors are made.
// Without a registered source the editor requests nothing and shows no panel.
class AutocompleteSource : public QObject {
    Q_OBJECT
public:
    // The colours the panel is drawn in.
    struct PanelStyle {
        QColor background;
        QColor foreground;
        QColor accent;
        bool accentIsDark = false;
    };

    using ApplyHandler = std::function<void(const QString& suggestionText)>;

    explicit AutocompleteSource(QObject* parent = nullptr);
    ~AutocompleteSource() override;

    // The registered source, or null. The registration is dropped when the source is
    // destroyed.
    static AutocompleteSource* shared();
    static void setShared(AutocompleteSource* source);

    // Asks for suggestions for the text around the caret.
    virtual void requestSuggestions(const QString& documentId, const QString& contextBefore,
                                    const QString& contextAfter, const QString& language, const QString& tone) = 0;
    // The texts of the suggestions, in the order shown.
    virtual QStringList suggestionTexts() const = 0;
    virtual bool showSuggestions() const = 0;
    // The text of the selected suggestion; nothing when the selection lies outside the list.
    virtual std::optional<QString> selectedSuggestionText() const = 0;
    // Move the selection by one, wrapping around; nothing when the list is empty.
    virtual void selectNext() = 0;
    virtual void selectPrevious() = 0;
    // Empties the list and hides it.
    virtual void clearSuggestions() = 0;

    // A new panel listing the suggestions; the editor sizes and places it. `onApply` is
    // called with the text of the suggestion the user picks.
    virtual QWidget* createPanel(ApplyHandler onApply, const PanelStyle& style, QWidget* parent) = 0;

signals:
    void showSuggestionsChanged(bool show);
    void suggestionsChanged();
};
