#pragma once

#include <QAbstractButton>

#include "settings/editortemplate.h"

// One theme in the Themes tab's grid: a swatch in the theme's palette (a heading mark,
// two text lines, a code mark) above the theme's name. The selected card has an accent
// border and a semibold name.
class TemplateCard : public QAbstractButton {
    Q_OBJECT
public:
    TemplateCard(const EditorTemplate& theme, bool isSelected, bool isDark, bool followSystem,
                 QWidget* parent = nullptr);

    const EditorTemplate& theme() const { return m_template; }
    bool isSelected() const { return m_isSelected; }
    void setState(bool isSelected, bool isDark, bool followSystem);
    // The palette the card draws with: the dark one when the appearance follows the
    // system, the appearance is dark and the theme has one; else the light one.
    const TemplateColors& palette() const;
    static const TemplateColors& paletteFor(const EditorTemplate& theme, bool isDark, bool followSystem);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorTemplate m_template;
    bool m_isSelected = false;
    bool m_isDark = false;
    bool m_followSystem = false;
};
