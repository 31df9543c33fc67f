#include "indexsearchprovider.h"

#include "vault/searchindex.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace IndexSearchProvider {

GlobalSearchSheet::ResultsProvider make(SearchIndex& index, QObject* context)
{
    auto latest = std::make_shared<quint64>(0);
    return [&index, latest, guard = QPointer<QObject>(context)](const QString& query) {
        auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
        promise->start();
        QFuture<QList<SearchHit>> answer = promise->future();
        if (!guard) {
            answer.cancel();
            promise->finish();
            return answer;
        }
        const quint64 asked = ++*latest;
        QTimer::singleShot(0, guard.data(), [&index, latest, promise, query, asked] {
            if (asked == *latest)
                promise->addResult(index.query(query, limit));
            else
                promise->future().cancel();
            promise->finish();
        });
        return answer;
    };
}

} // namespace IndexSearchProvider
