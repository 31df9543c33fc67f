/*
 * Finds pointed Hebrew in a document and sets one fixed font family on it. The font lookup runs
 * once per process and its answer gates the work: with no usable family the document is left
 * untouched. Otherwise each block's text is split into runs by script, the runs are gathered as
 * document positions, and only then are the formats merged.
 */
#include "hebrewface.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace mdfmt {

namespace {

constexpr QStringView preferredFamily = u"Simple CLM";

QChar::Script scriptOf(char32_t ucs4)
{
    return QChar::script(ucs4);
}

bool isNeutral(QChar::Script script)
{
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

// A point or cantillation mark of Hebrew (U+0591 to U+05C7).
bool isHebrewMark(char32_t ucs4)
{
    return ucs4 >= 0x0591 && ucs4 <= 0x05C7 && QChar::isMark(ucs4);
}

} // namespace

QString HebrewFace::family()
{
    // Initialised on the first call and kept, so a font registered later is not noticed.
    static const QString found = [] {
        const QString name = preferredFamily.toString();
        if (!QFontDatabase::families(QFontDatabase::Hebrew).contains(name))
            return QString();
        QFont font(name);
        font.setFamilies({name});
        // Without merging, a glyph borrowed from a fallback font cannot make the checks below
        // succeed.
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont face = QRawFont::fromFont(font, QFontDatabase::Hebrew);
        // Font matching may substitute another face, hence the name check; the two characters
        // probed are the letter shin and the point holam.
        return face.isValid() && face.familyName() == name && face.supportsCharacter(QChar(0x05E9))
                && face.supportsCharacter(QChar(0x05B9))
            ? name
            : QString();
    }();
    return found;
}

std::vector<std::pair<qsizetype, qsizetype>> HebrewFace::runs(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    qsizetype start = -1;
    bool pointed = false;
    const auto end = [&](qsizetype at) {
        // A run without a mark is dropped here, but the state is reset either way.
        if (start >= 0 && pointed)
            runs.emplace_back(start, at);
        start = -1;
        pointed = false;
    };
    for (qsizetype at = 0; at < text.size();) {
        const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        const char32_t ucs4 = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : char32_t(text[at].unicode());
        const QChar::Script script = scriptOf(ucs4);
        if (script == QChar::Script_Hebrew) {
            if (start < 0)
                start = at;
            pointed = pointed || isHebrewMark(ucs4);
        } else if (!isNeutral(script)) {
            // Neutral characters never get here, so they extend an open run: letter, point, space,
            // "a" at 0 to 3 gives [0, 3).
            end(at);
        }
        at += pair ? 2 : 1;
    }
    // Closes a run that reaches the end of the text.
    end(text.size());
    return runs;
}

int HebrewFace::apply(QTextDocument& document)
{
    const QString name = family();
    if (name.isEmpty())
        return 0;
    std::vector<std::pair<int, int>> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (const auto& [start, end] : runs(block.text()))
            changes.emplace_back(block.position() + int(start), int(end - start));
    // Merging a format splits fragments: the changes are made once all are found.
    QTextCharFormat format;
    format.setFontFamilies(QStringList{name});
    QTextCursor cursor(&document);
    for (const auto& [at, length] : changes) {
        // This call moves the anchor too; the next one, keeping it, makes the selection.
        cursor.setPosition(at);
        cursor.setPosition(at + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    return int(changes.size());
}

} // namespace mdfmt
