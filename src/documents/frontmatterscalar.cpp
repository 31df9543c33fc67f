/*
 * Turns the text after a key's colon into a value with its quoting and comment, and turns a value
 * back into such text. read() chooses a quoted or a plain reading by the first character, and
 * falls back to the raw text when the quoted one does not fit; blockValue() puts together values
 * that stand on the lines below the key. written() goes the other way and asks needsQuotes(),
 * which consults readsAsOtherType() for text properties. In a Reading of trimmed text, `written`
 * followed by `comment` gives that text again, so the value can be replaced and the comment kept.
 */
#include "frontmatterscalar.h"

#include <QRegularExpression>
#include <optional>

#include "foundation/textrules.h"
#include "frontmatter.h"

namespace FrontmatterScalar {

namespace {

bool isBlank(QChar c)
{
    // YAML knows just these two as white space within a line; a no-break space belongs to the
    // value.
    return c == u' ' || c == u'\t';
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    // Negative, so that a wrong character differs from the digit 0.
    return -1;
}

// The double-quoted scalar at the start of the text: its value and where it ends (one
// past the closing quote). None when it is not closed or holds an unknown escape.
std::optional<std::pair<QString, qsizetype>> doubleQuoted(QStringView text)
{
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            return std::pair{value, i + 1};
        if (c != u'\\') {
            value += c;
            continue;
        }
        // A backslash at the very end leaves the scalar unclosed.
        if (++i >= text.size())
            return std::nullopt;
        const QChar e = text[i];
        // Stays 0 for the escapes that one letter completes; x, u and U set how many hexadecimal
        // digits must follow.
        int digits = 0;
        switch (e.unicode()) {
        case u'0': value += QChar(0); break;
        case u'a': value += QChar(0x07); break;
        case u'b': value += QChar(0x08); break;
        case u't':
        case u'\t': value += QChar(u'\t'); break;
        case u'n': value += QChar(u'\n'); break;
        case u'v': value += QChar(0x0B); break;
        case u'f': value += QChar(0x0C); break;
        case u'r': value += QChar(u'\r'); break;
        case u'e': value += QChar(0x1B); break;
        case u' ': value += QChar(u' '); break;
        case u'"': value += QChar(u'"'); break;
        case u'/': value += QChar(u'/'); break;
        case u'\\': value += QChar(u'\\'); break;
        case u'N': value += QChar(0x85); break;
        case u'_': value += QChar(0xA0); break;
        case u'L': value += QChar(0x2028); break;
        case u'P': value += QChar(0x2029); break;
        case u'x': digits = 2; break;
        case u'u': digits = 4; break;
        case u'U': digits = 8; break;
        default: return std::nullopt;
        }
        if (digits == 0)
            continue;
        // i stands on the letter, so i + digits is the index of the last digit, which must lie
        // inside the text.
        if (i + digits >= text.size())
            return std::nullopt;
        // Eight hexadecimal digits just fill the 32 bits, so the sum cannot overflow. For \x41 it
        // is 4 * 16 + 1 = 65, the letter A.
        char32_t code = 0;
        for (int k = 1; k <= digits; ++k) {
            const int d = hexDigit(text[i + k]);
            if (d < 0)
                return std::nullopt;
            code = code * 16 + char32_t(d);
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        value += QString::fromUcs4(&code, 1);
        // Moves to the last digit; the loop's own step goes past it.
        i += digits;
    }
    return std::nullopt;
}

// The single-quoted scalar at the start of the text, as doubleQuoted().
std::optional<std::pair<QString, qsizetype>> singleQuoted(QStringView text)
{
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'\'') {
            value += text[i];
            continue;
        }
        // Two quotes in a row stand for one: 'it''s' gives it's.
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
            value += u'\'';
            ++i;
            continue;
        }
        return std::pair{value, i + 1};
    }
    return std::nullopt;
}

// The comment that the rest of a line after a value is, with the blanks before it; an
// empty rest gives the empty text. None when the rest is something else.
std::optional<QString> commentOf(QStringView rest)
{
    qsizetype i = 0;
    while (i < rest.size() && isBlank(rest[i]))
        ++i;
    if (i == rest.size())
        return QString();
    // The blank is required: in "a"#b the rest is no comment, and read() then shows the whole text
    // as written.
    if (i > 0 && rest[i] == u'#')
        return rest.toString();
    return std::nullopt;
}

Reading plainReading(QStringView raw)
{
    Reading reading;
    // Starts at 1, since a "#" opens a comment only after a blank.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        if (raw[i] != u'#' || !isBlank(raw[i - 1]))
            continue;
        // Steps back over the blanks so that they go to the comment: "a  # b" gives the value "a"
        // and the comment "  # b".
        qsizetype end = i - 1;
        while (end > 0 && isBlank(raw[end - 1]))
            --end;
        reading.value = raw.first(end).toString();
        reading.comment = raw.sliced(end).toString();
        reading.written = reading.value;
        return reading;
    }
    reading.value = raw.toString();
    reading.written = reading.value;
    return reading;
}

