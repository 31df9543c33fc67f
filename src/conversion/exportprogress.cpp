/*
 * Stores an export's progress as whole thousandths: 0.1234 becomes 123, and 1.7 is clamped to
 * 1000.
 */
#include "exportprogress.h"

#include <algorithm>
#include <cmath>

void ExportProgress::setFraction(double fraction)
{
    // NaN would pass through the clamp and has no meaningful rounding, so the last value stays.
    if (!std::isfinite(fraction))
        return;
    m_permille.store(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000.0)), std::memory_order_relaxed);
}
