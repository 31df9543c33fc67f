/*
 * Translates between a document text, with its own mix of line breaks, and the editor text, where
 * each break is one block separator and overlong lines are cut by soft breaks that the document
 * does not have. The kind of the i-th separator is m_breaks[i] and its place
 * m_separatorOffsets[i]; the CR LF and soft offsets are kept in sorted lists of their own, and
 * offsets are converted by counting entries in them. An edit through replaceEditorText updates all
 * of these together, while setEditorText rebuilds them. The document text itself may be absent and
 * is then built, or taken from a source, when documentText is called.
 */
#include "editortextmapping.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "foundation/textsplice.h"

namespace {

using Break = EditorTextMapping::Break;

// Unicode noncharacters, not meant for text interchange. As breaks of their own kind they take a
// separator in the editor text and come back unchanged in the document text.
constexpr char16_t frameStartMarker = 0xFDD0;
constexpr char16_t frameEndMarker = 0xFDD1;
constexpr char16_t byteOrderMark = 0xFEFF;

// The break that starts at text[i], and its length in the document.
bool isLineBreak(Break lineBreak)
{
    // Frame markers and soft breaks separate blocks too, but they must not influence the style or
    // the choice of the break for new lines.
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
    // The constructor passes only kinds that isLineBreak accepts, so the frame and soft cases
    // merely complete the switch.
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
    // These two characters become separators when a document is read, but text put in through the
    // editor can hold them as plain characters. Those are the ones counted here.
    qsizetype count = 0;
    for (const QChar c : text)
        count += qsizetype(c.unicode() == 0x0085) + qsizetype(c.unicode() == 0x2028);
    return count;
}

bool isFrameMarker(Break lineBreak)
{
    return lineBreak == Break::frameStart || lineBreak == Break::frameEnd;
}

// Replaces `count` elements of a list at `at` by those of `with`.
template <typename T>
void spliceList(QList<T>& list, qsizetype at, qsizetype count, const QList<T>& with)
{
    // Overwrites the elements both sides have, then removes or inserts the difference in one go,
    // so the tail of the list moves at most once. With count 3 and one new element, one is
    // overwritten and two are removed. The range from `at` must lie within the list.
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

EditorTextMapping::EditorTextMapping(const QString& documentText, std::optional<Break> newLineBreak)
    : m_documentText(documentText)
{
    const QStringView text(documentText);
    m_documentLength = text.size();
    // The mark never enters the editor text. Its length is kept so that offset conversions can add
    // it and the document text can start with it again.
    m_byteOrderMarkLength = text.startsWith(QChar(byteOrderMark)) ? 1 : 0;
    // Written in place: the editor text is never longer than the document text and its
    // soft breaks.
    QString editorText(text.size() + text.size() / softBreakWidth + 1, Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(editorText.data());
    qsizetype written = 0;
    // The arrays are indexed by the value of the break, so frameEnd has to stay the highest value
    // that breakAt can return. Soft breaks are not counted here.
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
            // The index of the first break of this kind, taken before the append; it settles ties
            // between equally common kinds below.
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
                // Only the separator is written for the cut: i stays, and the unit at i follows in
                // this same pass. As the cut comes before a further unit, a line of exactly
                // softBreakWidth units gets none. Where a surrogate pair delays the cut, the block
                // is one unit longer.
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
        // On equal counts the kind seen first wins: "a\r\nb\nc" has one CR LF and one LF, so new
        // lines get CR LF, while the style is mixed.
        if (!mostCommon || counts[kind] > counts[int(*mostCommon)]
            || (counts[kind] == counts[int(*mostCommon)] && firstSeen[kind] < firstSeen[int(*mostCommon)]))
            mostCommon = lineBreak;
    }
    m_editorText = ChunkedText(std::move(editorText));

    m_newLineBreak = newLineBreak.value_or(mostCommon.value_or(Break::lf));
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
        // The exchange clears the source before it runs, so it is asked at most once. A text of
        // another length cannot belong to this mapping, and the text is then built from the editor
        // text instead.
        const std::optional<QString> adopted =
            m_documentTextSource ? std::exchange(m_documentTextSource, nullptr)() : std::nullopt;
        m_documentText = adopted && adopted->size() == m_documentLength ? *adopted : buildDocumentText();
        m_documentTextBuilt = true;
    }
    return m_documentText;
}

QString EditorTextMapping::documentTextSlice(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_documentLength);
    to = std::clamp<qsizetype>(to, from, m_documentLength);
    if (m_documentTextBuilt)
        return m_documentText.sliced(from, to - from);
    // The editor stretch that holds the range (a CR LF cut in two is read whole, as is
    // the mark at the start), turned into document text and cut to the range.
    const qsizetype editorFrom = toEditorOffset(from);
    // The extra unit brings in a separator that `to` cuts in two. For units 1 to 2 of "a\r\nb"
    // both ends map to editor offset 1; with one more unit the stretch holds the separator, gives
    // "\r\n" and is cut to "\r".
    const qsizetype editorTo = std::min(toEditorOffset(to) + 1, m_editorText.size());
    QString document;
    document.reserve(to - from + 16);
    // The document offset at which the stretch begins. Editor offset 0 maps to the place after the
    // byte order mark, so once the mark is put in front, the stretch begins at 0.
    qsizetype start = toDocumentOffset(editorFrom);
    if (editorFrom == 0 && m_byteOrderMarkLength > 0) {
        document.append(QChar(byteOrderMark));
        start = 0;
    }
    // Index of the first separator in the stretch; it moves on with each separator met, which
    // keeps kinds and separators in step.
    qsizetype next = m_separatorOffsets.lowerBound(editorFrom);
    const QString stretch = m_editorText.mid(editorFrom, editorTo - editorFrom);
    for (const QChar c : stretch) {
        if (c == blockSeparator) {
            document.append(breakText(next < m_breaks.size() ? m_breaks[next] : m_newLineBreak));
            ++next;
        } else {
            document.append(c);
        }
    }
    return document.sliced(std::min(from - start, document.size()),
                           std::min(to - from, std::max<qsizetype>(document.size() - (from - start), 0)));
}

