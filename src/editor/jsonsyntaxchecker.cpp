/*
 * Walks a JSON text once from left to right and returns the first syntax error with its UTF-16
 * offset, or nothing when the text is one complete value. Scanner::run() loops over four states,
 * handles the punctuation itself and hands strings, numbers and words to string(), number() and
 * literal(). They share m_pos: a helper starts on the first unit of its token and on success
 * leaves m_pos just behind it. Open containers are kept in a list instead of by recursion, so deep
 * nesting does not use up the call stack.
 */
#include "jsonsyntaxchecker.h"

#include "settings/l10n.h"

#include <QList>

namespace {

bool isWhiteSpace(char16_t c)
{
    // JSON allows just these four; QChar::isSpace() would also take others, such as the no-break
    // space.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isDigit(char16_t c)
{
    // ASCII only: QChar::isDigit() would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

using Problem = JsonSyntaxChecker::Problem;
using Error = JsonSyntaxChecker::Error;

// Good for one run(), since m_pos is not set back. It holds a view, so the text must outlive it.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {
    }

    std::optional<Error> run();

private:
    // The index must lie inside the text; callers make sure of that first.
    char16_t at(qsizetype index) const { return m_text[index].unicode(); }
    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipWhiteSpace()
    {
        while (!atEnd() && isWhiteSpace(at(m_pos)))
            ++m_pos;
    }
    std::optional<Error> string();
    std::optional<Error> number();
    std::optional<Error> literal();

    QStringView m_text;
    qsizetype m_pos = 0;
};

std::optional<Error> Scanner::string()
{
    // Kept because a string that does not end is reported at its opening quote, while the other
    // problems are reported where they occur.
    const qsizetype start = m_pos;
    ++m_pos; // the opening quote
    const qsizetype size = m_text.size();
    while (m_pos < size) {
        const char16_t c = at(m_pos);
        if (c == u'"') {
            ++m_pos;
            return std::nullopt;
        }
        if (c == u'\\') {
            if (m_pos + 1 >= size)
                return Error{start, Problem::unterminatedString};
            // A short escape is skipped as a pair, so an escaped quote does not end the string and
            // an escaped backslash does not start another escape.
            const char16_t escaped = at(m_pos + 1);
            switch (escaped) {
            case u'"':
            case u'\\':
            case u'/':
            case u'b':
            case u'f':
            case u'n':
            case u'r':
            case u't': m_pos += 2; continue;
            case u'u':
                // The four hex digits stand at m_pos + 2 to m_pos + 5. The error points at the
                // backslash, also when the text ends within the escape.
                for (qsizetype i = m_pos + 2; i < m_pos + 6; ++i)
                    if (i >= size || !isHexDigit(at(i)))
                        return Error{m_pos, Problem::invalidUnicodeEscape};
                m_pos += 6;
                continue;
            default: return Error{m_pos, Problem::invalidEscape};
            }
        }
        // Raw tabs and line breaks inside a string are caught here, as JSON wants them escaped.
        if (c < 0x20)
            return Error{m_pos, Problem::controlCharacter};
        // A character beyond U+FFFF is a high surrogate followed by a low one. Both are stepped
        // over together, so the test further down meets only a low one without its partner.
        if (QChar::isHighSurrogate(c)) {
            if (m_pos + 1 >= size || !QChar::isLowSurrogate(at(m_pos + 1)))
                return Error{m_pos, Problem::invalidCharacter};
            m_pos += 2;
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return Error{m_pos, Problem::invalidCharacter};
        ++m_pos;
    }
    return Error{start, Problem::unterminatedString};
}

// run() calls this on a minus or a digit, so the first read is in range. What follows the number
// is left to run(): "12x" succeeds here and gives trailingText at offset 2.
std::optional<Error> Scanner::number()
{
    const qsizetype size = m_text.size();
    if (at(m_pos) == u'-')
        ++m_pos;
    if (m_pos >= size)
        return Error{m_pos, Problem::unexpectedEnd};
    if (at(m_pos) == u'0') {
        // A zero may be followed by a point or an exponent but not a digit: "01" fails at offset
        // 1.
        ++m_pos;
        // No leading zeros.
        if (m_pos < size && isDigit(at(m_pos)))
            return Error{m_pos, Problem::invalidNumber};
    } else if (isDigit(at(m_pos))) {
        while (m_pos < size && isDigit(at(m_pos)))
            ++m_pos;
    } else {
        return Error{m_pos, Problem::invalidNumber};
    }
    if (m_pos < size && at(m_pos) == u'.') {
        ++m_pos;
        // "1." is unexpectedEnd at offset 2, while "1.x" is invalidNumber at the same offset, so a
        // number still being typed is told from a wrong one.
        if (m_pos >= size)
            return Error{m_pos, Problem::unexpectedEnd};
        if (!isDigit(at(m_pos)))
            return Error{m_pos, Problem::invalidNumber};
        while (m_pos < size && isDigit(at(m_pos)))
            ++m_pos;
    }
    if (m_pos < size && (at(m_pos) == u'e' || at(m_pos) == u'E')) {
        ++m_pos;
        // The sign is optional but does not replace the digits: "1e+" is unexpectedEnd at offset
        // 3.
        if (m_pos < size && (at(m_pos) == u'+' || at(m_pos) == u'-'))
            ++m_pos;
        if (m_pos >= size)
            return Error{m_pos, Problem::unexpectedEnd};
        if (!isDigit(at(m_pos)))
            return Error{m_pos, Problem::invalidNumber};
        while (m_pos < size && isDigit(at(m_pos)))
            ++m_pos;
    }
    return std::nullopt;
}

std::optional<Error> Scanner::literal()
{
    // The words begin with different letters, so at most one is compared in full. "tru" is
    // unexpectedEnd at offset 3, "trux" is invalidValue at offset 0, and "truex" passes here,
    // leaving the "x" to run().
    for (const QStringView word : {QStringView(u"true"), QStringView(u"false"), QStringView(u"null")}) {
        if (at(m_pos) != word[0].unicode())
            continue;
        if (m_text.sliced(m_pos).startsWith(word)) {
            m_pos += word.size();
            return std::nullopt;
        }
        // A word cut short by the end of the text.
        if (word.startsWith(m_text.sliced(m_pos)))
            return Error{m_text.size(), Problem::unexpectedEnd};
        break;
    }
    return Error{m_pos, Problem::invalidValue};
}

std::optional<Error> Scanner::run()
{
    // A leading byte order mark is stepped over but still counted, so the text after it starts at
    // offset 1.
    if (!m_text.isEmpty() && at(0) == 0xFEFF)
        m_pos = 1;

    // Only firstKey, entered right after an opening brace, lets the object close without a key.
    // After a comma the state is key, so {"a":1,} gives expectedKey at offset 7.
    enum class State { value, firstKey, key, afterValue };
    QList<char16_t> open; // the containers entered: '{' or '['
    State state = State::value;
    for (;;) {
        // The continue statements below come back here, so a state starts on a unit that is not
        // white space, or at the end.
        skipWhiteSpace();
        switch (state) {
        case State::value: {
            if (atEnd())
                return Error{m_pos, Problem::unexpectedEnd};
            const char16_t c = at(m_pos);
            if (c == u'{') {
                ++m_pos;
                open.append(u'{');
                state = State::firstKey;
                continue;
            }
            if (c == u'[') {
                ++m_pos;
                // An empty array is settled here because the value state takes no closing bracket;
                // in "[1,]" the bracket is therefore invalidValue at offset 3. Otherwise the state
                // stays value, for the first element.
                skipWhiteSpace();
                if (!atEnd() && at(m_pos) == u']') {
                    ++m_pos;
                    state = State::afterValue;
                } else {
                    open.append(u'[');
                }
                continue;
            }
            std::optional<Error> error;
            if (c == u'"')
                error = string();
            else if (c == u'-' || isDigit(c))
                error = number();
            else if (c == u't' || c == u'f' || c == u'n')
                error = literal();
            else
                error = Error{m_pos, Problem::invalidValue};
            if (error)
                return error;
            state = State::afterValue;
            continue;
        }
        case State::firstKey:
            if (!atEnd() && at(m_pos) == u'}') {
                ++m_pos;
                open.removeLast();
                state = State::afterValue;
                continue;
            }
            [[fallthrough]];
        case State::key:
            if (atEnd())
                return Error{m_pos, Problem::unexpectedEnd};
            if (at(m_pos) != u'"')
                return Error{m_pos, Problem::expectedKey};
            if (std::optional<Error> error = string())
                return error;
            skipWhiteSpace();
            if (atEnd())
                return Error{m_pos, Problem::unexpectedEnd};
            if (at(m_pos) != u':')
                return Error{m_pos, Problem::expectedColon};
            ++m_pos;
            state = State::value;
            continue;
        case State::afterValue: {
            // Outside all containers the one top-level value is complete and only the end may
            // follow: "1 2" gives trailingText at offset 2.
            if (open.isEmpty()) {
                if (!atEnd())
                    return Error{m_pos, Problem::trailingText};
                return std::nullopt;
            }
            if (atEnd())
                return Error{m_pos, Problem::unexpectedEnd};
            const char16_t c = at(m_pos);
            const bool inObject = open.last() == u'{';
            if (c == u',') {
                ++m_pos;
                state = inObject ? State::key : State::value;
                continue;
            }
            // Only the bracket of the innermost container closes it: "[1}" gives
            // expectedCommaOrArrayEnd at offset 2. The state stays afterValue, since the closed
            // container is itself a value of the one around it.
            if (c == (inObject ? u'}' : u']')) {
                ++m_pos;
                open.removeLast();
                continue;
            }
            return Error{m_pos, inObject ? Problem::expectedCommaOrObjectEnd : Problem::expectedCommaOrArrayEnd};
        }
        }
    }
}

} // namespace

std::optional<JsonSyntaxChecker::Error> JsonSyntaxChecker::check(QStringView text)
{
    // A fresh Scanner per call shares nothing between calls, which lets the linter check on pool
    // threads.
    return Scanner(text).run();
}

QString JsonSyntaxChecker::describe(Problem problem)
{
    // Without a default label a compiler can warn of an enumerator that has no case; the return
    // below covers a value that matches none.
    switch (problem) {
    case Problem::unexpectedEnd: return L10n::f(QStringLiteral("editor.json.unexpected_end"));
    case Problem::invalidValue: return L10n::f(QStringLiteral("editor.json.invalid_value"));
    case Problem::invalidNumber: return L10n::f(QStringLiteral("editor.json.invalid_number"));
    case Problem::expectedKey: return L10n::f(QStringLiteral("editor.json.expected_key"));
    case Problem::expectedColon: return L10n::f(QStringLiteral("editor.json.expected_colon"));
    case Problem::expectedCommaOrObjectEnd: return L10n::f(QStringLiteral("editor.json.expected_comma_or_object_end"));
    case Problem::expectedCommaOrArrayEnd: return L10n::f(QStringLiteral("editor.json.expected_comma_or_array_end"));
    case Problem::unterminatedString: return L10n::f(QStringLiteral("editor.json.unterminated_string"));
    case Problem::controlCharacter: return L10n::f(QStringLiteral("editor.json.control_character"));
    case Problem::invalidEscape: return L10n::f(QStringLiteral("editor.json.invalid_escape"));
    case Problem::invalidUnicodeEscape: return L10n::f(QStringLiteral("editor.json.invalid_unicode_escape"));
    case Problem::invalidCharacter: return L10n::f(QStringLiteral("editor.json.invalid_character"));
    case Problem::trailingText: return L10n::f(QStringLiteral("editor.json.trailing_text"));
    }
    return L10n::f(QStringLiteral("editor.json.invalid_json"));
}
