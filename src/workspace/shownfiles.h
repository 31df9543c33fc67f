#pragma once

#include "documents/textedit.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

// The files a window's open documents show, kept up to date by the window's thread and
// asked about from others (a rewrite of links leaves such a note to be rewritten with
// its document). A document's file is kept under every spelling a note may carry: as
// the document names it, in PathForm, and with every link resolved. Safe to use from
// any thread.
//
// It also keeps what the rewrite wrote into the files no document showed, with the same
// lock: a file is written only while no document shows it (writeUnlessShown), so a
// document that comes to show it later learns from set() that its file was rewritten,
// and can take the same links if it read the file's text from before.
class ShownFiles {
public:
    // A rewrite of the links of a file: the checksums (MarkdownDocument::checksum) of the
    // text it held before and after, and what the rewrite makes of a text of that note.
    struct Rewritten {
        QString before;
        QString after;
        std::shared_ptr<const std::function<QList<TextEdit>(QStringView)>> rewrite;
    };

    // The files of the documents, each of them a path as the document holds it. The
    // rewrites of these files made so far, by the path as given.
    QHash<QString, Rewritten> set(const QList<QString>& files);
    bool contains(const QString& path) const;
    // Runs `write` unless a document shows one of the paths (the spellings of one file),
    // with no document coming to show them meanwhile, and notes the rewrite under each
    // path when `write` answers that it wrote it. Whether it ran.
    bool writeUnlessShown(const QStringList& paths, const Rewritten& rewritten, const std::function<bool()>& write);
    // Notes a rewrite of the file under each path, written without asking (by the
    // window's thread, with the documents that showed it).
    void noteRewritten(const QStringList& paths, const Rewritten& rewritten);

private:
    mutable QMutex m_lock;
    QSet<QString> m_paths;
    QHash<QString, Rewritten> m_rewritten;
};
