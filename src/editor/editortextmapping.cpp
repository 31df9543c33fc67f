#include "editortextmapping.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

using Break = EditorTextMapping::Break;

constexpr char16_t frameStartMarker = 0xFDD0;
constexpr char16_t frameEndMarker = 0xFDD1;

// The break that starts at text[i], and its length in the document.
std::optional<std::pair<Break, qsizetype>> breakAt(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\n':
        return std::pair{Break::lf, qsizetype(1)};
    case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            return std::pair{Break::crlf, qsizetype(2)};
        return std::pair{Break::cr, qsizetype(1)};
    case 0x0085:
        return std::pair{Break::nextLine, qsizetype(1)};
    case 0x2028:
        return std::pair{Break::lineSeparator, qsizetype(1)};
    case 0x2029:
        return std::pair{Break::paragraphSeparator, qsizetype(1)};
    case frameStartMarker:
        return std::pair{Break::frameStart, qsizetype(1)};
    case frameEndMarker:
        return std::pair{Break::frameEnd, qsizetype(1)};
    default:
        return std::nullopt;
    }
}

bool isLineBreak(Break lineBreak)
{
    return lineBreak != Break::frameStart && lineBreak != Break::frameEnd;
}

EditorTextMapping::Style styleOf(Break lineBreak)
{
    using Style = EditorTextMapping::Style;
    switch (lineBreak) {
    case Break::lf:
        return Style::lf;
    case Break::crlf:
        return Style::crlf;
    case Break::cr:
        return Style::cr;
    case Break::nextLine:
        return Style::nextLine;
    case Break::lineSeparator:
        return Style::lineSeparator;
    case Break::paragraphSeparator:
    case Break::frameStart:
    case Break::frameEnd:
        break;
    }
    return Style::paragraphSeparator;
}

qsizetype separatorCount(QStringView text)
{
    return text.count(EditorTextMapping::blockSeparator);
}

} // namespace

EditorTextMapping::EditorTextMapping() = default;

EditorTextMapping::EditorTextMapping(const QString& documentText)
    : m_documentText(documentText)
{
    const QStringView text(documentText);
    m_editorText.reserve(text.size());
    constexpr int kinds = int(Break::frameEnd) + 1;
    std::array<qsizetype, kinds> counts{};
    std::array<qsizetype, kinds> firstSeen{};
    firstSeen.fill(-1);

    for (qsizetype i = 0; i < text.size();) {
        if (const auto found = breakAt(text, i)) {
            const auto [lineBreak, length] = *found;
            const int kind = int(lineBreak);
            if (firstSeen[kind] < 0)
                firstSeen[kind] = m_breaks.size();
            ++counts[kind];
            m_breaks.append(lineBreak);
            m_editorText.append(blockSeparator);
            i += length;
        } else {
            m_editorText.append(text[i]);
            ++i;
        }
    }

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
    m_newLineBreak = mostCommon.value_or(Break::lf);
    if (kindsSeen == 0)
        m_style = Style::none;
    else if (kindsSeen > 1)
        m_style = Style::mixed;
    else
        m_style = styleOf(*mostCommon);

    rebuildOffsets();
}

const QString& EditorTextMapping::setEditorText(const QString& editorText, qsizetype editStart)
{
    if (editorText == m_editorText)
        return m_documentText;

    const QStringView oldText(m_editorText);
    const QStringView newText(editorText);
    const qsizetype shorter = std::min(oldText.size(), newText.size());

    qsizetype prefix = 0;
    while (prefix < shorter && oldText[prefix] == newText[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter && oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix])
        ++suffix;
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
    const qsizetype added = separatorCount(newText.sliced(prefix, newText.size() - prefix - suffix));

    QList<Break> breaks;
    breaks.reserve(keptAtStart + added + keptAtEnd);
    breaks.append(m_breaks.first(std::min(keptAtStart, m_breaks.size())));
    breaks.insert(breaks.size(), added, m_newLineBreak);
    const qsizetype endCount = std::min(keptAtEnd, m_breaks.size());
    breaks.append(m_breaks.last(endCount));

    // A CR directly followed by an LF would read back as one CR LF break and merge two
    // lines. Such a pair arises when an edit puts a CR-ended line and an LF break side
    // by side; the added separator of the pair, else the LF, becomes CR LF, which never
    // merges with a neighbour.
    const qsizetype firstAdded = std::min(keptAtStart, m_breaks.size());
    const qsizetype endAdded = firstAdded + added;
    qsizetype index = 0;
    for (qsizetype i = 0; i + 1 < newText.size(); ++i) {
        if (newText[i] != blockSeparator)
            continue;
        if (newText[i + 1] == blockSeparator && index + 1 < breaks.size() && breaks[index] == Break::cr
            && breaks[index + 1] == Break::lf) {
            const bool crAdded = index >= firstAdded && index < endAdded;
            breaks[crAdded ? index : index + 1] = Break::crlf;
        }
        ++index;
    }

    m_editorText = editorText;
    m_breaks = std::move(breaks);
    rebuildDocumentText();
    rebuildOffsets();
    return m_documentText;
}

void EditorTextMapping::rebuildDocumentText()
{
    QString document;
    document.reserve(m_editorText.size() + m_crlfEditorOffsets.size() + 16);
    qsizetype next = 0;
    for (const QChar c : std::as_const(m_editorText)) {
        if (c == blockSeparator) {
            const Break lineBreak = next < m_breaks.size() ? m_breaks[next] : m_newLineBreak;
            ++next;
            document.append(breakText(lineBreak));
        } else {
            document.append(c);
        }
    }
    m_documentText = std::move(document);
}

void EditorTextMapping::rebuildOffsets()
{
    m_crlfEditorOffsets.clear();
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_editorText.size(); ++i) {
        if (m_editorText[i] != blockSeparator)
            continue;
        if (next < m_breaks.size() && m_breaks[next] == Break::crlf)
            m_crlfEditorOffsets.append(i);
        ++next;
    }
}

qsizetype EditorTextMapping::toDocumentOffset(qsizetype editorOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(editorOffset, 0, m_editorText.size());
    const auto before = std::lower_bound(m_crlfEditorOffsets.cbegin(), m_crlfEditorOffsets.cend(), offset);
    return offset + (before - m_crlfEditorOffsets.cbegin());
}

qsizetype EditorTextMapping::toEditorOffset(qsizetype documentOffset) const
{
    const qsizetype offset = std::clamp<qsizetype>(documentOffset, 0, m_documentText.size());
    // The i-th CR LF begins at document offset m_crlfEditorOffsets[i] + i; count those
    // that begin before the offset.
    qsizetype low = 0;
    qsizetype high = m_crlfEditorOffsets.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (m_crlfEditorOffsets[middle] + middle < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return offset - low;
}

QStringView EditorTextMapping::breakText(Break lineBreak)
{
    switch (lineBreak) {
    case Break::lf:
        return u"\n";
    case Break::crlf:
        return u"\r\n";
    case Break::cr:
        return u"\r";
    case Break::nextLine:
        return u"\u0085";
    case Break::lineSeparator:
        return u"\u2028";
    case Break::paragraphSeparator:
        return u"\u2029";
    case Break::frameStart:
        return u"\uFDD0";
    case Break::frameEnd:
        return u"\uFDD1";
    }
    return u"\n";
}

QString EditorTextMapping::lineFeedText(QStringView editorText)
{
    QString text = editorText.toString();
    text.replace(blockSeparator, u'\n');
    return text;
}
