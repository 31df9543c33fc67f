#include "editortextmapping.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "foundation/textsplice.h"

namespace {

using Break = EditorTextMapping::Break;

constexpr char16_t frameStartMarker = 0xFDD0;
constexpr char16_t frameEndMarker = 0xFDD1;
constexpr char16_t byteOrderMark = 0xFEFF;

// The break that starts at text[i], and its length in the document.
std::optional<std::pair<Break, qsizetype>> breakAt(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\n': return std::pair{Break::lf, qsizetype(1)};
    case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            return std::pair{Break::crlf, qsizetype(2)};
        return std::pair{Break::cr, qsizetype(1)};
    case 0x0085: return std::pair{Break::nextLine, qsizetype(1)};
    case 0x2028: return std::pair{Break::lineSeparator, qsizetype(1)};
    case 0x2029: return std::pair{Break::paragraphSeparator, qsizetype(1)};
    case frameStartMarker: return std::pair{Break::frameStart, qsizetype(1)};
    case frameEndMarker: return std::pair{Break::frameEnd, qsizetype(1)};
    default: return std::nullopt;
    }
}

bool isLineBreak(Break lineBreak)
{
    return lineBreak != Break::frameStart && lineBreak != Break::frameEnd && lineBreak != Break::soft;
}

EditorTextMapping::Style styleOf(Break lineBreak)
{
    using Style = EditorTextMapping::Style;
    switch (lineBreak) {
    case Break::lf: return Style::lf;
    case Break::crlf: return Style::crlf;
    case Break::cr: return Style::cr;
    case Break::nextLine: return Style::nextLine;
    case Break::lineSeparator: return Style::lineSeparator;
    case Break::paragraphSeparator:
    case Break::frameStart:
    case Break::frameEnd:
    case Break::soft: break;
    }
    return Style::paragraphSeparator;
}

qsizetype separatorCount(QStringView text)
{
    return text.count(EditorTextMapping::blockSeparator);
}

qsizetype inlineLineBreaks(QStringView text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        count += qsizetype(c.unicode() == 0x0085) + qsizetype(c.unicode() == 0x2028);
    return count;
}

bool isFrameMarker(Break lineBreak)
{
    return lineBreak == Break::frameStart || lineBreak == Break::frameEnd;
}

// A CR break followed by an LF break with nothing between them but soft breaks reads
// back as one CR LF and merges two lines: of each such pair, the break added by the
// edit (those from `firstAdded` to `endAdded` but the `kept` ones, ascending), else the
// LF one, becomes CR LF.
void mendCrLfPairs(QStringView text, QList<Break>& breaks, qsizetype firstAdded, qsizetype endAdded,
                   const QList<qsizetype>& kept = {})
{
    qsizetype index = 0;
    qsizetype pendingCr = -1; // a CR break followed so far only by separators
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != EditorTextMapping::blockSeparator) {
            pendingCr = -1;
            continue;
        }
        if (index >= breaks.size())
            break;
        const Break lineBreak = breaks[index];
        if (lineBreak != Break::soft) {
            if (pendingCr >= 0 && lineBreak == Break::lf) {
                const bool crAdded = pendingCr >= firstAdded && pendingCr < endAdded
                    && !std::binary_search(kept.cbegin(), kept.cend(), pendingCr);
                breaks[crAdded ? pendingCr : index] = Break::crlf;
            }
            pendingCr = breaks[index] == Break::cr ? index : -1;
        }
        ++index;
    }
}

// Replaces `count` elements of a list at `at` by those of `with`.
template <typename T>
void spliceList(QList<T>& list, qsizetype at, qsizetype count, const QList<T>& with)
{
    const qsizetype common = std::min(count, with.size());
    std::copy(with.cbegin(), with.cbegin() + common, list.begin() + at);
    if (count > common)
        list.remove(at + common, count - common);
    else if (with.size() > common)
        list.insert(at + common, with.size() - common, T{});
    std::copy(with.cbegin() + common, with.cend(), list.begin() + at + common);
}

} // namespace

EditorTextMapping::EditorTextMapping() = default;