bool hasControlCharacter(QStringView value)
{
    for (const QChar c : value) {
        // A tab passes, as it may stand inside a plain or single-quoted value; the other
        // characters here can be written only as escapes of double quotes.
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029
            || u == 0xFEFF)
            return true;
    }
    return false;
}

QString escapedForDoubleQuotes(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // The `continue` goes on with the next character of the loop, so only characters without a
        // short escape reach the code below. The escapes used here are ones doubleQuoted()
        // resolves.
        switch (u) {
        case u'\\': out += u"\\\\"; continue;
        case u'"': out += u"\\\""; continue;
        case u'\t': out += u"\\t"; continue;
        case u'\n': out += u"\\n"; continue;
        case u'\r': out += u"\\r"; continue;
        case 0x85: out += u"\\N"; continue;
        case 0x2028: out += u"\\L"; continue;
        case 0x2029: out += u"\\P"; continue;
        default: break;
        }
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0xFEFF)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

} // namespace

Reading read(QStringView raw)
{
    if (raw.isEmpty())
        return {};
    const QChar first = raw[0];
    if (first == u'"' || first == u'\'') {
        const auto quoted = first == u'"' ? doubleQuoted(raw) : singleQuoted(raw);
        if (quoted) {
            // Both must fit: a closed quoted scalar, and after it nothing but blanks or a comment.
            if (const auto comment = commentOf(raw.sliced(quoted->second))) {
                Reading reading;
                reading.value = quoted->first;
                reading.quoting = first == u'"' ? Quoting::doubled : Quoting::single;
                // The quotes stay here, so that "5" in quotes can be told from the number 5.
                reading.written = raw.first(quoted->second).toString();
                reading.comment = *comment;
                return reading;
            }
        }
        // Not one quoted value: shown as it stands.
        Reading reading;
        // The quoting stays plain, yet written() would put such a value in double quotes because
        // of its leading quote.
        reading.value = raw.toString();
        reading.written = reading.value;
        return reading;
    }
    return plainReading(raw);
}

bool readsAsOtherType(QStringView value)
{
    // Compiled once, at the first call. The words match only in the spellings listed, so "nULL" is
    // not among them.
    static const QRegularExpression words(
        QStringLiteral("^(?:~|null|Null|NULL|true|True|TRUE|false|False|FALSE|yes|Yes|YES|no|No|NO|on|On|ON|off|Off|"
                       "OFF|y|Y|n|N|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN))$"));
    // Integers in the forms YAML knows (binary, octal, hexadecimal, with "_" between
    // digits, sexagesimal) and decimal fractions beginning with the point.
    static const QRegularExpression numbers(
        QStringLiteral("^[-+]?(?:0b[01_]+|0o?[0-7_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\\.[0-9_]*)?|"
                       "[0-9][0-9_]*(?:\\.[0-9_]*)?(?:[eE][-+]?[0-9]+)?|\\.[0-9_]+(?:[eE][-+]?[0-9]+)?)$"));
    // Empty text counts as no other type, in line with needsQuotes().
    if (value.isEmpty())
        return false;
    // The second pattern takes "1_000", "0x1F" and "12:30", the last one as a sexagesimal number.
    return words.match(value).hasMatch() || numbers.match(value).hasMatch()
        || Frontmatter::parsedNumber(value).has_value();
}

bool needsQuotes(QStringView value, bool asText)
{
    if (value.isEmpty())
        return false;
    // Must follow the check for empty text, since front() and back() need a character.
    if (isBlank(value.front()) || isBlank(value.back()) || hasControlCharacter(value))
        return true;
    for (const QChar c : value)
        if (TextRules::isLineBreak(c.unicode()))
            return true;
    static const QString indicators = QStringLiteral("[]{}#&*!|>'\"%@`,");
    const QChar first = value.front();
    if (indicators.contains(first))
        return true;
    // "-5" stays plain; "-" and "- a" would read as a list item.
    if ((first == u'-' || first == u'?' || first == u':') && (value.size() == 1 || isBlank(value[1])))
        return true;
    if (value.back() == u':')
        return true;
    // "a:b" and "a#b" stay plain, while "a: b" would read as a map and "a #b" would lose its end
    // to a comment.
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        if (value[i] == u':' && isBlank(value[i + 1]))
            return true;
        if (isBlank(value[i]) && value[i + 1] == u'#')
            return true;
    }
    // For a property that is not text, 5 or true is written bare on purpose, so that it keeps its
    // type.
    return asText && readsAsOtherType(value);
}

