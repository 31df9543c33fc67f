#include "linkresolver.h"

#include <algorithm>

#include "backlinkindex.h"
#include "documents/filename.h"
#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"
#include "vault/vaultscanservice.h"

namespace {

const QString resolverMarkdownSuffix = QStringLiteral(".md");
const QString resolverPathPrefix = QStringLiteral("path:");

// Kinds of keys: a name or link key of a note, a relative path, the end of a relative
// path below one of its folders ("Folder/Note.md" of "de/Folder/Note.md"), an exact name
// of a path target.
constexpr char16_t nameKind = u'n';
constexpr char16_t pathKind = u'p';
constexpr char16_t tailKind = u't';
constexpr char16_t exactKind = u'e';

QString keyOf(char16_t kind, QStringView text)
{
    QString key;
    key.reserve(text.size() + 1);
    key += QChar(kind);
    key += text;
    return key;
}

// The hash a key of the kind is ordered by.
quint32 keyHash(char16_t kind, QStringView text)
{
    return quint32(qHash(text, size_t(kind)));
}

quint32 pathHash(QStringView path)
{
    return quint32(qHash(path, size_t(0)));
}

QString folded(QStringView text)
{
    return CanonicalMatch::linkFolded(text);
}

// The relative path without a final ".md" in any letter case.
QString withoutMarkdownSuffix(const QString& relativePath)
{
    return relativePath.endsWith(resolverMarkdownSuffix, Qt::CaseInsensitive) ? relativePath.chopped(3) : relativePath;
}

QStringView folderOf(QStringView relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QStringView() : relativePath.first(slash);
}

// Steps up from one folder and down to the other.
qsizetype folderDistance(QStringView from, QStringView to)
{
    const auto parts = [](QStringView folder) {
        return folder.isEmpty() ? QList<QStringView>() : folder.split(u'/');
    };
    const QList<QStringView> a = parts(from);
    const QList<QStringView> b = parts(to);
    qsizetype common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    return a.size() + b.size() - 2 * common;
}

bool standsInALink(const QString& text)
{
    if (text.isEmpty() || TextRules::trimmedWhitespaceAndNewlines(text) != text)
        return false;
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (c == u'[' || c == u']' || c == u'|' || c == u'#' || category == QChar::Other_Control
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
            || TextRules::isLineBreak(c.unicode()))
            return false;
    }
    return true;
}

// Whether a comes before b in the order in which a scan lists notes.
bool listedBefore(const QString& a, const QString& b)
{
    const std::vector<qsizetype> order =
        VaultScanService::relativePathOrder(2, [&](qsizetype i) -> const QString& { return i == 0 ? a : b; });
    return order.front() == 0;
}

// The ends of a folded relative path that begin below one of its folders and still
// hold a folder: "b/c/d.md" and "c/d.md" of "a/b/c/d.md".
QStringList pathTails(const QString& relativePath)
{
    QStringList tails;
    const qsizetype last = relativePath.lastIndexOf(u'/');
    for (qsizetype slash = relativePath.indexOf(u'/'); slash >= 0 && slash < last;
         slash = relativePath.indexOf(u'/', slash + 1))
        tails.append(relativePath.sliced(slash + 1));
    return tails;
}

// Which of a note's names a key is made from.
enum KeySource : int {
    titleSource, // name: the folded title
    baseNameSource, // name: the folded file name without extension
    relativePathSource, // name: the folded relative path
    noteIdSource, // name: the folded note id
    titleLinkKeySource, // name: the link key of the folded title
    baseNameLinkKeySource, // name: the link key of the folded file name
    pathSource, // path: the folded relative path
    tailSource, // tail: an end of the folded relative path below one of its folders
    exactTitleSource, // exact: the folded title
    exactNoteIdSource, // exact: the folded note id
};

char16_t kindOf(int source)
{
    switch (source) {
    case pathSource:
        return pathKind;
    case tailSource:
        return tailKind;
    case exactTitleSource:
    case exactNoteIdSource:
        return exactKind;
    default:
        return nameKind;
    }
}

struct SourcedKey {
    int source;
    char16_t kind;
    QString text;
};

