#include "appearancepalette.h"

#include <QColor>

namespace AppearancePalette {

QPalette forScheme(bool dark)
{
    const QColor windowText(dark ? "#F5F5F7" : "#1D1D1F");
    const QColor button(dark ? "#3A3A3C" : "#ECECEC");
    const QColor window(dark ? "#2B2B2B" : "#ECECEC");
    const QColor base(dark ? "#1E1E1E" : "#FFFFFF");
    QPalette p(windowText, button, button.lighter(130), button.darker(150), button.darker(120), windowText,
               QColor(Qt::white), base, window);
    p.setColor(QPalette::Highlight, QColor("#0A84FF"));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    // Links: the stock blue of a palette vanishes on the dark surfaces.
    p.setColor(QPalette::Link, dark ? QColor("#409CFF") : QColor("#0066CC"));
    p.setColor(QPalette::LinkVisited, dark ? QColor("#B58CFF") : QColor("#7A3DB8"));
    // The secondary text: the lighter grey on dark surfaces, a darker one on light
    // surfaces (the lighter grey reaches only 2.8:1 on the light window colour).
    p.setColor(QPalette::PlaceholderText, dark ? QColor("#8E8E93") : QColor("#6E6E73"));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#8E8E93"));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor("#8E8E93"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#8E8E93"));
    return p;
}

} // namespace AppearancePalette