EditorTextMapping::EditorTextMapping(const QString& documentText)
    : m_documentText(documentText)
{
    const QStringView text(documentText);
    m_documentLength = text.size();
    m_byteOrderMarkLength = text.startsWith(QChar(byteOrderMark)) ? 1 : 0;
    // Written in place: the editor text is never longer than the document text and its
    // soft breaks.
    QString editorText(text.size() + text.size() / softBreakWidth + 1, Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(editorText.data());
    qsizetype written = 0;
    constexpr int kinds = int(Break::frameEnd) + 1;
    std::array<qsizetype, kinds> counts{};
    std::array<qsizetype, kinds> firstSeen{};
    firstSeen.fill(-1);

    qsizetype run = 0; // units since the last separator
    for (qsizetype i = m_byteOrderMarkLength; i < text.size();) {
        if (const auto found = breakAt(text, i)) {
            run = 0;
            const auto [lineBreak, length] = *found;
            const int kind = int(lineBreak);
            if (firstSeen[kind] < 0)
                firstSeen[kind] = m_breaks.size();
            ++counts[kind];
            m_breaks.append(lineBreak);
            m_separatorOffsets.append(written);
            if (lineBreak == Break::crlf)
                m_crlfEditorOffsets.append(written);
            if (isFrameMarker(lineBreak))
                ++m_frameMarkerCount;
            out[written++] = blockSeparator.unicode();
            i += length;
        } else {
            // A soft break cuts an overlong line, never a surrogate pair.
            if (run >= softBreakWidth && !(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())) {
                m_breaks.append(Break::soft);
                m_separatorOffsets.append(written);
                m_softEditorOffsets.append(written);
                out[written++] = blockSeparator.unicode();
                run = 0;
            }
            out[written++] = text[i].unicode();
            ++i;
            ++run;
        }
    }
    editorText.truncate(written);

    std::optional<Break> mostCommon;
    int kindsSeen = 0;
    for (int kind = 0; kind < kinds; ++kind) {
        const Break lineBreak = Break(kind);
        if (!isLineBreak(lineBreak) || counts[kind] == 0)
            continue;
        ++kindsSeen;
        if (!mostCommon || counts[kind] > counts[int(*mostCommon)]
            || (counts[kind] == counts[int(*mostCommon)] && firstSeen[kind] < firstSeen[int(*mostCommon)]))
            mostCommon = lineBreak;
    }
    m_editorText = ChunkedText(std::move(editorText));

    m_newLineBreak = mostCommon.value_or(Break::lf);
    if (kindsSeen == 0)
        m_style = Style::none;
    else if (kindsSeen > 1)
        m_style = Style::mixed;
    else
        m_style = styleOf(*mostCommon);
}

const QString& EditorTextMapping::documentText() const
{
    if (!m_documentTextBuilt) {
        const std::optional<QString> adopted =
            m_documentTextSource ? std::exchange(m_documentTextSource, nullptr)() : std::nullopt;
        m_documentText = adopted && adopted->size() == m_documentLength ? *adopted : buildDocumentText();
        m_documentTextBuilt = true;
    }
    return m_documentText;
}

void EditorTextMapping::adoptDocumentTextLater(DocumentTextSource source)
{
    m_documentText = QString();
    m_documentTextBuilt = false;
    m_documentTextSource = std::move(source);
}

void EditorTextMapping::adoptDocumentText(const QString& text)
{
    if (text.size() != m_documentLength)
        return;
    m_documentText = text;
    m_documentTextBuilt = true;
    m_documentTextSource = nullptr;
}

const QString& EditorTextMapping::setEditorText(const QString& editorText, qsizetype editStart, qsizetype editEnd,
                                                const std::optional<EditFacts>& facts)
{
    const KeptBreaks* const kept = facts ? &facts->kept : nullptr;
    if (editorText == m_editorText.text() && !breaksChangeIn(0, editorText, facts ? &*facts : nullptr))
        return documentText();

    const QStringView oldText(m_editorText.text());
    const QStringView newText(editorText);
    const qsizetype shorter = std::min(oldText.size(), newText.size());

    // With the kept separators named, a separator of the unchanged start or end is one
    // the edit kept only where it has the break they give it (a separator put in, or
    // one taken out and put back, has newLineBreak()).
    const auto keptAsItWas = [&](qsizetype newOffset, qsizetype oldIndex) {
        if (!kept)
            return true;
        const auto named = std::lower_bound(kept->cbegin(), kept->cend(), newOffset,
                                            [](const KeptBreak& k, qsizetype at) { return k.offset < at; });
        const Break now = named != kept->cend() && named->offset == newOffset ? named->lineBreak : m_newLineBreak;
        return now == m_breaks.value(oldIndex, m_newLineBreak);
    };
    qsizetype prefix = 0;
    qsizetype prefixSeparators = 0;
    while (prefix < shorter && oldText[prefix] == newText[prefix]) {
        if (oldText[prefix] == blockSeparator && !keptAsItWas(prefix, prefixSeparators++))
            break;
        ++prefix;
    }
    qsizetype suffix = 0;
    qsizetype suffixSeparators = 0;
    while (suffix < shorter && oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix]) {
        if (oldText[oldText.size() - 1 - suffix] == blockSeparator
            && !keptAsItWas(newText.size() - 1 - suffix, m_breaks.size() - 1 - suffixSeparators++))
            break;
        ++suffix;
    }
    if (editStart >= 0 && editEnd >= editStart && editEnd <= newText.size() && softBreaksInPlay()) {
        // Into the reported edit over units other than separators only: which separators
        // the edit took out and put in is what QTextDocument reported, and one that
        // matched a separator of the other text by chance would keep a break not its
        // own (a cut kept for the line break an undo puts back, say).
        const qsizetype reportedEnd = newText.size() - editEnd;
        for (qsizetype i = std::min(editStart, prefix); i < prefix; ++i) {
            if (oldText[i] == blockSeparator) {
                prefix = i;
                break;
            }
        }
        for (qsizetype i = std::min(reportedEnd, suffix); i < suffix; ++i) {
            if (oldText[oldText.size() - 1 - i] == blockSeparator) {
                suffix = i;
                break;
            }
        }
    }
    if (prefix + suffix > shorter) {
        // Both ends could claim the same characters: any split between shorter - suffix
        // and prefix describes the edit. Take the one at the reported edit start.
        const qsizetype lowest = shorter - suffix;
        if (editStart >= 0)
            prefix = std::clamp(editStart, lowest, prefix);
        suffix = shorter - prefix;
    }

    const qsizetype keptAtStart = separatorCount(oldText.first(prefix));
    const qsizetype keptAtEnd = separatorCount(oldText.last(suffix));
    const QStringView newMiddle = newText.sliced(prefix, newText.size() - prefix - suffix);
    const qsizetype added = separatorCount(newMiddle);
    const KeptInMiddle keptHere = kept ? keptInMiddle(newMiddle, prefix, *kept) : KeptInMiddle();

    QList<Break> breaks;
    breaks.reserve(keptAtStart + added + keptAtEnd);
    breaks.append(m_breaks.first(std::min(keptAtStart, m_breaks.size())));
    const qsizetype endCount = std::min(keptAtEnd, m_breaks.size());
    breaks.append(middleBreaks(prefix, oldText.sliced(prefix, oldText.size() - prefix - suffix), breaks.size(),
                               m_breaks.size() - breaks.size() - endCount, newMiddle, added, keptHere,
                               facts ? &*facts : nullptr));
    breaks.append(m_breaks.last(endCount));

    // A CR directly followed by an LF would read back as one CR LF break and merge two
    // lines. Such a pair arises when an edit puts a CR-ended line and an LF break side
    // by side; the added separator of the pair, else the LF, becomes CR LF, which never
    // merges with a neighbour.
    const qsizetype firstAdded = std::min(keptAtStart, m_breaks.size());
    QList<qsizetype> keptIndices;
    for (const auto& [index, lineBreak] : keptHere)
        keptIndices.append(firstAdded + index);
    mendCrLfPairs(newText, breaks, firstAdded, firstAdded + added, keptIndices);

    m_editorText = ChunkedText(editorText);
    m_breaks = std::move(breaks);
    rebuildOffsets();
    m_documentText = buildDocumentText();
    m_documentTextBuilt = true;
    m_documentTextSource = nullptr;
    m_documentLength = m_documentText.size();
    return m_documentText;
}

