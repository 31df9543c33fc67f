#include "uprightruns.h"

#include <QGlyphRun>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>
#include <utility>
#include <vector>

namespace mdfmt {

namespace {

bool joinsNeighbours(char32_t ucs4)
{
    const QChar::Script script = QChar::script(ucs4);
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

// Runs of one script each, [start, end) in the text; digits, punctuation, spaces and
// marks go with the run around them.
std::vector<std::pair<qsizetype, qsizetype>> scriptRuns(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    QChar::Script current = QChar::Script_Unknown;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size();) {
        const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        const char32_t ucs4 = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : char32_t(text[at].unicode());
        if (!joinsNeighbours(ucs4)) {
            const QChar::Script script = QChar::script(ucs4);
            if (current != QChar::Script_Unknown && script != current) {
                runs.emplace_back(start, at);
                start = at;
            }
            current = script;
        }
        at += pair ? 2 : 1;
    }
    if (start < text.size())
        runs.emplace_back(start, text.size());
    return runs;
}

// Whether the font's own face (no other font filling in for letters it lacks) has a
// glyph for every letter of the text. Answers are kept, by font and text: a document
// repeats its words.
class Drawable {
public:
    bool operator()(const QString& text, QFont font)
    {
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
        const QString key = font.key() + u'\x1f' + text;
        if (const auto known = m_known.constFind(key); known != m_known.constEnd())
            return *known;
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawn = true;
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                drawn = drawn && glyph != 0;
        if (m_known.size() < maxKnown)
            m_known.insert(key, drawn);
        return drawn;
    }

private:
    static constexpr qsizetype maxKnown = 4096;
    QHash<QString, bool> m_known;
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
            for (const auto& [start, end] : scriptRuns(text)) {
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
