#pragma once

#include <QList>
#include <QMultiHash>
#include <QString>

#include <vector>

#include "searchindex.h"
#include "trigramindex.h"

// The text index of one list of entries. Document i of trigrams is the text of entry i
// as it was cached when the index was built (kept in bodies); document i of names is its
// title and its path. An entry whose text has left the cache since, or was not cached
// then, is marked changed: a query reads its text from the cache instead.
struct SearchIndex::TextIndex {
    TrigramIndex trigrams;
    TrigramIndex names;
    std::vector<QByteArray> bodies;
    // Under the cache's lock.
    std::vector<char> changed;
    QList<qsizetype> changedEntries;
    // The entries the index was built for, and their numbers by text key once a text
    // has left the cache (made then, under the cache's lock: most indexes never need it).
    QList<IndexEntry> entries;
    QMultiHash<QString, qsizetype> entriesByKey;

    void markChanged(qsizetype entry)
    {
        if (!changed[size_t(entry)]) {
            changed[size_t(entry)] = 1;
            changedEntries.append(entry);
        }
    }
    void markChanged(const QString& key)
    {
        if (entriesByKey.isEmpty()) {
            entriesByKey.reserve(entries.size());
            for (qsizetype i = 0; i < entries.size(); ++i)
                entriesByKey.insert(entries[i].bodyKey, i);
        }
        for (auto it = entriesByKey.constFind(key); it != entriesByKey.cend() && it.key() == key; ++it)
            markChanged(it.value());
    }
};
