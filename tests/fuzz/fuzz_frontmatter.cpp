// Feeds arbitrary text to the frontmatter reader and writer, the template detection
// and the wikilink search, and checks what they promise: written values read back,
// nothing outside the edited lines changes, setting or removing a key leaves every
// other key as it was, unwritable keys are refused, and the
// wikilink search agrees with the wikilink pattern. A key holding a nested value is
// never written: setting it is refused and removing it changes nothing.
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "documents/frontmatter.h"
#include "documents/frontmatterscalar.h"
#include "documents/noteidentity.h"
#include "documents/templatedetection.h"
#include "documents/wikilinks.h"
#include "foundation/textrules.h"

namespace {

// Aborting is what makes the fuzzer report the input as a crash and keep it. The promise is
// printed first, as the abort alone would not tell which check failed.
void require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Mirrors what the writer does to a value that must fit on one line. Characters are replaced one
// for one, so CR LF turns into two spaces, not one.
QString withoutLineBreaks(QString text)
{
    for (QChar& c : text)
        if (TextRules::isLineBreak(c.unicode()))
            c = u' ';
    return text;
}

// True for an opening fence even when no closing one follows, which sets it apart from
// hasClosedBlock. first() always has a line to return, since newlineSplit gives one empty line for
// an empty text.
bool startsWithFence(const QString& text)
{
    const QStringView afterMark = Frontmatter::withoutByteOrderMark(text);
    return TextRules::trimmedWhitespaceAndNewlines(TextRules::newlineSplit(afterMark).first()) == u"---";
}

// Two keys are the same property when they agree after trimming, lower-casing and composing, so "
// Title" and "title" match, as do both spellings of an accented letter.
QString keyIdentity(const QString& key)
{
    return TextRules::canonical(TextRules::trimmedWhitespaceAndNewlines(key).toLower());
}

// The map without the key, compared by canonical identity.
Frontmatter::PropertyMap without(Frontmatter::PropertyMap map, const QString& key)
{
    // Both sides go through keyIdentity, so the key may be passed raw, as cut from the text,
    // although the map holds it as parsed.
    map.removeIf([&](Frontmatter::PropertyMap::iterator it) { return keyIdentity(it.key()) == keyIdentity(key); });
    return map;
}

// Whether the text has a block that is closed: only then does removing it shorten it.
bool hasClosedBlock(const QString& text)
{
    return Frontmatter::removeFrontmatter(text).size() < text.size();
}

void checkReading(const QString& text, const Frontmatter::PropertyMap& map)
{
    const QList<DocumentProperty> properties = Frontmatter::parsedProperties(text);
    // Equal sizes alone would let a key be missing while another came twice. The strict order
    // checked further down rules out such repeats.
    require(properties.size() == map.size(), "one typed property per key");
    for (qsizetype i = 0; i < properties.size(); ++i) {
        const DocumentProperty& property = properties[i];
        // A value on its line is the map's value as a person reads it, typed as written.
        const FrontmatterScalar::Reading reading = FrontmatterScalar::read(map.value(property.key()));
        const bool onItsLine = property.form() == DocumentProperty::Form::line;
        // Only a value on its own line is unquoted or otherwise read as a scalar; the other forms
        // carry the map's value unchanged. The type is inferred from the form as written, not from
        // the value as read.
        require(property.value() == (onItsLine ? reading.value : map.value(property.key())),
                "typed properties carry the map's values as read");
        require(Frontmatter::inferPropertyType(property.key(), onItsLine ? reading.written : property.value())
                    == property.type(),
                "typed properties carry the inferred type");
        if (i > 0)
            require(TextRules::compareStandard(properties[i - 1].key(), property.key()) < 0,
                    "typed properties are sorted by key");
        // The result is not looked at; the call is there to run the serializer on whatever the
        // parser produced.
        Frontmatter::serializePropertyValue(property);
    }
    // Holds without a block too: then nothing is removed and the text ends with itself.
    require(text.endsWith(Frontmatter::removeFrontmatter(text)), "removing the block keeps the rest as it is");
}

// Sets the key, reads the result back, then removes the key again. The checks build on each other:
// the early returns deal with refusals, so everything after them may rely on set holding a text.
void checkSetAndRemove(const QString& text, const QString& key, const QString& value)
{
    const auto set = Frontmatter::settingProperty(text, key, value);
    if (!Frontmatter::isWritableKey(key)) {
        require(!set, "unwritable keys are refused");
        return;
    }
    // Only acceptance is compared, not the text written, so the fixed type tags does not have to
    // suit the value.
    const auto typed = Frontmatter::settingProperty(text, DocumentProperty(key, value, DocumentPropertyType::tags));
    require(typed.has_value() == set.has_value(), "typed properties are written as untyped ones are");
    // The key is writable at this point, so the only reason left to refuse it is a nested value,
    // and then removing must give back the same text.
    if (!set) {
        require(Frontmatter::removingProperty(text, key) == text,
                "only keys holding a nested value are refused, and removing leaves them too");
        return;
    }

    // The parsed map is looked up by the trimmed, lower-case key. It is not composed here, unlike
    // in keyIdentity.
    const QString readKey = TextRules::trimmedWhitespaceAndNewlines(key).toLower();
    const Frontmatter::PropertyMap before = Frontmatter::parseFrontmatter(text);
    const Frontmatter::PropertyMap after = Frontmatter::parseFrontmatter(*set);
    require(after.contains(readKey), "a written key reads back");
    // Setting a key that holds a list keeps the list form, where the map's value need not equal
    // the value passed in, so the comparison below is skipped for it.
    bool list = false;
    for (const DocumentProperty& property : Frontmatter::parsedProperties(*set))
        list = list || (property.key() == readKey && property.form() == DocumentProperty::Form::list);
    require(list || after.value(readKey) == TextRules::trimmedWhitespaceAndNewlines(withoutLineBreaks(value)),
            "a written value reads back, unless it went into a list");
    // The key is taken out of both maps, so the check fits a key that was added as well as one
    // whose value was replaced.
    require(without(after, key) == without(before, key), "setting a key leaves every other key as it was");
    if (hasClosedBlock(text)) {
        require(Frontmatter::removeFrontmatter(*set) == Frontmatter::removeFrontmatter(text),
                "setting keeps the body as it is");
    } else {
        // The difference in size is the length of the byte order mark, 0 if there is none. A text
        // with an opening but no closing fence comes here as well, and its fence must stay below
        // the new block.
        const QStringView afterMark = Frontmatter::withoutByteOrderMark(text);
        require(set->startsWith(QStringView(text).first(text.size() - afterMark.size())) && set->endsWith(afterMark),
                "a new block goes after the byte order mark and leaves the text below it as it is");
    }

    const QString removed = Frontmatter::removingProperty(*set, key);
    require(Frontmatter::parseFrontmatter(removed) == without(after, key),
            "removing a key takes that key away and nothing else");
    // With an existing block the old value may have been overwritten, so the original text cannot
    // be expected back. Without one, the block made for the key has to vanish together with it.
    if (!startsWithFence(text))
        require(removed == text, "setting and removing a key of a text without a block restores it");
}

void checkUpdates(const QString& text, const Frontmatter::PropertyMap& map)
{
    const auto same = Frontmatter::updatingFrontmatter(text, map);
    require(same.has_value(), "parsed keys are writable");
    require(*same == text, "writing back the parsed map changes nothing");

    if (!map.isEmpty()) {
        const QString key = map.constBegin().key();
        const auto smaller = Frontmatter::updatingFrontmatter(text, without(map, key));
        // A removal that changes nothing is the sign of a nested value, as the key is known to be
        // in the map.
        const bool nested = Frontmatter::removingProperty(text, key) == text;
        require(smaller.has_value()
                    && (nested ? *smaller == text : Frontmatter::parseFrontmatter(*smaller) == without(map, key)),
                "writing the parsed map minus a key removes that key alone, or nothing when it holds a nested value");
        // smaller can be read here only because the check before it aborts when it is empty.
        require(*smaller == Frontmatter::removingProperty(text, key),
                "writing the parsed map minus a key removes it as removing it does");
    }

    const auto emptied = Frontmatter::updatingFrontmatter(text, {});
    require(emptied.has_value(), "an empty map is always written");
    for (const DocumentProperty& property : Frontmatter::parsedProperties(*emptied))
        require(property.form() == DocumentProperty::Form::nested,
                "an empty map removes every property but those holding a nested value");
}

void checkWikilinks(const QString& text)
{
    // The search runs on texts of all sizes; only the comparison with the pattern is left out for
    // long ones.
    const QList<DocumentLink> links = Wikilinks::wikilinks(text);
    // The pattern search may take quadratic time; compare on texts of moderate size.
    if (text.size() > 4096)
        return;
    qsizetype index = 0;
    auto it = Wikilinks::wikilinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Matches and links are walked in step, so this must come before links is indexed.
        require(index < links.size(), "every match of the pattern is a link");
        const DocumentLink& link = links[index++];
        require(link.range.location == match.capturedStart(0) && link.range.length == match.capturedLength(0),
                "links have the pattern's ranges");
        require(link.target == TextRules::trimmedWhitespaceAndNewlines(match.captured(1)),
                "links have the pattern's targets");
        // A group that took no part in the match starts at -1, while one that matched an empty
        // text has a real position. That keeps an empty fragment apart from a missing one.
        require(link.fragment.has_value() == (match.capturedStart(2) >= 0),
                "links have a fragment exactly with a hash");
        if (link.fragment)
            require(*link.fragment == TextRules::trimmedWhitespaceAndNewlines(match.captured(2)),
                    "links have the pattern's fragments");
        require(link.alias.has_value() == (match.capturedStart(3) >= 0), "links have an alias exactly with a bar");
        if (link.alias)
            require(*link.alias == TextRules::trimmedWhitespaceAndNewlines(match.captured(3)),
                    "links have the pattern's aliases");
    }
    // The loop shows that the matches are links; the count shows that there are no links beyond
    // them.
    require(index == links.size(), "every link is a match of the pattern");
}

