/*
 * Finds the coloured tokens of code blocks and JSON texts and reports them as StyleSpans. For
 * code, a table of languages is built once with its expressions compiled; find() picks an entry
 * from a hint, and appendSpans() runs that entry's expressions over the body one kind after
 * another, relying on later spans winning over earlier ones. JSON takes another path:
 * appendJsonSpans() scans the text once by hand and lays down spans that do not overlap.
 * tokenColor() turns the roles into colours separately, so the spans do not depend on the colours
 * in use.
 */
#include "syntaxhighlighter.h"

#include "editorlog.h"
#include "foundation/hexcolor.h"

using namespace Qt::StringLiterals;

namespace {

// Makes \b, \w and \d follow Unicode instead of ASCII. In "ifé" the é counts as a word character,
// so \b fails after "if" and no keyword is found there.
constexpr auto patternOptions = QRegularExpression::UseUnicodePropertiesOption;

// Q, then characters other than Q and backslash or escaped pairs, then Q.
QString quoted(QChar q)
{
    const QString e = QRegularExpression::escape(QString(q));
    // On "a\"b" the group takes a, then the pair \", then b, so the escaped quote does not end the
    // string. The character class also accepts line breaks, so a string may run over several
    // lines; a quote that is never closed gives no match.
    return e + u"(?:[^"_s + e + u"\\\\]|\\\\.)*"_s + e;
}

// Three Qs, the shortest run of anything (line breaks included), three Qs.
QString tripleQuoted(QChar q)
{
    const QString e = QRegularExpression::escape(QString(q));
    // The lazy *? stops at the first closing run. A greedy one would join two separate strings,
    // and the code between them, into one match.
    return e + e + e + u"[\\s\\S]*?"_s + e + e + e;
}

// Every Unicode line terminator ends a line for "." (see MarkdownStyler).
QRegularExpression compiled(const QString& pattern)
{
    // PCRE2 accepts (*ANY) only at the very start of a pattern, so it has to come before
    // everything else.
    QRegularExpression expression(u"(*ANY)"_s + pattern, patternOptions);
    // A pattern that fails is only logged here. The invalid expression still goes into the table,
    // and appendMatches() skips it.
    if (!expression.isValid())
        qCWarning(lcEditor).noquote() << "A code highlighting pattern does not compile, its tokens stay plain:"
                                      << pattern << "-" << expression.errorString();
    // Does the compiling, JIT included, while the table is built instead of during the first
    // matches.
    expression.optimize();
    return expression;
}

// Fills one table entry, keeping the pattern strings next to the expressions compiled from them.
// The arguments are moved into the entry first, so everything below must read them from
// `language`; the parameters no longer hold their values.
SyntaxHighlighter::Language makeLanguage(QString id, QStringList aliases, QStringList keywords,
                                         QStringList stringPatterns, QStringList commentPatterns, QString numberPattern,
                                         std::optional<QString> functionPattern)
{
    SyntaxHighlighter::Language language;
    language.id = std::move(id);
    language.aliases = std::move(aliases);
    language.keywords = std::move(keywords);
    language.stringPatterns = std::move(stringPatterns);
    language.commentPatterns = std::move(commentPatterns);
    language.numberPattern = std::move(numberPattern);
    language.functionPattern = std::move(functionPattern);

    QStringList escaped;
    escaped.reserve(language.keywords.size());
    for (const QString& keyword : std::as_const(language.keywords))
        escaped.append(QRegularExpression::escape(keyword));
    // The closing \b makes the order of the keywords unimportant. On "elseif" the alternative
    // "else" matches first, \b then fails before the "i", and the engine goes on to "elseif". The
    // group captures nothing, as the whole match is the token.
    language.keywordExpression = compiled(u"\\b(?:"_s + escaped.join(u'|') + u")\\b"_s);
    language.numberExpression = compiled(language.numberPattern);
    // Without a function pattern the expression stays default-constructed, which
    // QRegularExpression treats as a valid empty pattern. Callers therefore have to test
    // functionPattern, as appendSpans() does, and not the expression's validity.
    if (language.functionPattern)
        language.functionExpression = compiled(*language.functionPattern);
    for (const QString& pattern : std::as_const(language.stringPatterns))
        language.stringExpressions.append(compiled(pattern));
    for (const QString& pattern : std::as_const(language.commentPatterns))
        language.commentExpressions.append(compiled(pattern));
    return language;
}

// Builds the whole table, compiling every expression, so it is costly and meant to run once, from
// languages(). Ids and aliases must be lower case, because find() lowers the hint before it
// compares.
QList<SyntaxHighlighter::Language> buildLanguages()
{
    const QString dq = quoted(u'"');
    const QString sq = quoted(u'\'');
    const QString bq = quoted(u'`');
    const QString lineSlashes = u"//[^\\n]*"_s;
    const QString lineHash = u"#[^\\n]*"_s;
    const QString blockComment = u"/\\*[\\s\\S]*?\\*/"_s;
    // Group 1 holds the name alone. For "foo (" the match covers the space and the parenthesis
    // too, but only "foo" gets coloured.
    const QString plainFunction = u"\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\("_s;
    // "1.5e-3" is taken whole: "1", then ".5", then "e-3". The digit in "x1" is left out, since
    // there is no word boundary between the "x" and the "1".
    const QString exponentNumber = u"\\b\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?\\b"_s;

    QList<SyntaxHighlighter::Language> list;
    list.append(makeLanguage(
        u"php"_s, {u"php"_s},
        {u"abstract"_s,  u"and"_s,       u"array"_s,        u"as"_s,      u"break"_s,        u"callable"_s,
         u"case"_s,      u"catch"_s,     u"class"_s,        u"clone"_s,   u"const"_s,        u"continue"_s,
         u"declare"_s,   u"default"_s,   u"die"_s,          u"do"_s,      u"echo"_s,         u"else"_s,
         u"elseif"_s,    u"empty"_s,     u"enddeclare"_s,   u"endfor"_s,  u"endforeach"_s,   u"endif"_s,
         u"endswitch"_s, u"endwhile"_s,  u"enum"_s,         u"exit"_s,    u"extends"_s,      u"final"_s,
         u"finally"_s,   u"fn"_s,        u"for"_s,          u"foreach"_s, u"function"_s,     u"global"_s,
         u"goto"_s,      u"if"_s,        u"implements"_s,   u"include"_s, u"include_once"_s, u"instanceof"_s,
         u"insteadof"_s, u"interface"_s, u"isset"_s,        u"list"_s,    u"match"_s,        u"namespace"_s,
         u"new"_s,       u"or"_s,        u"print"_s,        u"private"_s, u"protected"_s,    u"public"_s,
         u"readonly"_s,  u"require"_s,   u"require_once"_s, u"return"_s,  u"self"_s,         u"static"_s,
         u"switch"_s,    u"throw"_s,     u"trait"_s,        u"try"_s,     u"unset"_s,        u"use"_s,
         u"var"_s,       u"while"_s,     u"xor"_s,          u"yield"_s,   u"true"_s,         u"false"_s,
         u"null"_s},
        {dq, sq}, {lineSlashes, lineHash, blockComment}, u"\\b\\d+(?:\\.\\d+)?\\b"_s, plainFunction));
    // TypeScript shares this entry, so its keywords are in the same list. Names may contain "$",
    // which is why the shared function pattern is not used, and backquoted text counts as a
    // string.
    list.append(makeLanguage(u"javascript"_s, {u"javascript"_s, u"js"_s, u"ts"_s, u"typescript"_s},
                             {u"async"_s,  u"await"_s,      u"break"_s,     u"case"_s,      u"catch"_s,  u"class"_s,
                              u"const"_s,  u"continue"_s,   u"debugger"_s,  u"default"_s,   u"delete"_s, u"do"_s,
                              u"else"_s,   u"enum"_s,       u"export"_s,    u"extends"_s,   u"false"_s,  u"finally"_s,
                              u"for"_s,    u"from"_s,       u"function"_s,  u"get"_s,       u"if"_s,     u"import"_s,
                              u"in"_s,     u"instanceof"_s, u"interface"_s, u"let"_s,       u"module"_s, u"new"_s,
                              u"null"_s,   u"of"_s,         u"private"_s,   u"protected"_s, u"public"_s, u"readonly"_s,
                              u"return"_s, u"set"_s,        u"static"_s,    u"super"_s,     u"switch"_s, u"this"_s,
                              u"throw"_s,  u"true"_s,       u"try"_s,       u"type"_s,      u"typeof"_s, u"undefined"_s,
                              u"var"_s,    u"void"_s,       u"while"_s,     u"with"_s,      u"yield"_s},
                             {dq, sq, bq}, {lineSlashes, blockComment}, u"\\b\\d+(?:\\.\\d+)?(?:e[+-]?\\d+)?\\b"_s,
                             u"\\b([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\("_s));
    // The plain quote patterns run over triple-quoted strings as well. In """a""" they find "",
    // "a" and "", but all of these get the same role as the triple-quoted span, so the overlap
    // does not show.
    list.append(makeLanguage(
        u"python"_s, {u"python"_s, u"py"_s},
        {u"and"_s,      u"as"_s,     u"assert"_s, u"async"_s,  u"await"_s,  u"break"_s,  u"class"_s,   u"continue"_s,
         u"def"_s,      u"del"_s,    u"elif"_s,   u"else"_s,   u"except"_s, u"False"_s,  u"finally"_s, u"for"_s,
         u"from"_s,     u"global"_s, u"if"_s,     u"import"_s, u"in"_s,     u"is"_s,     u"lambda"_s,  u"None"_s,
         u"nonlocal"_s, u"not"_s,    u"or"_s,     u"pass"_s,   u"raise"_s,  u"return"_s, u"True"_s,    u"try"_s,
         u"while"_s,    u"with"_s,   u"yield"_s,  u"match"_s,  u"case"_s,   u"self"_s,   u"cls"_s,     u"print"_s},
        {tripleQuoted(u'"'), tripleQuoted(u'\''), dq, sq}, {lineHash}, exponentNumber, plainFunction));
    list.append(makeLanguage(u"swift"_s, {u"swift"_s},
                             {u"associatedtype"_s,
                              u"class"_s,
                              u"deinit"_s,
                              u"enum"_s,
                              u"extension"_s,
                              u"fileprivate"_s,
                              u"func"_s,
                              u"import"_s,
                              u"init"_s,
                              u"inout"_s,
                              u"internal"_s,
                              u"let"_s,
                              u"open"_s,
                              u"operator"_s,
                              u"private"_s,
                              u"protocol"_s,
                              u"public"_s,
                              u"rethrows"_s,
                              u"static"_s,
                              u"struct"_s,
                              u"subscript"_s,
                              u"typealias"_s,
                              u"var"_s,
                              u"break"_s,
                              u"case"_s,
                              u"continue"_s,
                              u"default"_s,
                              u"defer"_s,
                              u"do"_s,
                              u"else"_s,
                              u"fallthrough"_s,
                              u"for"_s,
                              u"guard"_s,
                              u"if"_s,
                              u"in"_s,
                              u"repeat"_s,
                              u"return"_s,
                              u"switch"_s,
                              u"where"_s,
                              u"while"_s,
                              u"as"_s,
                              u"catch"_s,
                              u"false"_s,
                              u"is"_s,
                              u"nil"_s,
                              u"throw"_s,
                              u"throws"_s,
                              u"true"_s,
                              u"try"_s,
                              u"Any"_s,
                              u"Self"_s,
                              u"self"_s,
                              u"super"_s,
                              u"async"_s,
                              u"await"_s,
                              u"actor"_s,
                              u"some"_s,
                              u"any"_s},
                             {tripleQuoted(u'"'), dq}, {lineSlashes, blockComment}, exponentNumber, plainFunction));
    // A backslash means nothing between single quotes in a shell, so 'a\' ends at its second quote
    // and cannot use the shared quoted pattern. There is no function pattern, as commands are
    // called without parentheses.
    list.append(makeLanguage(
        u"bash"_s, {u"bash"_s, u"sh"_s, u"shell"_s, u"zsh"_s},
        {u"if"_s,    u"then"_s,   u"else"_s,   u"elif"_s,     u"fi"_s,       u"case"_s,   u"esac"_s,  u"for"_s,
         u"while"_s, u"do"_s,     u"done"_s,   u"in"_s,       u"function"_s, u"return"_s, u"break"_s, u"continue"_s,
         u"exit"_s,  u"export"_s, u"local"_s,  u"readonly"_s, u"set"_s,      u"unset"_s,  u"shift"_s, u"source"_s,
         u"alias"_s, u"echo"_s,   u"printf"_s, u"read"_s,     u"test"_s,     u"true"_s,   u"false"_s},
        {dq, u"'[^']*'"_s}, {lineHash}, u"\\b\\d+\\b"_s, std::nullopt));
    return list;
}

// Appends one span for each match, from left to right, covering the chosen group: 0 for the whole
// match, 1 for a function's name. `shift` turns offsets in the body into offsets in the full text:
// with a body that starts at 10, a match at 3 gives a span at 13.
void appendMatches(StyleSpans& out, const QRegularExpression& expression, QStringView body, qsizetype shift,
                   StyleRole role, int group)
{
    if (!expression.isValid())
        return;
    // The body has no unpaired surrogate (see appendSpans), so the expression need not
    // check it again on every match.
    auto it = expression.globalMatch(body, 0, QRegularExpression::NormalMatch,
                                     QRegularExpression::DontCheckSubjectStringMatchOption);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart(group);
        const qsizetype length = match.capturedLength(group);
        // A group that took no part in the match has start -1, and an empty one has nothing to
        // colour.
        if (start < 0 || length <= 0)
            continue;
        out.append(StyleSpan{start + shift, length, role});
    }
}

