#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A strict check of JSON text (RFC 8259) that finds the first error and where it is.
//
// Any value may stand at the top level, a bare string, number, true, false or null
// included; white space is space, tab, line feed and carriage return; a byte-order
// mark at the very start is ignored. Strings take no unescaped control characters and
// no unpaired surrogates, escapes are the eight of the grammar and \u with four hex
// digits. Nesting is checked without recursion, so no depth exhausts the stack.
// Nothing is built: only the syntax is checked.
class JsonSyntaxChecker {
public:
    enum class Problem {
        unexpectedEnd, // the text ends before the value does
        invalidValue, // no value can start here
        invalidNumber, // a malformed number
        expectedKey, // an object member must start with a string key
        expectedColon, // a key must be followed by ':'
        expectedCommaOrObjectEnd, // after a member: ',' or '}'
        expectedCommaOrArrayEnd, // after an element: ',' or ']'
        unterminatedString, // the text ends inside a string (offset: its opening quote)
        controlCharacter, // an unescaped control character inside a string
        invalidEscape, // a backslash not followed by a valid escape
        invalidUnicodeEscape, // \u not followed by four hex digits
        invalidCharacter, // an unpaired surrogate inside a string
        trailingText, // something follows the complete value
    };

    struct Error {
        // UTF-16 offset in the text where the error lies.
        qsizetype offset = 0;
        Problem problem = Problem::invalidValue;

        bool operator==(const Error&) const = default;
    };

    // The first error of the text, or none when it is JSON.
    static std::optional<Error> check(QStringView text);
    // A description of a problem in the interface language, without position.
    static QString describe(Problem problem);
};
