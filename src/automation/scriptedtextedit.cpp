#include "scriptedtextedit.h"

#include "editor/editortextmapping.h"

#include <QList>
#include <algorithm>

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

QString replacing(const QString& documentText, TextRange range, const QString& text)
{
    EditorTextMapping mapping(documentText);
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, documentText.size());
    const qsizetype to = std::clamp<qsizetype>(range.location + range.length, from, documentText.size());
    if (mapping.style() == EditorTextMapping::Style::none) {
        // Never before the byte order mark.
        const qsizetype start = std::max(from, mapping.toDocumentOffset(0));
        return QString(documentText).replace(start, std::max(to, start) - start, text);
    }
    const qsizetype start = mapping.toEditorOffset(from);
    const qsizetype end = std::max(start, mapping.toEditorOffset(to));
    return edited(documentText, mapping, start, end, editorForm(text));
}

} // namespace ScriptedTextEdit
