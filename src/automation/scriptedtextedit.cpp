#include "scriptedtextedit.h"

#include "editor/editortextmapping.h"

#include <QList>
#include <algorithm>
#include <array>
#include <optional>

namespace ScriptedTextEdit {

namespace {

using Break = EditorTextMapping::Break;

// Editor offsets of the mapping's soft breaks, ascending.
QList<qsizetype> softBreakOffsets(const EditorTextMapping& mapping)
{
    QList<qsizetype> offsets;
    if (mapping.softBreakCount() == 0)
        return offsets;
    offsets.reserve(mapping.softBreakCount());
    const QList<Break>& breaks = mapping.breaks();
    const QList<qsizetype>& separators = mapping.separatorOffsets();
    for (qsizetype i = 0; i < breaks.size(); ++i)
        if (breaks.at(i) == Break::soft)
            offsets.append(separators.at(i));
    return offsets;
}

// The editor text without its soft breaks: one separator for each line break, as the
// editor holds a text pasted into it before the view cuts its long lines.
QString withoutSoftBreaks(const EditorTextMapping& mapping, const QList<qsizetype>& softBreaks)
{
    const QString& text = mapping.editorText();
    if (softBreaks.isEmpty())
        return text;
    QString plain;
    plain.reserve(text.size() - softBreaks.size());
    qsizetype from = 0;
    for (const qsizetype at : softBreaks) {
        plain.append(QStringView(text).sliced(from, at - from));
        from = at + 1;
    }
    plain.append(QStringView(text).sliced(from));
    return plain;
}

// The editor offset of an offset into withoutSoftBreaks(): past the soft breaks before
// it, not past one that stands right at it.
qsizetype editorOffset(const QList<qsizetype>& softBreaks, qsizetype plainOffset)
{
    // The i-th soft break stands before the plain offset softBreaks[i] - i.
    qsizetype low = 0;
    qsizetype high = softBreaks.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (softBreaks.at(middle) - middle < plainOffset)
            low = middle + 1;
        else
            high = middle;
    }
    return plainOffset + low;
}

// A script's text as the editor takes it in: one separator for each line break of any
// kind. A byte order mark it begins with stays, as a character (the editor form of a
// document leaves the document's own mark out).
QString editorForm(QStringView text)
{
    const EditorTextMapping mapping(text.toString());
    const QString plain = withoutSoftBreaks(mapping, softBreakOffsets(mapping));
    return text.startsWith(QChar::ByteOrderMark) ? QChar(QChar::ByteOrderMark) + plain : plain;
}

// The document text after the editor text from `start` to `end` was replaced by
// `replacement` (editor form). A script sends lines, not their line breaks' kinds: where
// it puts back as many lines as it replaces (the same lines with words changed, say),
// each keeps the line break it had; lines it adds or takes away leave the rest with the
// note's common one.
QString edited(const QString& documentText, EditorTextMapping& mapping, qsizetype start, qsizetype end,
               QStringView replacement)
{
    QList<Break> kept;
    const QList<Break>& breaks = mapping.breaks();
    for (qsizetype i = mapping.separatorCountBefore(start), last = mapping.separatorCountBefore(end); i < last; ++i)
        if (breaks.at(i) != Break::soft)
            kept.append(breaks.at(i));
    if (kept.size() != replacement.count(EditorTextMapping::blockSeparator))
        kept.clear();
    const std::optional<EditorTextMapping::DocumentEdit> edit =
        mapping.replaceEditorText(start, end - start, replacement, kept);
    if (!edit)
        return documentText;
    QString text = documentText;
    text.replace(edit->change.position, edit->change.removed, edit->text);
    // A CR and an LF the edit brought together would read back as one line break.
    const QList<qsizetype> mended = mapping.crLfPairsToMend(start, start + replacement.size());
    if (mended.isEmpty())
        return text;
    mapping.adoptDocumentText(text);
    for (const qsizetype at : mended)
        mapping.replaceEditorText(at, 1, QString(EditorTextMapping::blockSeparator), {Break::crlf});
    return mapping.documentText();
}

} // namespace