QString EditorTextMapping::buildDocumentText() const
{
    const QString& editorText = m_editorText.text();
    QString document;
    document.reserve(editorText.size() + m_crlfEditorOffsets.size() + 16);
    if (m_byteOrderMarkLength > 0)
        document.append(QChar(byteOrderMark));
    qsizetype next = 0;
    for (const QChar c : editorText) {
        if (c == blockSeparator) {
            const Break lineBreak = next < m_breaks.size() ? m_breaks[next] : m_newLineBreak;
            ++next;
            document.append(breakText(lineBreak));
        } else {
            document.append(c);
        }
    }
    return document;
}

void EditorTextMapping::rebuildOffsets()
{
    m_separatorOffsets.clear();
    m_crlfEditorOffsets.clear();
    m_softEditorOffsets.clear();
    m_frameMarkerCount = 0;
    const QString& editorText = m_editorText.text();
    m_inlineLineBreakCount = inlineLineBreaks(editorText);
    qsizetype next = 0;
    for (qsizetype i = 0; i < editorText.size(); ++i) {
        if (editorText[i] != blockSeparator)
            continue;
        m_separatorOffsets.append(i);
        const Break lineBreak = next < m_breaks.size() ? m_breaks[next] : m_newLineBreak;
        if (lineBreak == Break::crlf)
            m_crlfEditorOffsets.append(i);
        if (lineBreak == Break::soft)
            m_softEditorOffsets.append(i);
        if (isFrameMarker(lineBreak))
            ++m_frameMarkerCount;
        ++next;
    }
}

