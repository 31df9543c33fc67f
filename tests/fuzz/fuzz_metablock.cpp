// Feeds arbitrary bytes, read as UTF-8 with replacement, to the meta block reader and
// to the rebuild of a document's block, and checks that only blocks and the gap before
// the new block change: every other character of the text survives in place.

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "documents/metaendblock.h"
#include "documents/metaendblockaggregator.h"
#include "documents/metaendblockreplacer.h"
#include "documents/metaendblockserializer.h"
#include "foundation/textrules.h"

namespace {

void check(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

bool hasLineBreak(QStringView text)
{
    for (const QChar c : text)
        if (TextRules::isLineBreak(c.unicode()))
            return true;
    return false;
}

bool onlySpacesAndTabs(QStringView text)
{
    for (const QChar c : text)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

QStringView withoutLeadingSpacesAndTabs(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    return text.sliced(i);
}

// The length of the line break at the position: 2 for CR LF, 1 for any other, else 0.
qsizetype breakAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size() || !TextRules::isLineBreak(text[i].unicode()))
        return 0;
    return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

// Whether the text is a block on lines of its own: the opening line (blanks after
// "<!--" and after the marker, the marker in any letter case), lines that neither open a
// comment nor begin with "-->", and the closing "-->" (indented or not), lines ending
// with LF, CR LF or CR.
bool isBlock(QStringView block)
{
    QList<QStringView> lines;
    for (QStringView rest = block;;) {
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
            ++end;
        lines.append(rest.first(end));
        if (end == rest.size())
            break;
        const qsizetype breakLength = rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n' ? 2 : 1;
        rest = rest.sliced(end + breakLength);
    }
    if (lines.size() < 2)
        return false;
    QStringView opening = withoutLeadingSpacesAndTabs(lines.first());
    if (!opening.startsWith(u"<!--"))
        return false;
    opening = opening.sliced(4);
    if (opening.isEmpty() || (opening.front() != u' ' && opening.front() != u'\t'))
        return false;
    opening = withoutLeadingSpacesAndTabs(opening);
    while (opening.endsWith(u' ') || opening.endsWith(u'\t'))
        opening.chop(1);
    if (opening.compare(u"quillmere::meta", Qt::CaseInsensitive) != 0
        && opening.compare(u"scrivlet::meta", Qt::CaseInsensitive) != 0)
        return false;
    const QStringView closing = withoutLeadingSpacesAndTabs(lines.last());
    if (!closing.startsWith(u"-->") || !onlySpacesAndTabs(closing.sliced(3)))
        return false;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QStringView line = withoutLeadingSpacesAndTabs(lines[i]);
        if (hasLineBreak(line) || line.startsWith(u"<!--") || line.startsWith(u"-->"))
            return false;
    }
    return true;
}

// The text without the removed ranges, after checking that each is one block with one
// line break (none only where the text has none to give).
QString outsideBlocks(const QString& text)
{
    const QStringView all(text);
    QString rest;
    qsizetype position = 0;
    for (const TextRange& range : MetaEndBlockReplacer::blockRanges(text)) {
        check(range.location >= position && range.length > 0 && range.location + range.length <= text.size(),
              "ranges are in order, apart and inside the text");
        QStringView removed = all.sliced(range.location, range.length);
        qsizetype blockStart = range.location;
        const qsizetype leading = breakAt(all, range.location);
        qsizetype trailing = 0;
        if (leading > 0) {
            removed = removed.sliced(leading);
            blockStart += leading;
        } else {
            // The block itself ends with "-->" and spaces or tabs, never with a break.
            const qsizetype last = range.location + range.length - 1;
            if (all[last] == u'\n' && last > range.location && all[last - 1] == u'\r')
                trailing = 2;
            else if (TextRules::isLineBreak(all[last].unicode()))
                trailing = 1;
            removed.chop(trailing);
        }
        check(isBlock(removed), "a removed range is a block");
        check(blockStart == 0 || TextRules::isLineBreak(all[blockStart - 1].unicode()), "a block starts a line");
        const qsizetype blockEnd = blockStart + removed.size();
        check(blockEnd == text.size() || TextRules::isLineBreak(all[blockEnd].unicode()), "a block ends a line");
        check(leading + trailing > 0 || range.location + range.length == text.size(),
              "a block takes a line break with it when one is left");
        rest.append(all.sliced(position, range.location - position));
        position = range.location + range.length;
    }
    rest.append(all.sliced(position));
    return rest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::array<QString, 6> templateIDs = {
        QStringLiteral("screenplay-starter"), QStringLiteral("recipe-starter-de"),
        QStringLiteral("marketing-funnel"),   QStringLiteral("network-inventory"),
        QStringLiteral("ai-agent-briefing"),  QStringLiteral("customer-onboarding-agenda"),
    };
    const QString templateID = templateIDs[size > 0 ? data[0] % templateIDs.size() : 0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Timestamp now = Timestamp::fromUnixSeconds(1710495000.0);

    const MetaEndBlockReplacer::Fields fields = MetaEndBlockReplacer::parseAllFields(text);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        check(!it.key().isEmpty() && it.key() == TextRules::trimmedWhitespace(it.key()), "keys are trimmed");
        check(!it.key().contains(u':') && !hasLineBreak(it.key()), "keys hold no colon and no line break");
        check(it.value() == TextRules::trimmedWhitespace(it.value()) && !hasLineBreak(it.value()),
              "values are trimmed single lines");
    }
    const MetaEndBlockReplacer::Fields custom = MetaEndBlockReplacer::preserveCustomFields(text);
    for (auto it = custom.cbegin(); it != custom.cend(); ++it)
        check(!MetaEndBlockReplacer::reservedKeys().contains(it.key()) && fields.value(it.key()) == it.value(),
              "custom fields are the fields without the reserved keys");

    DocumentTemplateMetadata binding;
    binding.templateID = templateID;
    const auto rebuilt = MetaEndBlock::rebuiltContent(text, binding, now);
    const QString result = rebuilt.value_or(text);
    check(!rebuilt || *rebuilt != text, "a rebuild reports only a change");

    // The text outside its blocks, up to its last character that is neither white space
    // nor a line break, stands unchanged at the start of the result.
    const QString rest = outsideBlocks(text);
    qsizetype kept = rest.size();
    while (kept > 0 && TextRules::isWhitespaceOrLineBreak(rest[kept - 1].unicode()))
        --kept;
    check(result.startsWith(QStringView(rest).first(kept)), "text outside blocks survives");

    // What follows is one blank line and the new block in the text's line-break style.
    const QString lineBreak = MetaEndBlockReplacer::lineBreakOf(text);
    const QString block = MetaEndBlockSerializer::serialize(MetaEndBlockAggregator::aggregate(text, templateID, custom),
                                                            now, MetaEndBlockReplacer::commentLines(text));
    const QString tail =
        (kept > 0 ? lineBreak + lineBreak : QString()) + QString(block).replace(u"\n"_qs, lineBreak) + lineBreak;
    check(result.size() == kept + tail.size() && QStringView(result).sliced(kept) == tail,
          "the new block follows after one blank line");

    const QList<TextRange> ranges = MetaEndBlockReplacer::blockRanges(result);
    const qsizetype lastEnd = ranges.isEmpty() ? -1 : ranges.last().location + ranges.last().length;
    check(lastEnd == result.size() || lastEnd == result.size() - lineBreak.size(),
          "the new block is read back as a block");
    check(MetaEndBlockReplacer::parseAllFields(QStringView(result).sliced(kept)).value(u"last_updated"_qs)
              == MetaEndBlockSerializer::formatLastUpdated(now),
          "the new block reads back");
    return 0;
}