// The keys under which the note is found, each with its kind and where it comes from;
// each key once (the first source that makes it).
std::vector<SourcedKey> keySources(const VaultNoteRef& note)
{
    const QString title = folded(note.title);
    const QString baseName = folded(FileName::withoutExtension(note.relativePath));
    const QString relativePath = folded(note.relativePath);
    const QString noteId = folded(note.noteId);
    std::vector<SourcedKey> keys;
    const auto add = [&keys](int source, const QString& text) {
        const char16_t kind = kindOf(source);
        const bool known = std::any_of(keys.cbegin(), keys.cend(),
                                       [&](const SourcedKey& key) { return key.kind == kind && key.text == text; });
        if (!known)
            keys.push_back({source, kind, text});
    };
    const auto name = [&add](int source, const QString& text) {
        if (!text.isEmpty())
            add(source, text);
    };
    name(titleSource, title);
    name(baseNameSource, baseName);
    name(relativePathSource, relativePath);
    name(noteIdSource, noteId);
    // A name of punctuation alone has an empty key, which must not stand for it.
    name(titleLinkKeySource, BacklinkIndex::linkKey(title));
    name(baseNameLinkKeySource, BacklinkIndex::linkKey(baseName));
    if (!relativePath.isEmpty())
        add(pathSource, relativePath);
    for (const QString& tail : pathTails(relativePath))
        add(tailSource, tail);
    if (!title.isEmpty())
        add(exactTitleSource, title);
    if (!noteId.isEmpty())
        add(exactNoteIdSource, noteId);
    return keys;
}

// The keys under which the note is found, each its kind and then its text.
QStringList keysFor(const VaultNoteRef& note)
{
    QStringList keys;
    for (const SourcedKey& key : keySources(note))
        keys.append(keyOf(key.kind, key.text));
    return keys;
}

} // namespace

LinkResolver::LinkResolver(QList<VaultNoteRef> notes)
    : m_notes(std::move(notes))
{
    const auto count = size_t(m_notes.size());
    m_byPath.reserve(count);
    m_byRelativePath.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const VaultNoteRef& note = std::as_const(m_notes)[qsizetype(i)]; // shared with the index, not copied
        for (const SourcedKey& key : keySources(note))
            m_keys.push_back({keyHash(key.kind, key.text), quint32(i << sourceBits) | quint32(key.source)});
        m_byPath.push_back({pathHash(note.absolutePath), qint32(i)});
        m_byRelativePath.push_back({pathHash(note.relativePath), qint32(i)});
    }
    // Ordered by hash, each hash's entries by note (the notes were added in order).
    std::sort(m_keys.begin(), m_keys.end(), [](const KeyEntry& a, const KeyEntry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.noteAndSource < b.noteAndSource;
    });
    const auto byHashThenNote = [](const PathEntry& a, const PathEntry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.note < b.note;
    };
    std::sort(m_byPath.begin(), m_byPath.end(), byHashThenNote);
    std::sort(m_byRelativePath.begin(), m_byRelativePath.end(), byHashThenNote);
    m_keys.shrink_to_fit();
}

std::shared_ptr<const LinkResolver> LinkResolver::withReplaced(std::shared_ptr<const LinkResolver> base,
                                                               qsizetype note, const VaultNoteRef& replacement)
{
    std::shared_ptr<LinkResolver> resolver(new LinkResolver());
    resolver->m_notes = base->m_notes;
    resolver->m_notes[note] = replacement;
    resolver->m_replaced = note;
    const QStringList keys = keysFor(replacement);
    resolver->m_replacementKeys = QSet<QString>(keys.cbegin(), keys.cend());
    // Where a scan lists it: between the notes of base that come before it and after it.
    std::vector<qsizetype> others;
    others.reserve(size_t(base->m_notes.size()));
    for (qsizetype i = 0; i < base->m_notes.size(); ++i) {
        if (i != note)
            others.push_back(i);
    }
    const auto place = std::partition_point(others.begin(), others.end(), [&](qsizetype i) {
        return !listedBefore(replacement.relativePath, base->m_notes[i].relativePath);
    });
    if (others.empty())
        resolver->m_replacementOrder = 0;
    else if (place == others.begin())
        resolver->m_replacementOrder = base->orderOf(others.front()) - 1;
    else if (place == others.end())
        resolver->m_replacementOrder = base->orderOf(others.back()) + 1;
    else
        resolver->m_replacementOrder = (base->orderOf(*(place - 1)) + base->orderOf(*place)) / 2;
    resolver->m_base = std::move(base);
    return resolver;
}

std::shared_ptr<const LinkResolver> LinkResolver::withMoved(std::shared_ptr<const LinkResolver> base,
                                                            const QList<std::pair<qsizetype, VaultNoteRef>>& moved)
{
    if (moved.isEmpty())
        return base;
    if (moved.size() == 1)
        return withReplaced(std::move(base), moved.front().first, moved.front().second);
    QList<VaultNoteRef> notes = base->m_notes;
    for (const auto& [note, replacement] : moved)
        notes[note] = replacement;
    return std::make_shared<const LinkResolver>(std::move(notes));
}

