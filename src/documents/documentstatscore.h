#pragma once

#include <QtGlobal>

// The figures of one text: words, user-perceived characters, lines and links. Computed
// by DocumentStatistics::compute and cached by the document under the text's signature.
struct DocumentStatsCore {
    qint64 words = 0;
    qint64 characters = 0;
    qint64 lines = 0;
    qint64 linkCount = 0;

    bool operator==(const DocumentStatsCore&) const = default;
};
