#pragma once

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>

namespace mdfmt {

// Paper and margins of printed output (PDF and DOCX): A4, or US Letter where the
// system locale measures in US units; 22 mm at top and bottom, 16 mm at the sides.
class PageGeometry {
public:
    static PageGeometry forSystemLocale();
    explicit PageGeometry(QPageSize::PageSizeId paper);

    QPageSize::PageSizeId paper() const { return m_paper; }
    QSizeF paperSizeMillimetres() const;
    // Left, top, right, bottom.
    QMarginsF marginsMillimetres() const { return {16.0, 22.0, 16.0, 22.0}; }

    // Word-processing sizes in twentieths of a point.
    static int twips(double millimetres);

private:
    QPageSize::PageSizeId m_paper;
};

} // namespace mdfmt
