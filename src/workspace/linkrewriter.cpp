#include "linkrewriter.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include "backlinkindex.h"
#include "documents/filename.h"
#include "documents/wikilinks.h"
#include "vault/canonicalmatch.h"

namespace {

// A text that every text naming the note by name holds, in the search's form: the
// longest word of the name's link key (a link whose key is that key holds each of its
// words), or the name itself when it has no key.
QByteArray probeOfName(const QString& name)
{
    QString folded = CanonicalMatch::linkFolded(name);
    if (folded.endsWith(u".md"))
        folded.chop(3);
    const QString key = BacklinkIndex::linkKey(folded);
    if (key.isEmpty())
        return CanonicalMatch::foldedUtf8(QStringView(folded));
    QStringView longest;
    for (const QStringView word : QStringView(key).split(u'-')) {
        if (word.size() > longest.size())
            longest = word;
    }
    if (longest.isEmpty())
        return CanonicalMatch::foldedUtf8(QStringView(folded));
    // A word of the key may stand before a mark that the key leaves out. Where the
    // search's fold changes the word's last letter (ſ to s, ß to ss), that mark may
    // compose with the fold in the note's text (ſ and a dot above are ṡ there), so the
    // probe leaves that letter out.
    const qsizetype lastLength = longest.size() > 1 && longest.back().isLowSurrogate() ? 2 : 1;
    const QStringView last = longest.last(lastLength);
    if (CanonicalMatch::folded(last) != last)
        longest.chop(lastLength);
    return CanonicalMatch::foldedUtf8(longest);
}

void addProbes(const VaultNoteRef& note, QList<QByteArray>& probes)
{
    const auto add = [&probes](const QByteArray& probe) {
        if (!probe.isEmpty() && !probes.contains(probe))
            probes.append(probe);
    };
    add(probeOfName(note.title));
    add(probeOfName(FileName::withoutExtension(note.relativePath)));
    // A path names the note only as it is written (with or without ".md").
    QString path = note.relativePath;
    if (path.endsWith(u".md", Qt::CaseInsensitive))
        path.chop(3);
    add(CanonicalMatch::foldedUtf8(QStringView(path)));
    if (!note.noteId.startsWith(u"path:"))
        add(CanonicalMatch::foldedUtf8(QStringView(note.noteId)));
}

} // namespace

LinkRewriter::LinkRewriter(std::shared_ptr<const LinkResolver> before, std::shared_ptr<const LinkResolver> after,
                           qsizetype renamed)
    : m_before(std::move(before))
    , m_after(std::move(after))
    , m_renamed{renamed}
{
    addProbes(m_before->notes()[renamed], m_probes);
    addProbes(m_after->notes()[renamed], m_probes);
}

LinkRewriter::LinkRewriter(std::shared_ptr<const LinkResolver> before, std::shared_ptr<const LinkResolver> after,
                           QList<qsizetype> renamed, const QString& oldFolder, const QString& newFolder)
    : m_before(std::move(before))
    , m_after(std::move(after))
    , m_renamed(std::move(renamed))
{
    std::sort(m_renamed.begin(), m_renamed.end());
    // The names of the notes stay; only a link written as a path through the folder
    // names one of them differently now, and every such path holds the folder's name
    // and a "/" after it (its old name before, its new one after).
    for (const QString& folder : {oldFolder, newFolder}) {
        const QString name = folder.sliced(folder.lastIndexOf(u'/') + 1) + u'/';
        const QByteArray probe = CanonicalMatch::foldedUtf8(QStringView(name));
        if (!m_probes.contains(probe))
            m_probes.append(probe);
    }
}

std::optional<QString> LinkRewriter::replacementFor(const QString& target, const std::optional<QString>& sourceBefore,
                                                    const std::optional<QString>& sourceAfter) const
{
    const std::optional<qsizetype> was = m_before->resolve(target, sourceBefore);
    if (!was)
        return std::nullopt; // named no note: a note that takes the name now is what it asks for
    const std::optional<qsizetype> now = m_after->resolve(target, sourceAfter);
    if (now == was || (!isRenamed(*was) && !(now && isRenamed(*now))))
        return std::nullopt;
    // A link written as a path stays one, with as many folders and ".md" as it had.
    if (LinkResolver::isPathTarget(target)) {
        const qsizetype folders = target.count(u'/');
        if (std::optional<QString> path =
                m_after->pathTarget(*was, sourceAfter, folders, target.endsWith(u".md", Qt::CaseInsensitive)))
            return path;
    }
    return m_after->shortestTarget(*was, sourceAfter);
}

QString LinkRewriter::rewritten(const QString& text, const std::optional<QString>& sourceBefore,
                                const std::optional<QString>& sourceAfter) const
{
    const QList<TextEdit> changes = edits(text, sourceBefore, sourceAfter);
    return changes.isEmpty() ? text : TextEdits::applied(text, changes);
}

QList<TextEdit> LinkRewriter::edits(QStringView text, const std::optional<QString>& sourceBefore,
                                    const std::optional<QString>& sourceAfter) const
{
    QList<TextEdit> edits;
    // A note names each target the same way wherever it writes it.
    QHash<QString, std::optional<QString>> decided;
    Wikilinks::forEachNoteReference(text, [&](const Wikilinks::NoteReference& reference) {
        const QString target = reference.target.toString();
        auto known = decided.find(target);
        if (known == decided.end())
            known = decided.insert(target, replacementFor(target, sourceBefore, sourceAfter));
        if (!*known || **known == target)
            return;
        const qsizetype start = reference.target.data() - text.data();
        const qsizetype end = start + reference.target.size();
        // The target of a link in a table row ends before the "\" of its "\|", which
        // stays. A new target that ends with "\" right before a "|" would lose that "\"
        // to the "|": it is written doubled, as it reads back.
        QString replacement = **known;
        if (replacement.endsWith(u'\\') && end < text.size() && text[end] == u'|')
            replacement += u'\\';
        edits.append(TextEdit{start, reference.target.size(), replacement});
    });
    return edits;
}

QList<QByteArray> LinkRewriter::probes() const
{
    return m_probes;
}