void EditorTextMapping::adoptDocumentTextLater(DocumentTextSource source)
{
    // The old text is let go at once. Until documentText asks the source, documentTextSlice works
    // from the editor text, and m_documentLength stays the measure that the source's text must
    // match.
    m_documentText = QString();
    m_documentTextBuilt = false;
    m_documentTextSource = std::move(source);
}

void EditorTextMapping::adoptDocumentText(const QString& text)
{
    // Only the length is compared, so the caller must pass the text that this mapping stands for.
    // With another length nothing changes.
    if (text.size() != m_documentLength)
        return;
    m_documentText = text;
    m_documentTextBuilt = true;
    m_documentTextSource = nullptr;
}

// Breaks belong to separators by order: surplus ones are dropped and missing ones become
// m_newLineBreak. Two separators with only CR LF given, and LF for new lines, get CR LF and LF.
// The style, the break for new lines and the byte order mark stay as they were.
const QString& EditorTextMapping::setEditorText(const QString& editorText, const QList<Break>& breaks)
{
    const qsizetype count = separatorCount(editorText);
    QList<Break> all = breaks.first(std::min(count, breaks.size()));
    if (all.size() < count)
        all.insert(all.size(), count - all.size(), m_newLineBreak);
    // The breaks are compared as well, because turning an LF into a CR LF changes the document but
    // not the editor text.
    if (editorText == m_editorText.text() && all == m_breaks)
        return documentText();
    m_editorText = ChunkedText(editorText);
    m_breaks = std::move(all);
    // Reads m_editorText and m_breaks, so both must be in place before this call.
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
    // A CR LF takes one unit more than its separator; the other breaks take one unit or, if soft,
    // none. The spare units cover the byte order mark.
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

// Going through the text from the start leaves each offset list in rising order, which the
// lowerBound searches rely on.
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
    // The two positions count in different texts, but up to the smaller one neither change has
    // moved anything, so they can be compared directly.
    const qsizetype start = std::min(first.position, second.position);
    const qsizetype end =
        std::min(lengthBetween - first.position - first.added, lengthBetween - second.position - second.removed);
    // With 10 units between, a first change {2, 1, 3} and a second {6, 2, 0}, the text had 8 units
    // before and has 8 after. The start is 2 and the untouched end min(5, 2) = 2, which gives {2,
    // 4, 4}.
    return Change{start, lengthBefore - start - end, lengthAfter - start - end};
}

