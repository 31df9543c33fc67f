#pragma once

#include <QtGlobal>

#include "documentstatscore.h"

// The figures given to the status bar, the inspector and the scripting bridge: the
// document's cached figures with the caret's row and column at the time of the call.
struct DocumentStats {
    qint64 words = 0;
    qint64 characters = 0;
    qint64 lines = 0;
    qint64 linkCount = 0;
    qint64 cursorRow = 0;
    qint64 cursorColumn = 0;

    static DocumentStats from(const DocumentStatsCore& core, qint64 cursorRow, qint64 cursorColumn)
    {
        return {core.words, core.characters, core.lines, core.linkCount, cursorRow, cursorColumn};
    }

    bool operator==(const DocumentStats&) const = default;
};
