#include "casefolding.h"

#include <QChar>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <utility>

namespace CaseFolding {

namespace {

// A character whose full case fold is more than one character, and that fold (at most
// three code units, all in the basic plane; unused ones 0).
struct LongFold {
    char16_t from;
    char16_t to[3];
};

// Made by scripts/gen-casefolding from Unicode's case folding data; in code order.
// Every other character folds as QChar::toCaseFolded() has it.
constexpr LongFold longFolds[] = {
    {0x00DF, {0x0073, 0x0073}}, // ß -> ss
    {0x0130, {0x0069, 0x0307}}, // İ -> i̇
    {0x0149, {0x02BC, 0x006E}}, // ŉ -> ʼn
    {0x01F0, {0x006A, 0x030C}}, // ǰ -> ǰ
    {0x0390, {0x03B9, 0x0308, 0x0301}}, // ΐ -> ΐ
    {0x03B0, {0x03C5, 0x0308, 0x0301}}, // ΰ -> ΰ
    {0x0587, {0x0565, 0x0582}}, // և -> եւ
    {0x1E96, {0x0068, 0x0331}}, // ẖ -> ẖ
    {0x1E97, {0x0074, 0x0308}}, // ẗ -> ẗ
    {0x1E98, {0x0077, 0x030A}}, // ẘ -> ẘ
    {0x1E99, {0x0079, 0x030A}}, // ẙ -> ẙ
    {0x1E9A, {0x0061, 0x02BE}}, // ẚ -> aʾ
    {0x1E9E, {0x0073, 0x0073}}, // ẞ -> ss
    {0x1F50, {0x03C5, 0x0313}}, // ὐ -> ὐ
    {0x1F52, {0x03C5, 0x0313, 0x0300}}, // ὒ -> ὒ
    {0x1F54, {0x03C5, 0x0313, 0x0301}}, // ὔ -> ὔ
    {0x1F56, {0x03C5, 0x0313, 0x0342}}, // ὖ -> ὖ
    {0x1F80, {0x1F00, 0x03B9}}, // ᾀ -> ἀι
    {0x1F81, {0x1F01, 0x03B9}}, // ᾁ -> ἁι
    {0x1F82, {0x1F02, 0x03B9}}, // ᾂ -> ἂι
    {0x1F83, {0x1F03, 0x03B9}}, // ᾃ -> ἃι
    {0x1F84, {0x1F04, 0x03B9}}, // ᾄ -> ἄι
    {0x1F85, {0x1F05, 0x03B9}}, // ᾅ -> ἅι
    {0x1F86, {0x1F06, 0x03B9}}, // ᾆ -> ἆι
    {0x1F87, {0x1F07, 0x03B9}}, // ᾇ -> ἇι
    {0x1F88, {0x1F00, 0x03B9}}, // ᾈ -> ἀι
    {0x1F89, {0x1F01, 0x03B9}}, // ᾉ -> ἁι
    {0x1F8A, {0x1F02, 0x03B9}}, // ᾊ -> ἂι
    {0x1F8B, {0x1F03, 0x03B9}}, // ᾋ -> ἃι
    {0x1F8C, {0x1F04, 0x03B9}}, // ᾌ -> ἄι
    {0x1F8D, {0x1F05, 0x03B9}}, // ᾍ -> ἅι
    {0x1F8E, {0x1F06, 0x03B9}}, // ᾎ -> ἆι
    {0x1F8F, {0x1F07, 0x03B9}}, // ᾏ -> ἇι
    {0x1F90, {0x1F20, 0x03B9}}, // ᾐ -> ἠι
    {0x1F91, {0x1F21, 0x03B9}}, // ᾑ -> ἡι
    {0x1F92, {0x1F22, 0x03B9}}, // ᾒ -> ἢι
    {0x1F93, {0x1F23, 0x03B9}}, // ᾓ -> ἣι
    {0x1F94, {0x1F24, 0x03B9}}, // ᾔ -> ἤι
    {0x1F95, {0x1F25, 0x03B9}}, // ᾕ -> ἥι
    {0x1F96, {0x1F26, 0x03B9}}, // ᾖ -> ἦι
    {0x1F97, {0x1F27, 0x03B9}}, // ᾗ -> ἧι
    {0x1F98, {0x1F20, 0x03B9}}, // ᾘ -> ἠι
    {0x1F99, {0x1F21, 0x03B9}}, // ᾙ -> ἡι
    {0x1F9A, {0x1F22, 0x03B9}}, // ᾚ -> ἢι
    {0x1F9B, {0x1F23, 0x03B9}}, // ᾛ -> ἣι
    {0x1F9C, {0x1F24, 0x03B9}}, // ᾜ -> ἤι
    {0x1F9D, {0x1F25, 0x03B9}}, // ᾝ -> ἥι
    {0x1F9E, {0x1F26, 0x03B9}}, // ᾞ -> ἦι
    {0x1F9F, {0x1F27, 0x03B9}}, // ᾟ -> ἧι
    {0x1FA0, {0x1F60, 0x03B9}}, // ᾠ -> ὠι
    {0x1FA1, {0x1F61, 0x03B9}}, // ᾡ -> ὡι
    {0x1FA2, {0x1F62, 0x03B9}}, // ᾢ -> ὢι
    {0x1FA3, {0x1F63, 0x03B9}}, // ᾣ -> ὣι
    {0x1FA4, {0x1F64, 0x03B9}}, // ᾤ -> ὤι
    {0x1FA5, {0x1F65, 0x03B9}}, // ᾥ -> ὥι
    {0x1FA6, {0x1F66, 0x03B9}}, // ᾦ -> ὦι
    {0x1FA7, {0x1F67, 0x03B9}}, // ᾧ -> ὧι
    {0x1FA8, {0x1F60, 0x03B9}}, // ᾨ -> ὠι
    {0x1FA9, {0x1F61, 0x03B9}}, // ᾩ -> ὡι
    {0x1FAA, {0x1F62, 0x03B9}}, // ᾪ -> ὢι
    {0x1FAB, {0x1F63, 0x03B9}}, // ᾫ -> ὣι
    {0x1FAC, {0x1F64, 0x03B9}}, // ᾬ -> ὤι
    {0x1FAD, {0x1F65, 0x03B9}}, // ᾭ -> ὥι
    {0x1FAE, {0x1F66, 0x03B9}}, // ᾮ -> ὦι
    {0x1FAF, {0x1F67, 0x03B9}}, // ᾯ -> ὧι
    {0x1FB2, {0x1F70, 0x03B9}}, // ᾲ -> ὰι
    {0x1FB3, {0x03B1, 0x03B9}}, // ᾳ -> αι
    {0x1FB4, {0x03AC, 0x03B9}}, // ᾴ -> άι
    {0x1FB6, {0x03B1, 0x0342}}, // ᾶ -> ᾶ
    {0x1FB7, {0x03B1, 0x0342, 0x03B9}}, // ᾷ -> ᾶι
    {0x1FBC, {0x03B1, 0x03B9}}, // ᾼ -> αι
    {0x1FC2, {0x1F74, 0x03B9}}, // ῂ -> ὴι
    {0x1FC3, {0x03B7, 0x03B9}}, // ῃ -> ηι
    {0x1FC4, {0x03AE, 0x03B9}}, // ῄ -> ήι
    {0x1FC6, {0x03B7, 0x0342}}, // ῆ -> ῆ
    {0x1FC7, {0x03B7, 0x0342, 0x03B9}}, // ῇ -> ῆι
    {0x1FCC, {0x03B7, 0x03B9}}, // ῌ -> ηι
    {0x1FD2, {0x03B9, 0x0308, 0x0300}}, // ῒ -> ῒ
    {0x1FD3, {0x03B9, 0x0308, 0x0301}}, // ΐ -> ΐ
    {0x1FD6, {0x03B9, 0x0342}}, // ῖ -> ῖ
    {0x1FD7, {0x03B9, 0x0308, 0x0342}}, // ῗ -> ῗ
    {0x1FE2, {0x03C5, 0x0308, 0x0300}}, // ῢ -> ῢ
    {0x1FE3, {0x03C5, 0x0308, 0x0301}}, // ΰ -> ΰ
    {0x1FE4, {0x03C1, 0x0313}}, // ῤ -> ῤ
    {0x1FE6, {0x03C5, 0x0342}}, // ῦ -> ῦ
    {0x1FE7, {0x03C5, 0x0308, 0x0342}}, // ῧ -> ῧ
    {0x1FF2, {0x1F7C, 0x03B9}}, // ῲ -> ὼι
    {0x1FF3, {0x03C9, 0x03B9}}, // ῳ -> ωι
    {0x1FF4, {0x03CE, 0x03B9}}, // ῴ -> ώι
    {0x1FF6, {0x03C9, 0x0342}}, // ῶ -> ῶ
    {0x1FF7, {0x03C9, 0x0342, 0x03B9}}, // ῷ -> ῶι
    {0x1FFC, {0x03C9, 0x03B9}}, // ῼ -> ωι
    {0xFB00, {0x0066, 0x0066}}, // ﬀ -> ff
    {0xFB01, {0x0066, 0x0069}}, // ﬁ -> fi
    {0xFB02, {0x0066, 0x006C}}, // ﬂ -> fl
    {0xFB03, {0x0066, 0x0066, 0x0069}}, // ﬃ -> ffi
    {0xFB04, {0x0066, 0x0066, 0x006C}}, // ﬄ -> ffl
    {0xFB05, {0x0073, 0x0074}}, // ﬅ -> st
    {0xFB06, {0x0073, 0x0074}}, // ﬆ -> st
    {0xFB13, {0x0574, 0x0576}}, // ﬓ -> մն
    {0xFB14, {0x0574, 0x0565}}, // ﬔ -> մե
    {0xFB15, {0x0574, 0x056B}}, // ﬕ -> մի
    {0xFB16, {0x057E, 0x0576}}, // ﬖ -> վն
    {0xFB17, {0x0574, 0x056D}}, // ﬗ -> մխ
};

// Below µ (U+00B5), the first character with a fold of its own, only the capitals A to
// Z fold, to their small letters.
constexpr char32_t firstFoldedApart = 0xB5;

// The fold of c when it is more than one character, else nothing.
const LongFold* findLongFold(char32_t c)
{
    const auto found = std::lower_bound(std::begin(longFolds), std::end(longFolds), c,
                                        [](const LongFold& fold, char32_t value) { return fold.from < value; });
    return found != std::end(longFolds) && found->from == c ? found : nullptr;
}

// The character that begins at i, and how many code units it takes.
std::pair<char32_t, qsizetype> characterAt(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text[i + 1].unicode()), 2};
    return {unit, 1};
}

