#include "frontmatter.h"

#include <QSet>
#include <algorithm>
#include <locale.h>
#include <stdlib.h> // strtod_l

#include "foundation/textrules.h"
#include "frontmatterlist.h"
#include "frontmatterscalar.h"

namespace Frontmatter {

namespace {

// One line of the text and the line break that ends it. Every line-break character
// ends a line, CR LF counting as one break; a text ending with a break ends with an
// empty line. Lines are those of the reading rules: the empty line the newline split
// puts between CR and LF can be neither a fence nor a property line, so leaving it out
// changes nothing.
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype breakLength = 0;

    qsizetype end() const { return start + length; }
    qsizetype next() const { return start + length + breakLength; }
};

// The line that starts at `start` (which must not lie beyond the end of the text).
Line lineAt(QStringView text, qsizetype start)
{
    const qsizetype n = text.size();
    for (qsizetype i = start; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (TextRules::isLineBreak(c))
            return {start, i - start, (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1};
    }
    return {start, n - start, 0};
}

QStringView trimmedView(QStringView text)
{
    // Every member of the trimming set lies in the Basic Multilingual Plane.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && TextRules::isWhitespaceOrLineBreak(text[begin].unicode()))
        ++begin;
    while (end > begin && TextRules::isWhitespaceOrLineBreak(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

bool isFence(QStringView line)
{
    return trimmedView(line) == u"---";
}

bool isBlank(QStringView line)
{
    return trimmedView(line).isEmpty();
}

qsizetype indentationOf(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && TextRules::isWhitespace(line[n].unicode()))
        ++n;
    return n;
}

struct PropertyLine {
    QString key;
    QString value;
};

std::optional<PropertyLine> propertyLine(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QString key = trimmedView(line.left(colon)).toString().toLower();
    if (key.isEmpty())
        return std::nullopt;
    return PropertyLine{std::move(key), trimmedView(line.mid(colon + 1)).toString()};
}

// Keys are equal when their lower-case forms are canonically equivalent.
QString keyIdentity(QStringView key)
{
    return TextRules::canonical(trimmedView(key).toString().toLower());
}

QStringView lineText(QStringView text, const Line& line)
{
    return text.mid(line.start, line.length);
}

// Where the block of a text lies: line 0 is the opening fence, lines 1 to closing - 1
// the block, line `closing` the closing fence. Lines start after a leading byte order
// mark, which stays where it is. Only the lines up to the one after the closing fence
// are cut; without a closing fence, all of them. A block that is never closed is no
// block, for reading as for writing: taking it for one would make every later line of
// the document a property line, and its removal would take the document with it.
struct Layout {
    qsizetype byteOrderMark = 0;
    QList<Line> lines;
    bool opened = false;
    qsizetype closing = -1;

    bool hasClosedBlock() const { return closing > 0; }
};

Layout layoutOf(QStringView text)
{
    Layout layout;
    layout.byteOrderMark = text.size() - withoutByteOrderMark(text).size();
    layout.lines.append(lineAt(text, layout.byteOrderMark));
    layout.opened = isFence(lineText(text, layout.lines[0]));
    if (!layout.opened)
        return layout;
    while (layout.lines.last().breakLength > 0) {
        layout.lines.append(lineAt(text, layout.lines.last().next()));
        if (layout.hasClosedBlock())
            break; // the line after the closing fence is cut too
        if (isFence(lineText(text, layout.lines.last())))
            layout.closing = layout.lines.size() - 1;
    }
    return layout;
}

// A "- item" line: a dash at the start of the line that stands alone or is followed by
// white space.
bool isListItem(QStringView line)
{
    if (line.isEmpty() || line[0] != u'-')
        return false;
    return line.size() == 1 || TextRules::isWhitespace(line[1].unicode());
}

// The lines of one key: its key line and the lines after it that belong to its value.
// Blank lines between them belong to it too, and so do comments between them (a
// comment at the start of a line only between list items); those after them do not.
struct Entry {
    QString key; // lower-case, as read
    QString value; // as read from the key line
    qsizetype first = 0;
    qsizetype last = 0;
};

// The keys of the block and their lines, in text order: the one reading of the block
// that both reading and writing use. A key line is a property line that starts at
// the start of its line and is neither a "- item" line nor a comment. The lines after
// it that are indented, or are "- item" lines, belong to its value; every other line
// belongs to no key.
// Keys stand at the start of their line, not at the indentation of some other line,
// so that no edit can turn a line of no key into a key or take a key away.
QList<Entry> entriesOf(QStringView text, const Layout& layout)
{
    QList<Entry> entries;
    if (!layout.hasClosedBlock())
        return entries;
    for (qsizetype i = 1; i < layout.closing; ++i) {
        const QStringView line = lineText(text, layout.lines[i]);
        // A "#" line is a comment, whatever colon it holds.
        if (indentationOf(line) > 0 || isListItem(line) || line.startsWith(u'#'))
            continue;
        auto property = propertyLine(line);
        if (!property)
            continue;
        qsizetype last = i;
        // A comment at the start of a line ends the value, unless it stands between two
        // "- item" lines: a list goes on after it.
        bool afterComment = false;
        bool lastIsItem = false;
        for (qsizetype j = i + 1; j < layout.closing; ++j) {
            const QStringView next = lineText(text, layout.lines[j]);
            if (isBlank(next))
                continue;
            if (next.startsWith(u'#')) {
                afterComment = true;
                continue;
            }
            if (indentationOf(next) == 0 && !isListItem(next))
                break;
            const bool isItem = FrontmatterList::blockItem(next.sliced(indentationOf(next))).has_value();
            if (afterComment && !(lastIsItem && isItem))
                break;
            last = j;
            lastIsItem = isItem;
            afterComment = false;
        }
        entries.append({std::move(property->key), std::move(property->value), i, last});
        i = last;
    }
    return entries;
}

QList<Entry> entriesOf(QStringView text, const Layout& layout, const QString& identity)
{
    QList<Entry> entries = entriesOf(text, layout);
    entries.removeIf([&](const Entry& entry) { return TextRules::canonical(entry.key) != identity; });
    return entries;
}

using Form = DocumentProperty::Form;

// How one key's value stands in the block (see DocumentProperty::Form).
struct Shape {
    Form form = Form::line;
    // A list of "- item" lines (not "[a, b]").
    bool block = false;
    // The list's items as written, or the lines of a nested value.
    QStringList items;
    // A block list: the line of each item, and what stands before the first item on
    // its line (indentation, dash and white space), which new item lines copy.
    QList<qsizetype> itemLines;
    QString itemPrefix;
};

// A value is a list when its key line holds "[a, b]" of plain items and nothing but
// comments stands under it, or when its key line holds nothing and every line under it
// is a "- item" line of one indentation with a plain item (comments and blank lines may
// stand between them). Any other line under a key makes the value nested; a key with
// only comments under it has its value on its line, unless that value opens a block
// scalar, which is nested whatever stands under it.
Shape shapeOf(QStringView text, const Layout& layout, const Entry& entry)
{
    Shape shape;
    // A block scalar ("|", ">-" ...) holds the lines under it, "#" lines included, or
    // nothing at all; its header is no value of its own.
    const bool blockScalar = FrontmatterScalar::blockValue(entry.value, {}).has_value();
    bool onlyComments = !blockScalar;
    bool listed = entry.value.isEmpty();
    qsizetype itemIndentation = -1;
    for (qsizetype j = entry.first + 1; j <= entry.last; ++j) {
        const QStringView line = lineText(text, layout.lines[j]);
        if (isBlank(line))
            continue;
        const qsizetype indentation = indentationOf(line);
        const QStringView rest = line.sliced(indentation);
        if (rest.startsWith(u'#'))
            continue;
        onlyComments = false;
        if (!listed)
            break;
        const auto item = FrontmatterList::blockItem(rest);
        if (!item || !FrontmatterList::isPlainItem(*item, false)
            || (itemIndentation >= 0 && indentation != itemIndentation)) {
            listed = false;
            break;
        }
        if (itemIndentation < 0) {
            itemIndentation = indentation;
            shape.itemPrefix = line.first(item->data() - line.data()).toString();
        }
        shape.items.append(item->toString());
        shape.itemLines.append(j);
    }
    if (onlyComments) {
        shape.items.clear();
        shape.itemLines.clear();
        if (auto items = FrontmatterList::flowItems(entry.value)) {
            shape.form = Form::list;
            shape.items = std::move(*items);
        }
        return shape;
    }
    if (listed) {
        shape.form = Form::list;
        shape.block = true;
        return shape;
    }
    // Nested: its lines, less the indentation they share, for showing.
    shape = Shape{Form::nested};
    qsizetype common = -1;
    for (qsizetype j = entry.first + 1; j <= entry.last; ++j) {
        const QStringView line = lineText(text, layout.lines[j]);
        if (!isBlank(line))
            common = common < 0 ? indentationOf(line) : std::min(common, indentationOf(line));
    }
    for (qsizetype j = entry.first + 1; j <= entry.last; ++j) {
        const QStringView line = lineText(text, layout.lines[j]);
        if (isBlank(line)) {
            shape.items.append(QString());
            continue;
        }
        qsizetype end = line.size();
        while (end > common && TextRules::isWhitespace(line[end - 1].unicode()))
            --end;
        shape.items.append(line.sliced(common, end - common).toString());
    }
    return shape;
}

bool anyNested(QStringView text, const Layout& layout, const QList<Entry>& entries)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const Entry& entry) { return shapeOf(text, layout, entry).form == Form::nested; });
}

// The line break new lines take: the text's first line break (LF when it has none).
// Vertical tab and form feed end lines when reading but are not written as breaks.
QString lineBreakOf(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r')
            return (i + 1 < text.size() && text[i + 1] == u'\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
        if (c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029)
            return QString(QChar(c));
    }
    return QStringLiteral("\n");
}

QString withoutLineBreaks(const QString& value)
{
    QString result = value;
    for (QChar& c : result)
        if (TextRules::isLineBreak(c.unicode()))
            c = u' ';
    return result;
}

QString propertyLineText(const QString& key, const QString& value)
{
    return trimmedView(key).toString() + QStringLiteral(": ") + withoutLineBreaks(value);
}

// Sets a key whose line is already made; the key has been checked.
QString setting(QStringView text, const QString& key, const QString& newLine)
{
    const Layout layout = layoutOf(text);
    const QString lineBreak = lineBreakOf(text);
    QString result = text.toString();

    if (!layout.hasClosedBlock()) {
        // The new block goes after the byte order mark, which stays the first character.
        QString block = QStringLiteral("---") + lineBreak + newLine + lineBreak + QStringLiteral("---") + lineBreak;
        if (text.size() > layout.byteOrderMark)
            block += lineBreak;
        return result.insert(layout.byteOrderMark, block);
    }

    const QList<Entry> entries = entriesOf(text, layout, keyIdentity(key));
    if (entries.isEmpty())
        return result.insert(layout.lines[layout.closing].start, newLine + lineBreak);

    // Later occurrences go (working from the end keeps the earlier offsets valid); the
    // first takes the new line in place of its key line, and of the list under it when
    // it holds one (comments under a key keep their place). Callers leave nested values
    // alone before they get here.
    for (qsizetype k = entries.size() - 1; k > 0; --k) {
        const qsizetype from = layout.lines[entries[k].first].start;
        result.remove(from, layout.lines[entries[k].last].next() - from);
    }
    const Entry& first = entries[0];
    const bool keyLineOnly = !shapeOf(text, layout, first).block;
    const qsizetype from = layout.lines[first.first].start;
    result.replace(from, layout.lines[keyLineOnly ? first.first : first.last].end() - from, newLine);
    return result;
}

// Writes the items into a block list, changing only the item lines that differ: the
// items the old and the new list begin and end with stay on their lines; the old
// items between go (each line by itself, so that comments between them stay) and the
// new ones take the place of the first of them, in lines like the list's first item.
// With no items left the key line says "[]", which keeps the value a list.
QString settingBlockItems(QStringView text, const Layout& layout, const Entry& entry, const Shape& shape,
                          const QString& key, const QStringList& items)
{
    const QStringList& old = shape.items;
    qsizetype head = 0;
    while (head < old.size() && head < items.size() && old[head] == items[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < items.size() - head
           && old[old.size() - 1 - tail] == items[items.size() - 1 - tail])
        ++tail;

    const QString lineBreak = lineBreakOf(text);
    QString inserted;
    for (qsizetype i = head; i < items.size() - tail; ++i)
        inserted += shape.itemPrefix + FrontmatterList::writtenItem(items[i], false) + lineBreak;
    const qsizetype at =
        head < old.size() ? layout.lines[shape.itemLines[head]].start : layout.lines[shape.itemLines.last()].next();

    QString result = text.toString();
    for (qsizetype i = old.size() - tail - 1; i >= head; --i) {
        const Line& line = layout.lines[shape.itemLines[i]];
        result.remove(line.start, line.next() - line.start);
    }
    result.insert(at, inserted);
    if (items.isEmpty()) {
        const Line& keyLine = layout.lines[entry.first];
        result.replace(keyLine.start, keyLine.length, propertyLineText(key, QStringLiteral("[]")));
    }
    return result;
}

// The items of a value written as one text: those of "[a, b]", else the text cut at its
// commas.
QStringList itemsOfValue(const QString& value)
{
    if (auto items = FrontmatterList::flowItems(withoutLineBreaks(value)))
        return *items;
    return FrontmatterList::itemsOfText(withoutLineBreaks(value));
}

// How a value read by a person is written on its key's line (see FrontmatterScalar).
struct ScalarWrite {
    // The quoting asked for; none keeps the line's own.
    std::optional<DocumentProperty::Quoting> quoting;
    // The property is text: words YAML reads as another type are quoted.
    bool asText = false;
    // Plain values may be quoted where they need it (not a flow collection written as
    // it stands).
    bool mayQuote = true;
};

// The key's line for a value as a person reads it: quoted as asked or as the line
// quotes its value now, and followed by the line's comment.
QString scalarLineText(const QString& key, const QString& value, const ScalarWrite& how, const Entry* current)
{
    const FrontmatterScalar::Reading now = current ? FrontmatterScalar::read(current->value)
                                                   : FrontmatterScalar::Reading{};
    const DocumentProperty::Quoting quoting = how.quoting.value_or(now.quoting);
    QString scalar = quoting == DocumentProperty::Quoting::plain && !how.mayQuote
        ? value
        : FrontmatterScalar::written(value, quoting, how.asText);
    // An empty value before a comment: the comment must not read as the value.
    if (scalar.isEmpty() && !now.comment.isEmpty())
        scalar = QStringLiteral("\"\"");
    return trimmedView(key).toString() + QStringLiteral(": ") + scalar + now.comment;
}

// Sets a writable key: to the value on its line, or, when the key holds a list, to
// the items (`items` when given, else those of the value) written as that list. Nothing
// when an occurrence of the key holds a nested value. With `scalar`, the value is one a
// person reads (see scalarLineText()); without, it is written as it stands.
std::optional<QString> writing(QStringView text, const QString& key, const QString& value,
                               const std::optional<QStringList>& items,
                               const std::optional<ScalarWrite>& scalar = std::nullopt)
{
    const Layout layout = layoutOf(text);
    const QList<Entry> entries = entriesOf(text, layout, keyIdentity(key));
    if (anyNested(text, layout, entries))
        return std::nullopt;
    const std::optional<Shape> shape =
        entries.isEmpty() ? std::nullopt : std::optional<Shape>(shapeOf(text, layout, entries.last()));
    if (!items && (!shape || shape->form != Form::list)) {
        if (scalar)
            return setting(text, key,
                           scalarLineText(key, withoutLineBreaks(value), *scalar,
                                          entries.isEmpty() ? nullptr : &entries.last()));
        return setting(text, key, propertyLineText(key, value));
    }
    const QStringList written = items ? *items : itemsOfValue(value);
    if (shape && shape->block)
        return settingBlockItems(text, layout, entries.last(), *shape, key, written);
    return setting(text, key, propertyLineText(key, FrontmatterList::flowText(written)));
}

// Takes away a closed block that holds blank lines only, with the empty line after it,
// unless what follows would then be read as a block of its own.
QString droppingEmptyBlock(const QString& text)
{
    const Layout layout = layoutOf(text);
    if (!layout.hasClosedBlock())
        return text;
    for (qsizetype i = 1; i < layout.closing; ++i)
        if (!isBlank(lineText(text, layout.lines[i])))
            return text;
    const Line& closing = layout.lines[layout.closing];
    qsizetype end = closing.next();
    if (closing.breakLength > 0 && layout.closing + 1 < layout.lines.size()) {
        const Line& after = layout.lines[layout.closing + 1];
        if (after.length == 0 && after.breakLength > 0)
            end = after.next();
    }
    const QString rest = text.first(layout.byteOrderMark) + text.mid(end);
    if (layoutOf(rest).opened)
        return text;
    return rest;
}

QStringList keysInOrder(const PropertyMap& map)
{
    QStringList keys = map.keys();
    TextRules::sortStandard(keys);
    return keys;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int number(QStringView digits)
{
    int n = 0;
    for (const QChar c : digits)
        n = n * 10 + (c.unicode() - u'0');
    return n;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

PropertyMap parseFrontmatter(QStringView text)
{
    PropertyMap map;
    // Keys spelled differently but canonically equal are one key: the later line wins,
    // with its own spelling.
    QHash<QString, QString> spellings;
    for (Entry& entry : entriesOf(text, layoutOf(text))) {
        QString& spelling = spellings[TextRules::canonical(entry.key)];
        if (!spelling.isNull() && spelling != entry.key)
            map.remove(spelling);
        spelling = entry.key;
        map.insert(std::move(entry.key), std::move(entry.value));
    }
    return map;
}

QString namedValue(QStringView text, const QString& key)
{
    const Layout layout = layoutOf(text);
    const QList<Entry> entries = entriesOf(text, layout, keyIdentity(key));
    if (entries.isEmpty())
        return QString();
    const Entry& entry = entries.last();
    if (entry.value.startsWith(u'|') || entry.value.startsWith(u'>')) {
        QList<QStringView> below;
        for (qsizetype j = entry.first + 1; j <= entry.last; ++j)
            below.append(lineText(text, layout.lines[j]));
        if (std::optional<QString> block = FrontmatterScalar::blockText(entry.value, below))
            return *block;
    }
    return entry.value;
}

QStringView withoutByteOrderMark(QStringView text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
}

QList<DocumentProperty> parsedProperties(QStringView text)
{
    const Layout layout = layoutOf(text);
    const QList<Entry> entries = entriesOf(text, layout);
    // The occurrence that is read is the last one of each key.
    QHash<QString, qsizetype> lastOccurrence;
    for (qsizetype i = 0; i < entries.size(); ++i)
        lastOccurrence.insert(TextRules::canonical(entries[i].key), i);
    const PropertyMap map = parseFrontmatter(text);
    QList<DocumentProperty> properties;
    properties.reserve(map.size());
    for (const QString& key : keysInOrder(map)) {
        const QString& value = map[key];
        const Shape shape = shapeOf(text, layout, entries[lastOccurrence.value(TextRules::canonical(key))]);
        if (shape.form != Form::line) {
            properties.append(DocumentProperty(key, value, inferPropertyType(key, value), shape.form, shape.items));
            continue;
        }
        // A value on its line as a person reads it, typed as it is written.
        const FrontmatterScalar::Reading reading = FrontmatterScalar::read(value);
        DocumentProperty property(key, reading.value, inferPropertyType(key, reading.written));
        if (reading.quoting != DocumentProperty::Quoting::plain)
            property.setQuoting(reading.quoting);
        properties.append(std::move(property));
    }
    return properties;
}

qsizetype readExtent(QStringView text)
{
    const Layout layout = layoutOf(text);
    const Line& last = layout.lines.last();
    if (last.breakLength == 0 || (layout.opened && !layout.hasClosedBlock()))
        return -1;
    return last.next();
}

DocumentPropertyType inferPropertyType(QStringView key, QStringView rawValue)
{
    const QString lowerKey = key.toString().toLower();
    if (lowerKey == u"tags" || lowerKey.endsWith(u"_tags"))
        return DocumentPropertyType::tags;
    const QStringView v = trimmedView(rawValue);
    if (v.contains(u','))
        return DocumentPropertyType::tags;
    if (v == u"true" || v == u"false")
        return DocumentPropertyType::checkbox;
    if (parsedNumber(v))
        return DocumentPropertyType::number;
    if (isInternetDateTime(v))
        return DocumentPropertyType::date;
    if (v.startsWith(u'[') && v.endsWith(u']'))
        return DocumentPropertyType::list;
    return DocumentPropertyType::text;
}

std::optional<double> parsedNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // The C locale reads ASCII only; a NUL would end the text early.
        if (c.unicode() == 0 || c.unicode() > 0x7f)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    // strtod skips leading white space; a number here starts at once.
    const char first = bytes.front();
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

bool isInternetDateTime(QStringView text)
{
    // 2024-05-01T09:30:00Z or 2024-05-01T09:30:00+02:00
    if (text.size() != 20 && text.size() != 25)
        return false;
    const auto at = [&](qsizetype i, char16_t c) { return text[i] == c; };
    if (!at(4, u'-') || !at(7, u'-') || !at(10, u'T') || !at(13, u':') || !at(16, u':'))
        return false;
    for (const auto& [from, length] : {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}})
        if (!isDigits(text.mid(from, length)))
            return false;
    const int year = number(text.mid(0, 4));
    const int month = number(text.mid(5, 2));
    const int day = number(text.mid(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    if (number(text.mid(11, 2)) > 23 || number(text.mid(14, 2)) > 59 || number(text.mid(17, 2)) > 59)
        return false;
    if (text.size() == 20)
        return at(19, u'Z');
    if (!(at(19, u'+') || at(19, u'-')) || !at(22, u':') || !isDigits(text.mid(20, 2)) || !isDigits(text.mid(23, 2)))
        return false;
    return number(text.mid(20, 2)) <= 23 && number(text.mid(23, 2)) <= 59;
}

QString serializePropertyValue(const DocumentProperty& property)
{
    switch (property.type()) {
    case DocumentPropertyType::checkbox:
        return property.value().toLower() == u"true" ? QStringLiteral("true") : QStringLiteral("false");
    case DocumentPropertyType::tags: {
        QStringList pieces;
        for (const QStringView piece : QStringView(property.value()).split(u',')) {
            const QStringView trimmed = trimmedView(piece);
            if (!trimmed.isEmpty())
                pieces.append(trimmed.toString());
        }
        return pieces.join(u", ");
    }
    case DocumentPropertyType::text:
    case DocumentPropertyType::list:
    case DocumentPropertyType::number:
    case DocumentPropertyType::date: break;
    }
    return property.value();
}

QString removeFrontmatter(QStringView text)
{
    const Layout layout = layoutOf(text);
    if (!layout.hasClosedBlock())
        return text.toString();
    return text.mid(layout.lines[layout.closing].next()).toString();
}

bool isWritableKey(QStringView key)
{
    const QStringView trimmed = trimmedView(key);
    // A key written as "- x: ..." would read as an item of the list above it, and one
    // written as "#x: ..." as a comment.
    if (trimmed.isEmpty() || isListItem(trimmed.toString() + u':') || trimmed.startsWith(u'#'))
        return false;
    for (const QChar c : key)
        if (c == u':' || TextRules::isLineBreak(c.unicode()))
            return false;
    return true;
}

std::optional<QString> settingProperty(QStringView text, const QString& key, const QString& value)
{
    if (!isWritableKey(key))
        return std::nullopt;
    return writing(text, key, value, std::nullopt);
}

std::optional<QString> settingProperty(QStringView text, const DocumentProperty& property)
{
    if (!isWritableKey(property.key()))
        return std::nullopt;
    switch (property.form()) {
    case DocumentProperty::Form::line: break;
    case DocumentProperty::Form::list: return writing(text, property.key(), QString(), property.items());
    case DocumentProperty::Form::nested: return std::nullopt;
    }
    const ScalarWrite how{property.quoting(), property.type() == DocumentPropertyType::text,
                          property.type() != DocumentPropertyType::list};
    return writing(text, property.key(), serializePropertyValue(property), std::nullopt, how);
}

QString removingProperty(QStringView text, QStringView key)
{
    const Layout layout = layoutOf(text);
    const QList<Entry> entries = entriesOf(text, layout, keyIdentity(key));
    if (entries.isEmpty() || anyNested(text, layout, entries))
        return text.toString();
    QString result = text.toString();
    for (qsizetype k = entries.size() - 1; k >= 0; --k) {
        const qsizetype from = layout.lines[entries[k].first].start;
        result.remove(from, layout.lines[entries[k].last].next() - from);
    }
    return droppingEmptyBlock(result);
}

std::optional<QString> updatingFrontmatter(QStringView text, const PropertyMap& properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        if (!isWritableKey(it.key()))
            return std::nullopt;

    const Layout layout = layoutOf(text);
    // What the block holds now, by key identity.
    QHash<QString, QString> current;
    for (const Entry& entry : entriesOf(text, layout))
        current.insert(TextRules::canonical(entry.key), entry.value);

    QString result = text.toString();
    QSet<QString> wanted;
    for (const QString& key : keysInOrder(properties)) {
        const QString identity = keyIdentity(key);
        wanted.insert(identity);
        const QString value = withoutLineBreaks(properties[key]);
        const auto existing = current.constFind(identity);
        if (existing != current.cend() && *existing == trimmedView(value))
            continue;
        // A nested value stays as it is.
        if (auto written = writing(result, key, value, std::nullopt))
            result = std::move(*written);
    }
    QStringList unwanted;
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        if (!wanted.contains(it.key()))
            unwanted.append(it.key());
    TextRules::sortStandard(unwanted);
    for (const QString& identity : unwanted)
        result = removingProperty(result, identity);
    return result;
}

} // namespace Frontmatter
