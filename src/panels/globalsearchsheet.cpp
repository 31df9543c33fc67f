/*
 * Turns each query into a request to the results provider and its answer into list rows, in the
 * order queryChanged, showHits, rowChosen. Each request takes a new number from m_generation, and
 * an answer carrying an older number is dropped. Rows and m_hits are replaced together, so a row's
 * index is also the index of its hit.
 */
#include "globalsearchsheet.h"

#include "foundation/futures.h"
#include "panelslog.h"
#include "sheetrowmodel.h"

GlobalSearchSheet::GlobalSearchSheet(Fields fields, QWidget* parent)
    : SearchSheetBase(QStringLiteral("app.scrivletapp.global_search"),
                      QStringLiteral("workspace.global_search.placeholder"), QSize(560, 420), parent)
    , m_fields(std::move(fields))
{
    setIndexHintShown(m_fields.isLazyMode, m_fields.onEnableIndex);
    // Asks for the empty query at once, so the list need not wait for the first keystroke.
    queryChanged(QString());
}

void GlobalSearchSheet::setLazyMode(bool lazy)
{
    m_fields.isLazyMode = lazy;
    setIndexHintShown(lazy, m_fields.onEnableIndex);
}

void GlobalSearchSheet::queryChanged(const QString& query)
{
    const quint64 generation = ++m_generation;
    if (!m_fields.resultsProvider)
        return;
    const QFuture<QList<SearchHit>> answer = m_fields.resultsProvider(query);
    Futures::then(answer, this, [this, generation, query](const QList<SearchHit>& hits) {
        // A later keystroke asked again: its answer is the one to show.
        if (generation != m_generation)
            return;
        showHits(query, hits);
    });
}

void GlobalSearchSheet::showHits(const QString& query, const QList<SearchHit>& hits)
{
    m_hits = hits;
    m_shownQuery = query;
    std::vector<SheetRow> rows;
    rows.reserve(size_t(hits.size()));
    for (const SearchHit& hit : hits)
        rows.push_back({hit.ref.noteId, hit.ref.title, hit.ref.relativePath, {}});
    this->rows()->setRows(std::move(rows));
    emit resultsShown(query);
}

void GlobalSearchSheet::rowChosen(int row)
{
    if (row < 0 || row >= m_hits.size())
        return;
    // A copy, because onSelect may lead to new hits that replace the list.
    const VaultNoteRef ref = m_hits.at(row).ref;
    if (m_fields.onSelect)
        m_fields.onSelect(ref);
    dismiss();
}
