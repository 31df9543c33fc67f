#include "vaulttreenode.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QThread>


#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/textrules.h"

struct VaultTreeNode::Payload {
    Kind kind = Kind::folder;
    QString name;
    QString path;
    QList<VaultTreeNode> children;
    VaultNoteRef ref;

    ~Payload();
};

VaultTreeNode::Payload::~Payload()
{
    // A deep chain of folders goes one level at a time, not by destructors nested as
    // deep as the chain: the sub-trees that only this node holds are taken out first.
    QList<VaultTreeNode> pending = std::move(children);
    while (!pending.isEmpty()) {
        const VaultTreeNode node = pending.takeLast();
        if (node.m_payload.use_count() == 1 && node.isFolder())
            pending.append(std::move(const_cast<Payload&>(*node.m_payload).children));
    }
}

VaultTreeNode::VaultTreeNode(std::shared_ptr<const Payload> payload)
    : m_payload(std::move(payload))
{
}

VaultTreeNode VaultTreeNode::folder(const QString& name, const QString& path, const QList<VaultTreeNode>& children)
{
    auto payload = std::make_shared<Payload>();
    payload->kind = Kind::folder;
    payload->name = name;
    payload->path = path;
    payload->children = children;
    return VaultTreeNode(std::move(payload));
}

VaultTreeNode VaultTreeNode::file(const VaultNoteRef& ref)
{
    auto payload = std::make_shared<Payload>();
    payload->kind = Kind::file;
    payload->ref = ref;
    return VaultTreeNode(std::move(payload));
}

VaultTreeNode::Kind VaultTreeNode::kind() const
{
    return m_payload->kind;
}

const QString& VaultTreeNode::name() const
{
    return m_payload->name;
}

const QString& VaultTreeNode::path() const
{
    return m_payload->path;
}

const QList<VaultTreeNode>& VaultTreeNode::children() const
{
    return m_payload->children;
}

const VaultNoteRef& VaultTreeNode::ref() const
{
    return m_payload->ref;
}

QString VaultTreeNode::id() const
{
    if (isFolder())
        return QStringLiteral("dir:") + m_payload->path;
    return QStringLiteral("file:") + m_payload->ref.noteId;
}

