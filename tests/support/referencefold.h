#pragma once

// The form in which the search and the quick switcher are expected to compare texts,
// worked out apart from the program's own fold: composed, each character replaced by
// its full case fold as Unicode's CaseFolding.txt gives it, composed again. The folds
// of more than one character that the tests use are written out here from that file;
// every other character takes Qt's simple fold. Header only.

#include <QChar>
#include <QHash>
#include <QString>

namespace ReferenceFold {

inline QString folded(const QString& text, bool turkic = false)
{
    // CaseFolding.txt, status F (and T for the Turkish dotted and dotless i).
    static const QHash<char32_t, QString> longFolds{
        {0x00DF, u"ss"_qs},
        {0x1E9E, u"ss"_qs},
        {0x0130, u"i\u0307"_qs},
        {0x0149, u"\u02bcn"_qs},
        {0x01F0, u"j\u030c"_qs},
        {0x0390, u"\u03b9\u0308\u0301"_qs},
        {0x0587, u"\u0565\u0582"_qs},
        {0x1F80, u"\u1f00\u03b9"_qs},
        {0x1FB3, u"\u03b1\u03b9"_qs},
        {0x1FB4, u"\u03ac\u03b9"_qs},
        {0x1FBC, u"\u03b1\u03b9"_qs},
        {0x1FF3, u"\u03c9\u03b9"_qs},
        {0xFB00, u"ff"_qs},
        {0xFB01, u"fi"_qs},
        {0xFB02, u"fl"_qs},
        {0xFB03, u"ffi"_qs},
        {0xFB04, u"ffl"_qs},
        {0xFB06, u"st"_qs},
        {0xFB13, u"\u0574\u0576"_qs},
    };
    QString result;
    for (const char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        if (turkic && c == U'I') {
            result += QChar(0x0131);
        } else if (turkic && c == 0x0130) {
            result += u'i';
        } else if (const auto found = longFolds.constFind(c); found != longFolds.cend()) {
            result += *found;
        } else {
            const char32_t fold = QChar::toCaseFolded(c);
            result += QString::fromUcs4(&fold, 1);
        }
    }
    return result.normalized(QString::NormalizationForm_C);
}

} // namespace ReferenceFold
