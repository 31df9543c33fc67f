#pragma once

#include <QString>

// The printable page around exported HTML.
namespace PreviewHTMLRenderer {

// The style block that sets the printed page's margins: 22 mm at top and bottom, 16 mm
// at left and right.
inline const QString printStyleBlock = QStringLiteral("<style>\n@page { margin: 22mm 16mm; }\n</style>");

// The HTML with the style block inserted right before its first "</head>" (in any
// case); HTML without one is wrapped into a whole document with the style block in its
// head and the HTML, unchanged, as its body.
QString preparePrintableHTML(const QString& html);

} // namespace PreviewHTMLRenderer
