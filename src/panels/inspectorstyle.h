#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "foundation/hexcolor.h"

class QFrame;
class QLabel;
class QWidget;
struct TemplateColors;

// The building blocks the inspector's sections share: fonts of the text styles, theme
// colours with an opacity, labels in a colour, the thin divider, symbol images and the
// header row of a section. Main thread only.
namespace InspectorStyle {

// The theme colour role (hex text) as a colour, with an opacity on top.
QColor color(const QString& hex, double opacity = 1.0);
// Secondary text of the theme (labels, hints, counts' names): its text colour at the
// opacity, made opaque over the theme's background, and darkened or lightened where that
// would stand less than 3:1 against the surfaces of the inspector and the sidebar.
QColor faint(const TemplateColors& colors, double opacity);
using ::withOpacity;

// The system font at a size in points, in a weight; monospaced on request.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// The text styles: headline (titles of the thumbnail and metadata sections), caption
// and caption2 (small texts).
QFont headlineFont();
QFont captionFont();
QFont caption2Font();

// A label of the text in the font and colour (its palette's window text), plain text.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// A one-line label of the text in the font and colour that is as wide as its text where
// there is room and cut with an ellipsis at its tail where there is not (ElidingLabel).
QLabel* elidingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// A label of the text in the font and colour that wraps onto at most the given number of
// lines, long words anywhere, the last cut with an ellipsis, and never asks for more width
// than it has (WrappedLabel).
QLabel* wrappedLabel(const QString& text, int lines, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// The text colour of a label made by label(), elidingLabel() or wrappedLabel().
QColor textColor(const QLabel* label);

// A thin horizontal divider line across the width, named "divider".
QFrame* divider(QWidget* parent = nullptr);

// The symbol's image at a size in points, tinted in the colour.
QLabel* symbol(const QString& name, double points, const QColor& color, QWidget* parent = nullptr);

// The header row of a section: a horizontal row, vertically centred, spacing 4, of the
// symbol at 10 points, the title at 11 points semibold in the theme's text colour, the
// optional extra widget, and a spacer. The title is cut at its tail where the row has no
// room for it; an extra text should be an elidingLabel() for the same reason.
QWidget* headerRow(const QString& symbolName, const QColor& symbolColor, const QString& title,
                   const TemplateColors& colors, QWidget* extra = nullptr, QWidget* parent = nullptr);

// The title line of the workflow and platform workspace sections: 11 points, semibold,
// the theme's text colour.
QLabel* sectionTitle(const QString& title, const TemplateColors& colors, QWidget* parent = nullptr);

// The line shown for a section without items: "workflow.empty_state" in italics.
QLabel* emptyStateLine(const TemplateColors& colors, QWidget* parent = nullptr);

} // namespace InspectorStyle
