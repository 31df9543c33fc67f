#include "linkrewritesaway.h"

#include <algorithm>

#include "foundation/textrules.h"
#include "vaultfileoperations.h"
#include "workspacelog.h"

namespace {

QString queueName()
{
    return QStringLiteral("linkRewritesAway");
}

// The most units of changed lines read again on the window's thread to move found link
// edits over the changes made meanwhile; past it the text is read again on the pool.
constexpr qsizetype longestReread = qsizetype(1) << 16;

// A stretch of the text read that the changes since replaced: `removed` units at `from`
// of the text read are `added` units at `at` of the text now. Ascending, apart.
struct Changed {
    qsizetype from = 0;
    qsizetype removed = 0;
    qsizetype at = 0;
    qsizetype added = 0;
};

// Lays one edit of the text now (`removed` units at `position` by `added` units) onto the
// stretches changed since the text read: the stretches it touches become one with it.
void addChange(QList<Changed>& changed, qsizetype position, qsizetype removed, qsizetype added)
{
    const qsizetype end = position + removed;
    qsizetype first = 0;
    // How much longer the text now is than the text read before the first stretch touched.
    qsizetype before = 0;
    while (first < changed.size() && changed[first].at + changed[first].added < position) {
        before += changed[first].added - changed[first].removed;
        ++first;
    }
    qsizetype last = first;
    qsizetype within = 0; // the same for the stretches touched
    while (last < changed.size() && changed[last].at <= end) {
        within += changed[last].added - changed[last].removed;
        ++last;
    }
    Changed merged;
    merged.at = first < last ? std::min(position, changed[first].at) : position;
    const qsizetype oldEnd = first < last ? std::max(end, changed[last - 1].at + changed[last - 1].added) : end;
    merged.from = first < last && changed[first].at <= position ? changed[first].from : merged.at - before;
    const qsizetype fromEnd = first < last && changed[last - 1].at + changed[last - 1].added >= end
        ? changed[last - 1].from + changed[last - 1].removed
        : oldEnd - before - within;
    merged.removed = fromEnd - merged.from;
    merged.added = oldEnd - merged.at - removed + added;
    for (qsizetype i = last; i < changed.size(); ++i)
        changed[i].at += added - removed;
    changed.remove(first, last - first);
    changed.insert(first, merged);
}

} // namespace

LinkRewritesAway::LinkRewritesAway(MarkdownDocument& document)
    : QObject(&document)
    , m_document(document)
{
    setObjectName(queueName());
}

LinkRewritesAway* LinkRewritesAway::find(const MarkdownDocument& document)
{
    return document.findChild<LinkRewritesAway*>(queueName(), Qt::FindDirectChildrenOnly);
}

void LinkRewritesAway::append(MarkdownDocument& document, Rewrite rewrite)
{
    LinkRewritesAway* queue = find(document);
    if (!queue)
        queue = new LinkRewritesAway(document);
    document.keepLinksRewritten(rewrite.links);
    if (rewrite.fileChecksum)
        document.setLastKnownDiskChecksum(*rewrite.fileChecksum);
    queue->m_queue.push_back(std::move(rewrite));
    queue->takeInOrder();
}

void LinkRewritesAway::takeInOrder()
{
    // Not from within a take (the document's signals), nor while a read runs: the
    // rewrites after it wait for it.
    if (m_taking || m_job.isBusy())
        return;
    while (!m_queue.empty()) {
        const Rewrite& front = m_queue.front();
        if (front.foundAt && *front.foundAt == m_document.contentRevision()) {
            take(front.found, front.result);
            continue;
        }
        if (m_document.contentLength() < awayLength) {
            take((*front.links)(m_document.content()), QString());
            continue;
        }
        readFrontAway();
        return;
    }
}

void LinkRewritesAway::readFrontAway()
{
    // The changes the document takes while its text is read, to move the edits found over.
    m_changes.clear();
    m_seenRevision = m_document.contentRevision();
    if (!m_watch)
        m_watch = connect(&m_document, &MarkdownDocument::changed, this, &LinkRewritesAway::noteContentChange);
    m_job.runEveryResult(&m_document, [this, links = m_queue.front().links](const QString& text,
                                                                           quint64 revision) -> DocumentTextJob::Apply {
        QList<TextEdit> edits = (*links)(text);
        QString result = edits.isEmpty() ? QString() : TextEdits::applied(text, edits);
        return [this, edits = std::move(edits), result = std::move(result), revision] {
            if (revision == m_document.contentRevision()) {
                take(edits, result);
            } else if (const std::optional<QList<TextEdit>> moved = rebased(edits, revision)) {
                take(*moved, QString());
            } else {
                qCDebug(lcWorkspace) << "A rename's links read again: the note's text was set anew while they were read";
                readFrontAway();
                return;
            }
            takeInOrder();
        };
    });
}

