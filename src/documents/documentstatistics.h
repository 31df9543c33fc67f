#pragma once

#include <QStringView>
#include <QtGlobal>

#include "documentstatscore.h"

// Computes a text's figures. Pure functions, safe on any thread.
//
// - words: maximal runs of characters that are not separators; a character is a
//   separator when its first code point is Unicode white space or one of U+000A to
//   U+000D, U+0085, U+2028, U+2029.
// - characters: user-perceived characters (extended grapheme clusters), so CR LF and
//   an emoji with its modifiers each count once.
// - lines: pieces when the text is cut at every line feed, a CR LF pair cutting once
//   like a line feed (a lone CR does not cut); an empty text is one line.
// - linkCount: web and e-mail addresses (DocumentLinkDetector) plus wikilinks
//   (Wikilinks::wikilinks).
class DocumentStatistics {
public:
    static DocumentStatsCore compute(QStringView text);

    // The cache signature of a text: an in-process hash of the text alone.
    static quint64 signature(QStringView text);
};