// Works in two halves: everything that depends on the old text is read first, then the text and
// its lists are changed together. Moving a read below the first change would mix old and new
// offsets. Gives nothing when the document text stays the same, even if soft breaks moved.
std::optional<EditorTextMapping::DocumentEdit> EditorTextMapping::replaceEditorText(qsizetype position,
                                                                                    qsizetype removed, QStringView text,
                                                                                    const QList<Break>& breaks)
{
    const qsizetype oldSize = m_editorText.size();
    position = std::clamp<qsizetype>(position, 0, oldSize);
    removed = std::clamp<qsizetype>(removed, 0, oldSize - position);
    QString ownCopy;
    // A view into the editor text itself would not survive the replacement below, so its
    // characters are copied first.
    if (!text.isEmpty() && m_editorText.holds(text.data())) {
        ownCopy = text.toString();
        text = ownCopy;
    }
    const qsizetype end = position + removed;
    // lowerBound gives the number of entries below an offset, so the separators from firstRemoved
    // up to, but not including, endRemoved are those in the replaced stretch.
    const qsizetype firstRemoved = m_separatorOffsets.lowerBound(position);
    const qsizetype endRemoved = m_separatorOffsets.lowerBound(end);

    QList<qsizetype> addedOffsets;
    // Already offsets of the new editor text, since what stands before `position` does not move.
    for (qsizetype i = text.indexOf(blockSeparator); i >= 0; i = text.indexOf(blockSeparator, i + 1))
        addedOffsets.append(position + i);
    QList<Break> addedBreaks = breaks.first(std::min(addedOffsets.size(), breaks.size()));
    if (addedBreaks.size() < addedOffsets.size())
        addedBreaks.insert(addedBreaks.size(), addedOffsets.size() - addedBreaks.size(), m_newLineBreak);
    // The texts are compared first: equal texts have equally many separators, which keeps the
    // comparison of the breaks within m_breaks.
    if (text.size() == removed && m_editorText.view(position, removed) == text
        && std::equal(addedBreaks.cbegin(), addedBreaks.cend(), m_breaks.cbegin() + firstRemoved))
        return std::nullopt;

    // The document text of the stretch: its runs between separators as they stand, each
    // separator as the text of its break.
    const qsizetype documentStart = toDocumentOffset(position);
    // Measured while the lists still describe the old text. The difference to documentStart is
    // what the document loses, with a CR LF counted as two units and a soft break as none.
    const qsizetype documentOldEnd = toDocumentOffset(end);
    QString replacement;
    replacement.reserve(text.size() + addedBreaks.size());
    QList<qsizetype> addedCrlfOffsets;
    QList<qsizetype> addedSoftOffsets;
    qsizetype runStart = 0;
    for (qsizetype k = 0; k < addedOffsets.size(); ++k) {
        const qsizetype at = addedOffsets[k] - position;
        replacement.append(text.sliced(runStart, at - runStart));
        const Break lineBreak = addedBreaks[k];
        if (lineBreak == Break::crlf)
            addedCrlfOffsets.append(addedOffsets[k]);
        if (lineBreak == Break::soft)
            addedSoftOffsets.append(addedOffsets[k]);
        replacement.append(breakText(lineBreak));
        runStart = at + 1;
    }
    replacement.append(text.sliced(runStart));

    // The removed breaks must be counted before spliceList overwrites them; the same holds for the
    // removed characters counted below.
    for (qsizetype i = firstRemoved; i < endRemoved; ++i)
        if (isFrameMarker(m_breaks.at(i)))
            --m_frameMarkerCount;
    for (const Break lineBreak : std::as_const(addedBreaks))
        if (isFrameMarker(lineBreak))
            ++m_frameMarkerCount;
    m_inlineLineBreakCount += inlineLineBreaks(text) - inlineLineBreaks(m_editorText.view(position, removed));
    const qsizetype crlfStart = m_crlfEditorOffsets.lowerBound(position);
    const qsizetype crlfEnd = m_crlfEditorOffsets.lowerBound(end);
    const qsizetype softStart = m_softEditorOffsets.lowerBound(position);
    const qsizetype softEnd = m_softEditorOffsets.lowerBound(end);

    // The same document text again (a soft break taken out with the text around it and
    // the text put back, say): nothing of the document changes.
    const bool unchanged = m_documentTextBuilt && documentOldEnd - documentStart == replacement.size()
        && QStringView(m_documentText).sliced(documentStart, replacement.size()) == replacement;
    // The text is changed in place only while nobody shares its data, as writing to a shared
    // string would copy all of it. Otherwise it is dropped and built again when asked for.
    if (!unchanged && m_documentTextBuilt && m_documentText.isDetached()) {
        TextSplice::replace(m_documentText, documentStart, documentOldEnd - documentStart, replacement);
    } else if (!unchanged) {
        m_documentText = QString();
        m_documentTextBuilt = false;
        // A waiting source would deliver the text from before this edit, and after a replacement
        // of equal length the length check in documentText would not notice.
        m_documentTextSource = nullptr;
    }
    m_documentLength += replacement.size() - (documentOldEnd - documentStart);
    const qsizetype delta = text.size() - removed;
    m_editorText.replace(position, removed, text);
    spliceList(m_breaks, firstRemoved, endRemoved - firstRemoved, addedBreaks);
    m_separatorOffsets.splice(firstRemoved, endRemoved - firstRemoved, addedOffsets);
    // The added offsets are already right, so only the entries after them move. Replacing the
    // first separator of "a|b|c" (offsets 1 and 3) by "x|y" splices in 2 and shifts 3 by 2, which
    // gives 2 and 5 in "ax|yb|c".
    m_separatorOffsets.shiftFrom(firstRemoved + addedOffsets.size(), delta);
    m_crlfEditorOffsets.splice(crlfStart, crlfEnd - crlfStart, addedCrlfOffsets);
    m_crlfEditorOffsets.shiftFrom(crlfStart + addedCrlfOffsets.size(), delta);
    m_softEditorOffsets.splice(softStart, softEnd - softStart, addedSoftOffsets);
    m_softEditorOffsets.shiftFrom(softStart + addedSoftOffsets.size(), delta);

    const Change change{documentStart, documentOldEnd - documentStart, replacement.size()};
    // Soft breaks taken out or put in: the document text is as it was.
    if (unchanged || (change.removed == 0 && change.added == 0))
        return std::nullopt;
    return DocumentEdit{change, std::move(replacement)};
}

