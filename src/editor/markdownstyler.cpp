#include "markdownstyler.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "documents/wikilinks.h"
#include "editorlog.h"
#include "foundation/hexcolor.h"
#include "syntaxhighlighter.h"

using namespace Qt::StringLiterals;

// The code-highlighting diagnostics ("lang=... body-range=..." and unknown hints) are
// written on every restyle, so they are debug lines, shown only when asked for with
// QT_LOGGING_RULES="quillmere.editor.highlighting.debug=true".
Q_LOGGING_CATEGORY(lcHighlighting, "quillmere.editor.highlighting", QtInfoMsg)

namespace {

struct Expressions {
    QRegularExpression heading1;
    QRegularExpression heading2;
    QRegularExpression heading3;
    QRegularExpression heading4;
    QRegularExpression bold;
    QRegularExpression italic;
    QRegularExpression inlineCode;
    QRegularExpression link;
    QRegularExpression blockquote;
    QRegularExpression horizontalRule;
};

// (*ANY) makes every Unicode line terminator (CR, LF, CR LF, VT, FF, NEL, U+2028,
// U+2029) end a line for ".", "^" and "$", as in ICU's expressions; PCRE2 would take
// LF alone.
QRegularExpression compiled(const QString& pattern, bool multiline)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (multiline)
        options |= QRegularExpression::MultilineOption;
    QRegularExpression expression(u"(*ANY)"_s + pattern, options);
    if (!expression.isValid())
        qCWarning(lcEditor).noquote() << "A Markdown style pattern does not compile, its style is left out:" << pattern
                                      << "-" << expression.errorString();
    expression.optimize();
    return expression;
}

const Expressions& expressions()
{
    static const Expressions e{
        compiled(u"^#{1}\\s+.+$"_s, true),
        compiled(u"^#{2}\\s+.+$"_s, true),
        compiled(u"^#{3}\\s+.+$"_s, true),
        compiled(u"^#{4,6}\\s+.+$"_s, true),
        compiled(u"\\*\\*(.+?)\\*\\*|__(.+?)__"_s, false),
        // Italic, inline code and links end at the end of their line (\v: any line
        // terminator, as for "." in bold): an unpaired backtick, bracket or asterisk never
        // styles the lines after it. Wikilinks are found as every reader of links finds
        // them (Wikilinks::forEachWikilink), which keeps them to one line too.
        compiled(u"(?<!\\*)\\*(?!\\*)([^*\\v]+)(?<!\\*)\\*(?!\\*)|(?<!_)_(?!_)([^_\\v]+)(?<!_)_(?!_)"_s, false),
        compiled(u"`([^`\\v]+)`"_s, false),
        compiled(u"\\[([^\\]\\v]+)\\]\\(([^)\\v]+)\\)"_s, false),
        compiled(u"^>\\s*.+$"_s, true),
        compiled(u"^---$|^\\*\\*\\*$|^___$"_s, true),
    };
    return e;
}

// The text is known to be valid UTF-16 (see spans()), so the expressions need not
// check it again on every match, which would cost a pass over the whole text each.
QRegularExpressionMatchIterator matchesIn(const QRegularExpression& expression, QStringView text, qsizetype from = 0)
{
    return expression.globalMatch(text, from, QRegularExpression::NormalMatch,
                                  QRegularExpression::DontCheckSubjectStringMatchOption);
}

using FencedBlock = MarkdownStyler::FencedBlock;
using FencedBlocks = MarkdownStyler::FencedBlocks;

// Calls `take` with the stretches of [from, to) to match in: the whole range, or, with
// `outside`, the stretches of that range between the fenced blocks.
template <typename Take>
void forEachStretch(qsizetype from, qsizetype to, const FencedBlocks* outside, Take take)
{
    const auto stretch = [&](qsizetype stretchFrom, qsizetype stretchTo) {
        if (stretchTo > stretchFrom)
            take(stretchFrom, stretchTo);
    };
    if (!outside) {
        stretch(from, to);
        return;
    }
    qsizetype at = from;
    for (const FencedBlock& block : *outside) {
        if (block.end() <= at)
            continue;
        if (block.start >= to)
            break;
        stretch(at, std::min(block.start, to));
        at = std::max(at, block.end());
    }
    stretch(at, to);
}

