#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

#include "documents/vaultnoteref.h"
#include "searchindex.h"
#include "vaulttreenode.h"

// What one scan of a vault found.
struct VaultScanResult {
    QList<VaultNoteRef> refs; // the notes, in the order the walk met them (see walkPlaces)
    QStringList folders; // relative paths of the folders met, in the standard order
    qint64 totalFilesScanned = 0; // entries met that are not folders (notes and other files)
    bool capReached = false; // the walk stopped because the number of notes reached the cap
    bool cancelled = false; // the cancel token was set when the scan finished
    // Entries passed over because their names are not valid UTF-8, a folder with all it
    // holds; they count nowhere else.
    qint64 nonUtf8Names = 0;
    // The notes of refs that are symbolic links, by absolute path, each with the
    // canonical path of the note file it leads to. Every other path of refs is canonical.
    QHash<QString, QString> linkedNotes;
    // For each note of refs: the stamp of its file as the scan found it (size -1 when it
    // could not be examined), and its place among the known notes the scan was given
    // when it kept that note unread, else -1. The indexer takes both over: a published
    // scan holds neither (the known notes hold the stamps).
    std::vector<SearchIndex::FileStamp> stamps;
    std::vector<qint32> knownIndex;
    // For each note of refs: KnownNotes::rawPathKey() of its relative path as the file
    // system spells it (the indexer takes these over).
    std::vector<quint64> rawPathKeys;
    // When the scan put the notes in the order of their relative paths (relativePathOrder)
    // while they were being read (on a first open with a text sink), refs and the lists
    // beside it are in that order, and this holds, for each note in the order the walk
    // met it (the index its text went to the sink with), its place in refs. Else it is
    // empty and refs are in the order the walk met them.
    std::vector<qsizetype> walkPlaces;
    // For each note of refs, when the scan's readers folded its names for the search (on
    // a first open with a text sink): its search entry, the path its text is cached under
    // (the note file a linked note leads to) with its title and its relative path folded
    // as CanonicalMatch::foldedUtf8 folds them; else empty.
    QList<SearchIndex::IndexEntry> searchEntries;
    // When the scan put the notes in the order of their relative paths: the outline of
    // the sidebar's tree of refs and folders, worked out while the notes were read.
    std::shared_ptr<const VaultTreeNode::Outline> treeOutline;

    bool operator==(const VaultScanResult&) const = default;
};