QString replacingAll(const QString& documentText, const QString& text)
{
    EditorTextMapping mapping(documentText);
    // The units before the editor's first: the byte order mark, which belongs to the file.
    const qsizetype mark = mapping.toDocumentOffset(0);
    const QStringView body = mark > 0 && text.startsWith(QChar::ByteOrderMark) ? QStringView(text).sliced(1) : text;
    if (mapping.style() == EditorTextMapping::Style::none) {
        QString whole = documentText.first(mark);
        return whole.append(body);
    }

    // The script's whole text is one edit of what differs from the document's, line
    // breaks of any kind alike: the stretch between the longest equal start and end.
    const QList<qsizetype> softBreaks = softBreakOffsets(mapping);
    const QString before = withoutSoftBreaks(mapping, softBreaks);
    const QString after = editorForm(body);
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    if (head == before.size() && head == after.size())
        return documentText;
    if (head > 0 && QChar::isHighSurrogate(before[head - 1].unicode()))
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (tail > 0 && QChar::isLowSurrogate(before[before.size() - tail].unicode()))
        --tail;
    return edited(documentText, mapping, editorOffset(softBreaks, head), editorOffset(softBreaks, before.size() - tail),
                  QStringView(after).sliced(head, after.size() - head - tail));
}

namespace {

// What a script's replacement needs of the whole note: whether it has any line break at
// all, and its most common one (the first seen of equally common ones, LF without any),
// which the line breaks the script adds take. Counted as the editor's mapping counts
// them (CR LF as one; frame markers are no line breaks).
struct LineBreakSurvey {
    bool any = false;
    Break mostCommon = Break::lf;
};

LineBreakSurvey surveyLineBreaks(QStringView text)
{
    constexpr int kinds = int(Break::paragraphSeparator) + 1;
    std::array<qsizetype, kinds> counts{};
    std::array<qsizetype, kinds> firstSeen{};
    firstSeen.fill(-1);
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        // Most units are none of the breaks: one test lets them by.
        if (c > u'\r' && c != 0x0085 && (c & 0xFFFE) != 0x2028)
            continue;
        Break kind;
        if (c == u'\n')
            kind = Break::lf;
        else if (c == u'\r') {
            kind = i + 1 < size && data[i + 1] == u'\n' ? Break::crlf : Break::cr;
            if (kind == Break::crlf)
                ++i;
        } else if (c == 0x0085)
            kind = Break::nextLine;
        else if (c == 0x2028)
            kind = Break::lineSeparator;
        else if (c == 0x2029)
            kind = Break::paragraphSeparator;
        else
            continue;
        if (firstSeen[int(kind)] < 0)
            firstSeen[int(kind)] = i;
        ++counts[int(kind)];
    }
    LineBreakSurvey survey;
    for (int kind = 0; kind < kinds; ++kind) {
        if (counts[kind] == 0)
            continue;
        const int best = int(survey.mostCommon);
        if (!survey.any || counts[kind] > counts[best]
            || (counts[kind] == counts[best] && firstSeen[kind] < firstSeen[best]))
            survey.mostCommon = Break(kind);
        survey.any = true;
    }
    return survey;
}

// The breaks of a text (CR LF as one), in order.
QList<Break> breaksOf(QStringView text)
{
    QList<Break> breaks;
    for (qsizetype i = 0; i < text.size();) {
        if (const auto found = EditorTextMapping::breakAt(text, i)) {
            breaks.append(found->first);
            i += found->second;
        } else {
            ++i;
        }
    }
    return breaks;
}

// One unit of a replacement as the editor holds it: a character, or a separator that
// stands for a break.
struct Unit {
    QStringView text; // a run of characters; empty for a separator
    std::optional<Break> lineBreak;
};

} // namespace

std::optional<TextEdit> replacing(const QString& documentText, TextRange range, const QString& text)
{
    return replacing(NoteText{documentText.size(),
                              [&documentText](qsizetype from, qsizetype length) {
                                  return documentText.mid(from, length);
                              },
                              [&documentText] { return documentText; }},
                     range, text);
}