// Calls `take` with every match of `expression` that starts in [from, to), the text
// read as if it ended at `to`, or, with `outside`, in the stretches of that range
// between the fenced blocks: each stretch is matched as if the text ended where the
// next block begins. The characters before a stretch stay visible to look-behinds.
template <typename Take>
void forEachMatch(const QRegularExpression& expression, QStringView text, qsizetype from, qsizetype to,
                  const FencedBlocks* outside, Take take)
{
    forEachStretch(from, to, outside, [&](qsizetype stretchFrom, qsizetype stretchTo) {
        auto it = matchesIn(expression, text.first(stretchTo), stretchFrom);
        while (it.hasNext())
            take(it.next());
    });
}

// The wikilinks in the stretches of [from, to) outside the fenced blocks, each stretch
// read as a text of its own.
void appendWikilinks(StyleSpans& out, QStringView text, qsizetype from, qsizetype to, const FencedBlocks& outside)
{
    forEachStretch(from, to, &outside, [&](qsizetype stretchFrom, qsizetype stretchTo) {
        Wikilinks::forEachWikilink(text.sliced(stretchFrom, stretchTo - stretchFrom),
                                   [&](const Wikilinks::Span& link) {
                                       out.append(StyleSpan{stretchFrom + link.location, link.length,
                                                            StyleRole::Wikilink});
                                   });
    });
}

void appendWholeMatches(StyleSpans& out, const QRegularExpression& expression, QStringView text, qsizetype from,
                        qsizetype to, StyleRole role, const FencedBlocks* outside = nullptr)
{
    forEachMatch(expression, text, from, to, outside, [&](const QRegularExpressionMatch& match) {
        if (match.capturedLength(0) > 0)
            out.append(StyleSpan{match.capturedStart(0), match.capturedLength(0), role});
    });
}

// Every group of 1 and 2 that took part in each match.
void appendGroupMatches(StyleSpans& out, const QRegularExpression& expression, QStringView text, qsizetype from,
                        qsizetype to, StyleRole role, const FencedBlocks* outside)
{
    forEachMatch(expression, text, from, to, outside, [&](const QRegularExpressionMatch& match) {
        for (int group = 1; group <= 2; ++group) {
            if (match.capturedStart(group) >= 0 && match.capturedLength(group) > 0)
                out.append(StyleSpan{match.capturedStart(group), match.capturedLength(group), role});
        }
    });
}

// The fenced blocks that reach into [from, to), in text order, each followed by the
// spans of its whole highlighted body.
void appendCodeBlocks(StyleSpans& out, QStringView text, const FencedBlocks& blocks, qsizetype from, qsizetype to)
{
    for (const FencedBlock& block : blocks) {
        if (block.end() <= from)
            continue;
        if (block.start >= to)
            break;
        out.append(StyleSpan{block.start, block.length, StyleRole::CodeBlock});
        const QStringView hint = text.sliced(block.hintStart, block.hintLength);
        if (hint.isEmpty())
            continue;
        const SyntaxHighlighter::Language* language = SyntaxHighlighter::find(hint);
        if (!language) {
            qCDebug(lcHighlighting).noquote().nospace()
                << "[Quillmere] SyntaxHighlighter: keine Sprache fuer hint '" << hint << "'";
            continue;
        }
        qCDebug(lcHighlighting).noquote().nospace()
            << "[Quillmere] SyntaxHighlighter: lang=" << language->id << " body-range={" << block.bodyStart << ", "
            << block.bodyLength << "}";
        SyntaxHighlighter::appendSpans(out, *language, text, block.bodyStart, block.bodyLength);
    }
}