EditorTextMapping::Change EditorTextMapping::Change::merged(const Change& first, const Change& second,
                                                            qsizetype lengthBetween)
{
    // What neither change touched: the start before both, the end after both.
    const qsizetype lengthBefore = lengthBetween - first.added + first.removed;
    const qsizetype lengthAfter = lengthBetween - second.removed + second.added;
    const qsizetype start = std::min(first.position, second.position);
    const qsizetype end =
        std::min(lengthBetween - first.position - first.added, lengthBetween - second.position - second.removed);
    return Change{start, lengthBefore - start - end, lengthAfter - start - end};
}

std::optional<EditorTextMapping::DocumentEdit>
EditorTextMapping::replaceEditorText(qsizetype position, qsizetype removed, QStringView text,
                                     const std::optional<EditFacts>& facts)
{
    const KeptBreaks* const kept = facts ? &facts->kept : nullptr;
    const qsizetype oldSize = m_editorText.size();
    position = std::clamp<qsizetype>(position, 0, oldSize);
    removed = std::clamp<qsizetype>(removed, 0, oldSize - position);
    const qsizetype added = text.size();
    QString ownCopy;
    if (!text.isEmpty() && m_editorText.holds(text.data())) {
        ownCopy = text.toString();
        text = ownCopy;
    }
    if (added == removed && m_editorText.view(position, removed) == text
        && !breaksChangeIn(position, text, facts ? &*facts : nullptr))
        return std::nullopt;
    // The old text is read unit by unit around the edit, never whole.
    const ChunkedText& oldText = m_editorText;

    // The unchanged start and end, found as setEditorText finds them in the whole texts:
    // everything before `position` and after the removed units is the same in both, and
    // either may reach further into the edit. The edited text is read without building it.
    const qsizetype newSize = oldSize - removed + added;
    const qsizetype shorter = std::min(oldSize, newSize);
    const auto newAt = [&](qsizetype i) {
        if (i < position)
            return oldText.at(i);
        if (i < position + added)
            return text[i - position];
        return oldText.at(i - added + removed);
    };
    // Where soft breaks are in play, or the kept separators are named, they reach into
    // the edit over units other than separators only (see setEditorText): which of the
    // edit's separators it kept is what the caller knows, not what happens to match.
    const bool overSeparators = !kept && !softBreaksInPlay();
    qsizetype prefix = position;
    while (prefix < shorter && oldText.at(prefix) == newAt(prefix)
           && (overSeparators || oldText.at(prefix) != blockSeparator))
        ++prefix;
    qsizetype suffix = oldSize - position - removed;
    while (suffix < shorter && oldText.at(oldSize - 1 - suffix) == newAt(newSize - 1 - suffix)
           && (overSeparators || oldText.at(oldSize - 1 - suffix) != blockSeparator))
        ++suffix;
    if (prefix + suffix > shorter) {
        const qsizetype lowest = shorter - suffix;
        prefix = std::clamp(position, lowest, prefix);
        suffix = shorter - prefix;
    }
    // The changed middle lies within the inserted text.
    const qsizetype oldMiddleEnd = oldSize - suffix;
    const qsizetype newMiddleEnd = newSize - suffix;
    const qsizetype delta = newSize - oldSize;
    const QStringView middle = text.sliced(prefix - position, newMiddleEnd - prefix);

    const qsizetype keptAtStart = m_separatorOffsets.lowerBound(prefix);
    const qsizetype firstKeptAtEnd = m_separatorOffsets.lowerBound(oldMiddleEnd);
    QList<qsizetype> addedOffsets;
    for (qsizetype i = middle.indexOf(blockSeparator); i >= 0; i = middle.indexOf(blockSeparator, i + 1))
        addedOffsets.append(prefix + i);
    const KeptInMiddle keptHere = kept ? keptInMiddle(middle, prefix, *kept) : KeptInMiddle();
    QList<Break> addedBreaks =
        middleBreaks(prefix, oldText.view(prefix, oldMiddleEnd - prefix), keptAtStart, firstKeptAtEnd - keptAtStart,
                     middle, addedOffsets.size(), keptHere, facts ? &*facts : nullptr);

    // A CR break directly followed by an LF break (see setEditorText). Elsewhere the text
    // holds no such pair, so only the pairs that meet the middle need a look: the last
    // separator before it, the added ones, and the first one after it.
    const bool hasBefore = keptAtStart > 0;
    const bool hasAfter = firstKeptAtEnd < m_separatorOffsets.size();
    // The break before never changes: of a pair it would be the first, and not added.
    Break beforeBreak = hasBefore ? m_breaks.at(keptAtStart - 1) : m_newLineBreak;
    Break afterBreak = hasAfter ? m_breaks.at(firstKeptAtEnd) : m_newLineBreak;
    const qsizetype windowSize = qsizetype(hasBefore) + addedBreaks.size() + qsizetype(hasAfter);
    const auto offsetAt = [&](qsizetype w) {
        if (hasBefore && w == 0)
            return m_separatorOffsets.at(keptAtStart - 1);
        const qsizetype a = w - qsizetype(hasBefore);
        if (a < addedOffsets.size())
            return addedOffsets[a];
        return m_separatorOffsets.at(firstKeptAtEnd) + delta;
    };
    const auto breakAt = [&](qsizetype w) -> Break& {
        if (hasBefore && w == 0)
            return beforeBreak;
        const qsizetype a = w - qsizetype(hasBefore);
        if (a < addedBreaks.size())
            return addedBreaks[a];
        return afterBreak;
    };
    const auto isAdded = [&](qsizetype w) {
        const qsizetype a = w - qsizetype(hasBefore);
        return a >= 0 && a < addedBreaks.size()
            && std::none_of(keptHere.cbegin(), keptHere.cend(), [a](const auto& named) { return named.first == a; });
    };
    for (qsizetype w = 0; w + 1 < windowSize; ++w) {
        if (offsetAt(w) + 1 != offsetAt(w + 1) || breakAt(w) != Break::cr || breakAt(w + 1) != Break::lf)
            continue;
        breakAt(isAdded(w) ? w : w + 1) = Break::crlf;
    }
    // The first break after the middle changes only when it directly follows the last
    // one before it: the middle is then empty and that break its only character.
    const bool afterChanged = hasAfter && afterBreak != m_breaks.at(firstKeptAtEnd);
    const qsizetype oldRegionEnd = afterChanged ? oldMiddleEnd + 1 : oldMiddleEnd;
    const qsizetype newRegionEnd = afterChanged ? newMiddleEnd + 1 : newMiddleEnd;
    QList<Break> regionBreaks = addedBreaks;
    if (afterChanged)
        regionBreaks.append(afterBreak);

    // The document text of the changed stretch.
    const qsizetype documentStart = toDocumentOffset(prefix);
    const qsizetype documentOldEnd = toDocumentOffset(oldRegionEnd);
    QString replacement;
    replacement.reserve(newRegionEnd - prefix + regionBreaks.size());
    QList<qsizetype> regionCrlfOffsets;
    QList<qsizetype> regionSoftOffsets;
    // The middle's runs between separators as they stand, each separator (and the one
    // after the middle when its break changed) as the text of its break.
    qsizetype nextBreak = 0;
    qsizetype runStart = prefix;
    const auto appendBreak = [&](qsizetype at) {
        const Break lineBreak = regionBreaks[nextBreak++];
        if (lineBreak == Break::crlf)
            regionCrlfOffsets.append(at);
        if (lineBreak == Break::soft)
            regionSoftOffsets.append(at);
        replacement.append(breakText(lineBreak));
    };
    for (const qsizetype at : std::as_const(addedOffsets)) {
        replacement.append(middle.sliced(runStart - prefix, at - runStart));
        appendBreak(at);
        runStart = at + 1;
    }
    replacement.append(middle.sliced(runStart - prefix, newMiddleEnd - runStart));
    if (afterChanged)
        appendBreak(newMiddleEnd);

    for (qsizetype i = keptAtStart; i < firstKeptAtEnd; ++i)
        if (isFrameMarker(m_breaks.at(i)))
            --m_frameMarkerCount;
    for (const Break lineBreak : std::as_const(addedBreaks))
        if (isFrameMarker(lineBreak))
            ++m_frameMarkerCount;
    m_inlineLineBreakCount += inlineLineBreaks(middle) - inlineLineBreaks(oldText.view(prefix, oldMiddleEnd - prefix));
    const qsizetype crlfStart = m_crlfEditorOffsets.lowerBound(prefix);
    const qsizetype crlfEnd = m_crlfEditorOffsets.lowerBound(oldRegionEnd);
    const qsizetype softStart = m_softEditorOffsets.lowerBound(prefix);
    const qsizetype softEnd = m_softEditorOffsets.lowerBound(oldRegionEnd);

    if (m_documentTextBuilt && m_documentText.isDetached()) {
        TextSplice::replace(m_documentText, documentStart, documentOldEnd - documentStart, replacement);
    } else {
        m_documentText = QString();
        m_documentTextBuilt = false;
        m_documentTextSource = nullptr;
    }
    m_documentLength += replacement.size() - (documentOldEnd - documentStart);
    m_editorText.replace(prefix, oldMiddleEnd - prefix, middle);
    spliceList(m_breaks, keptAtStart, firstKeptAtEnd + qsizetype(afterChanged) - keptAtStart, regionBreaks);
    m_separatorOffsets.splice(keptAtStart, firstKeptAtEnd - keptAtStart, addedOffsets);
    m_separatorOffsets.shiftFrom(keptAtStart + addedOffsets.size(), delta);
    m_crlfEditorOffsets.splice(crlfStart, crlfEnd - crlfStart, regionCrlfOffsets);
    m_crlfEditorOffsets.shiftFrom(crlfStart + regionCrlfOffsets.size(), delta);
    m_softEditorOffsets.splice(softStart, softEnd - softStart, regionSoftOffsets);
    m_softEditorOffsets.shiftFrom(softStart + regionSoftOffsets.size(), delta);
    if (!m_softEditorOffsets.isEmpty() && crMeetsLfThroughSoftBreaks(prefix, newMiddleEnd)) {
        // Emptied blocks between soft breaks brought a CR and an LF together: the pair
        // is mended in the whole text (rare: only a line emptied around its cuts).
        const qsizetype oldDocumentLength = m_documentLength - replacement.size() + (documentOldEnd - documentStart);
        mendCrLfPairs(m_editorText.text(), m_breaks, 0, 0);
        rebuildOffsets();
        m_documentText = buildDocumentText();
        m_documentTextBuilt = true;
        m_documentTextSource = nullptr;
        m_documentLength = m_documentText.size();
        return DocumentEdit{Change{0, oldDocumentLength, m_documentLength}, m_documentText};
    }
    const Change change{documentStart, documentOldEnd - documentStart, replacement.size()};
    // Soft breaks taken out or put in: the document text is as it was.
    if (change.removed == 0 && change.added == 0)
        return std::nullopt;
    return DocumentEdit{change, std::move(replacement)};
}

