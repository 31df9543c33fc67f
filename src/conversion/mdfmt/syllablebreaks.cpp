#include "syllablebreaks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace mdfmt {

namespace {

bool isMyanmar(char16_t c)
{
    return (c >= 0x1000 && c <= 0x109F) || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F);
}

constexpr char16_t virama = 0x1039; // stacks the consonant after it under the one before
constexpr char16_t asat = 0x103A; // closes a syllable with the consonant before it

bool holdsMyanmar(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isMyanmar(c.unicode()); });
}

// Whether a line may end before `at` as far as Myanmar's syllables go: not before a mark,
// nor before a consonant stacked under the one before, nor before one that the asat or a
// stacking virama after it joins to the syllable before.
bool syllableStarts(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const char16_t before = text[at - 1].unicode();
    const char16_t here = text[at].unicode();
    if (!isMyanmar(before) && !isMyanmar(here))
        return true;
    if (QChar(here).isMark() || here == 0x200C || here == 0x200D || before == 0x200D || before == virama)
        return false;
    // The script's signs of the end of a sentence stay with it.
    if (here == 0x104A || here == 0x104B)
        return false;
    if (at + 1 < text.size() && isMyanmar(here)) {
        const char16_t after = text[at + 1].unicode();
        if (after == asat || after == virama)
            return false;
    }
    return true;
}

// The first line of the block whose end cuts a syllable, and where that syllable starts
// in the line; nothing when every line ends between syllables, or the line holds no
// start of a syllable to break at.
std::optional<qsizetype> cutSyllable(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    for (int index = 0; layout && index + 1 < layout->lineCount(); ++index) {
        const QTextLine line = layout->lineAt(index);
        const qsizetype end = line.textStart() + line.textLength();
        if (syllableStarts(text, end))
            continue;
        for (qsizetype at = end - 1; at > line.textStart(); --at)
            if (syllableStarts(text, at))
                return at;
    }
    return std::nullopt;
}

} // namespace

int SyllableBreaks::apply(QTextDocument& document)
{
    // The whole document is laid out before the first change: Qt lays out a change in a
    // document laid out only in part up to the change's end, and takes the rest for done.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    layout->documentSize();
    int moved = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!holdsMyanmar(block.text()))
            continue;
        // Each break moved sets the lines after it anew; a block has fewer breaks to move
        // than characters.
        for (qsizetype step = 0; step < block.length(); ++step) {
            layout->documentSize(); // lays the document out again where it changed
            const std::optional<qsizetype> at = cutSyllable(block);
            if (!at)
                break;
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + int(*at));
            cursor.insertText(QString(QChar::LineSeparator));
            ++moved;
        }
    }
    return moved;
}

} // namespace mdfmt
