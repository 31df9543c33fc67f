#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QFrame;
class QProgressBar;
class QWidget;

// The small pieces the cloud views share: fonts by role, colours, symbol labels,
// dividers and tinted progress bars.
namespace CloudViewStyle {

inline const QColor red{255, 59, 48};
inline const QColor orange{255, 149, 0};
inline const QColor blue{0, 122, 255};
inline const QColor green{52, 199, 89};
inline const QColor grey{142, 142, 147};
inline const QColor purple{175, 82, 222};
inline const QColor yellow{255, 204, 0};

// A font of the widget's family at a point size, optionally bold.
QFont sizedFont(const QWidget* widget, qreal pointSize, bool bold = false);
QLabel* label(const QString& text, const QFont& font, QWidget* parent);
// The same, in the secondary text colour.
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent);
// The secondary text colour of the widget's palette (hints, counts, faint symbols).
QColor secondary(const QWidget* widget);
// The accent colour of the widget's palette (selection, the bound workspace).
QColor accent(const QWidget* widget);
// A symbol of the icon table as a square picture, drawn in the colour (never in the
// icon theme's own grey, which vanishes on a dark background).
QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent);
QFrame* divider(QWidget* parent);
// A determinate bar of value out of total, its chunk in the colour.
QProgressBar* progressBar(qint64 value, qint64 total, const QColor& tint, QWidget* parent);
// A small rounded badge: the text in the colour on the colour at 0.2 opacity.
QLabel* badge(const QString& text, const QColor& color, QWidget* parent);

} // namespace CloudViewStyle