QList<qsizetype> EditorTextMapping::softBreaksWithin(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_editorText.size());
    to = std::clamp<qsizetype>(to, from, m_editorText.size());
    QList<qsizetype> cuts;
    // As the constructor cuts: a break before a unit once softBreakWidth units ran
    // since the last one, one unit later where it would part a surrogate pair.
    for (qsizetype at = from + softBreakWidth; at < to; at += softBreakWidth) {
        if (m_editorText.at(at).isLowSurrogate() && m_editorText.at(at - 1).isHighSurrogate())
            ++at;
        if (at >= to)
            break;
        cuts.append(at);
    }
    return cuts;
}

void EditorTextMapping::insertSoftBreaks(const QList<qsizetype>& editorOffsets)
{
    // The offsets of a group of breaks within one block at a time, the last group first,
    // so that the offsets of the groups before it still hold.
    qsizetype groupEnd = editorOffsets.size();
    while (groupEnd > 0) {
        const qsizetype last = editorOffsets[groupEnd - 1];
        const qsizetype separatorIndex = m_separatorOffsets.lowerBound(last);
        const qsizetype blockStart = separatorIndex > 0 ? m_separatorOffsets.at(separatorIndex - 1) + 1 : 0;
        qsizetype groupStart = groupEnd - 1;
        while (groupStart > 0 && editorOffsets[groupStart - 1] >= blockStart)
            --groupStart;
        const qsizetype first = editorOffsets[groupStart];
        const qsizetype count = groupEnd - groupStart;
        QList<qsizetype> added;
        added.reserve(count);
        for (qsizetype k = groupStart; k < groupEnd; ++k)
            added.append(editorOffsets[k] + (k - groupStart));

        m_breaks.insert(separatorIndex, count, Break::soft);
        m_separatorOffsets.splice(separatorIndex, 0, added);
        m_separatorOffsets.shiftFrom(separatorIndex + count, count);
        const qsizetype softIndex = m_softEditorOffsets.lowerBound(first);
        m_softEditorOffsets.splice(softIndex, 0, added);
        m_softEditorOffsets.shiftFrom(softIndex + count, count);
        m_crlfEditorOffsets.shiftFrom(m_crlfEditorOffsets.lowerBound(first), count);
        groupEnd = groupStart;
    }
    m_editorText.insertBefore(editorOffsets, blockSeparator);
}

