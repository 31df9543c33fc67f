#include "backlinkindex.h"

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

// The first line of text (cut at every line-break character) that holds target; both
// composed (NFC). A target that spans a line break is on no line.
std::optional<QString> firstLineHolding(QStringView text, QStringView target)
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
    return TextRules::trimmedWhitespaceAndNewlines(text.sliced(start, end - start));
}

} // namespace

QList<BacklinkIndex::IndexedLink> BacklinkIndex::linksOf(QStringView text)
{
    const QList<DocumentLink> found = Wikilinks::wikilinks(text);
    if (found.isEmpty())
        return {};
    const QString composedText = text.toString().normalized(QString::NormalizationForm_C);
    QList<IndexedLink> links;
    links.reserve(found.size());
    QHash<QString, std::optional<QString>> previewOfTarget;
    for (const DocumentLink& link : found) {
        IndexedLink indexed;
        indexed.id = link.id;
        indexed.target = link.target;
        indexed.alias = link.alias;
        const QString composedTarget = link.target.normalized(QString::NormalizationForm_C);
        auto known = previewOfTarget.constFind(composedTarget);
        if (known == previewOfTarget.cend())
            known = previewOfTarget.insert(composedTarget, firstLineHolding(composedText, composedTarget));
        indexed.preview = *known;
        indexed.foldedTarget = CanonicalMatch::folded(link.target);
        indexed.linkKey = WorkspaceViewModel::normalizeForLink(link.target);
        links.append(std::move(indexed));
    }
    return links;
}

bool BacklinkIndex::matches(const IndexedLink& link, const QSet<QString>& targets)
{
    return targets.contains(link.foldedTarget) || targets.contains(link.foldedTarget + markdownSuffix)
        || targets.contains(pathPrefix + link.foldedTarget) || targets.contains(link.linkKey)
        || targets.contains(link.linkKey + markdownSuffix);
}

BacklinkItem BacklinkIndex::item(const VaultNoteRef& source, const IndexedLink& link)
{
    return BacklinkItem{source.noteId + u'-' + link.id, source, link.preview.value_or(source.relativePath), link.alias};
}

BacklinkIndex::BacklinkIndex(QList<VaultNoteRef> notes, QList<std::shared_ptr<const NoteLinks>> links)
    : m_notes(std::move(notes))
    , m_links(std::move(links))
{
    m_links.resize(m_notes.size());
    for (qsizetype note = 0; note < m_links.size(); ++note) {
        if (!m_links[note])
            continue;
        const QList<IndexedLink>& noteLinks = m_links[note]->links;
        for (qsizetype link = 0; link < noteLinks.size(); ++link) {
            m_byFoldedTarget[noteLinks[link].foldedTarget].append({note, link});
            m_byLinkKey[noteLinks[link].linkKey].append({note, link});
        }
    }
}

void BacklinkIndex::collect(const QHash<QString, QList<Position>>& map, const QString& key,
                            QHash<qsizetype, qsizetype>& firstLink) const
{
    const auto found = map.constFind(key);
    if (found == map.cend())
        return;
    for (const Position& position : *found) {
        auto known = firstLink.find(position.note);
        if (known == firstLink.end())
            firstLink.insert(position.note, position.link);
        else if (position.link < *known)
            *known = position.link;
    }
}

QList<BacklinkItem> BacklinkIndex::backlinks(const QSet<QString>& targets,
                                             const std::optional<QString>& excludedPath) const
{
    // Each test of matches() turned around: which folded targets and link keys would
    // make a link match one of the targets.
    QHash<qsizetype, qsizetype> firstLink;
    for (const QString& target : targets) {
        collect(m_byFoldedTarget, target, firstLink);
        collect(m_byLinkKey, target, firstLink);
        if (target.endsWith(markdownSuffix)) {
            collect(m_byFoldedTarget, target.chopped(markdownSuffix.size()), firstLink);
            collect(m_byLinkKey, target.chopped(markdownSuffix.size()), firstLink);
        }
        if (target.startsWith(pathPrefix))
            collect(m_byFoldedTarget, target.sliced(pathPrefix.size()), firstLink);
    }
    QList<qsizetype> notes = firstLink.keys();
    std::sort(notes.begin(), notes.end());
    QList<BacklinkItem> items;
    for (const qsizetype note : notes) {
        const VaultNoteRef& source = m_notes[note];
        if (excludedPath && *excludedPath == source.absolutePath)
            continue;
        items.append(item(source, m_links[note]->links[firstLink.value(note)]));
    }
    return items;
}