// Only says which characters may continue a number, not whether they form a valid one; "1-2"
// becomes a single number span.
bool isJsonNumberPart(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'E' || c == u'e';
}

// Length of "true", "false" or "null" (any letter case) at `i`, else 0.
qsizetype jsonLiteralLength(QStringView text, qsizetype i)
{
    static constexpr QStringView literals[] = {u"true", u"false", u"null"};
    for (QStringView literal : literals) {
        // The length is checked first because sliced() requires the range to lie inside the text.
        if (text.size() - i >= literal.size()
            && text.sliced(i, literal.size()).compare(literal, Qt::CaseInsensitive) == 0)
            return literal.size();
    }
    return 0;
}

} // namespace

const QList<SyntaxHighlighter::Language>& SyntaxHighlighter::languages()
{
    // Built at the first call, and C++ makes that initialisation thread-safe. The table is const
    // and lives until the program ends, so the pointers find() returns into it stay valid.
    static const QList<Language> table = buildLanguages();
    return table;
}

const SyntaxHighlighter::Language* SyntaxHighlighter::find(QStringView hint)
{
    // Only spaces and tabs are trimmed from the ends, and the rest has to match as a whole: "
    // JS\t" becomes "js" and finds the JavaScript entry, while "js x" finds none. An empty hint
    // gives nullptr too, as no id or alias is empty.
    qsizetype begin = 0;
    qsizetype end = hint.size();
    while (begin < end && (hint[begin] == u' ' || hint[begin] == u'\t'))
        ++begin;
    while (end > begin && (hint[end - 1] == u' ' || hint[end - 1] == u'\t'))
        --end;
    const QString key = hint.sliced(begin, end - begin).toString().toLower();
    for (const Language& language : languages()) {
        if (language.id == key || language.aliases.contains(key))
            return &language;
    }
    return nullptr;
}

