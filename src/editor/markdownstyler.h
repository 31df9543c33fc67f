#pragma once

#include <QFont>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <array>

#include "settings/templatecolors.h"
#include "settings/templatefonts.h"
#include "stylespan.h"

// Live Markdown styling as a pure function: from the whole text of a document to the
// list of styled ranges, plus the character format of each role.
//
// Which text: the editor's own text in its line-feed form, lines separated by a
// single '\n' (EditorTextMapping::lineFeedText), so that line i is block i of the
// editor's document. spans() also reads any other text the way the expressions read
// it: every Unicode line terminator (CR, LF, CR LF, VT, FF, NEL, U+2028, U+2029) ends
// a line for ".", "^" and "$", as in ICU expressions. lineSpans() cuts at '\n' only.
// All offsets are UTF-16 units of the text given.
//
// The styling limit: a text longer than `maximumStyledLength` UTF-16 units gets no
// spans at all (the editor leaves the formats it has alone). The limit counts the
// text given; a view that measures the document's own text (CR LF as two units)
// checks isWithinStylingLimit() with that length first.
class MarkdownStyler {
public:
    enum class Mode {
        Markdown, // the Markdown passes and highlighted code blocks
        Json, // JSON colouring only
        PlainText, // nothing beyond the base format
    };

    static constexpr qsizetype maximumStyledLength = 50'000;
    static bool isWithinStylingLimit(qsizetype length) { return length <= maximumStyledLength; }

    // All spans of `text`, in pass order: headings (levels 1, 2, 3, 4-6), bold,
    // italic, inline code, code blocks each followed by the spans of its highlighted
    // body, links, wikilinks, block quotes, rules. Empty above the styling limit and
    // for plain text.
    //
    // The inline rules (bold, italic, inline code, links, wikilinks) never run over a
    // line end and are not matched inside fenced code blocks: a block's backticks pair
    // with nothing outside it. Headings, quotes and rules are line rules and also match
    // inside fenced blocks.
    static StyleSpans spans(QStringView text, Mode mode = Mode::Markdown);

    // The same spans cut at line ends: element i holds the spans of line i with
    // offsets relative to the line's start, in the same order, the '\n' excluded
    // (a span that only covers a line break is dropped). One element per line, so
    // the list has text.count('\n') + 1 elements (none above the limit, where the
    // answer is empty).
    static QList<StyleSpans> lineSpans(QStringView text, Mode mode = Mode::Markdown);
    static QList<StyleSpans> splitIntoLines(QStringView text, const StyleSpans& spans);

    // A fenced code block: "```", a language hint of ASCII letters, digits, "_", "+"
    // and "-" (possibly empty), a line feed, the body, and the first "```" after it.
    struct FencedBlock {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype hintStart = 0;
        qsizetype hintLength = 0;
        qsizetype bodyStart = 0;
        qsizetype bodyLength = 0;

        qsizetype end() const { return start + length; }
        bool operator==(const FencedBlock&) const = default;
    };
    using FencedBlocks = QList<FencedBlock>;

    // The fenced blocks of a text, in text order, as the whole-text passes find them.
    static FencedBlocks fencedBlocks(QStringView text);
    // The same from the places of every "```" in the text (fenceStarts(text)), reading
    // only the hints after them.
    static FencedBlocks fencedBlocks(QStringView text, const QList<qsizetype>& fences);
    // Where "```" begins in the text (overlapping ones included), for the places from
    // `from` to before `to` (-1: the end).
    static QList<qsizetype> fenceStarts(QStringView text, qsizetype from = 0, qsizetype to = -1);

    // lineSpans(text, Mode::Markdown) of the lines from the one starting at `from` to
    // the one ending at `to` (at a '\n' or the end of the text), one element per line,
    // reading only those lines (and the bodies of the fenced blocks among them).
    // `blocks` are fencedBlocks(text). Exact when no match of a line rule runs on
    // into the first line from the line before it, nor from the last line into the
    // line after it: see mayRunOn().
    static QList<StyleSpans> lineSpansOfLines(QStringView text, const FencedBlocks& blocks, qsizetype from,
                                              qsizetype to);

    // Whether a match of a line rule (a heading or a quote, whose white space after the
    // marker may take in line ends) may run on from the end of this line (without its
    // '\n') into the next: when the line holds nothing but white space, or its last
    // character that is not white space is a "#" or a ">". Otherwise every match that
    // reaches this line ends in it.
    static bool mayRunOn(QStringView line);

    // The base size S of the theme: `fontSize`, plus 7 points for the theme "diary".
    static double baseFontSize(const QString& themeId, double fontSize);

    // The theme's editor font at `size`: its `editorFont` with its fallback families,
    // else the system font of that size.
    static QFont editorFont(const TemplateFonts& fonts, double size);

    // The format laid over the base format (editor font, `text` colour) for a role.
    // Only the properties the role changes are set: a heading sets font and colour, a
    // link only colour and underline, a code token only its colour. Italic gives an
    // empty format when the editor font's name holds "pressstart" or "topaz" (such
    // fonts have no italics). `baseSize` is S from baseFontSize(). Resolves fonts:
    // GUI thread, and worth caching (see formats()).
    static QTextCharFormat format(StyleRole role, const TemplateColors& colors, const TemplateFonts& fonts,
                                  double baseSize);
    static QTextCharFormat format(const StyleSpan& span, const TemplateColors& colors, const TemplateFonts& fonts,
                                  double baseSize)
    {
        return format(span.role, colors, fonts, baseSize);
    }

    // format() for every role, indexed by the role's value. Build it once per theme,
    // font size and appearance, not per restyle: it resolves fonts.
    using FormatTable = std::array<QTextCharFormat, styleRoleCount>;
    static FormatTable formats(const TemplateColors& colors, const TemplateFonts& fonts, double baseSize);

};