// Gives the offsets before which cuts belong, counted in the text as it stands, without the cuts.
// They match the constructor's when `from` starts a block and the stretch holds no separators;
// neither is checked. A stretch of twice softBreakWidth units gets one cut, and one unit more
// gives a second.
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
        // Stepping past a surrogate pair can reach the end, where no unit is left to start a new
        // block.
        if (at >= to)
            break;
        cuts.append(at);
    }
    return cuts;
}

// Finds a CR and an LF break that stand side by side as two separators. In the document text they
// would read as a single CR LF, so a mapping made from that text would have one separator fewer.
QList<qsizetype> EditorTextMapping::crLfPairsToMend(qsizetype from, qsizetype to) const
{
    QList<qsizetype> mended;
    const qsizetype count = m_breaks.size();
    // Starts one separator early, since a CR just before the stretch can pair with an LF at its
    // start.
    for (qsizetype i = std::max<qsizetype>(m_separatorOffsets.lowerBound(from) - 1, 0);
         i + 1 < count && m_separatorOffsets.at(i) <= to; ++i) {
        const qsizetype at = m_separatorOffsets.at(i);
        if (m_breaks.at(i) != Break::cr || m_breaks.at(i + 1) != Break::lf || m_separatorOffsets.at(i + 1) != at + 1)
            continue;
        const bool crInStretch = at >= from && at < to;
        const bool lfInStretch = at + 1 >= from && at + 1 < to;
        // Names the half that lies in the stretch, or the LF when both or neither do. For the
        // stretch 5 to 6, a pair at 5 and 6 gives 5, and so does a pair at 4 and 5.
        mended.append(crInStretch && !lfInStretch ? at : at + 1);
    }
    return mended;
}

qsizetype EditorTextMapping::toDocumentOffset(qsizetype editorOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(editorOffset, 0, m_editorText.size());
    // Each CR LF before the offset adds a unit and each soft break takes one away. In "a\r\nb" the
    // b is at editor offset 2 and document offset 2 + 1 = 3, or 4 after a byte order mark.
    return m_byteOrderMarkLength + offset + m_crlfEditorOffsets.lowerBound(offset)
        - m_softEditorOffsets.lowerBound(offset);
}

