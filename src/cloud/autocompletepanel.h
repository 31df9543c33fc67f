#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "editor/autocompletesource.h"

class AutocompleteProvider;
class AutocompleteSuggestionView;
struct AutocompleteSuggestion;
class QLabel;
class QVBoxLayout;

// The list of AI suggestions under the editor: 380 points wide, a rounded card in the
// theme's colours with a thin accent border. While a request is under way it shows
// "Thinking..."; otherwise one row per suggestion, the selected one on the accent colour,
// and a footer naming Esc and Tab. It follows the provider; a click on a row selects it
// and applies it.
class AutocompletePanel : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(const AutocompleteSuggestion& chosen)>;

    static constexpr int panelWidth = 380;

    AutocompletePanel(AutocompleteProvider& provider, Apply onApply, const AutocompleteSource::PanelStyle& style,
                      QWidget* parent = nullptr);

    // The rows shown now (none while thinking).
    QList<AutocompleteSuggestionView*> rows() const;
    // The "Thinking..." row, while it is shown.
    QWidget* thinkingRow() const { return m_thinking; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refreshSelection();
    void choose(int row);

    QPointer<AutocompleteProvider> m_provider;
    Apply m_onApply;
    AutocompleteSource::PanelStyle m_style;
    QVBoxLayout* m_column = nullptr;
    QList<QPointer<AutocompleteSuggestionView>> m_rows;
    QPointer<QWidget> m_thinking;
    QPointer<QWidget> m_footer;
};