double LinkResolver::orderOf(qsizetype note) const
{
    if (!m_base)
        return double(note);
    return note == m_replaced ? m_replacementOrder : m_base->orderOf(note);
}

bool LinkResolver::hasKey(qsizetype note, int source, char16_t kind, QStringView text) const
{
    if (kindOf(source) != kind)
        return false;
    const VaultNoteRef& ref = m_notes[note];
    switch (source) {
    case titleSource:
    case exactTitleSource:
        return folded(ref.title) == text;
    case baseNameSource:
        return folded(FileName::withoutExtension(ref.relativePath)) == text;
    case relativePathSource:
    case pathSource:
        return folded(ref.relativePath) == text;
    case noteIdSource:
    case exactNoteIdSource:
        return folded(ref.noteId) == text;
    case titleLinkKeySource:
        return BacklinkIndex::linkKey(folded(ref.title)) == text;
    case baseNameLinkKeySource:
        return BacklinkIndex::linkKey(folded(FileName::withoutExtension(ref.relativePath))) == text;
    case tailSource: {
        // An end of the path that begins after one of its folders and holds a folder.
        if (!text.contains(u'/'))
            return false;
        const QString path = folded(ref.relativePath);
        return path.size() > text.size() && path.endsWith(text) && path[path.size() - text.size() - 1] == u'/';
    }
    default:
        return false;
    }
}

QList<qsizetype> LinkResolver::lookup(char16_t kind, QStringView text) const
{
    if (!m_base) {
        QList<qsizetype> notes;
        const quint32 hash = keyHash(kind, text);
        const auto byHash = [](const KeyEntry& entry, quint32 value) { return entry.hash < value; };
        for (auto at = std::lower_bound(m_keys.cbegin(), m_keys.cend(), hash, byHash);
             at != m_keys.cend() && at->hash == hash; ++at) {
            const auto note = qsizetype(at->noteAndSource >> sourceBits);
            const int source = int(at->noteAndSource & ((1u << sourceBits) - 1));
            if (hasKey(note, source, kind, text))
                notes.append(note);
        }
        return notes;
    }
    QList<qsizetype> notes = m_base->lookup(kind, text);
    notes.removeAll(m_replaced);
    if (m_replacementKeys.contains(keyOf(kind, text)))
        notes.append(m_replaced);
    return notes;
}

std::optional<qsizetype> LinkResolver::indexOfPath(const QString& absolutePath) const
{
    if (m_base) {
        if (absolutePath == m_notes[m_replaced].absolutePath)
            return m_replaced;
        const std::optional<qsizetype> found = m_base->indexOfPath(absolutePath);
        return found == m_replaced ? std::nullopt : found;
    }
    // Of equal paths, the last note.
    const quint32 hash = pathHash(absolutePath);
    const auto byHash = [](const PathEntry& entry, quint32 value) { return entry.hash < value; };
    std::optional<qsizetype> found;
    for (auto at = std::lower_bound(m_byPath.cbegin(), m_byPath.cend(), hash, byHash);
         at != m_byPath.cend() && at->hash == hash; ++at) {
        if (m_notes[at->note].absolutePath == absolutePath)
            found = at->note;
    }
    return found;
}

std::optional<qsizetype> LinkResolver::indexOfRelativePath(const QString& relativePath) const
{
    if (m_base) {
        if (relativePath == m_notes[m_replaced].relativePath)
            return m_replaced;
        const std::optional<qsizetype> found = m_base->indexOfRelativePath(relativePath);
        return found == m_replaced ? std::nullopt : found;
    }
    // Of equal paths, the first note.
    const quint32 hash = pathHash(relativePath);
    const auto byHash = [](const PathEntry& entry, quint32 value) { return entry.hash < value; };
    for (auto at = std::lower_bound(m_byRelativePath.cbegin(), m_byRelativePath.cend(), hash, byHash);
         at != m_byRelativePath.cend() && at->hash == hash; ++at) {
        if (m_notes[at->note].relativePath == relativePath)
            return at->note;
    }
    return std::nullopt;
}

bool LinkResolver::isPathTarget(QStringView target)
{
    return target.contains(u'/');
}

