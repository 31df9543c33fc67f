#include "backlinkindex.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

#include "documents/wikilinks.h"
#include "foundation/textrules.h"
#include "vault/canonicalmatch.h"
#include "workspaceviewmodel.h"

namespace {

const QString markdownSuffix = QStringLiteral(".md");
const QString pathPrefix = QStringLiteral("path:");

bool holdsLineBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return TextRules::isLineBreak(c.unicode()); });
}

// Text made only of code units below U+0300 is already composed (NFC): nothing there
// decomposes or combines.
bool surelyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// The lines of a composed text (cut at every line-break character), found once.
class Lines {
public:
    explicit Lines(QStringView text)
        : m_text(text)
    {
        m_starts.reserve(text.size() / 32 + 2);
        m_starts.push_back(0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (TextRules::isLineBreak(text[i].unicode()))
                m_starts.push_back(i + 1);
        }
    }

    // The first line that holds target, with the position where it begins. A target
    // that spans a line break is on no line.
    std::optional<std::pair<qsizetype, QStringView>> firstHolding(QStringView target) const
    {
        if (holdsLineBreak(target))
            return std::nullopt;
        const qsizetype at = CanonicalMatch::indexOf(m_text, target);
        if (at < 0)
            return std::nullopt;
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        const qsizetype start = *(next - 1);
        const qsizetype end = next == m_starts.end() ? m_text.size() : *next - 1;
        return std::pair{start, m_text.sliced(start, end - start)};
    }

private:
    QStringView m_text;
    std::vector<qsizetype> m_starts;
};

