#pragma once

#include "documents/vaultnoteref.h"
#include "searchsheetbase.h"
#include "vault/searchhit.h"

#include <QFuture>
#include <QList>
#include <functional>

// Finds vault notes by their content. Every keystroke asks the results provider for the
// hits of the query as typed; the provider answers with a future, so that the search
// runs without holding up typing. Answers arrive on the main thread; an answer to a
// query that has since been replaced by a newer one is dropped, so the list always
// shows the hits of the latest query that answered. The index hint is shown whenever
// the vault is listed lazily.
class GlobalSearchSheet : public SearchSheetBase {
    Q_OBJECT
public:
    using ResultsProvider = std::function<QFuture<QList<SearchHit>>(const QString& query)>;

    struct Fields {
        ResultsProvider resultsProvider;
        std::function<void(const VaultNoteRef&)> onSelect;
        bool isLazyMode = false;
        std::function<void()> onEnableIndex; // may be empty
    };

    explicit GlobalSearchSheet(Fields fields, QWidget* parent = nullptr);

    // Whether the vault is listed lazily now (the hint follows).
    void setLazyMode(bool lazy);

    // The hits listed now, and the query they answer.
    const QList<SearchHit>& hits() const { return m_hits; }
    const QString& shownQuery() const { return m_shownQuery; }

signals:
    // The list now shows the hits of query.
    void resultsShown(const QString& query);

protected:
    void queryChanged(const QString& query) override;
    void rowChosen(int row) override;

private:
    void showHits(const QString& query, const QList<SearchHit>& hits);

    Fields m_fields;
    quint64 m_generation = 0;
    QList<SearchHit> m_hits;
    QString m_shownQuery;
};
