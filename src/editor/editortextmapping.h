#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "chunkedtext.h"
#include "offsetlist.h"

// The two forms of one text: the document's, byte for byte as it was loaded and will be
// saved, and the editor's, as QTextDocument holds it.
//
// QTextDocument splits its text into blocks at LF, CR LF, CR, U+2029 and its frame
// markers U+FDD0 and U+FDD1, and keeps none of them. The editor form therefore has the
// block separator U+2029 in place of each of those, and of NEL (U+0085) and U+2028 too,
// so that every line of the document is one block of the editor. The mapping remembers
// which break each separator stands for, so that an unchanged text maps back to exactly
// the text it came from; separators that editing adds take the document's most common
// line break. A byte order mark (U+FEFF) that the document begins with belongs to the
// file, not to its first line: the editor form leaves it out, so that nothing typed or
// put at the start of the first line lands before it, and the document form keeps it
// first. Every other character, U+00A0 included, is the same in both forms (read the
// editor's text with QTextDocument::toRawText, which keeps U+00A0, not toPlainText).
//
// A line longer than softBreakWidth is cut into blocks of at most that many units by
// soft breaks: separators of the editor text that stand for nothing in the document
// (QTextDocument lays out, and edits, a block of millions of characters in seconds).
// The mapping makes them when a document text is taken; afterwards the view makes and
// takes them out as edits of its own.
//
// Which break each separator stands for is not a guess from the text: whoever edits
// the editor text names the break of every separator it puts in (the view reads them
// off QTextDocument, which keeps each with its separator in its own undo history, see
// SeparatorMarks).
//
// Offsets are UTF-16 units. Only CR LF, soft breaks and the byte order mark differ in
// length: CR LF is two units in the document and one separator in the editor, a soft
// break none in the document and one in the editor, the mark one unit in the document
// and none in the editor. A value type; no Qt objects.
class EditorTextMapping {
public:
    enum class Break : quint8 {
        lf, // U+000A
        crlf, // U+000D U+000A
        cr, // U+000D
        nextLine, // U+0085
        lineSeparator, // U+2028
        paragraphSeparator, // U+2029
        frameStart, // U+FDD0: not a line break, but QTextDocument treats it as one
        frameEnd, // U+FDD1: likewise
        soft, // nothing: a cut of an overlong line
    };

    // The longest run of units a line has in one block of the editor text.
    static constexpr qsizetype softBreakWidth = 4096;
    // The longest block an edit may leave in the editor text: a block longer than this
    // after an edit (a long line pasted, dropped or put in by a script) is cut as a
    // loaded line is (see EditorTextView). Twice the cut, so that typing on in a full
    // block cuts it again only every softBreakWidth units, not at every key.
    static constexpr qsizetype longestEditedBlock = 2 * softBreakWidth;

    // How the document's lines end. Frame markers and soft breaks take no part.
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

    // One change of a text: `removed` units at `position` replaced by `added` units.
    struct Change {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;

        bool operator==(const Change&) const = default;
        // `first` and then `second` (in the offsets that `first` left) as one change that
        // covers both; `lengthBetween` is the length of the text after `first`.
        static Change merged(const Change& first, const Change& second, qsizetype lengthBetween);
    };

    // The empty text.
    EditorTextMapping();
    // Records the breaks of a document text. Separators that editing adds take
    // `newLineBreak`, or without it the text's most common line break (newLineBreak()).
    explicit EditorTextMapping(const QString& documentText, std::optional<Break> newLineBreak = std::nullopt);

