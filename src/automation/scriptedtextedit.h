#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "documents/textedit.h"
#include "documents/textrange.h"

// A script's text as it goes into a document: as the same change made in the editor
// (see EditorTextMapping). The document's byte order mark stays first, and a mark the
// script's whole text begins with stands for it; line breaks of the text the script
// left as it was keep their kinds whatever kind the script wrote them in, and those it
// puts in take the document's most common one. So a text written back unchanged, or
// with other line breaks or without the mark, changes no byte. A document without any
// line break has none to keep: the script's text comes in with its own.
namespace ScriptedTextEdit {

// The document text after a script replaced the whole of it with `text`.
QString replacingAll(const QString& documentText, const QString& text);
// The edit of the document text a script makes when it replaces `range` (UTF-16 units of
// the document text, clamped to it) with `text`; none when nothing changes. Only the
// stretch around the range is read, and, when the script's text holds line breaks, the
// whole text once more to find the note's most common one: an insertion into a long note
// costs its own length.
std::optional<TextEdit> replacing(const QString& documentText, TextRange range, const QString& text);
// The same, reading the note's text through `note`: its length, the stretch around the
// range, and the whole text only when the script's text holds line breaks.
struct NoteText {
    qsizetype length = 0;
    std::function<QString(qsizetype from, qsizetype length)> slice;
    std::function<QString()> whole;
};
std::optional<TextEdit> replacing(const NoteText& note, TextRange range, const QString& text);

} // namespace ScriptedTextEdit
