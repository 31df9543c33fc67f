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

// The hash a key is ordered by: the same in every process and every run.
size_t keyHash(QStringView key)
{
    return qHash(key, size_t(0));
}

QString folded(QStringView text)
{
    return CanonicalMatch::folded(text);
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

// The keys under which the note is found, each with its kind.
QStringList keysFor(const VaultNoteRef& note)
{
    const QString title = folded(note.title);
    const QString baseName = folded(FileName::withoutExtension(note.relativePath));
    const QString relativePath = folded(note.relativePath);
    const QString noteId = folded(note.noteId);
    QStringList keys;
    const auto name = [&keys](const QString& text) {
        if (!text.isEmpty())
            keys.append(keyOf(nameKind, text));
    };
    name(title);
    name(baseName);
    name(relativePath);
    name(noteId);
    // A name of punctuation alone has an empty key, which must not stand for it.
    name(BacklinkIndex::linkKey(title));
    name(BacklinkIndex::linkKey(baseName));
    if (!relativePath.isEmpty())
        keys.append(keyOf(pathKind, relativePath));
    for (const QString& tail : pathTails(relativePath))
        keys.append(keyOf(tailKind, tail));
    if (!title.isEmpty())
        keys.append(keyOf(exactKind, title));
    if (!noteId.isEmpty())
        keys.append(keyOf(exactKind, noteId));
    keys.removeDuplicates();
    return keys;
}

} // namespace

LinkResolver::LinkResolver(QList<VaultNoteRef> notes)
    : m_notes(std::move(notes))
{
    m_byPath.reserve(m_notes.size());
    m_byRelativePath.reserve(m_notes.size());
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        const VaultNoteRef& note = m_notes[i];
        for (const QString& key : keysFor(note)) {
            const bool wide = std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() > 0xFF; });
            m_keys.push_back({keyHash(key), quint32(wide ? m_wideTexts.size() : m_latin1Texts.size()),
                              quint32(key.size()), qint32(i), wide});
            if (wide) {
                m_wideTexts += key;
            } else {
                for (const QChar c : key)
                    m_latin1Texts += char(c.unicode());
            }
        }
        m_byPath.insert(note.absolutePath, qint32(i)); // the first of equal paths
        if (!m_byRelativePath.contains(note.relativePath))
            m_byRelativePath.insert(note.relativePath, qint32(i));
    }
    // The notes were added in order: a stable sort by hash keeps each key's notes so.
    std::stable_sort(m_keys.begin(), m_keys.end(),
                     [](const KeyEntry& a, const KeyEntry& b) { return a.hash < b.hash; });
    m_keys.shrink_to_fit();
    m_latin1Texts.squeeze();
    m_wideTexts.squeeze();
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

double LinkResolver::orderOf(qsizetype note) const
{
    if (!m_base)
        return double(note);
    return note == m_replaced ? m_replacementOrder : m_base->orderOf(note);
}

QList<qsizetype> LinkResolver::lookup(char16_t kind, QStringView text) const
{
    const QString key = keyOf(kind, text);
    if (!m_base) {
        QList<qsizetype> notes;
        const size_t hash = keyHash(key);
        const auto byHash = [](const KeyEntry& entry, size_t value) { return entry.hash < value; };
        for (auto at = std::lower_bound(m_keys.cbegin(), m_keys.cend(), hash, byHash);
             at != m_keys.cend() && at->hash == hash; ++at) {
            const bool same = at->wide
                ? QStringView(m_wideTexts).sliced(at->textStart, at->textLength) == key
                : QLatin1StringView(m_latin1Texts.constData() + at->textStart, at->textLength) == key;
            if (same)
                notes.append(at->note);
        }
        return notes;
    }
    QList<qsizetype> notes = m_base->lookup(kind, text);
    notes.removeAll(m_replaced);
    if (m_replacementKeys.contains(key))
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
    const auto found = m_byPath.constFind(absolutePath);
    return found == m_byPath.cend() ? std::nullopt : std::optional<qsizetype>(*found);
}

std::optional<qsizetype> LinkResolver::indexOfRelativePath(const QString& relativePath) const
{
    if (m_base) {
        if (relativePath == m_notes[m_replaced].relativePath)
            return m_replaced;
        const std::optional<qsizetype> found = m_base->indexOfRelativePath(relativePath);
        return found == m_replaced ? std::nullopt : found;
    }
    const auto found = m_byRelativePath.constFind(relativePath);
    return found == m_byRelativePath.cend() ? std::nullopt : std::optional<qsizetype>(*found);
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
        const QString key = BacklinkIndex::linkKey(target);
        notes = lookup(nameKind, f) + lookup(nameKind, f + resolverMarkdownSuffix) + lookup(nameKind, resolverPathPrefix + f);
        if (!key.isEmpty())
            notes += lookup(nameKind, key) + lookup(nameKind, key + resolverMarkdownSuffix);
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
    QStringList texts = usableTargets(m_notes[note]);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    for (const QString& text : std::as_const(texts)) {
        if (resolve(text, sourceRelativePath) == note)
            return text;
    }
    return std::nullopt;
}