QStringView trimmedView(QStringView text)
{
    // Every member of the set lies in the Basic Multilingual Plane, so UTF-16 units suffice.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && TextRules::isWhitespaceOrLineBreak(text[begin].unicode()))
        ++begin;
    while (end > begin && TextRules::isWhitespaceOrLineBreak(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

void appendUtf8(QByteArray& out, QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char* target = out.data() + at;
        for (const QChar c : text)
            *target++ = char(c.unicode());
        return;
    }
    out += text.toUtf8();
}

} // namespace

BacklinkIndex::NoteLinks BacklinkIndex::NoteLinks::of(QStringView text)
{
    NoteLinks result;
    const QList<DocumentLink> found = Wikilinks::wikilinks(text);
    if (found.isEmpty())
        return result;
    QString composedCopy;
    QStringView composedText = text;
    if (!surelyComposed(text)) {
        composedCopy = text.toString().normalized(QString::NormalizationForm_C);
        composedText = composedCopy;
    }
    const Lines lines(composedText);
    struct Span {
        qsizetype offset = -1;
        qsizetype length = 0;
    };
    QHash<QString, Span> previewOfTarget; // composed target -> its preview
    QHash<qsizetype, Span> lineAt;        // start of a line in composedText -> its copy
    previewOfTarget.reserve(found.size());
    result.links.reserve(found.size());
    result.previewText.reserve(std::min<qsizetype>(composedText.size(), found.size() * 96));
    for (const DocumentLink& link : found) {
        IndexedLink indexed;
        indexed.target = link.target;
        indexed.alias = link.alias;
        indexed.location = link.range.location;
        const QString composedTarget = surelyComposed(link.target)
            ? link.target
            : link.target.normalized(QString::NormalizationForm_C);
        auto known = previewOfTarget.constFind(composedTarget);
        if (known == previewOfTarget.cend()) {
            Span span;
            if (const auto line = lines.firstHolding(composedTarget)) {
                auto copied = lineAt.constFind(line->first);
                if (copied == lineAt.cend()) {
                    const qsizetype offset = result.previewText.size();
                    appendUtf8(result.previewText, trimmedView(line->second));
                    copied = lineAt.insert(line->first, Span{offset, result.previewText.size() - offset});
                }
                span = *copied;
            }
            known = previewOfTarget.insert(composedTarget, span);
        }
        indexed.previewOffset = known->offset;
        indexed.previewLength = known->length;
        indexed.foldedTarget = CanonicalMatch::folded(link.target);
        indexed.linkKey = WorkspaceViewModel::normalizeForLink(link.target);
        indexed.foldedTargetHash = keyHash(indexed.foldedTarget);
        indexed.linkKeyHash = keyHash(indexed.linkKey);
        result.links.append(std::move(indexed));
    }
    result.previewText.squeeze();
    return result;
}

QString BacklinkIndex::NoteLinks::idOf(const IndexedLink& link)
{
    return DocumentLink::makeId(link.target, link.alias, link.location);
}

std::optional<QString> BacklinkIndex::NoteLinks::previewOf(const IndexedLink& link) const
{
    if (link.previewOffset < 0)
        return std::nullopt;
    return QString::fromUtf8(previewText.constData() + link.previewOffset, link.previewLength);
}

bool BacklinkIndex::matches(const IndexedLink& link, const QSet<QString>& targets)
{
    return targets.contains(link.foldedTarget) || targets.contains(link.foldedTarget + markdownSuffix)
        || targets.contains(pathPrefix + link.foldedTarget) || targets.contains(link.linkKey)
        || targets.contains(link.linkKey + markdownSuffix);
}

BacklinkItem BacklinkIndex::item(const VaultNoteRef& source, const NoteLinks& links, const IndexedLink& link)
{
    return BacklinkItem{source.noteId + u'-' + NoteLinks::idOf(link), source,
                        links.previewOf(link).value_or(source.relativePath), link.alias};
}

size_t BacklinkIndex::keyHash(QStringView key)
{
    return qHash(key, size_t(0));
}

BacklinkIndex::BacklinkIndex(QList<VaultNoteRef> notes, QList<std::shared_ptr<const NoteLinks>> links)
    : m_notes(std::move(notes))
    , m_links(std::move(links))
{
    m_links.resize(m_notes.size());
    // The two lists are independent: one is made on another thread meanwhile.
    QFuture<void> keys = QtConcurrent::run([this] { fill(m_byLinkKey, &IndexedLink::linkKeyHash); });
    fill(m_byFoldedTarget, &IndexedLink::foldedTargetHash);
    keys.waitForFinished();
}

void BacklinkIndex::fill(KeyIndex& index, size_t IndexedLink::*hash) const
{
    qsizetype total = 0;
    for (const auto& noteLinks : m_links)
        total += noteLinks ? noteLinks->links.size() : 0;
    index.reserve(size_t(total));
    for (qsizetype note = 0; note < m_links.size(); ++note) {
        if (!m_links[note])
            continue;
        const QList<IndexedLink>& noteLinks = m_links[note]->links;
        for (qsizetype link = 0; link < noteLinks.size(); ++link)
            index.push_back({noteLinks[link].*hash, qint32(note), qint32(link)});
    }
    std::sort(index.begin(), index.end());
}

void BacklinkIndex::collect(const KeyIndex& index, QString IndexedLink::*member, const QString& key,
                            QHash<qint32, qint32>& firstLink) const
{
    const Slot probe{keyHash(key), 0, 0};
    const auto [begin, end] = std::equal_range(index.begin(), index.end(), probe);
    for (auto slot = begin; slot != end; ++slot) {
        if (m_links[slot->note]->links[slot->link].*member != key)
            continue; // another key with the same hash
        auto known = firstLink.find(slot->note);
        if (known == firstLink.end())
            firstLink.insert(slot->note, slot->link);
        else if (slot->link < *known)
            *known = slot->link;
    }
}

QList<BacklinkItem> BacklinkIndex::backlinks(const QSet<QString>& targets,
                                             const std::optional<QString>& excludedPath) const
{
    // Each test of matches() turned around: which folded targets and link keys would
    // make a link match one of the targets.
    QHash<qint32, qint32> firstLink;
    for (const QString& target : targets) {
        collect(m_byFoldedTarget, &IndexedLink::foldedTarget, target, firstLink);
        collect(m_byLinkKey, &IndexedLink::linkKey, target, firstLink);
        if (target.endsWith(markdownSuffix)) {
            const QString name = target.chopped(markdownSuffix.size());
            collect(m_byFoldedTarget, &IndexedLink::foldedTarget, name, firstLink);
            collect(m_byLinkKey, &IndexedLink::linkKey, name, firstLink);
        }
        if (target.startsWith(pathPrefix))
            collect(m_byFoldedTarget, &IndexedLink::foldedTarget, target.sliced(pathPrefix.size()), firstLink);
    }
    QList<qint32> notes = firstLink.keys();
    std::sort(notes.begin(), notes.end());
    QList<BacklinkItem> items;
    items.reserve(notes.size());
    for (const qint32 note : notes) {
        const VaultNoteRef& source = m_notes[note];
        if (excludedPath && *excludedPath == source.absolutePath)
            continue;
        const NoteLinks& noteLinks = *m_links[note];
        items.append(item(source, noteLinks, noteLinks.links[firstLink.value(note)]));
    }
    return items;
}