// The whole matches of a line rule (a heading, quote or rule). A file may begin with a
// byte order mark, which the document keeps as its first character: the line rules read
// the text after it, so that the first line's heading is one.
void appendLineMatches(StyleSpans& out, const QRegularExpression& expression, QStringView text, qsizetype from,
                       qsizetype to, StyleRole role)
{
    const qsizetype mark = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const qsizetype first = out.size();
    appendWholeMatches(out, expression, text.sliced(mark), std::max<qsizetype>(from - mark, 0), to - mark, role);
    for (qsizetype i = first; i < out.size(); ++i)
        out[i].start += mark;
}

// Every Markdown pass over [from, to), in pass order. Line rules (headings, quotes,
// rules) read the text, fenced blocks included; the inline rules only the text outside
// fenced blocks. `text` holds no unpaired surrogate within [from, to).
void appendMarkdownSpans(StyleSpans& out, QStringView text, const FencedBlocks& blocks, qsizetype from, qsizetype to)
{
    const Expressions& e = expressions();
    appendLineMatches(out, e.heading1, text, from, to, StyleRole::Heading1);
    appendLineMatches(out, e.heading2, text, from, to, StyleRole::Heading2);
    appendLineMatches(out, e.heading3, text, from, to, StyleRole::Heading3);
    appendLineMatches(out, e.heading4, text, from, to, StyleRole::Heading4);
    appendGroupMatches(out, e.bold, text, from, to, StyleRole::Bold, &blocks);
    appendGroupMatches(out, e.italic, text, from, to, StyleRole::Italic, &blocks);
    appendWholeMatches(out, e.inlineCode, text, from, to, StyleRole::InlineCode, &blocks);
    appendCodeBlocks(out, text, blocks, from, to);
    appendWholeMatches(out, e.link, text, from, to, StyleRole::Link, &blocks);
    appendWikilinks(out, text, from, to, blocks);
    appendLineMatches(out, e.blockquote, text, from, to, StyleRole::Blockquote);
    appendLineMatches(out, e.horizontalRule, text, from, to, StyleRole::HorizontalRule);
}

// Whether a character may be white space to the expressions (\s): all that Qt counts
// as space, and, to be safe, controls and format characters.
bool mayBeSpace(QChar c)
{
    if (c.isSpace() || c.unicode() == 0x180E)
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QFont systemFontOfSize(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::clamp(size, 1.0, 10000.0)))));
    return font;
}

QStringList fallbacksOf(const TemplateFonts& fonts)
{
    return fonts.fallbackFamilies.value_or(QStringList{});
}

// Replaces the whole font of the format, but nothing the font does not stand for:
// underline and strike-out stay as the passes before left them.
void setWholeFont(QTextCharFormat& format, const QFont& font)
{
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.clearProperty(QTextFormat::FontUnderline);
    format.clearProperty(QTextFormat::TextUnderlineStyle);
    format.clearProperty(QTextFormat::FontOverline);
    format.clearProperty(QTextFormat::FontStrikeOut);
}

} // namespace

StyleSpans MarkdownStyler::spans(QStringView text, Mode mode)
{
    StyleSpans out;
    if (!isWithinStylingLimit(text.size()) || mode == Mode::PlainText || text.isEmpty())
        return out;
    if (mode == Mode::Json) {
        SyntaxHighlighter::appendJsonSpans(out, text);
        return out;
    }
    QString repaired;
    text = SyntaxHighlighter::withPairedSurrogates(text, repaired);
    appendMarkdownSpans(out, text, fencedBlocks(text), 0, text.size());
    return out;
}

