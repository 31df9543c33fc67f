#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The line rules the workflow extractors share: section headings, bullets, line
// numbers and the case-insensitive containment of heading texts.
namespace WorkflowLines {

struct NumberedLine {
    QString text;
    int lineNumber = 1;
};

// The newline split (every line-break character ends a piece, so CR LF leaves an
// empty piece between), each piece numbered by the editor's line, the line
// enumeration: CR LF counts as one break, and VT and FF, which the enumeration does
// not break at, leave their pieces on the same line. Rows made from these pieces
// jump to the line they come from also in texts with CR LF breaks.
QList<NumberedLine> splitNumbered(QStringView text);

// For a line already trimmed of white space: the heading text when the line starts
// with "## " (two number signs and a space), the rest trimmed again; else nothing.
// "# Title" and "### Title" are no section headings.
std::optional<QString> sectionHeading(QStringView trimmedLine);

// For a line already trimmed of white space: the bullet text when the line starts
// with "- " or "* ", the rest trimmed again; else nothing. Numbered items and items
// marked with "+" are no bullets.
std::optional<QString> bulletText(QStringView trimmedLine);

// The 1-based line number of the line at a 0-based index, saturated at the largest
// int so that a text of more than two billion lines cannot wrap it.
int lineNumber(qsizetype index);

// The text in canonical form, lower-cased by the full Unicode mapping.
QString lowered(QStringView text);

// Whether text contains part, ignoring case by Unicode case folding, the same in
// every locale (a Turkish locale would otherwise not find "i" in "KEY ACTIVITIES"),
// both compared in canonical form.
bool containsIgnoringCase(QStringView text, QStringView part);

} // namespace WorkflowLines
