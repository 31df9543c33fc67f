#include "scriptfaces.h"

#include "pdfemojiimages.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace mdfmt {

namespace {

bool neutralInRuns(char32_t ucs4)
{
    const QChar::Script script = QChar::script(ucs4);
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

char32_t characterAt(QStringView text, qsizetype at, qsizetype* length)
{
    const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    *length = pair ? 2 : 1;
    return pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : char32_t(text[at].unicode());
}

// Pictographs that colour emoji faces draw: the emoji blocks of the supplementary planes,
// and the symbols and dingbats of the basic one that have emoji forms.
bool isEmoji(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF)
        || (c >= 0x2B00 && c <= 0x2BFF) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// What may stand after an emoji as part of it: variation selectors, skin tones, the tags
// of a flag and the keycap.
bool extendsEmoji(char32_t c)
{
    return c == 0xFE0E || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Where the emoji sequence that starts at `at` ends: an emoji with what extends it, and
// further emoji joined to it (a family, a person at work), a pair of regional indicators
// (a flag), a digit, # or * made a keycap. `at` itself when no emoji starts there.
qsizetype emojiEnd(QStringView text, qsizetype at)
{
    qsizetype length = 1;
    const char32_t first = characterAt(text, at, &length);
    qsizetype end = at + length;
    const auto extended = [&](qsizetype from) {
        while (from < text.size()) {
            qsizetype next = 1;
            if (!extendsEmoji(characterAt(text, from, &next)))
                break;
            from += next;
        }
        return from;
    };
    if (isRegionalIndicator(first)) {
        qsizetype next = 1;
        if (end < text.size() && isRegionalIndicator(characterAt(text, end, &next)))
            end += next;
        return end;
    }
    if ((first >= u'0' && first <= u'9') || first == u'#' || first == u'*') {
        const qsizetype keycap = extended(end);
        return text.sliced(end, keycap - end).contains(QChar(0x20E3)) ? keycap : at;
    }
    if (!isEmoji(first))
        return at;
    end = extended(end);
    while (end + 1 < text.size() && text[end] == QChar(0x200D)) {
        qsizetype next = 1;
        if (!isEmoji(characterAt(text, end + 1, &next)))
            break;
        end = extended(end + 1 + next);
    }
    return end;
}

// Outline faces of emoji, most complete first.
constexpr const char* outlineEmojiFamilies[] = {"Symbola", "Noto Emoji"};

struct FaceChange {
    int start = 0;
    int length = 0;
    QStringList families;
    // Shaped in that face alone, as one glyph where the face has one for it.
    bool alone = false;
};

class RunFaces {
public:
    // The face Qt draws the font's first family in, no other family filling in.
    const QRawFont& own(const QFont& font)
    {
        const QString key = font.key();
        if (const auto known = m_own.constFind(key); known != m_own.constEnd())
            return *known;
        QFont alone = font;
        alone.setStyleStrategy(QFont::NoFontMerging);
        return *m_own.insert(key, QRawFont::fromFont(alone));
    }

    // The family of the first face Qt draws the run with that has every letter and mark
    // of it; nothing where the font's own face has them all, or none has.
    std::optional<QString> wholeRun(const QString& run, const QFont& font)
    {
        const QRawFont& first = own(font);
        bool some = false;
        bool all = true;
        forLetters(run, [&](char32_t c) {
            const bool has = first.isValid() && first.supportsCharacter(c);
            some = some || has;
            all = all && has;
        });
        // A script the face has none of is drawn by one fallback face as a rule; one it
        // has whole needs none.
        if (all || !some)
            return std::nullopt;
        const QString key = font.key() + u'\x1f' + run;
        if (const auto known = m_whole.constFind(key); known != m_whole.constEnd())
            return *known;
        std::optional<QString> found;
        QTextLayout layout(run, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& glyphs : layout.glyphRuns()) {
            const QRawFont face = glyphs.rawFont();
            bool whole = true;
            forLetters(run, [&](char32_t c) { whole = whole && face.supportsCharacter(c); });
            if (whole && face.familyName() != first.familyName()) {
                found = face.familyName();
                break;
            }
        }
        if (m_whole.size() < maxKnown)
            m_whole.insert(key, found);
        return found;
    }

    // The colour face of emoji, if installed (see PdfEmojiImages).
    const QRawFont& colour()
    {
        if (!m_colourLooked) {
            m_colourLooked = true;
            m_colour = PdfEmojiImages::colourFace();
        }
        return m_colour;
    }

    // The outline face of emoji installed, if any.
    const QRawFont& emoji()
    {
        if (!m_emojiLooked) {
            m_emojiLooked = true;
            const QStringList installed = QFontDatabase::families();
            for (const char* family : outlineEmojiFamilies) {
                if (!installed.contains(QLatin1String(family)))
                    continue;
                QFont font{QString::fromLatin1(family)};
                font.setStyleStrategy(QFont::NoFontMerging);
                m_emoji = QRawFont::fromFont(font);
                if (m_emoji.isValid() && m_emoji.familyName() == QLatin1String(family))
                    break;
                m_emoji = QRawFont();
            }
        }
        return m_emoji;
    }

private:
    template<typename Each>
    static void forLetters(QStringView text, const Each& each)
    {
        for (qsizetype at = 0; at < text.size();) {
            qsizetype length = 1;
            const char32_t c = characterAt(text, at, &length);
            at += length;
            // A variation selector and a keycap's frame are marks of emoji, which are
            // drawn apart (a keycap's digit with them).
            if (extendsEmoji(c) || (c >= 0xFE00 && c <= 0xFE0F))
                continue;
            if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
                each(c);
        }
    }

    static constexpr qsizetype maxKnown = 4096;
    QHash<QString, QRawFont> m_own;
    QHash<QString, std::optional<QString>> m_whole;
    QRawFont m_emoji;
    bool m_emojiLooked = false;
    QRawFont m_colour;
    bool m_colourLooked = false;
};

} // namespace

std::vector<std::pair<qsizetype, qsizetype>> ScriptFaces::runs(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    QChar::Script current = QChar::Script_Unknown;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = 1;
        const char32_t ucs4 = characterAt(text, at, &length);
        if (!neutralInRuns(ucs4)) {
            const QChar::Script script = QChar::script(ucs4);
            if (current != QChar::Script_Unknown && script != current) {
                runs.emplace_back(start, at);
                start = at;
            }
            current = script;
        }
        at += length;
    }
    if (start < text.size())
        runs.emplace_back(start, text.size());
    return runs;
}

int ScriptFaces::apply(QTextDocument& document)
{
    RunFaces faces;
    const QFont base = document.defaultFont();
    std::vector<FaceChange> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QFont font = fragment.charFormat().font().resolve(base);
            const QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
            const QString text = fragment.text();
            for (const auto& [start, end] : runs(text)) {
                const std::optional<QString> family = faces.wholeRun(text.mid(start, end - start), font);
                if (family)
                    changes.push_back({fragment.position() + int(start), int(end - start),
                                       QStringList{*family} + families});
            }
            // Emoji sequences in the colour face, as the editor draws them: those of the
            // emoji blocks, flags, keycaps and sequences, and symbols asked for as emoji
            // (U+FE0F) or that the font's own face lacks. Each is shaped in that face
            // alone, so that a sequence becomes its one glyph. Where that face lacks one,
            // an emoji the font lacks is drawn in an outline face.
            const QRawFont& own = faces.own(font);
            const QRawFont& colour = faces.colour();
            for (qsizetype at = 0; at < text.size();) {
                qsizetype length = 1;
                const char32_t c = characterAt(text, at, &length);
                const qsizetype end = emojiEnd(text, at);
                if (end == at) {
                    at += length;
                    continue;
                }
                const QStringView sequence = QStringView(text).sliced(at, end - at);
                const bool ownHas = own.isValid() && own.supportsCharacter(c);
                const bool asText = sequence.contains(QChar(0xFE0E));
                const bool asEmoji = c >= 0x10000 || sequence.size() > length;
                if (colour.isValid() && colour.supportsCharacter(c) && !asText && (asEmoji || !ownHas)) {
                    changes.push_back({fragment.position() + int(at), int(end - at),
                                       QStringList{colour.familyName()}, true});
                } else if (isEmoji(c) && !ownHas && faces.emoji().isValid() && faces.emoji().supportsCharacter(c)) {
                    changes.push_back({fragment.position() + int(at), int(end - at),
                                       QStringList{faces.emoji().familyName()} + families});
                }
                at = end;
            }
        }
    }
    // Merging a format splits fragments: the changes are made once all are found.
    QTextCursor cursor(&document);
    for (const FaceChange& change : changes) {
        QTextCharFormat format;
        format.setFontFamilies(change.families);
        if (change.alone)
            format.setFontStyleStrategy(QFont::NoFontMerging);
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    return int(changes.size());
}

} // namespace mdfmt