QList<StyleSpans> MarkdownStyler::splitIntoLines(QStringView text, const StyleSpans& spans)
{
    QList<qsizetype> lineStarts{0};
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1))
        lineStarts.append(i + 1);
    QList<StyleSpans> lines(lineStarts.size());
    for (const StyleSpan& span : spans) {
        const qsizetype end = std::min(span.end(), text.size());
        // The last line that starts at or before the span.
        qsizetype line = std::upper_bound(lineStarts.cbegin(), lineStarts.cend(), span.start) - lineStarts.cbegin() - 1;
        for (; line < lineStarts.size() && lineStarts[line] < end; ++line) {
            const qsizetype lineStart = lineStarts[line];
            const qsizetype lineEnd = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : text.size();
            const qsizetype from = std::max(span.start, lineStart);
            const qsizetype to = std::min(end, lineEnd);
            if (to > from)
                lines[line].append(StyleSpan{from - lineStart, to - from, span.role});
        }
    }
    return lines;
}

QList<StyleSpans> MarkdownStyler::lineSpans(QStringView text, Mode mode)
{
    if (!isWithinStylingLimit(text.size()))
        return {};
    return splitIntoLines(text, spans(text, mode));
}

MarkdownStyler::FencedBlocks MarkdownStyler::fencedBlocks(QStringView text)
{
    return fencedBlocks(text, fenceStarts(text));
}

QList<qsizetype> MarkdownStyler::fenceStarts(QStringView text, qsizetype from, qsizetype to)
{
    static constexpr QStringView fence = u"```";
    from = std::max<qsizetype>(from, 0);
    to = to < 0 ? text.size() : std::min(to, text.size());
    QList<qsizetype> starts;
    for (qsizetype at = text.indexOf(fence, from); at >= 0 && at < to; at = text.indexOf(fence, at + 1))
        starts.append(at);
    return starts;
}

MarkdownStyler::FencedBlocks MarkdownStyler::fencedBlocks(QStringView text, const QList<qsizetype>& fences)
{
    // What "```([A-Za-z0-9_+-]*)\n([\s\S]*?)```" finds, without an expression: the
    // first fence followed by a hint and a line feed opens a block, the next fence
    // closes it, and the search goes on after it.
    constexpr qsizetype fenceLength = 3;
    const auto isHint = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'+' || c == u'-';
    };
    const auto firstFrom = [&](qsizetype from) { return std::lower_bound(fences.cbegin(), fences.cend(), from); };
    FencedBlocks blocks;
    const qsizetype n = text.size();
    for (auto open = fences.cbegin(); open != fences.cend();) {
        const qsizetype start = *open;
        qsizetype hintEnd = start + fenceLength;
        while (hintEnd < n && isHint(text[hintEnd].unicode()))
            ++hintEnd;
        if (hintEnd >= n || text[hintEnd] != u'\n') {
            ++open;
            continue;
        }
        const qsizetype bodyStart = hintEnd + 1;
        const auto close = firstFrom(bodyStart);
        // Without a closing fence no later opening fence finds one either.
        if (close == fences.cend())
            break;
        blocks.append(FencedBlock{start, *close + fenceLength - start, start + fenceLength,
                                  hintEnd - start - fenceLength, bodyStart, *close - bodyStart});
        open = firstFrom(*close + fenceLength);
    }
    return blocks;
}

QList<StyleSpans> MarkdownStyler::lineSpansOfLines(QStringView text, const FencedBlocks& blocks, qsizetype from,
                                                   qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    // The expressions read only [from, to) and the character before it: an unpaired
    // surrogate elsewhere does not matter.
    QString windowStorage;
    const QStringView window = text.sliced(from, to - from);
    const QStringView repairedWindow = SyntaxHighlighter::withPairedSurrogates(window, windowStorage);
    QString repaired;
    QStringView subject = text;
    if (repairedWindow.data() != window.data()) {
        repaired = text.toString();
        repaired.replace(from, to - from, windowStorage);
        subject = repaired;
    }
    StyleSpans spans;
    appendMarkdownSpans(spans, subject, blocks, from, to);
    StyleSpans inWindow;
    inWindow.reserve(spans.size());
    for (const StyleSpan& span : std::as_const(spans)) {
        const qsizetype start = std::max(span.start, from);
        const qsizetype end = std::min(span.end(), to);
        if (end > start)
            inWindow.append(StyleSpan{start - from, end - start, span.role});
    }
    return splitIntoLines(window, inWindow);
}

