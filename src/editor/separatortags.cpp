#include "separatortags.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace {

using Break = EditorTextMapping::Break;

// The break of the separator that opens a block.
class SeparatorTag : public QTextBlockUserData {
public:
    explicit SeparatorTag(Break lineBreak)
        : lineBreak(lineBreak)
    {
    }
    Break lineBreak;
};

const SeparatorTag* tagOf(const QTextBlock& block)
{
    return dynamic_cast<const SeparatorTag*>(block.userData());
}

// Gives the block the tag of its separator's break: none for the common one.
void setTag(QTextBlock block, Break lineBreak, Break newLineBreak)
{
    auto* tag = dynamic_cast<SeparatorTag*>(block.userData());
    if (lineBreak == newLineBreak) {
        if (block.userData())
            block.setUserData(nullptr);
    } else if (tag) {
        tag->lineBreak = lineBreak;
    } else {
        block.setUserData(new SeparatorTag(lineBreak));
    }
}

// The block that the separator at an editor offset opens; invalid when the document
// holds no block starting right after it.
QTextBlock blockAfter(const QTextDocument& document, qsizetype separatorOffset)
{
    const qsizetype start = separatorOffset + 1;
    if (start <= 0 || start >= document.characterCount())
        return {};
    const QTextBlock block = document.findBlock(int(start));
    return block.isValid() && block.position() == start ? block : QTextBlock();
}

} // namespace

void SeparatorTags::tagText(QTextDocument& document, const EditorTextMapping& mapping)
{
    const QList<Break>& breaks = mapping.breaks();
    const Break common = mapping.newLineBreak();
    // Block i + 1 opens with separator i. The next tagged block is reached block by
    // block when it is near, else found by number: few separators carry a tag, mostly.
    constexpr qsizetype nearBlocks = 64;
    QTextBlock block;
    qsizetype number = -1;
    for (qsizetype i = 0; i < breaks.size(); ++i) {
        if (breaks.at(i) == common)
            continue;
        if (!block.isValid() || i + 1 - number > nearBlocks) {
            block = document.findBlockByNumber(int(i + 1));
            number = i + 1;
        }
        for (; block.isValid() && number < i + 1; ++number)
            block = block.next();
        if (!block.isValid())
            return;
        setTag(block, breaks.at(i), common);
    }
}

EditorTextMapping::KeptBreaks SeparatorTags::keptBetween(const QTextDocument& document, qsizetype from, qsizetype to)
{
    EditorTextMapping::KeptBreaks kept;
    const int last = document.characterCount() - 1;
    if (from >= to || from >= last)
        return kept;
    // The block that holds the first unit after `from` opens with the first separator
    // at `from` or after it, or lies before it.
    for (QTextBlock block = document.findBlock(int(std::max<qsizetype>(from, 0) + 1));
         block.isValid() && block.position() - 1 < to; block = block.next()) {
        const qsizetype separator = block.position() - 1;
        if (separator < from)
            continue;
        if (const SeparatorTag* tag = tagOf(block))
            kept.append(EditorTextMapping::KeptBreak{separator, tag->lineBreak});
    }
    return kept;
}

void SeparatorTags::retag(QTextDocument& document, const EditorTextMapping& mapping, qsizetype from, qsizetype to)
{
    const qsizetype count = mapping.breaks().size();
    qsizetype first = mapping.separatorCountBefore(std::max<qsizetype>(from, 0));
    qsizetype end = mapping.separatorCountBefore(to + 1);
    // A CR and an LF brought together are mended where they meet, maybe beyond the
    // stretch: over the runs of separators, nothing between, that meet it.
    for (qsizetype reach = from; first > 0 && mapping.separatorOffset(first - 1) + 1 == reach;)
        reach = mapping.separatorOffset(--first);
    for (qsizetype reach = to; end < count && mapping.separatorOffset(end) <= reach + 1;)
        reach = mapping.separatorOffset(end++);
    const Break common = mapping.newLineBreak();
    QTextBlock block;
    for (qsizetype i = first; i < end; ++i) {
        const qsizetype offset = mapping.separatorOffset(i);
        block = block.isValid() ? block.next() : QTextBlock();
        if (!block.isValid() || block.position() != offset + 1)
            block = blockAfter(document, offset);
        if (block.isValid())
            setTag(block, mapping.breaks().at(i), common);
    }
}

void SeparatorTags::retagAll(QTextDocument& document, const EditorTextMapping& mapping)
{
    const QList<Break>& breaks = mapping.breaks();
    const Break common = mapping.newLineBreak();
    qsizetype i = 0;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next(), ++i) {
        if (i < breaks.size())
            setTag(block, breaks.at(i), common);
        else if (block.userData())
            block.setUserData(nullptr);
    }
}