void checkTemplates(const QString& text)
{
    // A title cut from the text gives detection a title and a text that are related. The cut
    // counts UTF-16 units and may split a surrogate pair.
    const QString title = text.left(12);
    const auto detected = TemplateDetection::detectTemplateMetadata(text, title);
    const auto snapshot = TemplateDetection::sidebarSnapshot(text, detected);
    require(snapshot.has_value() == detected.has_value(), "a snapshot exactly with a binding");
    require(TemplateDetection::cacheSignature(text, title) != 0, "signatures are not zero");
    NoteIdentity::resolvedNoteID(text, title, QUuid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keeps a run short, as the checks parse the text many times. 65536 bytes still pass.
    if (size > (1 << 16))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const Frontmatter::PropertyMap map = Frontmatter::parseFrontmatter(text);
    checkReading(text, map);

    // Keys and values from the text itself: an existing key, the opening characters
    // (often unwritable: colons, line breaks) and a plain key; the closing characters
    // as the value (line breaks included).
    const QString value = text.right(16);
    // The first key exists only in a map that is not empty. It is the case where a value already
    // there is replaced.
    if (!map.isEmpty())
        checkSetAndRemove(text, map.constBegin().key(), value);
    checkSetAndRemove(text, text.left(8), value);
    checkSetAndRemove(text, QStringLiteral("fuzz"), value);

    checkUpdates(text, map);
    checkWikilinks(text);
    checkTemplates(text);
    return 0;
}
