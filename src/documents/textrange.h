#pragma once

#include <QtGlobal>

// A range of text as location and length, in UTF-16 code units like the editor's
// selection.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const TextRange&) const = default;
};