namespace {

QList<QStringView> components(QStringView path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The key under which names and note ids are one: the canonical form, which for plain
// ASCII is the text itself (shared, not copied, when it is a string already; so is a
// text in canonical form).
QString canonicalKey(const QString& text)
{
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

QString canonicalKey(QStringView text)
{
    return isAscii(text) ? text.toString() : TextRules::canonical(text);
}

// Runs work(begin, end) over [0, count) in ranges on a few threads of their own (this one
// among them) when the count is large: the tree's shape is what the sidebar's first
// paint waits for, while the pool is busy with the search's text index. weight(i) says
// what item i costs; the ranges are cut to about equal weights.
template <typename Weight, typename Work>
void inShapeRanges(qsizetype count, qint64 totalWeight, Weight weight, Work work)
{
    constexpr qint64 worthAThread = 4000;
    const qint64 most = qBound(1, QThread::idealThreadCount() / 2, 4);
    const int threads = int(qBound<qint64>(1, totalWeight / worthAThread, most));
    if (threads <= 1 || count < 2) {
        work(qsizetype(0), count);
        return;
    }
    std::vector<qsizetype> cuts{0};
    qint64 sum = 0;
    for (qsizetype i = 0; i < count && qsizetype(cuts.size()) < threads; ++i) {
        sum += weight(i);
        if (sum * threads >= totalWeight * qint64(cuts.size()))
            cuts.push_back(i + 1);
    }
    if (cuts.back() != count)
        cuts.push_back(count);
    std::vector<std::thread> helpers;
    for (size_t range = 1; range + 1 < cuts.size(); ++range)
        helpers.emplace_back([&work, begin = cuts[range], end = cuts[range + 1]] { work(begin, end); });
    work(cuts[0], cuts[1]);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

// The gathering of a tree's folders, which an outline keeps from a scan to its shape.
namespace VaultTreeGathering {

// One folder while the tree is gathered: every folder exists once, whatever its depth,
// and knows its sub-folders and the notes directly in it. Folders are numbered in the
// order they are first met, so a folder's number is always above its parent's.
struct GatheredFolder {
    QString name; // as first met
    QString key; // the canonical name, which orders the folders
    qsizetype parent = -1;
    QList<qsizetype> folders; // in the order first met
    QList<qsizetype> files; // places of the notes here, in input order
};

// Whether the collator's sort keys order texts as its comparison does: not where it
// falls back to comparing the texts themselves (the C locale), whose keys say nothing
// of case.
bool sortKeysServe(const QCollator& collator)
{
    if (collator.locale().language() == QLocale::C)
        return false;
    const QCollatorSortKey a = collator.sortKey(QStringLiteral("a"));
    const QCollatorSortKey upperB = collator.sortKey(QStringLiteral("B"));
    const QCollatorSortKey c = collator.sortKey(QStringLiteral("c"));
    return a.compare(upperB) < 0 && upperB.compare(c) < 0;
}

// What a shape reads of each note, by its place: its title and its id.
struct RefNames {
    const QList<VaultNoteRef>& refs;
    const QString& title(qsizetype note) const { return refs[note].title; }
    const QString& id(qsizetype note) const { return refs[note].noteId; }
};

// The collator that orders notes by title, with room to work in; one per thread.
struct NoteOrdering {
    QCollator collator{QLocale()};
    bool byKeys = false;
    std::vector<std::pair<size_t, qsizetype>> keyed;
    std::vector<std::pair<QCollatorSortKey, qsizetype>> titleKeys;

    NoteOrdering()
    {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        byKeys = sortKeysServe(collator);
    }
};

// The notes by title in the collator's order, notes of equal titles in input order. A
// long list is sorted by the titles' sort keys, made once a title, rather than by
// comparing titles again at every step.
template <typename Names>
void sortByTitle(QList<qsizetype>& notes, const Names& names, NoteOrdering& ordering)
{
    constexpr qsizetype keyedFrom = 48;
    const QCollator& collator = ordering.collator;
    if (!ordering.byKeys || notes.size() < keyedFrom) {
        std::stable_sort(notes.begin(), notes.end(), [&](qsizetype a, qsizetype b) {
            return collator.compare(names.title(a), names.title(b)) < 0;
        });
        return;
    }
    auto& keys = ordering.titleKeys;
    keys.clear();
    for (const qsizetype note : notes)
        keys.emplace_back(collator.sortKey(names.title(note)), note);
    // As the comparison has it, an empty title comes before every other.
    std::stable_sort(keys.begin(), keys.end(), [&names](const auto& a, const auto& b) {
        const bool aEmpty = names.title(a.second).isEmpty();
        const bool bEmpty = names.title(b.second).isEmpty();
        if (aEmpty || bEmpty)
            return aEmpty && !bEmpty;
        return a.first.compare(b.first) < 0;
    });
    for (qsizetype i = 0; i < notes.size(); ++i)
        notes[i] = keys[size_t(i)].second;
    keys.clear();
}

// A note placed in a folder.
struct PlacedNote {
    qsizetype folder;
    qsizetype note;
};

// Of the notes of one folder (in input order) whose ids are canonically one, the first
// stays. hashOf(note) is the hash of the note's canonical id; notes of equal hashes are
// found by sorting them, not with a set of ids per folder.
template <typename Names, typename Hash>
void dropRepeatedIds(QList<qsizetype>& notes, const Names& names, const Hash& hashOf,
                     std::vector<std::pair<size_t, qsizetype>>& keyed)
{
    if (notes.size() < 2)
        return;
    keyed.clear();
    for (const qsizetype note : notes)
        keyed.emplace_back(hashOf(note), note);
    std::sort(keyed.begin(), keyed.end());
    std::vector<qsizetype> dropped;
    for (size_t start = 0; start < keyed.size();) {
        size_t end = start + 1;
        while (end < keyed.size() && keyed[end].first == keyed[start].first)
            ++end;
        for (size_t i = start + 1; i < end; ++i) {
            const QString& id = names.id(keyed[i].second);
            for (size_t before = start; before < i; ++before) {
                const bool keptBefore = !std::binary_search(dropped.cbegin(), dropped.cend(), keyed[before].second);
                if (keptBefore && TextRules::canonicallyEqual(names.id(keyed[before].second), id)) {
                    dropped.insert(std::upper_bound(dropped.begin(), dropped.end(), keyed[i].second),
                                   keyed[i].second);
                    break;
                }
            }
        }
        start = end;
    }
    if (!dropped.empty())
        notes.removeIf([&](qsizetype note) { return std::binary_search(dropped.cbegin(), dropped.cend(), note); });
}

// The notes of one folder (in input order) as its shape has them: the first of each
// note id, by title.
template <typename Names, typename Hash>
void orderNotes(QList<qsizetype>& notes, const Names& names, const Hash& hashOf, NoteOrdering& ordering)
{
    dropRepeatedIds(notes, names, hashOf, ordering.keyed);
    sortByTitle(notes, names, ordering);
}

class TreeGatherer {
public:
    TreeGatherer() { m_folders.emplace_back(); } // the level being built

    TreeGatherer(qsizetype notes, qsizetype folders)
        : TreeGatherer()
    {
        m_folders.reserve(size_t(folders) + 1);
        m_childByKey.reserve(folders);
        m_placed.reserve(size_t(notes));
    }

    // The folder at the end of the path ("/"-separated, empty components ignored; the
    // level itself for none), made with every folder above it as needed. The path must
    // stay until the next call: the folders of the path before are remembered by their
    // names in it, so that a path sharing its first folders with the one before (the
    // notes of one folder, a folder below the one before) looks up only the rest. No step
    // depends on the depth: a chain of thousands of nested folders, each listed with its
    // path, costs what the paths are long.
    qsizetype folderAt(QStringView path)
    {
        qsizetype folder = 0;
        size_t depth = 0;
        qsizetype at = 0;
        while (at < path.size()) {
            qsizetype end = path.indexOf(u'/', at);
            if (end < 0)
                end = path.size();
            const QStringView name = path.sliced(at, end - at);
            at = end + 1;
            if (name.isEmpty())
                continue;
            if (depth < m_chain.size() && m_chain[depth].first == name) {
                folder = m_chain[depth].second;
            } else {
                m_chain.resize(depth);
                folder = childFolder(folder, name);
                m_chain.emplace_back(name, folder);
            }
            ++depth;
        }
        m_chain.resize(depth);
        return folder;
    }

    void addFile(qsizetype folder, qsizetype note) { m_placed.push_back({folder, note}); }

    // Once every path is met: the folders of the last path are looked up afresh, as the
    // path may go meanwhile.
    void forgetPath() { m_chain.clear(); }

    // Each folder's notes, in input order, in a list of its size; once every path is met.
    // Only the first call places them.
    void placeFiles()
    {
        if (m_placed.empty())
            return;
        std::vector<qsizetype> counts(m_folders.size(), 0);
        for (const PlacedNote& placed : m_placed)
            ++counts[size_t(placed.folder)];
        for (size_t number = 0; number < m_folders.size(); ++number)
            m_folders[number].files.reserve(counts[number]);
        for (const PlacedNote& placed : m_placed)
            m_folders[size_t(placed.folder)].files.append(placed.note);
        m_placed = {};
    }

    // Puts a folder's sub-folders in the standard order of their names.
    void orderFolders(qsizetype number)
    {
        GatheredFolder& entry = m_folders[size_t(number)];
        // The keys are canonical already: they compare in the standard order as they are.
        std::stable_sort(entry.folders.begin(), entry.folders.end(), [this](qsizetype a, qsizetype b) {
            return TextRules::compareCanonical(m_folders[size_t(a)].key, m_folders[size_t(b)].key) < 0;
        });
    }

    qsizetype folderCount() const { return qsizetype(m_folders.size()); }
    const GatheredFolder& folder(qsizetype number) const { return m_folders[size_t(number)]; }

    // Every folder's sub-folders and notes in their order.
    // idHashes: the hash of each note's canonical id.
    VaultTreeNode::Shape shape(const QList<VaultNoteRef>& refs, const std::vector<size_t>& idHashes)
    {
        placeFiles();
        // Each folder's lists are sorted on their own; a large vault's folders are shared
        // out among a few threads, each with a collator of its own.
        const auto weight = [this](qsizetype number) {
            const GatheredFolder& entry = m_folders[size_t(number)];
            return qint64(1 + entry.folders.size() + entry.files.size());
        };
        const qint64 total = qint64(m_folders.size()) * 2 + refs.size();
        const RefNames names{refs};
        const auto hashOf = [&idHashes](qsizetype note) { return idHashes[size_t(note)]; };
        inShapeRanges(qsizetype(m_folders.size()), total, weight, [&](qsizetype begin, qsizetype end) {
            NoteOrdering ordering;
            for (qsizetype number = begin; number < end; ++number) {
                orderFolders(number);
                orderNotes(m_folders[size_t(number)].files, names, hashOf, ordering);
            }
        });
        VaultTreeNode::Shape result;
        result.folders.resize(m_folders.size());
        for (size_t number = 0; number < m_folders.size(); ++number) {
            GatheredFolder& entry = m_folders[number];
            VaultTreeNode::Shape::Folder& folder = result.folders[number];
            folder.name = std::move(entry.name);
            folder.parent = entry.parent;
            folder.folders = std::move(entry.folders);
            folder.notes = std::move(entry.files);
        }
        m_folders.clear();
        numberRows(result);
        return result;
    }

    // Each folder's place among its parent's sub-folders.
    static void numberRows(VaultTreeNode::Shape& shape)
    {
        for (VaultTreeNode::Shape::Folder& folder : shape.folders) {
            for (qsizetype row = 0; row < folder.folders.size(); ++row)
                shape.folders[size_t(folder.folders[row])].row = row;
        }
    }

private:
    qsizetype childFolder(qsizetype parent, QStringView name)
    {
        QString key = canonicalKey(name);
        const auto it = m_childByKey.constFind(std::pair(parent, key));
        if (it != m_childByKey.cend())
            return *it;
        const qsizetype number = qsizetype(m_folders.size());
        m_folders.emplace_back();
        GatheredFolder& made = m_folders.back();
        made.name = name.toString();
        made.parent = parent;
        m_folders[size_t(parent)].folders.append(number);
        m_childByKey.insert(std::pair(parent, key), number);
        made.key = std::move(key);
        return number;
    }

    std::vector<GatheredFolder> m_folders;
    QHash<std::pair<qsizetype, QString>, qsizetype> m_childByKey; // (parent, canonical name)
    std::vector<std::pair<QStringView, qsizetype>> m_chain; // the last path's folders
    std::vector<PlacedNote> m_placed;
};

} // namespace VaultTreeGathering

using VaultTreeGathering::NoteOrdering;
using VaultTreeGathering::TreeGatherer;

qsizetype VaultTreeNode::Shape::rowCount() const
{
    qsizetype count = folders.empty() ? 0 : qsizetype(folders.size()) - 1;
    for (const Folder& folder : folders)
        count += folder.notes.size();
    return count;
}

class VaultTreeNode::Outline {
public:
    qsizetype notes = 0;
    qsizetype folders = 0;
    TreeGatherer gatherer; // every note placed, every folder's sub-folders in order
    // As the notes are named (nameInOutline): each note's folder, title and id, whether
    // it is named yet, and for each folder the notes not yet named. The shape is made
    // with the outline, and each folder's notes go into it once all are named.
    std::vector<qsizetype> folderOf;
    std::vector<char> named;
    std::vector<QString> titles;
    std::vector<QString> ids;
    std::vector<qsizetype> unnamed;
    qsizetype foldersLeft = 0; // folders with notes not yet in order
    // Folders whose notes are all named, but too many to be put in order where the notes
    // are read: the last of them to be named would hold the notes back from being
    // published. The shape puts them in order.
    std::vector<qsizetype> deferred;
    std::unique_ptr<NoteOrdering> ordering;
    std::shared_ptr<VaultTreeNode::Shape> shape;

    // The most notes of one folder that are put in order as they are named: about a
    // millisecond's work.
    static constexpr qsizetype orderedWhenNamed = 1024;

    const QString& title(qsizetype note) const { return titles[size_t(note)]; }
    const QString& id(qsizetype note) const { return ids[size_t(note)]; }

    // Whether every note is named, with the title and id that refs give it.
    bool namedAs(const QList<VaultNoteRef>& refs) const
    {
        if (foldersLeft != qsizetype(deferred.size()) || refs.size() != notes)
            return false;
        for (qsizetype note = 0; note < notes; ++note) {
            const VaultNoteRef& ref = refs[note];
            if (ref.title != titles[size_t(note)] || ref.noteId != ids[size_t(note)])
                return false;
        }
        return true;
    }
};

namespace {

// Every note's and folder's place in the gatherer. Names are one when canonically
// equivalent; the first spelling met stands for them. Notes are met before folders, each
// list in its order.
void gatherPaths(TreeGatherer& gatherer, qsizetype notes, const std::function<QStringView(qsizetype)>& pathOf,
                 const QStringList& folders)
{
    for (qsizetype note = 0; note < notes; ++note) {
        // The note's folder: its path up to the last "/" before the file name. A path
        // without a folder component holds the note at this level.
        QStringView path = pathOf(note);
        while (path.endsWith(u'/'))
            path.chop(1);
        const qsizetype folder = gatherer.folderAt(path.left(qMax<qsizetype>(path.lastIndexOf(u'/'), 0)));
        gatherer.addFile(folder, note);
    }
    for (const QString& folder : folders)
        gatherer.folderAt(folder);
    gatherer.forgetPath();
}

// The shape of what the gatherer holds: note ids, like names, are one when canonically
// equivalent. The hashes of the notes' canonical ids first, on a few threads for a large
// vault.
VaultTreeNode::Shape finishShape(TreeGatherer& gatherer, const QList<VaultNoteRef>& refs)
{
    std::vector<size_t> idHashes(size_t(refs.size()));
    inShapeRanges(refs.size(), refs.size(), [](qsizetype) { return qint64(1); }, [&](qsizetype begin, qsizetype end) {
        for (qsizetype note = begin; note < end; ++note)
            idHashes[size_t(note)] = qHash(canonicalKey(refs[note].noteId));
    });
    return gatherer.shape(refs, idHashes);
}

} // namespace

VaultTreeNode::Shape VaultTreeNode::shapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders)
{
    TreeGatherer gatherer(refs.size(), folders.size());
    gatherPaths(
        gatherer, refs.size(), [&refs](qsizetype note) -> QStringView { return refs[note].relativePath; }, folders);
    return finishShape(gatherer, refs);
}

std::shared_ptr<VaultTreeNode::Outline>
VaultTreeNode::outlineOf(qsizetype notes, const std::function<QStringView(qsizetype)>& pathOf, const QStringList& folders)
{
    auto outline = std::make_shared<Outline>();
    outline->notes = notes;
    outline->folders = folders.size();
    TreeGatherer& gatherer = outline->gatherer;
    gatherer = TreeGatherer(notes, folders.size());
    gatherPaths(gatherer, notes, pathOf, folders);
    // What the paths decide is done here: the notes go to their folders, and each
    // folder's sub-folders are put in order, in the shape as well.
    gatherer.placeFiles();
    const qsizetype folderCount = gatherer.folderCount();
    outline->folderOf.resize(size_t(notes));
    outline->named.resize(size_t(notes));
    outline->titles.resize(size_t(notes));
    outline->ids.resize(size_t(notes));
    outline->unnamed.resize(size_t(folderCount));
    outline->shape = std::make_shared<Shape>();
    std::vector<Shape::Folder>& shaped = outline->shape->folders;
    shaped.resize(size_t(folderCount));
    for (qsizetype number = 0; number < folderCount; ++number) {
        gatherer.orderFolders(number);
        const VaultTreeGathering::GatheredFolder& entry = gatherer.folder(number);
        for (const qsizetype note : entry.files)
            outline->folderOf[size_t(note)] = number;
        outline->unnamed[size_t(number)] = entry.files.size();
        if (!entry.files.isEmpty())
            ++outline->foldersLeft;
        Shape::Folder& folder = shaped[size_t(number)];
        folder.name = entry.name;
        folder.parent = entry.parent;
        folder.folders = entry.folders;
    }
    TreeGatherer::numberRows(*outline->shape);
    return outline;
}

void VaultTreeNode::nameInOutline(Outline& outline, qsizetype note, const QString& title, const QString& noteId)
{
    if (note < 0 || note >= outline.notes || outline.named[size_t(note)])
        return;
    outline.named[size_t(note)] = 1;
    outline.titles[size_t(note)] = title;
    outline.ids[size_t(note)] = noteId;
    const qsizetype folder = outline.folderOf[size_t(note)];
    if (--outline.unnamed[size_t(folder)] > 0)
        return;
    // Every note of the folder is named: its notes are put in order now, unless they are
    // many.
    if (outline.gatherer.folder(folder).files.size() > Outline::orderedWhenNamed) {
        outline.deferred.push_back(folder);
        return;
    }
    if (!outline.ordering)
        outline.ordering = std::make_unique<NoteOrdering>();
    QList<qsizetype> notes = outline.gatherer.folder(folder).files;
    const auto hashOf = [&outline](qsizetype each) { return qHash(canonicalKey(outline.id(each))); };
    VaultTreeGathering::orderNotes(notes, outline, hashOf, *outline.ordering);
    outline.shape->folders[size_t(folder)].notes = std::move(notes);
    --outline.foldersLeft;
}

std::shared_ptr<const VaultTreeNode::Shape>
VaultTreeNode::namedShapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders, const Outline& outline)
{
    if (outline.folders != folders.size() || outline.foldersLeft != 0 || !outline.namedAs(refs))
        return {};
    return outline.shape;
}

VaultTreeNode::Shape VaultTreeNode::shapeOf(const QList<VaultNoteRef>& refs, const QStringList& folders,
                                            const Outline& outline)
{
    if (outline.notes != refs.size() || outline.folders != folders.size())
        return shapeOf(refs, folders);
    if (!outline.namedAs(refs)) {
        TreeGatherer gatherer = outline.gatherer;
        return finishShape(gatherer, refs);
    }
    // Every note is named as refs name it: only the folders left to the shape are put in
    // order, on a few threads when they are many.
    Shape shape = *outline.shape;
    const std::vector<qsizetype>& left = outline.deferred;
    const auto weight = [&](qsizetype i) {
        return qint64(outline.gatherer.folder(left[size_t(i)]).files.size());
    };
    qint64 total = 0;
    for (qsizetype i = 0; i < qsizetype(left.size()); ++i)
        total += weight(i);
    const VaultTreeGathering::RefNames names{refs};
    const auto hashOf = [&refs](qsizetype note) { return qHash(canonicalKey(refs[note].noteId)); };
    inShapeRanges(qsizetype(left.size()), total, weight, [&](qsizetype begin, qsizetype end) {
        NoteOrdering ordering;
        for (qsizetype i = begin; i < end; ++i) {
            const qsizetype folder = left[size_t(i)];
            QList<qsizetype> notes = outline.gatherer.folder(folder).files;
            VaultTreeGathering::orderNotes(notes, names, hashOf, ordering);
            shape.folders[size_t(folder)].notes = std::move(notes);
        }
    });
    return shape;
}

QList<VaultTreeNode> VaultTreeNode::buildTree(const QList<VaultNoteRef>& refs, const QStringList& folders)
{
    Shape shape = shapeOf(refs, folders);
    // Built from the deepest folders up, so that every folder's sub-tree is complete
    // before the folder itself is made.
    std::vector<QList<VaultTreeNode>> levels(shape.folders.size());
    for (qsizetype number = qsizetype(shape.folders.size()) - 1; number >= 0; --number) {
        const Shape::Folder& entry = shape.folders[size_t(number)];
        QList<VaultTreeNode>& nodes = levels[size_t(number)];
        nodes.reserve(entry.folders.size() + entry.notes.size());
        for (const qsizetype child : entry.folders) {
            const QString& name = shape.folders[size_t(child)].name;
            nodes.append(VaultTreeNode::folder(name, name, std::exchange(levels[size_t(child)], {})));
        }
        for (const qsizetype note : entry.notes) {
            if (number == 0) {
                nodes.append(VaultTreeNode::file(refs[note]));
                continue;
            }
            // Below the top level a note carries the part of its path below its folder.
            VaultNoteRef copy = refs[note];
            copy.relativePath = components(copy.relativePath).last().toString();
            nodes.append(VaultTreeNode::file(copy));
        }
    }
    return std::move(levels.front());
}
