/*
 * Gives each search text a future that ends with hits or as cancelled. The callable from make()
 * numbers the request and posts it to the context's event loop, where it is passed over, parked in
 * the single waiting slot or handed to start(). The continuation in start() settles the answer and
 * then takes up the parked request. State has no lock, so the callable must be called on the
 * context's thread.
 */
#include "indexsearchprovider.h"

#include "foundation/futures.h"
#include "panelslog.h"
#include "vault/searchindex.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>

namespace IndexSearchProvider {

namespace {

using Promise = std::shared_ptr<QPromise<QList<SearchHit>>>;

// A query asked for and not yet answered.
struct Asked {
    QString query;
    Promise promise;
    quint64 number = 0;
};

// What the provider's calls share, on the context's thread.
struct State {
    SearchIndex* index = nullptr;
    QPointer<QObject> context;
    quint64 latest = 0; // the number of the latest query asked
    bool running = false;
    std::optional<Asked> waiting; // the latest query asked while another one ran
};

void passOver(const Promise& promise)
{
    // Cancelling alone does not finish the future; finish() ends it for whoever waits on it.
    promise->future().cancel();
    promise->finish();
}

void start(const std::shared_ptr<State>& state, Asked asked)
{
    state->running = true;
    // The worker gets the bare pointer and its own copy of the text, so it never touches State.
    SearchIndex* const index = state->index;
    const QFuture<QList<SearchHit>> work = QtConcurrent::run([index, query = asked.query]() -> QList<SearchHit> {
        // A std::exception becomes an empty list, so the continuation clears running as after a
        // good query.
        try {
            return index->query(query, limit);
        } catch (const std::exception& error) {
            qCWarning(lcPanels) << "Global search: the query failed:" << error.what();
            return {};
        }
    });
    Futures::then(work, state->context.data(), [state, promise = asked.promise](const QList<SearchHit>& hits) {
        promise->addResult(hits);
        promise->finish();
        state->running = false;
        if (!state->waiting)
            return;
        Asked next = std::move(*state->waiting);
        state->waiting.reset();
        // If 3 waited and 4 has been asked since, 3 is passed over here, and the posted call of 4
        // finds running false and starts.
        if (next.number == state->latest)
            start(state, std::move(next));
        else
            passOver(next.promise); // a later keystroke asked again: its own turn comes
    });
}

} // namespace

GlobalSearchSheet::ResultsProvider make(SearchIndex& index, QObject* context)
{
    auto state = std::make_shared<State>();
    state->index = &index;
    state->context = context;
    return [state](const QString& query) {
        auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
        promise->start();
        QFuture<QList<SearchHit>> answer = promise->future();
        if (!state->context) {
            passOver(promise);
            return answer;
        }
        // Counted at once, not in the posted call: after 1, 2 and 3 are asked in one go, latest is
        // 3 before the first posted call runs, so 1 and 2 drop out.
        const quint64 number = ++state->latest;
        QTimer::singleShot(0, state->context.data(), [state, asked = Asked{query, promise, number}]() mutable {
            if (asked.number != state->latest) {
                passOver(asked.promise);
            } else if (state->running) {
                if (state->waiting)
                    passOver(state->waiting->promise);
                state->waiting = std::move(asked);
            } else {
                start(state, std::move(asked));
            }
        });
        return answer;
    };
}

} // namespace IndexSearchProvider
