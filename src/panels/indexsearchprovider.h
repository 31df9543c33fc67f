#pragma once

#include "globalsearchsheet.h"

class QObject;
class SearchIndex;

// The global search's results provider over a search index. A query runs on a worker
// thread, never on the main thread, so typing does not wait for it; its hits come back
// on the context object's thread. A query starts once the keystroke that asked for it
// has been handled, and only when no later keystroke asked again by then; while one
// query runs, only the latest text asked meanwhile waits for its turn. A burst of typing
// thus costs one query for its last text, and at most one query runs at a time. Answers
// that are passed over come back cancelled. Queries stop with the context object; the
// index must outlive the queries already running (the process's shared index does).
namespace IndexSearchProvider {
inline constexpr qsizetype limit = 100;
GlobalSearchSheet::ResultsProvider make(SearchIndex& index, QObject* context);
} // namespace IndexSearchProvider
