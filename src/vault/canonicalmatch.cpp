#include "canonicalmatch.h"

#include <QTextBoundaryFinder>

#include "bytesearch.h"
#include "foundation/textrules.h"

namespace CanonicalMatch {

namespace {

// Below U+0300 no character extends or prepends to its neighbour, so between two of
// them there is always a character boundary, except inside CR LF.
constexpr char32_t plainLimit = 0x300;

bool plainPair(char32_t before, char32_t after)
{
    return before < plainLimit && after < plainLimit && !(before == u'\r' && after == u'\n');
}

bool finderSaysBoundary(QStringView window, qsizetype position)
{
    TextRules::prepareBoundaryFinder(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// Characters as far as this on either side decide a boundary in all but contrived
// texts (clusters longer than this are sequences of dozens of combining marks).
constexpr qsizetype windowRadius = 32;

bool isBoundary(QStringView text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    if (plainPair(before, after))
        return true;
    if (QChar::isLowSurrogate(after) && QChar::isHighSurrogate(before))
        return false;
    qsizetype start = qMax<qsizetype>(0, position - windowRadius);
    if (start > 0 && QChar::isLowSurrogate(text[start].unicode()))
        --start;
    qsizetype end = qMin(text.size(), position + windowRadius);
    if (end < text.size() && QChar::isLowSurrogate(text[end].unicode()))
        ++end;
    return finderSaysBoundary(text.sliced(start, end - start), position - start);
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The code point that begins at index (valid UTF-8 assumed; a stray byte reads as
// itself).
char32_t decodeAt(QByteArrayView bytes, qsizetype index)
{
    const auto lead = static_cast<unsigned char>(bytes[index]);
    if (lead < 0x80)
        return lead;
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || index + length > bytes.size())
        return lead;
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(bytes[index + i]) & 0x3F);
    return value;
}

qsizetype startOfCharacter(QByteArrayView bytes, qsizetype index)
{
    while (index > 0 && isContinuation(bytes[index]))
        --index;
    return index;
}

constexpr qsizetype byteWindowRadius = 4 * windowRadius;

// Whether a letter of the script takes marks as part of its word rather than to make
// another letter: the scripts that write vowels, vowel length, nunation and the like as
// marks on consonants (abjads and the Brahmic scripts).
bool marksAddToWords(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Hebrew:
    case QChar::Script_Syriac:
    case QChar::Script_Thaana:
    case QChar::Script_Nko:
    case QChar::Script_Samaritan:
    case QChar::Script_Mandaic:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
    case QChar::Script_TaiTham:
    case QChar::Script_TaiViet:
    case QChar::Script_NewTaiLue:
    case QChar::Script_Balinese:
    case QChar::Script_Javanese:
    case QChar::Script_Sundanese:
    case QChar::Script_Buginese:
    case QChar::Script_Makasar:
    case QChar::Script_Batak:
    case QChar::Script_Lepcha:
    case QChar::Script_Limbu:
    case QChar::Script_Chakma:
    case QChar::Script_MeeteiMayek:
    case QChar::Script_Saurashtra:
    case QChar::Script_SylotiNagri:
    case QChar::Script_Kaithi:
    case QChar::Script_Sharada:
    case QChar::Script_Takri:
    case QChar::Script_Khojki:
    case QChar::Script_Khudawadi:
    case QChar::Script_Grantha:
    case QChar::Script_Tirhuta:
    case QChar::Script_Siddham:
    case QChar::Script_Modi:
    case QChar::Script_Newa:
    case QChar::Script_Ahom:
    case QChar::Script_Dogra:
    case QChar::Script_Nandinagari:
    case QChar::Script_DivesAkuru:
    case QChar::Script_Bhaiksuki:
    case QChar::Script_MasaramGondi:
    case QChar::Script_GunjalaGondi:
    case QChar::Script_Brahmi:
    case QChar::Script_Kharoshthi:
    case QChar::Script_Tagalog:
    case QChar::Script_Hanunoo:
    case QChar::Script_Buhid:
    case QChar::Script_Tagbanwa:
    case QChar::Script_Cham:
    case QChar::Script_Rejang:
    case QChar::Script_KayahLi:
        return true;
    default:
        return false;
    }
}

constexpr char32_t zeroWidthNonJoiner = 0x200C;
constexpr char32_t zeroWidthJoiner = 0x200D;

bool isCombiningMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining;
}

// Whether a match from start may end at position, inside a user-perceived character of
// the text, because the word it found goes on there with a joiner or with marks of its
// own script (see containsUtf8()).
bool wordGoesOnAt(QByteArrayView bytes, qsizetype start, qsizetype position)
{
    if (position <= start || position >= bytes.size())
        return false;
    const char32_t after = decodeAt(bytes, position);
    if (after < plainLimit)
        return false;
    const bool joiner = after == zeroWidthNonJoiner || after == zeroWidthJoiner;
    if (!joiner && !isCombiningMark(after))
        return false;
    qsizetype at = startOfCharacter(bytes, position - 1);
    char32_t last = decodeAt(bytes, at);
    if (joiner)
        return QChar::isLetter(last) || QChar::isMark(last);
    // The letter that the match's last marks belong to decides: a mark alone says
    // nothing of its script (the Arabic vowel signs are shared by several scripts).
    while (QChar::isMark(last)) {
        if (at <= start)
            return false;
        at = startOfCharacter(bytes, at - 1);
        last = decodeAt(bytes, at);
    }
    return QChar::isLetter(last) && marksAddToWords(QChar::script(last));
}

bool isBoundaryUtf8(QByteArrayView bytes, qsizetype position)
{
    if (position <= 0 || position >= bytes.size())
        return true;
    const char32_t after = decodeAt(bytes, position);
    const char32_t before = decodeAt(bytes, startOfCharacter(bytes, position - 1));
    if (plainPair(before, after))
        return true;
    const qsizetype start = startOfCharacter(bytes, qMax<qsizetype>(0, position - byteWindowRadius));
    qsizetype end = qMin(bytes.size(), position + byteWindowRadius);
    if (end < bytes.size())
        end = startOfCharacter(bytes, end);
    const QString head = QString::fromUtf8(bytes.sliced(start, position - start));
    const QString window = head + QString::fromUtf8(bytes.sliced(position, end - position));
    return finderSaysBoundary(window, head.size());
}

} // namespace

qsizetype indexOf(QStringView haystack, QStringView needle, qsizetype from)
{
    if (needle.isEmpty())
        return from <= haystack.size() ? from : -1;
    qsizetype at = haystack.indexOf(needle, from);
    while (at >= 0) {
        if (isMatchAt(haystack, at, needle.size()))
            return at;
        at = haystack.indexOf(needle, at + 1);
    }
    return -1;
}

bool isMatchAt(QStringView haystack, qsizetype at, qsizetype length)
{
    return isBoundary(haystack, at) && isBoundary(haystack, at + length);
}

bool containsUtf8(QByteArrayView haystack, QByteArrayView needle)
{
    if (needle.isEmpty())
        return true;
    for (qsizetype at = ByteSearch::indexOf(haystack, needle); at >= 0;
         at = ByteSearch::indexOf(haystack, needle, at + 1)) {
        const qsizetype end = at + needle.size();
        if (isBoundaryUtf8(haystack, at) && (wordGoesOnAt(haystack, at, end) || isBoundaryUtf8(haystack, end)))
            return true;
    }
    return false;
}

} // namespace CanonicalMatch