void LinkRewritesAway::noteContentChange()
{
    const quint64 revision = m_document.contentRevision();
    if (revision == m_seenRevision)
        return;
    Change change{revision, std::nullopt};
    // Each change of the content is announced as it is made: one revision more, offered as
    // edits (made elsewhere) or as the edit of a range (typed).
    if (revision == m_seenRevision + 1) {
        if (const std::optional<MarkdownDocument::OfferedEdit> offered = m_document.offeredEdit())
            change.edits = offered->edits;
        else if (const std::optional<MarkdownDocument::RangeEdit> range = m_document.lastRangeEdit())
            change.edits = QList<TextEdit>{range->edit};
    }
    m_seenRevision = revision;
    m_changes.append(std::move(change));
}

std::optional<QList<TextEdit>> LinkRewritesAway::rebased(const QList<TextEdit>& edits, quint64 revision) const
{
    // The stretches of the text read that the changes since replaced.
    QList<Changed> changed;
    quint64 expected = revision + 1;
    for (const Change& change : m_changes) {
        if (change.revision <= revision)
            continue;
        if (change.revision != expected || !change.edits)
            return std::nullopt;
        ++expected;
        qsizetype delta = 0;
        for (const TextEdit& edit : *change.edits) {
            addChange(changed, edit.position + delta, edit.removed, edit.text.size());
            delta += edit.delta();
        }
    }
    if (expected != m_document.contentRevision() + 1)
        return std::nullopt;
    // The whole lines those stretches lie in, in the text now: a link lies within a line,
    // and the links of a line are those of the line read alone.
    const qsizetype length = m_document.contentLength();
    QList<TextRules::LineSpan> lines;
    qsizetype reread = 0;
    for (const Changed& each : std::as_const(changed)) {
        const std::optional<TextRules::LineSpan> span = TextRules::linesAround(
            each.at, each.at + each.added, length,
            [this](qsizetype from, qsizetype count) { return m_document.contentSlice(from, count); }, longestReread);
        if (!span)
            return std::nullopt;
        const auto [start, end] = *span;
        if (!lines.isEmpty() && lines.last().end >= start)
            lines.last().end = std::max(lines.last().end, end);
        else
            lines.append({start, end});
    }
    for (const TextRules::LineSpan& each : std::as_const(lines))
        reread += each.end - each.start;
    if (reread > longestReread)
        return std::nullopt;

    // Where an offset of the text now that lies outside the changed stretches stood in
    // the text read.
    const auto readOffset = [&changed](qsizetype offset) {
        qsizetype shift = 0;
        for (const Changed& each : changed) {
            if (each.at + each.added > offset)
                break;
            shift += each.added - each.removed;
        }
        return offset - shift;
    };
    QList<TextEdit> moved;
    moved.reserve(edits.size());
    qsizetype line = 0;
    qsizetype stretch = 0;
    qsizetype shift = 0;
    const auto addLine = [&](const TextRules::LineSpan& each) {
        QList<TextEdit> found = (*m_queue.front().links)(m_document.contentSlice(each.start, each.end - each.start));
        for (TextEdit& edit : found) {
            edit.position += each.start;
            moved.append(std::move(edit));
        }
    };
    // The edits found, but those of the lines read again; moved by the changes before them.
    qsizetype lineStart = lines.isEmpty() ? -1 : readOffset(lines[0].start);
    qsizetype lineEnd = lines.isEmpty() ? -1 : readOffset(lines[0].end);
    for (const TextEdit& edit : edits) {
        while (line < lines.size() && edit.position >= lineEnd) {
            addLine(lines[line]);
            if (++line < lines.size()) {
                lineStart = readOffset(lines[line].start);
                lineEnd = readOffset(lines[line].end);
            }
        }
        if (line < lines.size() && edit.position >= lineStart)
            continue;
        while (stretch < changed.size() && changed[stretch].from + changed[stretch].removed <= edit.position) {
            shift += changed[stretch].added - changed[stretch].removed;
            ++stretch;
        }
        moved.append(TextEdit{edit.position + shift, edit.removed, edit.text});
    }
    for (; line < lines.size(); ++line)
        addLine(lines[line]);
    if (!TextEdits::areOrdered(moved, length))
        return std::nullopt;
    return moved;
}

void LinkRewritesAway::take(QList<TextEdit> edits, QString result)
{
    Rewrite rewrite = std::move(m_queue.front());
    m_queue.pop_front();
    m_changes.clear();
    if (m_queue.empty() && m_watch)
        disconnect(std::exchange(m_watch, {}));
    const bool taking = std::exchange(m_taking, true);
    // A save meanwhile wrote the file anew (through the links kept): the file written
    // by the rename is no longer the one the document stands on.
    const bool onFile = rewrite.fileChecksum && m_document.lastKnownDiskChecksum() == rewrite.fileChecksum;
    VaultFileOperations::takeRewrite(m_document, edits, rewrite.links, onFile ? rewrite.fileChecksum : std::nullopt,
                                     result, onFile ? rewrite.fileText : QString(), rewrite.fileRewritten);
    m_taking = taking;
}