bool EditorTextMapping::blockContinuesLine(qsizetype editorOffset) const
{
    const qsizetype start = lineStart(editorOffset);
    if (start == 0 || m_softEditorOffsets.isEmpty())
        return false;
    // A block continues a line exactly when the separator right before it, at start - 1, is a soft
    // break.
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
        // The separator is soft, so the block it closes belongs to the same line; that block
        // starts after the separator before it, or at 0.
        start = separator > 0 ? m_separatorOffsets.at(separator - 1) + 1 : 0;
        --separator;
    }
    return start;
}

qsizetype EditorTextMapping::documentLineLength(qsizetype editorOffset) const
{
    const qsizetype start = documentLineStart(editorOffset);
    // An offset right on a separator belongs to the line which that separator ends.
    qsizetype separator = m_separatorOffsets.lowerBound(std::clamp<qsizetype>(editorOffset, 0, m_editorText.size()));
    while (separator < m_separatorOffsets.size() && m_breaks.at(separator) == Break::soft)
        ++separator;
    const qsizetype end =
        separator < m_separatorOffsets.size() ? m_separatorOffsets.at(separator) : m_editorText.size();
    // Counted in document units: soft breaks inside the line cancel out, and the closing break is
    // not included.
    return toDocumentOffset(end) - toDocumentOffset(start);
}

qsizetype EditorTextMapping::toUnbrokenOffset(qsizetype editorOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(editorOffset, 0, m_editorText.size());
    // Unbroken offsets leave out soft breaks only; a CR LF still counts as one unit, unlike in
    // document offsets.
    return offset - m_softEditorOffsets.lowerBound(offset);
}

qsizetype EditorTextMapping::fromUnbrokenOffset(qsizetype unbrokenOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(unbrokenOffset, 0, unbrokenLength());
    // The unbroken offset of editor offset e never falls as e grows, and stays the same
    // over a soft break: the first e that maps to `offset` (before a soft break, the end
    // of the block it closes). It lies at most one unit per soft break past `offset`.
    qsizetype low = offset;
    qsizetype high = std::min(offset + m_softEditorOffsets.size(), m_editorText.size());
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        // With one soft break at 4, editor offsets 4 and 5 both have the unbroken offset 4, and
        // the search for 4 ends at 4. For 5 it passes over 5, which maps to 4, and ends at 6.
        if (middle - m_softEditorOffsets.lowerBound(middle) < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The range is given in editor offsets, not unbroken ones. Soft breaks are left out; the other
// separators stay.
QString EditorTextMapping::unbrokenTextSlice(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_editorText.size());
    to = std::clamp<qsizetype>(to, from, m_editorText.size());
    QString text;
    text.reserve(to - from);
    qsizetype at = from;
    for (qsizetype i = m_softEditorOffsets.lowerBound(from);
         i < m_softEditorOffsets.size() && m_softEditorOffsets.at(i) < to; ++i) {
        const qsizetype cut = m_softEditorOffsets.at(i);
        text.append(m_editorText.mid(at, cut - at));
        at = cut + 1;
    }
    text.append(m_editorText.mid(at, to - at));
    return text;
}

qsizetype EditorTextMapping::lineStart(qsizetype editorOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(editorOffset, 0, m_editorText.size());
    // Only separators below the offset count, so an offset on a separator yields the start of the
    // block it closes.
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
            // Rounded up: with low and high one apart, rounding down would pick low again, and
            // `low = middle` would never end the loop.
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
    // In "a\r\nb\r\nc" the pairs begin at 1 and 4. Document offset 5, inside the second, has both
    // before it and gives 5 - 2 = 3, the second separator.
    return offset - low;
}

// Never gives a soft break, since that has no character in the document. breakText is the reverse:
// it returns the very units that were read here, so a text comes back unchanged.
std::optional<std::pair<EditorTextMapping::Break, qsizetype>> EditorTextMapping::breakAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return std::nullopt;
    switch (text[i].unicode()) {
    case u'\n': return std::pair{Break::lf, qsizetype(1)};
    case u'\r':
        // The pair has to be tested before a lone CR is assumed, or one line break would become
        // two separators.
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
    // Empty, so soft breaks leave no trace in any text built for the document.
    case Break::soft: return u"";
    }
    return u"\n";
}

QString EditorTextMapping::lineFeedText(QStringView editorText)
{
    QString text = editorText.toString();
    // Replaces one unit by one, so offsets stay valid. The text alone does not tell the kinds
    // apart, so soft breaks become line feeds as well.
    text.replace(blockSeparator, u'\n');
    return text;
}