    // The document text. After an edit that found it shared (see replaceEditorText) it is
    // built again from the editor text when next asked for (or adopted); a reference
    // kept from before reads empty until then.
    const QString& documentText() const;
    // The document text from `from` to `to` (document offsets, clamped), read from the
    // editor text's stretch alone when the document text is not at hand: the cost of the
    // stretch, not of the text.
    QString documentTextSlice(qsizetype from, qsizetype to) const;
    qsizetype documentLength() const { return m_documentLength; }
    // The editor text as one string. Edits change it in chunks, each edit only the one
    // it falls into, and it is put together when asked for: that copies the whole text
    // (in a long note, and again at the next edit). Readers of a stretch take
    // editorTextSlice(), which costs only the stretch, and editorLength().
    const QString& editorText() const { return m_editorText.text(); }
    qsizetype editorLength() const { return m_editorText.size(); }
    // The `length` units of the editor text at `from`, clamped to it.
    QString editorTextSlice(qsizetype from, qsizetype length) const { return m_editorText.mid(from, length); }

    Style style() const { return m_style; }
    // The break that separators added in the editor become: the most common line break
    // of the text as loaded (the first of equally common ones), LF without any.
    Break newLineBreak() const { return m_newLineBreak; }
    // The break of each separator of the editor text, in order.
    const QList<Break>& breaks() const { return m_breaks; }

    // Takes the editor's whole text and the break of each of its separators, in order
    // (missing ones are newLineBreak()), and answers the document text.
    const QString& setEditorText(const QString& editorText, const QList<Break>& breaks = {});

    // A change of the document text and the text now in its place.
    struct DocumentEdit {
        Change change;
        QString text; // the `change.added` units at `change.position`
    };

    // One edit of the editor text, as QTextDocument::contentsChange reports it: `removed`
    // units at `position` replaced by `text` (editor form; may be a view into
    // editorText()), whose separators stand for `breaks`, in order (missing ones are
    // newLineBreak()). Only the edited stretch is read: the editor text, the breaks and
    // the offsets are spliced, never rebuilt. The document text is spliced too while this
    // mapping alone holds it; while it is shared (with the document it was adopted from,
    // say) it is let go instead of copied, and whoever keeps the document text applies
    // the answer to it. Answers the change of the document text (the whole stretch the
    // edit reported, in the document's form); none when the document text stays as it
    // is (the same text and breaks put back, or only soft breaks put in or taken out).
    // Position and length are clamped.
    std::optional<DocumentEdit> replaceEditorText(qsizetype position, qsizetype removed, QStringView text,
                                                  const QList<Break>& breaks = {});

    // Shares a text equal to documentText() (the content it was stored in, say) as the
    // document text, so that it need not be built again. Ignored when its length differs.
    void adoptDocumentText(const QString& text);
    // Where a text equal to documentText() can be had when it is next asked for, instead
    // of building it from the editor text; until then none is held. The source answers
    // none when it no longer holds that text. Forgotten with the next edit.
    using DocumentTextSource = std::function<std::optional<QString>()>;
    void adoptDocumentTextLater(DocumentTextSource source);

    // Offset conversion. A document offset between the CR and the LF of a CR LF maps to
    // the separator's own offset, the offset before a byte order mark to the start of
    // the editor text, and that to the offset after the mark. Offsets are clamped to the
    // text.
    qsizetype toDocumentOffset(qsizetype editorOffset) const;
    qsizetype toEditorOffset(qsizetype documentOffset) const;

    // The unbroken form of the text: the editor's without its soft breaks, every line of
    // the document one block, as a QPlainTextEdit would hold the document (an input
    // method reads and edits the text in this form, a line at a time). The two sides of
    // a soft break are one unbroken offset; back, an unbroken offset where a soft break
    // cuts is the editor offset before it, at the end of the row. Offsets are clamped.
    qsizetype unbrokenLength() const { return editorLength() - softBreakCount(); }
    qsizetype toUnbrokenOffset(qsizetype editorOffset) const;
    qsizetype fromUnbrokenOffset(qsizetype unbrokenOffset) const;
    // The editor text from `from` to `to` (editor offsets, clamped) without the soft
    // breaks in it: the unbroken text between them.
    QString unbrokenTextSlice(qsizetype from, qsizetype to) const;

    // The editor offset where the line that holds `editorOffset` starts: just after the
    // last separator before it, else 0. The offset is clamped to the text.
    qsizetype lineStart(qsizetype editorOffset) const;