std::optional<TextEdit> replacing(const NoteText& note, TextRange range, const QString& text)
{
    const qsizetype length = note.length;
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype to = std::clamp<qsizetype>(range.location + range.length, from, length);
    // What is read of the note: its first unit, and the range with two units either side
    // (the line breaks that meet it), as `document`, `base` units into the note.
    const qsizetype base = std::max<qsizetype>(from - 2, 0);
    const QString window = note.slice(base, std::min(to + 2, length) - base);
    const QStringView document(window);
    const auto at = [&](qsizetype offset) { return document[offset - base]; };
    // Never before the byte order mark, nor between the CR and the LF of a CR LF: an
    // offset there stands for the start of that line break.
    const qsizetype mark = length > 0 && note.slice(0, 1).startsWith(QChar::ByteOrderMark) ? 1 : 0;
    const auto snapped = [&](qsizetype offset) {
        offset = std::max(offset, mark);
        if (offset > 0 && offset < length && at(offset - 1) == u'\r' && at(offset) == u'\n')
            --offset;
        return offset;
    };
    const qsizetype start = snapped(from);
    qsizetype end = std::max(start, snapped(to));

    // The script's text, its line breaks parsed as the editor parses a pasted text (a
    // byte order mark it begins with stays a character).
    const qsizetype textMark = text.startsWith(QChar::ByteOrderMark) ? 1 : 0;
    const QList<Break> sent = breaksOf(QStringView(text).sliced(textMark));
    QString replacement;
    QList<Unit> units; // the replacement in the editor's terms, for the mending below
    if (sent.isEmpty()) {
        replacement = text;
        if (!text.isEmpty())
            units.append(Unit{text, std::nullopt});
    } else {
        const LineBreakSurvey survey = surveyLineBreaks(note.whole());
        if (!survey.any) {
            // A note without any line break has none to keep: the text comes in as it is.
            replacement = text;
        } else {
            // Lines put back as many as they replace keep their breaks; else every break
            // the script sent is the note's most common one.
            QList<Break> breaks = breaksOf(document.sliced(start - base, end - start));
            if (breaks.size() != sent.size())
                breaks = QList<Break>(sent.size(), survey.mostCommon);
            const QStringView body = QStringView(text).sliced(textMark);
            if (textMark > 0)
                units.append(Unit{QStringView(text).first(1), std::nullopt});
            qsizetype run = 0;
            qsizetype k = 0;
            for (qsizetype i = 0; i < body.size();) {
                const auto found = EditorTextMapping::breakAt(body, i);
                if (!found) {
                    ++i;
                    continue;
                }
                if (i > run)
                    units.append(Unit{body.sliced(run, i - run), std::nullopt});
                units.append(Unit{{}, breaks.at(k++)});
                i += found->second;
                run = i;
            }
            if (run < body.size())
                units.append(Unit{body.sliced(run), std::nullopt});
        }
    }

    if (!units.isEmpty() || replacement.isEmpty()) {
        // A CR and an LF the edit brings together would read back as one line break: of
        // each such pair of separators, the one within the replacement becomes CR LF, or
        // the LF one where both or neither are (see EditorTextMapping::crLfPairsToMend).
        // Only the separators right before and after the replacement can meet it.
        const bool crBefore = start > mark && at(start - 1) == u'\r';
        const std::optional<std::pair<Break, qsizetype>> after = EditorTextMapping::breakAt(document, end - base);
        const bool lfAfter = after && after->first == Break::lf;
        // The separator just before each unit, when nothing stands between them: -1 for
        // the one before the replacement, units.size() for the one after it.
        bool separatorBefore = crBefore;
        qsizetype previousIndex = -1;
        Break previousBreak = Break::cr;
        QList<qsizetype> mended; // indices into units, or units.size() for the one after
        for (qsizetype i = 0; i <= units.size(); ++i) {
            std::optional<Break> here;
            if (i < units.size())
                here = units.at(i).lineBreak;
            else if (lfAfter)
                here = Break::lf;
            if (!here) {
                separatorBefore = false;
                continue;
            }
            if (separatorBefore && previousBreak == Break::cr && *here == Break::lf) {
                const bool crWithin = previousIndex >= 0;
                const bool lfWithin = i < units.size();
                mended.append(crWithin && !lfWithin ? previousIndex : i);
            }
            separatorBefore = true;
            previousIndex = i;
            previousBreak = *here;
        }
        if (!units.isEmpty() || !mended.isEmpty()) {
            replacement.clear();
            for (qsizetype i = 0; i < units.size(); ++i) {
                const Unit& unit = units.at(i);
                if (!unit.lineBreak)
                    replacement.append(unit.text);
                else
                    replacement.append(EditorTextMapping::breakText(mended.contains(i) ? Break::crlf : *unit.lineBreak));
            }
            if (mended.contains(units.size())) {
                replacement.append(EditorTextMapping::breakText(Break::crlf));
                end += after->second;
            }
        }
    }
    if (document.sliced(start - base, end - start) == replacement)
        return std::nullopt;
    return TextEdit{start, end - start, replacement};
}

} // namespace ScriptedTextEdit