qsizetype EditorTextMapping::toDocumentOffset(qsizetype editorOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(editorOffset, 0, m_editorText.size());
    return m_byteOrderMarkLength + offset + m_crlfEditorOffsets.lowerBound(offset)
        - m_softEditorOffsets.lowerBound(offset);
}

bool EditorTextMapping::blockContinuesLine(qsizetype editorOffset) const
{
    const qsizetype start = lineStart(editorOffset);
    if (start == 0 || m_softEditorOffsets.isEmpty())
        return false;
    const qsizetype soft = m_softEditorOffsets.lowerBound(start - 1);
    return soft < m_softEditorOffsets.size() && m_softEditorOffsets.at(soft) == start - 1;
}

qsizetype EditorTextMapping::documentLineStart(qsizetype editorOffset) const
{
    qsizetype start = lineStart(editorOffset);
    if (m_softEditorOffsets.isEmpty())
        return start;
    // Back over the soft breaks that end the blocks before, one block at a time.
    qsizetype separator = m_separatorOffsets.lowerBound(start) - 1;
    while (separator >= 0 && m_breaks.at(separator) == Break::soft) {
        start = separator > 0 ? m_separatorOffsets.at(separator - 1) + 1 : 0;
        --separator;
    }
    return start;
}

qsizetype EditorTextMapping::documentLineLength(qsizetype editorOffset) const
{
    const qsizetype start = documentLineStart(editorOffset);
    qsizetype separator = m_separatorOffsets.lowerBound(std::clamp<qsizetype>(editorOffset, 0, m_editorText.size()));
    while (separator < m_separatorOffsets.size() && m_breaks.at(separator) == Break::soft)
        ++separator;
    const qsizetype end = separator < m_separatorOffsets.size() ? m_separatorOffsets.at(separator) : m_editorText.size();
    return toDocumentOffset(end) - toDocumentOffset(start);
}