// The order of the passes is the rule for conflicts, since each one scans the whole body without
// knowing what the others found. In "// return 42" the keyword and number spans come first and the
// comment span, appended last, covers them. Moving a pass changes which colour wins.
void SyntaxHighlighter::appendSpans(StyleSpans& out, const Language& language, QStringView text, qsizetype bodyStart,
                                    qsizetype bodyLength)
{
    // Comparing with text.size() - bodyStart, known by then not to be negative, avoids the
    // overflow that bodyStart + bodyLength could cause. A range outside the text adds no spans.
    if (bodyStart < 0 || bodyLength < 0 || bodyStart > text.size() || bodyLength > text.size() - bodyStart)
        return;
    // `body` may be a view of this string, so it has to live as long as the matching goes on.
    // Repairs swap one unit for one unit, so offsets in `body` still fit the original text.
    QString repaired;
    const QStringView body = withPairedSurrogates(text.sliced(bodyStart, bodyLength), repaired);
    appendMatches(out, language.keywordExpression, body, bodyStart, StyleRole::CodeKeyword, 0);
    appendMatches(out, language.numberExpression, body, bodyStart, StyleRole::CodeNumber, 0);
    if (language.functionPattern)
        appendMatches(out, language.functionExpression, body, bodyStart, StyleRole::CodeFunction, 1);
    for (const QRegularExpression& expression : language.stringExpressions)
        appendMatches(out, expression, body, bodyStart, StyleRole::CodeString, 0);
    for (const QRegularExpression& expression : language.commentExpressions)
        appendMatches(out, expression, body, bodyStart, StyleRole::CodeComment, 0);
}

