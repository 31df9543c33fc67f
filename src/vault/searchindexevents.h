#pragma once

#include <QObject>

// What a search index tells the main thread: published() each time its queries answer
// from something new (entries enabled or switched off, a text index ready), so that a
// query shown from before can be asked again.
class SearchIndexEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void published();
};