bool EditorTextMapping::crMeetsLfThroughSoftBreaks(qsizetype from, qsizetype to) const
{
    const qsizetype count = m_separatorOffsets.size();
    qsizetype first = std::max<qsizetype>(m_separatorOffsets.lowerBound(from) - 1, 0);
    while (first > 0 && m_separatorOffsets.at(first - 1) + 1 == m_separatorOffsets.at(first))
        --first;
    qsizetype previous = -2;
    bool pendingCr = false;
    bool softSince = false;
    for (qsizetype i = first; i < count; ++i) {
        const qsizetype offset = m_separatorOffsets.at(i);
        const bool adjacent = offset == previous + 1;
        if (offset > to + 1 && !adjacent)
            break;
        if (!adjacent) {
            pendingCr = false;
            softSince = false;
        }
        const Break lineBreak = m_breaks.at(i);
        if (lineBreak == Break::soft) {
            softSince = true;
        } else {
            if (pendingCr && softSince && lineBreak == Break::lf)
                return true;
            pendingCr = lineBreak == Break::cr;
            softSince = false;
        }
        previous = offset;
    }
    return false;
}

qsizetype EditorTextMapping::lineStart(qsizetype editorOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(editorOffset, 0, m_editorText.size());
    const qsizetype before = m_separatorOffsets.lowerBound(offset);
    return before > 0 ? m_separatorOffsets.at(before - 1) + 1 : 0;
}

