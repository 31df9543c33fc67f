#include "uprightruns.h"

#include "scriptfaces.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace mdfmt {

namespace {

// Whether the faces that draw the text upright and of regular weight have, in the style
// asked for, a glyph for every letter of the text. The faces are those Qt picks for the
// letters (a family of the font, or the family it falls back to for a script); each is
// then asked for by its own name, so that the answer is the same whatever text was laid
// out before (Qt keeps the first face it found for a list of families without merging,
// whichever script that first text was in). Answers are kept, by font and text: a
// document repeats its words.
class Drawable {
public:
    bool operator()(const QString& text, const QFont& font)
    {
        const QString key = font.key() + u'\x1f' + text;
        if (const auto known = m_known.constFind(key); known != m_known.constEnd())
            return *known;
        QFont plain = font;
        plain.setStyle(QFont::StyleNormal);
        plain.setWeight(QFont::Normal);
        const std::vector<QRawFont> drawing = facesOf(text, plain);
        bool drawn = true;
        for (qsizetype at = 0; at < text.size() && drawn;) {
            const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
            const char32_t ucs4 = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : char32_t(text[at].unicode());
            at += pair ? 2 : 1;
            if (!QChar::isLetterOrNumber(ucs4) && !QChar::isMark(ucs4))
                continue;
            // The face that draws the letter upright, and the same family in the style.
            const auto face = std::find_if(drawing.begin(), drawing.end(),
                                           [&](const QRawFont& raw) { return raw.supportsCharacter(ucs4); });
            drawn = face != drawing.end() && styledFace(face->familyName(), font).supportsCharacter(ucs4);
        }
        if (m_known.size() < maxKnown)
            m_known.insert(key, drawn);
        return drawn;
    }

private:
    // The faces Qt draws the text with in this font.
    static std::vector<QRawFont> facesOf(const QString& text, const QFont& font)
    {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        std::vector<QRawFont> faces;
        for (const QGlyphRun& run : layout.glyphRuns())
            if (std::find(faces.begin(), faces.end(), run.rawFont()) == faces.end())
                faces.push_back(run.rawFont());
        return faces;
    }

    // The family's own face in the font's style and weight, no other family filling in.
    QRawFont styledFace(const QString& family, const QFont& font)
    {
        const QString key = family + u'\x1f' + QString::number(int(font.style())) + u'\x1f'
            + QString::number(int(font.weight()));
        if (const auto known = m_faces.constFind(key); known != m_faces.constEnd())
            return *known;
        QFont styled(family);
        styled.setFamilies({family});
        styled.setStyle(font.style());
        styled.setWeight(font.weight());
        styled.setPixelSize(16);
        styled.setStyleStrategy(QFont::NoFontMerging);
        QRawFont face = QRawFont::fromFont(styled);
        // A family Qt does not find by its own name is no answer.
        if (face.familyName() != family)
            face = QRawFont();
        m_faces.insert(key, face);
        return face;
    }

    static constexpr qsizetype maxKnown = 4096;
    QHash<QString, bool> m_known;
    QHash<QString, QRawFont> m_faces;
};

bool isStyled(const QFont& font)
{
    return font.style() != QFont::StyleNormal || font.weight() > QFont::Medium;
}

// Only letters need a face of their own; a run of spaces and punctuation is drawn by
// whatever draws the run around it.
bool hasLetters(QStringView text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate())
            return true;
    return false;
}

struct Change {
    int start = 0;
    int length = 0;
    bool upright = false;
    bool regularWeight = false;
};

} // namespace

int UprightRuns::apply(QTextDocument& document)
{
    Drawable drawable;
    const QFont base = document.defaultFont();
    std::vector<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QFont styled = fragment.charFormat().font().resolve(base);
            if (!isStyled(styled))
                continue;
            const QString text = fragment.text();
            for (const auto& [start, end] : ScriptFaces::runs(text)) {
                const QString run = text.mid(start, end - start);
                if (!hasLetters(run) || drawable(run, styled))
                    continue;
                // Upright first (as the editor draws such a run), then of regular weight,
                // then both. Where none of the font's faces has the letters, Qt's fallback
                // to other fonts draws them, in the style asked for.
                QFont upright = styled;
                upright.setStyle(QFont::StyleNormal);
                QFont regular = styled;
                regular.setWeight(QFont::Normal);
                QFont plain = upright;
                plain.setWeight(QFont::Normal);
                std::optional<Change> change;
                const int at = fragment.position() + int(start);
                const int length = int(end - start);
                if (styled.style() != QFont::StyleNormal && drawable(run, upright))
                    change = Change{at, length, true, false};
                else if (styled.weight() > QFont::Medium && drawable(run, regular))
                    change = Change{at, length, false, true};
                else if (upright != styled && regular != styled && drawable(run, plain))
                    change = Change{at, length, true, true};
                if (change)
                    changes.push_back(*change);
            }
        }
    }
    // Merging a format splits fragments: the changes are made once all are found.
    QTextCursor cursor(&document);
    for (const Change& change : changes) {
        QTextCharFormat format;
        if (change.upright)
            format.setFontItalic(false);
        if (change.regularWeight)
            format.setFontWeight(QFont::Normal);
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    return int(changes.size());
}

} // namespace mdfmt
