#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

// One link of a document, as the links list shows it. Location and length are in
// UTF-16 units of the text and cover the whole link as written.
struct DocumentLinkItem {
    enum class Kind { markdown, wikilink, autolink };

    QUuid id;
    QString label;
    QString target;
    Kind kind = Kind::markdown;
    qsizetype location = 0;
    qsizetype length = 0;
};

namespace DocumentLinks {

// Every link of the text, by location: Markdown links "[label](target)" (an image's
// "[alt](src)" included, from its "["), wikilinks "[[target|alias]]" (links to a heading
// or block, "[[target#heading]]", "[[#heading]]", included, their target with "#" and
// the fragment) and bare web and mail addresses. A bare address that starts
// inside a Markdown link is that link's; one inside a wikilink is listed as well. At
// equal locations Markdown links come first, then wikilinks, then bare addresses.
QList<DocumentLinkItem> collectLinks(QStringView text);

// The number of links collectLinks() gives, found without making any of them (no
// labels, no targets): what the status bar counts over a whole note.
qsizetype countLinks(QStringView text);

// The line a jump-to-line input asks for: the input trimmed of white space and line
// breaks, an optional "+" or "-" and decimal digits only, within the integer range and
// above 0 ("12", " +12 ", "0012"); none otherwise ("0", "-3", "12a", "").
std::optional<int> jumpLine(const QString& input);

} // namespace DocumentLinks
