#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The items of a frontmatter list, read from and written into the text of a block:
// "- item" lines under a key, or "[a, b]" after it. Items are kept as written (quotes
// included), so that an item nobody changed is written back as it was. Only lists of
// plain items count: an item that is itself a map, a list or a block scalar makes the
// value no list here.
namespace FrontmatterList {

// Whether an item, as written, is one plain value: a quoted scalar (optionally followed
// by a comment), or an unquoted one that starts with no indicator and holds no ": ".
// Inside brackets (`flow`) an unquoted item holds no comma, bracket, brace or comment
// either.
bool isPlainItem(QStringView item, bool flow);

// The items of a value written "[a, b]": none when the value is no such list of plain
// items. "[]" gives the empty list.
std::optional<QStringList> flowItems(QStringView value);

// The item after the dash of a "- item" line (the line without its indentation): the
// text after "-" and white space, trimmed; none when the line is no item line.
std::optional<QStringView> blockItem(QStringView unindented);

// An item as it is written: as given when it reads back as the same plain item,
// otherwise in double quotes (backslash and quote escaped). Line breaks become spaces.
QString writtenItem(const QString& item, bool flow);

// "[a, b]" with each item written as writtenItem() does.
QString flowText(const QStringList& items);

// Items of a value typed as one line: the text cut at every comma, each piece trimmed,
// empty pieces dropped.
QStringList itemsOfText(QStringView text);

} // namespace FrontmatterList
