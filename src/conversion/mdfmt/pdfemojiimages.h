#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QRectF>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QPaintDevice;
class QPainter;
class QSizeF;
class QTextDocument;

namespace mdfmt {

// Emoji in colour on paper, as the editor draws them. The colour face (Noto Color Emoji)
// holds bitmaps, which Qt's PDF writer cannot carry in a font: it embeds the face
// without them, its glyphs drawing nothing. They still stand where the layout put them
// and carry the characters they were shaped from (see PdfGlyphCensus), so readers take
// the emoji back as text. Over each one its bitmap is drawn as an image: one image for
// each emoji the file shows, however often.
class PdfEmojiImages {
public:
    // The colour face of emoji at `pixelSize`, when one with bitmaps is installed;
    // invalid otherwise.
    static QRawFont colourFace(qreal pixelSize = bitmapSize);
    // Whether UTF-8 text may hold characters drawn in the colour face: those of the emoji
    // blocks, symbols with emoji forms, a keycap's frame and the emoji selector. Qt's PDF
    // writer leaves that face broken in the thread that embedded it, for every later
    // layout there (its emoji a quarter as wide and without images): such a file is
    // written on a thread of its own.
    static bool mayHoldEmoji(std::string_view utf8);

    // Makes the colour face draw the piece's emoji whatever script surrounds them; call
    // before the piece is laid out. Qt shapes an emoji with the script of the letters
    // around it, and takes no face for a script it shapes with OpenType (Syriac, Thaana,
    // the scripts of India and Sri Lanka, Khmer, N'Ko) that has no tables for that
    // script, as the colour face has none: it takes the first face that has the script
    // instead, which draws the emoji as empty boxes. A font that merges no other face
    // (as ScriptFaces gives each emoji) keeps in its thread the face it got first, for
    // every script: each size the piece draws emoji at is therefore loaded here for
    // emoji's own script, and held until the file is written.
    void holdFaces(const QTextDocument& document, const QPaintDevice& device);
    // Records where the laid-out piece draws glyphs of the colour face, by page.
    void add(const QTextDocument& document, qreal pageHeight, int pages);
    // Draws the images of one page of the piece recorded last, below `top` only (where
    // the page goes on from the piece before).
    void draw(QPainter& painter, int page, const QSizeF& pageSize, qreal top);
    // The finished file with the text of the emoji drawn made whole (see PdfEmojiText);
    // the same bytes when none was drawn.
    std::string withText(std::string pdf) const;

private:
    // The size the face's bitmaps are drawn at (Noto Color Emoji's own).
    static constexpr qreal bitmapSize = 128;

    struct Placed {
        std::uint32_t glyph = 0;
        QPointF origin; // of the glyph, in the piece's layout
        // Where the layout draws it, from its origin: within its advance, as the editor
        // draws it (Qt scales the face's bitmaps by a factor it rounds, which makes the
        // box of a small size narrower than the bitmap's at that size).
        QRectF box;
    };
    // A glyph's bitmap at bitmapSize; null for a glyph that draws nothing.
    const QImage& bitmap(std::uint32_t glyph);

    QRawFont m_face = colourFace();
    std::vector<std::vector<Placed>> m_pages;
    std::map<std::uint32_t, QImage> m_bitmaps; // kept for the whole file
    std::map<QString, QFont> m_held; // by QFont::key(), the fonts holdFaces loaded
    bool m_drawn = false;
    // The face's advance (all its glyphs have one), ascent and descent, in ems, taken
    // while it draws.
    qreal m_advance = 0;
    qreal m_ascent = 0;
    qreal m_descent = 0;
};

} // namespace mdfmt