qsizetype EditorTextMapping::toEditorOffset(qsizetype documentOffset) const
{
    const qsizetype offset =
        std::clamp<qsizetype>(documentOffset - m_byteOrderMarkLength, 0, m_documentLength - m_byteOrderMarkLength);
    if (!m_softEditorOffsets.isEmpty()) {
        // The document offset of editor offset e (after the mark) never falls as e
        // grows: the last e that maps to at most `offset` (after a soft break, the
        // start of the block it opens; within a CR LF, the separator).
        qsizetype low = 0;
        qsizetype high = m_editorText.size();
        while (low < high) {
            const qsizetype middle = low + (high - low + 1) / 2;
            const qsizetype mapped =
                middle + m_crlfEditorOffsets.lowerBound(middle) - m_softEditorOffsets.lowerBound(middle);
            if (mapped <= offset)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }
    // After the byte order mark, the i-th CR LF begins at document offset
    // m_crlfEditorOffsets[i] + i; count those that begin before the offset.
    qsizetype low = 0;
    qsizetype high = m_crlfEditorOffsets.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (m_crlfEditorOffsets.at(middle) + middle < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return offset - low;
}

QStringView EditorTextMapping::breakText(Break lineBreak)
{
    switch (lineBreak) {
    case Break::lf: return u"\n";
    case Break::crlf: return u"\r\n";
    case Break::cr: return u"\r";
    case Break::nextLine: return u"\u0085";
    case Break::lineSeparator: return u"\u2028";
    case Break::paragraphSeparator: return u"\u2029";
    case Break::frameStart: return u"\uFDD0";
    case Break::frameEnd: return u"\uFDD1";
    case Break::soft: return u"";
    }
    return u"\n";
}

QString EditorTextMapping::lineFeedText(QStringView editorText)
{
    QString text = editorText.toString();
    text.replace(blockSeparator, u'\n');
    return text;
}
