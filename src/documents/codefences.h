#pragma once

#include <QChar>
#include <QList>
#include <QStringView>
#include <utility>

#include "textrange.h"

// Fenced code blocks of Markdown text. Pure; any thread.
namespace CodeFences {

// A line that opens or closes a fenced code block: up to three blanks, then three or
// more "`" or "~". Gives the fence character and its count; a count of 0 for any other
// line.
std::pair<QChar, qsizetype> fenceOf(QStringView line);

// Whether the line closes the block the given fence opened: the same character, at
// least as many, and nothing else on the line but white space.
bool closes(std::pair<QChar, qsizetype> opening, QStringView line);

// The fenced code blocks that are closed, from the start of the opening fence's line to
// the end of the closing fence's line (without its line break), in text order. Every
// line break ends a line, CR LF one line. A fence that never closes gives no range.
QList<TextRange> closedBlocks(QStringView text);

} // namespace CodeFences
