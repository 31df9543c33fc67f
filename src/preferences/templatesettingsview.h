#pragma once

#include <QList>
#include <QWidget>

class AppSettings;
class QLabel;
class TemplateCard;
class TemplatePreviewView;

// The Themes tab: the current theme applied to the sample text, a grid of the eight
// built-in themes (a click applies one at once), and the current theme's name and
// description.
class TemplateSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateSettingsView(AppSettings& settings, QWidget* parent = nullptr);

    QList<TemplateCard*> cards() const { return m_cards; }
    TemplatePreviewView* preview() const { return m_preview; }
    // Whether the palette in effect is dark (its background's luminance below 0.5).
    static bool isDark(const AppSettings& settings);

private:
    void refresh();

    AppSettings& m_settings;
    TemplatePreviewView* m_preview = nullptr;
    QList<TemplateCard*> m_cards;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
};
