#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

// The files a window's open documents show, kept up to date by the window's thread and
// asked about from others (a rewrite of links leaves such a note to be rewritten with
// its document). A document's file is kept under every spelling a note may carry: as
// the document names it, in PathForm, and with every link resolved. Safe to use from
// any thread.
class ShownFiles {
public:
    // The files of the documents, each of them a path as the document holds it.
    void set(const QList<QString>& files);
    bool contains(const QString& path) const;

private:
    mutable QMutex m_lock;
    QSet<QString> m_paths;
};
