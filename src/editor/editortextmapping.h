#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// The two forms of one text: the document's, byte for byte as it was loaded and will be
// saved, and the editor's, as QTextDocument holds it.
//
// QTextDocument splits its text into blocks at LF, CR LF, CR, U+2029 and its frame
// markers U+FDD0 and U+FDD1, and keeps none of them. The editor form therefore has the
// block separator U+2029 in place of each of those, and of NEL (U+0085) and U+2028 too,
// so that every line of the document is one block of the editor. The mapping remembers
// which break each separator stands for, so that an unchanged text maps back to exactly
// the text it came from; separators that editing adds take the document's most common
// line break. Every other character, U+00A0 included, is the same in both forms (read
// the editor's text with QTextDocument::toRawText, which keeps U+00A0, not
// toPlainText).
//
// Offsets are UTF-16 units. Only CR LF differs in length: two units in the document,
// one separator in the editor. A value type; no Qt objects.
class EditorTextMapping {
public:
    enum class Break : quint8 {
        lf,                 // U+000A
        crlf,               // U+000D U+000A
        cr,                 // U+000D
        nextLine,           // U+0085
        lineSeparator,      // U+2028
        paragraphSeparator, // U+2029
        frameStart,         // U+FDD0: not a line break, but QTextDocument treats it as one
        frameEnd,           // U+FDD1: likewise
    };

    // How the document's lines end. Frame markers take no part.
    enum class Style {
        none, // no line break at all
        lf,
        crlf,
        cr,
        nextLine,
        lineSeparator,
        paragraphSeparator,
        mixed, // more than one kind
    };

    static constexpr QChar blockSeparator = QChar(0x2029);

    // The empty text.
    EditorTextMapping();
    // Records the breaks of a document text.
    explicit EditorTextMapping(const QString& documentText);

    const QString& documentText() const { return m_documentText; }
    const QString& editorText() const { return m_editorText; }

    Style style() const { return m_style; }
    // The break that separators added in the editor become: the most common line break
    // of the text as loaded (the first of equally common ones), LF without any.
    Break newLineBreak() const { return m_newLineBreak; }
    // The break of each separator of the editor text, in order.
    const QList<Break>& breaks() const { return m_breaks; }

    // Takes the editor's whole text after an edit and answers the document text. The
    // separators in the unchanged start and end of the text keep their breaks; those in
    // the changed middle take newLineBreak(). An editor text equal to the current one
    // gives the current document text unchanged.
    //
    // Where the unchanged start and end overlap (a separator removed from a run of
    // separators, say), `editStart` picks the split: the editor offset where the edit
    // began, as QTextDocument::contentsChange reports it. Without it the unchanged start
    // is taken as long as possible.
    //
    // A CR break directly followed by an LF break would read back as one CR LF: of such
    // a pair the added separator, else the LF one, becomes CR LF.
    const QString& setEditorText(const QString& editorText, qsizetype editStart = -1);

    // Offset conversion. A document offset between the CR and the LF of a CR LF maps to
    // the separator's own offset. Offsets are clamped to the text.
    qsizetype toDocumentOffset(qsizetype editorOffset) const;
    qsizetype toEditorOffset(qsizetype documentOffset) const;

    // The document text of a break.
    static QStringView breakText(Break lineBreak);
    // The editor text with every separator as '\n': the same length and offsets, in the
    // form the Markdown styler and line-oriented expressions read.
    static QString lineFeedText(QStringView editorText);

private:
    void rebuildDocumentText();
    void rebuildOffsets();

    QString m_documentText;
    QString m_editorText;
    QList<Break> m_breaks;
    // Editor offsets of the separators that stand for CR LF, ascending.
    QList<qsizetype> m_crlfEditorOffsets;
    Style m_style = Style::none;
    Break m_newLineBreak = Break::lf;
};