    // Editor offsets of the separators, ascending (one per break).
    // Edits move them lazily: this settles every one (see OffsetList); readers of a few
    // take lineStart(), separatorOffset() and separatorCountBefore().
    const QList<qsizetype>& separatorOffsets() const { return m_separatorOffsets.list(); }
    // The editor offset of the separator of index `index` (0 to breaks().size() - 1).
    qsizetype separatorOffset(qsizetype index) const { return m_separatorOffsets.at(index); }
    // How many separators lie before `editorOffset`.
    qsizetype separatorCountBefore(qsizetype editorOffset) const { return m_separatorOffsets.lowerBound(editorOffset); }
    // How many of the breaks are frame markers (U+FDD0, U+FDD1), which end no line.
    qsizetype frameMarkerCount() const { return m_frameMarkerCount; }
    // How many of the breaks are soft (see softBreakWidth), and how many of those lie
    // before `editorOffset`.
    qsizetype softBreakCount() const { return m_softEditorOffsets.size(); }
    qsizetype softBreakCountBefore(qsizetype editorOffset) const
    {
        return m_softEditorOffsets.lowerBound(editorOffset);
    }
    // Whether the block that holds `editorOffset` begins after a soft break: it goes on
    // the line of the block before it.
    bool blockContinuesLine(qsizetype editorOffset) const;
    // The editor offset where the document's line that holds `editorOffset` starts: as
    // lineStart(), past soft breaks.
    qsizetype documentLineStart(qsizetype editorOffset) const;
    // The length in the document of the line that holds `editorOffset`, its break left out.
    qsizetype documentLineLength(qsizetype editorOffset) const;
    // How many NEL (U+0085) and U+2028 characters the editor text holds within its
    // blocks (QTextDocument keeps those that editing brings in as characters); they end
    // lines of the document text without being separators.
    qsizetype inlineLineBreakCount() const { return m_inlineLineBreakCount; }

    // Where soft breaks cut the units from `from` to `to` of the editor text (a stretch
    // without separators): as a line is cut when a text is taken, after every
    // softBreakWidth units, never inside a surrogate pair. The editor offsets before
    // which a separator goes, ascending; none when the stretch is short enough.
    QList<qsizetype> softBreaksWithin(qsizetype from, qsizetype to) const;
    // A CR break directly followed by an LF break would read back as one CR LF and merge
    // two lines. The separators to turn into CR LF so that none such pair meets the
    // editor offsets `from` to `to` (an edit's stretch): of each pair, the one within the
    // stretch, else the LF one. Ascending editor offsets.
    QList<qsizetype> crLfPairsToMend(qsizetype from, qsizetype to) const;

    // The document text of a break.
    static QStringView breakText(Break lineBreak);
    // The break that begins at `index` of a document text (CR LF as one) and its length;
    // none when no break begins there.
    static std::optional<std::pair<Break, qsizetype>> breakAt(QStringView text, qsizetype index);
    // The editor text with every separator as '\n': the same length and offsets, in the
    // form the Markdown styler and line-oriented expressions read.
    static QString lineFeedText(QStringView editorText);

private:
    QString buildDocumentText() const;
    void rebuildOffsets();

    // Built on demand when m_documentTextBuilt is false.
    mutable QString m_documentText;
    mutable bool m_documentTextBuilt = true;
    mutable DocumentTextSource m_documentTextSource;
    qsizetype m_documentLength = 0;
    ChunkedText m_editorText;
    QList<Break> m_breaks;
    // Editor offsets of all separators, and of those that stand for CR LF, ascending.
    OffsetList m_separatorOffsets;
    OffsetList m_crlfEditorOffsets;
    OffsetList m_softEditorOffsets;
    qsizetype m_frameMarkerCount = 0;
    qsizetype m_inlineLineBreakCount = 0;
    Style m_style = Style::none;
    Break m_newLineBreak = Break::lf;
    // 1 when the document begins with a byte order mark, which the editor text leaves out.
    qsizetype m_byteOrderMarkLength = 0;
};