QString written(const QString& value, Quoting quoting, bool asText)
{
    // A case that cannot keep the quoting asked for breaks out of the switch to the double quotes
    // at the end.
    switch (quoting) {
    case Quoting::single:
        // Single quotes know no escape but the doubled quote, so it's becomes 'it''s' and a
        // control character has no way to be written.
        if (!hasControlCharacter(value)) {
            QString doubledQuotes = value;
            doubledQuotes.replace(u'\'', QStringLiteral("''"));
            return u'\'' + doubledQuotes + u'\'';
        }
        break;
    case Quoting::plain:
        if (!needsQuotes(value, asText))
            return value;
        break;
    case Quoting::doubled: break;
    }
    return u'"' + escapedForDoubleQuotes(value) + u'"';
}

std::optional<QString> blockValue(QStringView header, const QList<QStringView>& linesBelow)
{
    if (header.isEmpty() || (header[0] != u'|' && header[0] != u'>'))
        return std::nullopt;
    const bool folded = header[0] == u'>';
    QChar chomping;
    int indentation = 0; // none given
    qsizetype at = 1;
    // Takes at most one sign and one digit, in either order: "|2-" and "|-2" mean the same. A
    // second sign or digit is left in the rest, which then refuses the header.
    for (; at < header.size() && at < 3; ++at) {
        const QChar c = header[at];
        if ((c == u'-' || c == u'+') && chomping.isNull())
            chomping = c;
        else if (c >= u'1' && c <= u'9' && indentation == 0)
            indentation = c.unicode() - u'0';
        else
            break;
    }
    // Nothing but a comment may follow the indicators.
    const QStringView rest = header.sliced(at);
    const QStringView after = rest.trimmed();
    // "| # note" opens a block, "|#note" does not, for want of a blank.
    if (!after.isEmpty() && !(isBlank(rest[0]) && after.startsWith(u'#')))
        return std::nullopt;

    // Tabs are not counted, as YAML indents with spaces alone.
    const auto spacesOf = [](QStringView line) {
        qsizetype n = 0;
        while (n < line.size() && line[n] == u' ')
            ++n;
        return n;
    };
    // When the first line with text is not indented, the indentation stays 0 and the block has no
    // lines.
    if (indentation == 0) {
        for (const QStringView line : linesBelow) {
            const qsizetype spaces = spacesOf(line);
            if (spaces < line.size()) {
                indentation = int(spaces);
                break;
            }
        }
    }
    // The block's lines without their indentation; an empty one for a blank line.
    QList<QStringView> lines;
    if (indentation > 0) {
        for (const QStringView line : linesBelow) {
            const qsizetype spaces = spacesOf(line);
            // A line of spaces longer than the indentation is not blank: its further spaces are
            // text. With indentation 2, four spaces leave a line of two.
            if (spaces == line.size() && spaces <= indentation) {
                lines.append(QStringView());
                continue;
            }
            if (spaces < indentation)
                break;
            lines.append(line.sliced(indentation));
        }
    }
    // Blank lines after the last one with text only count for the chomping.
    qsizetype trailing = 0;
    while (trailing < lines.size() && lines[lines.size() - 1 - trailing].isEmpty())
        ++trailing;
    const qsizetype content = lines.size() - trailing;

    QString value;
    qsizetype blanks = 0;
    bool started = false;
    bool previousFurther = false;
    for (qsizetype i = 0; i < content; ++i) {
        const QStringView line = lines[i];
        // Blank lines are held back until a line with text shows how many breaks they stand for.
        if (line.isEmpty()) {
            ++blanks;
            continue;
        }
        const bool further = isBlank(line[0]);
        // Blank lines before the first text give one break each. Between "a" and "b" with one
        // blank line, a literal block has two breaks and a folded one a single break; with no
        // blank line the folded block has a space.
        if (!started) {
            value += QString(blanks, u'\n');
        } else if (!folded || further || previousFurther) {
            value += QString(blanks + 1, u'\n');
        } else {
            value += blanks > 0 ? QString(blanks, u'\n') : QString(u' ');
        }
        value += line;
        started = true;
        blanks = 0;
        previousFurther = further;
    }
    // For the lines "a" and two blank ones, "|" gives one break at the end, "|-" none and "|+"
    // three.
    if (content > 0 && chomping != u'-')
        value += u'\n';
    if (chomping == u'+')
        value += QString(trailing, u'\n');
    return value;
}

std::optional<QString> blockText(QStringView header, const QList<QStringView>& linesBelow)
{
    std::optional<QString> value = blockValue(header, linesBelow);
    if (value) {
        // Takes off the breaks that "+" kept as well.
        qsizetype end = value->size();
        while (end > 0 && value->at(end - 1) == u'\n')
            --end;
        value->truncate(end);
    }
    return value;
}

} // namespace FrontmatterScalar
