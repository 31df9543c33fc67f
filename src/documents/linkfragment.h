#pragma once

#include <QString>
#include <QStringView>

// Where a link's fragment leads in a note: the part after "#" in [[Note#Heading]] or
// [[Note#^block]].
namespace LinkFragment {

// The place for the caret in text (UTF-16 units): the start of the line of the first
// ATX heading whose text equals the fragment, compared without letter case, without the
// emphasis marks "*" and "_" and with runs of white space as one blank; else the start
// of the block whose "^id" the fragment (after its "^") names: the line that ends with
// " ^id", or the first line of the block above a line that holds "^id" alone (blank
// lines between allowed);
// else 0. Lines in the front matter and in fenced code blocks are neither headings nor
// blocks.
qsizetype locate(QStringView text, QStringView fragment);

// The form in which a heading's text and a fragment are compared.
QString headingKey(QStringView text);

} // namespace LinkFragment
