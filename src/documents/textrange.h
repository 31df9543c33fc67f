#pragma once

#include <QtGlobal>
#include <algorithm>

// A range of text as location and length, in UTF-16 code units like the editor's
// selection.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const TextRange&) const = default;

    // The part of the range that lies within a text of `length` units (its end taken
    // from the location as given).
    TextRange clampedTo(qsizetype length) const
    {
        const qsizetype start = std::clamp<qsizetype>(location, 0, length);
        const qsizetype end = std::clamp<qsizetype>(location + std::max<qsizetype>(this->length, 0), start, length);
        return TextRange{start, end - start};
    }
};
