/*
 * Chooses a paper size by the system locale and converts lengths for word-processing output.
 */
#include "pagegeometry.h"

#include <QLocale>

#include <cmath>

namespace mdfmt {

PageGeometry::PageGeometry(QPageSize::PageSizeId paper)
    : m_paper(paper)
{
}

PageGeometry PageGeometry::forSystemLocale()
{
    const bool usUnits = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return PageGeometry(usUnits ? QPageSize::Letter : QPageSize::A4);
}

QSizeF PageGeometry::paperSizeMillimetres() const
{
    return QPageSize(m_paper).size(QPageSize::Millimeter);
}

int PageGeometry::twips(double millimetres)
{
    // An inch is 25.4 mm or 1440 units, so 16 mm gives 907.09, rounded to 907.
    return static_cast<int>(std::lround(millimetres * 1440.0 / 25.4));
}

} // namespace mdfmt
