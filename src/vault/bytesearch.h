#pragma once

#include <QByteArrayView>

// Finding bytes in bytes, as the search reads the notes' texts: most of a query's time
// goes to looking for a needle in the texts that the text index could not rule out.
// The C library's memmem() takes about a nanosecond a byte for a needle of a few letters;
// this looks at 16 or 32 positions at once for the needle's first and last byte and
// compares the rest only where both are in place. Safe on any thread.
namespace ByteSearch {

// The first position at or after from where needle occurs in haystack, or -1. An empty
// needle occurs at from (when from is within haystack or at its end).
qsizetype indexOf(QByteArrayView haystack, QByteArrayView needle, qsizetype from = 0);

} // namespace ByteSearch