bool MarkdownStyler::mayRunOn(QStringView line)
{
    for (qsizetype i = line.size() - 1; i >= 0; --i) {
        if (mayBeSpace(line[i]))
            continue;
        return line[i] == u'#' || line[i] == u'>';
    }
    return true;
}

double MarkdownStyler::baseFontSize(const QString& themeId, double fontSize)
{
    return themeId == u"diary"_s ? fontSize + 7 : fontSize;
}

QFont MarkdownStyler::editorFont(const TemplateFonts& fonts, double size)
{
    if (auto font = TemplateFonts::resolveFont(fonts.editorFont, size, fallbacksOf(fonts)))
        return *font;
    return systemFontOfSize(size);
}

QTextCharFormat MarkdownStyler::format(StyleRole role, const TemplateColors& colors, const TemplateFonts& fonts,
                                       double baseSize)
{
    QTextCharFormat format;
    switch (role) {
    case StyleRole::Heading1:
    case StyleRole::Heading2:
    case StyleRole::Heading3:
    case StyleRole::Heading4: {
        static constexpr double scales[] = {2.0, 1.5, 1.25, 1.1};
        const int level = static_cast<int>(role) - static_cast<int>(StyleRole::Heading1);
        const double size = scales[level] * baseSize;
        QFont font;
        if (auto resolved = TemplateFonts::resolveFont(fonts.headingFont, size, fallbacksOf(fonts))) {
            font = *resolved;
        } else {
            font = systemFontOfSize(size);
            font.setWeight(QFont::Bold);
        }
        setWholeFont(format, font);
        const QString* heading[] = {&colors.heading1, &colors.heading2, &colors.heading3, &colors.heading4};
        format.setForeground(nsColorFromHex(*heading[level]));
        break;
    }
    case StyleRole::Bold: {
        QFont font = editorFont(fonts, baseSize);
        font.setWeight(QFont::Bold);
        setWholeFont(format, font);
        break;
    }
    case StyleRole::Italic: {
        const QString name = fonts.editorFont.toLower();
        if (name.contains(u"pressstart"_s) || name.contains(u"topaz"_s))
            break; // such fonts have no italics: the pass is left out
        QFont font = editorFont(fonts, baseSize);
        font.setItalic(true);
        setWholeFont(format, font);
        break;
    }
    case StyleRole::InlineCode:
    case StyleRole::CodeBlock:
        setWholeFont(format, fonts.resolvedCodeFont(0.9 * baseSize));
        format.setForeground(nsColorFromHex(colors.code));
        format.setBackground(nsColorFromHex(colors.codeBackground));
        break;
    case StyleRole::Link:
    case StyleRole::Wikilink: {
        const QColor link = nsColorFromHex(colors.link);
        format.setForeground(link);
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(link);
        break;
    }
    case StyleRole::Blockquote: format.setForeground(nsColorFromHex(colors.blockquote)); break;
    case StyleRole::HorizontalRule: format.setForeground(nsColorFromHex(colors.comment)); break;
    case StyleRole::CodeKeyword:
    case StyleRole::CodeNumber:
    case StyleRole::CodeFunction:
    case StyleRole::CodeString:
    case StyleRole::CodeComment:
    case StyleRole::JsonPunctuation: format.setForeground(SyntaxHighlighter::tokenColor(role, colors)); break;
    }
    return format;
}

MarkdownStyler::FormatTable MarkdownStyler::formats(const TemplateColors& colors, const TemplateFonts& fonts,
                                                    double baseSize)
{
    FormatTable table;
    for (int role = 0; role < styleRoleCount; ++role)
        table[role] = format(static_cast<StyleRole>(role), colors, fonts, baseSize);
    return table;
}