StyleSpans SyntaxHighlighter::spans(const Language& language, QStringView text, qsizetype bodyStart,
                                    qsizetype bodyLength)
{
    StyleSpans out;
    appendSpans(out, language, text, bodyStart, bodyLength);
    return out;
}

// Needs no valid JSON: it looks at one character, takes the token that starts there and goes on
// behind it. Every branch moves `i` forward by at least one, so the loop ends on any input, and
// the spans come out ascending without overlap.
void SyntaxHighlighter::appendJsonSpans(StyleSpans& out, QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (QChar::isSpace(c)) {
            ++i;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            // A backslash skips the unit after it. In "a\"b" j goes 1, 2, 4, 5 and stops at the
            // closing quote, giving a span of 6 units. A backslash at the very end takes j past n,
            // which the min() below brings back, so an unclosed string is coloured to the end of
            // the text.
            while (j < n && text[j] != u'"')
                j += text[j] == u'\\' ? 2 : 1;
            j = std::min(j + 1, n); // the closing quote, when there is one
            out.append(StyleSpan{i, j - i, StyleRole::CodeString});
            i = j;
        } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
            qsizetype j = i + 1;
            while (j < n && isJsonNumberPart(text[j].unicode()))
                ++j;
            out.append(StyleSpan{i, j - i, StyleRole::CodeNumber});
            i = j;
        } else if (const qsizetype literal = jsonLiteralLength(text, i)) {
            // No word boundary is asked for: in "nullable" the first four letters are coloured and
            // the others are passed over one by one.
            out.append(StyleSpan{i, literal, StyleRole::CodeKeyword});
            i += literal;
        } else {
            if (c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u':' || c == u',')
                out.append(StyleSpan{i, 1, StyleRole::JsonPunctuation});
            // Anything else, a surrogate half included, stays uncoloured.
            ++i;
        }
    }
}

