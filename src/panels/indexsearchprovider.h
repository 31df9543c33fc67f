#pragma once

#include "globalsearchsheet.h"

class QObject;
class SearchIndex;

// The global search's results provider over a search index. The index answers on the
// main thread only (its index build replaces the entries there), so a query runs once
// the keystroke that asked for it has been handled, and only when no later keystroke
// asked again by then: a burst of typing costs one query, for its last text. Answers
// that are passed over come back cancelled. Queries stop with the context object.
namespace IndexSearchProvider {
inline constexpr qsizetype limit = 100;
GlobalSearchSheet::ResultsProvider make(SearchIndex& index, QObject* context);
} // namespace IndexSearchProvider