QList<qsizetype> LinkResolver::candidates(QStringView target) const
{
    const QString f = folded(target);
    if (f.isEmpty())
        return {};
    QList<qsizetype> notes;
    if (isPathTarget(target)) {
        notes = lookup(pathKind, f) + lookup(pathKind, f + resolverMarkdownSuffix);
        if (notes.isEmpty())
            notes = lookup(tailKind, f) + lookup(tailKind, f + resolverMarkdownSuffix);
        if (notes.isEmpty())
            notes = lookup(exactKind, f);
    } else {
        // The notes of that name first; only when none is, those of its link key (which
        // leaves out letter case, punctuation and how words are set apart), so that a
        // name no other note has opens its note wherever it is written.
        notes = lookup(nameKind, f) + lookup(nameKind, f + resolverMarkdownSuffix) + lookup(nameKind, resolverPathPrefix + f);
        if (notes.isEmpty()) {
            if (const QString key = BacklinkIndex::linkKey(target); !key.isEmpty())
                notes = lookup(nameKind, key) + lookup(nameKind, key + resolverMarkdownSuffix);
        }
    }
    std::sort(notes.begin(), notes.end(), [this](qsizetype a, qsizetype b) { return orderOf(a) < orderOf(b); });
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return notes;
}

std::optional<qsizetype> LinkResolver::nearest(const QList<qsizetype>& candidates,
                                               const std::optional<QString>& sourceRelativePath) const
{
    if (candidates.isEmpty())
        return std::nullopt;
    if (candidates.size() == 1 || !sourceRelativePath)
        return candidates.front();
    const QStringView from = folderOf(*sourceRelativePath);
    qsizetype best = candidates.front();
    qsizetype bestDistance = folderDistance(from, folderOf(m_notes[best].relativePath));
    // The candidates come in order, so an equal distance later never wins.
    for (qsizetype i = 1; i < candidates.size() && bestDistance > 0; ++i) {
        const qsizetype distance = folderDistance(from, folderOf(m_notes[candidates[i]].relativePath));
        if (distance < bestDistance) {
            best = candidates[i];
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<qsizetype> LinkResolver::resolve(QStringView target,
                                               const std::optional<QString>& sourceRelativePath) const
{
    return nearest(candidates(target), sourceRelativePath);
}

QSet<QString> LinkResolver::keysOf(qsizetype note) const
{
    QSet<QString> keys;
    for (const QString& key : keysFor(m_notes[note])) {
        if (key.front() == nameKind || key.front() == tailKind)
            keys.insert(key.mid(1));
    }
    return keys;
}

QStringList LinkResolver::usableTargets(const VaultNoteRef& note)
{
    QStringList texts{note.title, FileName::withoutExtension(note.relativePath),
                      withoutMarkdownSuffix(note.relativePath), note.relativePath};
    texts.removeIf([](const QString& text) { return !standsInALink(text); });
    texts.removeDuplicates();
    return texts;
}

std::optional<QString> LinkResolver::pathTarget(qsizetype note, const std::optional<QString>& sourceRelativePath,
                                                qsizetype folders, bool withSuffix) const
{
    const QString& relativePath = m_notes[note].relativePath;
    const QString path = withSuffix ? relativePath : withoutMarkdownSuffix(relativePath);
    // The ends of the path from the one with as many folders as asked for up to the
    // whole path.
    QList<qsizetype> starts{0};
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
        starts.append(slash + 1);
    starts.removeLast(); // the file name alone is no path
    std::reverse(starts.begin(), starts.end());
    for (qsizetype i = qMax<qsizetype>(0, folders - 1); i < starts.size(); ++i) {
        const QString text = path.sliced(starts[i]);
        if (standsInALink(text) && resolve(text, sourceRelativePath) == note)
            return text;
    }
    return std::nullopt;
}

std::optional<QString> LinkResolver::shortestTarget(qsizetype note,
                                                    const std::optional<QString>& sourceRelativePath) const
{
    const VaultNoteRef& ref = m_notes[note];
    // A name that opens the note before any path: the shortest of its title and its file
    // name, and only where neither opens it from there, the shortest path that does.
    QStringList names{ref.title, FileName::withoutExtension(ref.relativePath)};
    // The ends of its path below one of its folders ("Folder/Note" of "de/Folder/Note.md")
    // open it wherever no note lies at that path from the vault's folder; the whole path
    // always does.
    const QString path = withoutMarkdownSuffix(ref.relativePath);
    QStringList paths = pathTails(path);
    paths.append(path);
    paths.append(pathTails(ref.relativePath));
    paths.append(ref.relativePath);
    for (QStringList texts : {names, paths}) {
        texts.removeIf([](const QString& text) { return !standsInALink(text); });
        texts.removeDuplicates();
        std::stable_sort(texts.begin(), texts.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
        for (const QString& text : std::as_const(texts)) {
            if (resolve(text, sourceRelativePath) == note)
                return text;
        }
    }
    return std::nullopt;
}