bool foldsToItself(char32_t c)
{
    if (c < firstFoldedApart)
        return !(c >= U'A' && c <= U'Z');
    return QChar::toCaseFolded(c) == c && findLongFold(c) == nullptr;
}

} // namespace

QString fullyFolded(const QString& text)
{
    // Most texts fold to themselves once lower-cased (a title, a path): they are shared,
    // not copied.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const auto [c, length] = characterAt(text, i);
        if (!foldsToItself(c))
            break;
        i += length;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 8);
    out.append(QStringView(text).first(i));
    while (i < n) {
        const auto [c, length] = characterAt(text, i);
        if (const LongFold* fold = findLongFold(c)) {
            for (const char16_t unit : fold->to) {
                if (unit != 0)
                    out.append(QChar(unit));
            }
        } else {
            const char32_t folded = QChar::toCaseFolded(c);
            if (QChar::requiresSurrogates(folded)) {
                out.append(QChar(QChar::highSurrogate(folded)));
                out.append(QChar(QChar::lowSurrogate(folded)));
            } else {
                out.append(QChar(char16_t(folded)));
            }
        }
        i += length;
    }
    return out;
}

DottedI dottedIOf(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    return language == QLocale::Turkish || language == QLocale::Azerbaijani ? DottedI::turkic : DottedI::standard;
}

QString matchFolded(QStringView text, DottedI dottedI)
{
    QString composed = text.toString().normalized(QString::NormalizationForm_C);
    // After composing, so that I followed by a combining dot above is İ.
    if (dottedI == DottedI::turkic && (composed.contains(u'I') || composed.contains(QChar(0x0130)))) {
        for (QChar& c : composed) {
            if (c == u'I')
                c = QChar(0x0131);
            else if (c.unicode() == 0x0130)
                c = u'i';
        }
    }
    const QString folded = fullyFolded(composed);
    return folded.isSharedWith(composed) ? folded : folded.normalized(QString::NormalizationForm_C);
}

QList<char32_t> charactersWithLongFolds()
{
    QList<char32_t> characters;
    characters.reserve(qsizetype(std::size(longFolds)));
    for (const LongFold& fold : longFolds)
        characters.append(fold.from);
    return characters;
}

QStringView longFoldOf(char32_t c)
{
    const LongFold* fold = findLongFold(c);
    if (!fold)
        return {};
    const qsizetype length = fold->to[2] != 0 ? 3 : 2;
    return QStringView(fold->to, length);
}

} // namespace CaseFolding
