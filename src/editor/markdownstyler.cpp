#include "markdownstyler.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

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
    QRegularExpression wikilink;
    QRegularExpression blockquote;
    QRegularExpression horizontalRule;
    QRegularExpression codeBlock;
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
        // Italic, inline code and both kinds of link end at the end of their line (\v:
        // any line terminator, as for "." in bold): an unpaired backtick, bracket or
        // asterisk never styles the lines after it.
        compiled(u"(?<!\\*)\\*(?!\\*)([^*\\v]+)(?<!\\*)\\*(?!\\*)|(?<!_)_(?!_)([^_\\v]+)(?<!_)_(?!_)"_s, false),
        compiled(u"`([^`\\v]+)`"_s, false),
        compiled(u"\\[([^\\]\\v]+)\\]\\(([^)\\v]+)\\)"_s, false),
        compiled(u"\\[\\[([^\\]|#\\v]+)(?:\\|([^\\]\\v]+))?\\]\\]"_s, false),
        compiled(u"^>\\s*.+$"_s, true),
        compiled(u"^---$|^\\*\\*\\*$|^___$"_s, true),
        compiled(u"```([A-Za-z0-9_+-]*)\\n([\\s\\S]*?)```"_s, false),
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

// The fenced code blocks of a text, in text order. Inline rules are not matched
// inside them.
struct FencedBlock {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype hintStart = 0;
    qsizetype hintLength = 0;
    qsizetype bodyStart = -1;
    qsizetype bodyLength = 0;

    qsizetype end() const { return start + length; }
};
using FencedBlocks = QList<FencedBlock>;

FencedBlocks fencedBlocks(QStringView text)
{
    FencedBlocks blocks;
    auto it = matchesIn(expressions().codeBlock, text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        blocks.append(FencedBlock{match.capturedStart(0), match.capturedLength(0), match.capturedStart(1),
                                  match.capturedLength(1), match.capturedStart(2), match.capturedLength(2)});
    }
    return blocks;
}

// Calls `take` with every match of `expression` in the text, or, with `outside`, in the
// stretches of text between those blocks: each stretch is matched as if the text ended
// where the next block begins, and the characters before it stay visible to
// look-behinds.
template <typename Take>
void forEachMatch(const QRegularExpression& expression, QStringView text, const FencedBlocks* outside, Take take)
{
    const auto matchStretch = [&](qsizetype from, qsizetype to) {
        if (to <= from)
            return;
        auto it = matchesIn(expression, text.first(to), from);
        while (it.hasNext())
            take(it.next());
    };
    if (!outside) {
        matchStretch(0, text.size());
        return;
    }
    qsizetype from = 0;
    for (const FencedBlock& block : *outside) {
        matchStretch(from, block.start);
        from = block.end();
    }
    matchStretch(from, text.size());
}

void appendWholeMatches(StyleSpans& out, const QRegularExpression& expression, QStringView text, StyleRole role,
                        const FencedBlocks* outside = nullptr)
{
    forEachMatch(expression, text, outside, [&](const QRegularExpressionMatch& match) {
        if (match.capturedLength(0) > 0)
            out.append(StyleSpan{match.capturedStart(0), match.capturedLength(0), role});
    });
}

// Every group of 1 and 2 that took part in each match.
void appendGroupMatches(StyleSpans& out, const QRegularExpression& expression, QStringView text, StyleRole role,
                        const FencedBlocks* outside)
{
    forEachMatch(expression, text, outside, [&](const QRegularExpressionMatch& match) {
        for (int group = 1; group <= 2; ++group) {
            if (match.capturedStart(group) >= 0 && match.capturedLength(group) > 0)
                out.append(StyleSpan{match.capturedStart(group), match.capturedLength(group), role});
        }
    });
}

// Fenced blocks in text order, each followed by the spans of its highlighted body.
// `text` is valid UTF-16.
void appendCodeBlocks(StyleSpans& out, QStringView text, const FencedBlocks& blocks)
{
    for (const FencedBlock& block : blocks) {
        out.append(StyleSpan{block.start, block.length, StyleRole::CodeBlock});
        const QStringView hint = block.hintStart >= 0 ? text.sliced(block.hintStart, block.hintLength) : QStringView();
        if (hint.isEmpty())
            continue;
        const SyntaxHighlighter::Language* language = SyntaxHighlighter::find(hint);
        if (!language) {
            qCDebug(lcHighlighting).noquote().nospace()
                << "[Quillmere] SyntaxHighlighter: keine Sprache fuer hint '" << hint << "'";
            continue;
        }
        if (block.bodyStart < 0)
            continue;
        qCDebug(lcHighlighting).noquote().nospace()
            << "[Quillmere] SyntaxHighlighter: lang=" << language->id << " body-range={" << block.bodyStart << ", "
            << block.bodyLength << "}";
        SyntaxHighlighter::appendSpans(out, *language, text, block.bodyStart, block.bodyLength);
    }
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
    const Expressions& e = expressions();
    // Line rules (headings, quotes, rules) read the whole text, fenced blocks included;
    // the inline rules read only the text outside fenced blocks.
    const FencedBlocks blocks = fencedBlocks(text);
    appendWholeMatches(out, e.heading1, text, StyleRole::Heading1);
    appendWholeMatches(out, e.heading2, text, StyleRole::Heading2);
    appendWholeMatches(out, e.heading3, text, StyleRole::Heading3);
    appendWholeMatches(out, e.heading4, text, StyleRole::Heading4);
    appendGroupMatches(out, e.bold, text, StyleRole::Bold, &blocks);
    appendGroupMatches(out, e.italic, text, StyleRole::Italic, &blocks);
    appendWholeMatches(out, e.inlineCode, text, StyleRole::InlineCode, &blocks);
    appendCodeBlocks(out, text, blocks);
    appendWholeMatches(out, e.link, text, StyleRole::Link, &blocks);
    appendWholeMatches(out, e.wikilink, text, StyleRole::Wikilink, &blocks);
    appendWholeMatches(out, e.blockquote, text, StyleRole::Blockquote);
    appendWholeMatches(out, e.horizontalRule, text, StyleRole::HorizontalRule);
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

const QRegularExpression& MarkdownStyler::wikilinkExpression()
{
    return expressions().wikilink;
}
