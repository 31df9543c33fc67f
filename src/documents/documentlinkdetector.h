#pragma once

#include <QList>
#include <QStringView>
#include <optional>

// Finds web and e-mail addresses in plain text, as a desktop's link recogniser does:
//
// - a scheme followed by "://" and at least one address character ("https://a.org",
//   "ftp://files.example.net/x", "file:///tmp/a"), and "mailto:" followed by an
//   e-mail address and an optional "?" query;
// - "www." followed by a domain ("www.example.de/path");
// - a bare domain whose last label is a well-known top-level domain ("example.com",
//   "docs.qt.io/qt-6/"), with an optional port and path;
// - an e-mail address ("ada@example.org").
//
// A link starts only where a word starts: never right after a letter, digit or mark,
// an underscore that follows one, or one of "-", ".", "@", "/", "\", "+", "%"; a bare
// domain or e-mail address may not run on into a word. A link leaves out trailing
// punctuation (". , : ; ! ? ' * _ ~") and a closing ")" or "]" that it did not open,
// so a link in parentheses or at the end of a sentence ends where the address ends,
// while "https://en.wikipedia.org/wiki/Go_(game)" keeps its parentheses.
//
// Offsets and lengths are in UTF-16 units. Matches do not overlap and come left to
// right. Pure functions, safe on any thread; the time taken grows linearly with the text.
class DocumentLinkDetector {
public:
    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Match&) const = default;
    };

    static QList<Match> matches(QStringView text);
    static qsizetype count(QStringView text);
    // The first link that starts at or after from.
    static std::optional<Match> nextMatch(QStringView text, qsizetype from);
};