// Returns `text` itself when there is nothing to repair, without copying, and otherwise a view of
// `storage`. The caller must therefore keep both alive, and `storage` unchanged, while it uses the
// result.
QStringView SyntaxHighlighter::withPairedSurrogates(QStringView text, QString& storage)
{
    // Looks at `text`, never at the copy being repaired, so a replaced unit cannot affect its
    // neighbours. In high, high, low only the first is lone; the other two form a pair.
    const auto isLone = [&](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate())
            return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        if (c.isLowSurrogate())
            return i == 0 || !text[i - 1].isHighSurrogate();
        return false;
    };
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSurrogate() && isLone(i)) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return text;
    storage = text.toString();
    // Everything before `first` has been checked already, so the repair starts there.
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i].isSurrogate() && isLone(i))
            storage[i] = QChar::ReplacementCharacter;
    }
    return storage;
}

StyleSpans SyntaxHighlighter::jsonSpans(QStringView text)
{
    StyleSpans out;
    appendJsonSpans(out, text);
    return out;
}

// Optional token colours fall back to a general colour of the template: without codeKeyword, for
// example, keywords take heading2. Roles that are not code tokens give an invalid QColor, which
// callers can tell by isValid().
QColor SyntaxHighlighter::tokenColor(StyleRole role, const TemplateColors& colors)
{
    switch (role) {
    case StyleRole::CodeKeyword: return nsColorFromHex(colors.codeKeyword.value_or(colors.heading2));
    case StyleRole::CodeNumber: return nsColorFromHex(colors.codeNumber.value_or(colors.accent));
    case StyleRole::CodeFunction: return nsColorFromHex(colors.codeFunction.value_or(colors.heading3));
    case StyleRole::CodeString: return nsColorFromHex(colors.codeString.value_or(colors.link));
    case StyleRole::CodeComment: return nsColorFromHex(colors.comment);
    case StyleRole::JsonPunctuation: {
        QColor color = nsColorFromHex(colors.text);
        // Punctuation has no colour of its own; it is the text colour at 60 % opacity, so it
        // stands back behind the values.
        color.setAlphaF(0.6f);
        return color;
    }
    default: return {};
    }
}
