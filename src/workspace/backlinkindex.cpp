#include "backlinkindex.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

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

// The first line of text (cut at every line-break character) that holds target, with
// the position where it begins; both texts composed (NFC). A target that spans a line
// break is on no line.
std::optional<std::pair<qsizetype, QStringView>> firstLineHolding(QStringView text, QStringView target)
{
    if (holdsLineBreak(target))
        return std::nullopt;
    const qsizetype at = CanonicalMatch::indexOf(text, target);
    if (at < 0)
        return std::nullopt;
    qsizetype start = at;
    while (start > 0 && !TextRules::isLineBreak(text[start - 1].unicode()))
        --start;
    qsizetype end = at + target.size();
    while (end < text.size() && !TextRules::isLineBreak(text[end].unicode()))
        ++end;
    return std::pair{start, text.sliced(start, end - start)};
}

} // namespace

BacklinkIndex::NoteLinks BacklinkIndex::NoteLinks::of(QStringView text)
{
    NoteLinks result;
    const QList<DocumentLink> found = Wikilinks::wikilinks(text);
    if (found.isEmpty())
        return result;
    const QString composedText = text.toString().normalized(QString::NormalizationForm_C);
    struct Span {
        qsizetype offset = -1;
        qsizetype length = 0;
    };
    QHash<QString, Span> previewOfTarget; // composed target -> its preview
    QHash<qsizetype, Span> lineAt;        // start of a line in composedText -> its copy
    result.links.reserve(found.size());
    for (const DocumentLink& link : found) {
        IndexedLink indexed;
        indexed.target = link.target;
        indexed.alias = link.alias;
        indexed.location = link.range.location;
        const QString composedTarget = link.target.normalized(QString::NormalizationForm_C);
        auto known = previewOfTarget.constFind(composedTarget);
        if (known == previewOfTarget.cend()) {
            Span span;
            if (const auto line = firstLineHolding(composedText, composedTarget)) {
                auto copied = lineAt.constFind(line->first);
                if (copied == lineAt.cend()) {
                    const QByteArray bytes = TextRules::trimmedWhitespaceAndNewlines(line->second).toUtf8();
                    copied = lineAt.insert(line->first, Span{result.previewText.size(), bytes.size()});
                    result.previewText += bytes;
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
