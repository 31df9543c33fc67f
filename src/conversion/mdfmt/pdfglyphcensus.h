#pragma once

#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QTextDocument;
class QTextLine;

namespace mdfmt {

// What each glyph of a PDF stands for, as shaping made it. Qt's PDF writer tells readers
// which text a glyph stands for by looking the glyph up in its font's character map, and
// in scripts whose letters take other shapes in context (Thai tone marks moved aside,
// Indic conjuncts, vowel signs drawn before their consonant, Khmer subscripts) many of the
// glyphs drawn are not found there: the PDF's text loses them, or holds them out of
// order.
//
// While the pages are drawn, this records for each line of such text the glyphs of each
// cluster (the glyphs shaping made for a group of characters) and the characters, from
// Qt's layout. The file does not say which glyph number each code of a font stands for:
// the glyphs recorded are therefore drawn once more, each face in a text object of its
// own, on a last page that PdfClusterText reads and takes out again.
class PdfGlyphCensus {
public:
    // A cluster of a run: its glyphs (from the first, in the order drawn) and the text they
    // stand for.
    struct Cluster {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::u16string text;
    };
    // The glyphs of one run (what Qt draws in one text object) in one face.
    struct Run {
        std::size_t face = 0;
        std::vector<std::uint32_t> glyphs;
        bool operator<(const Run& other) const
        {
            return face != other.face ? face < other.face : glyphs < other.glyphs;
        }
    };

    // Whether a block's text is shaped in clusters that need recording (the scripts of
    // India and South-East Asia and the like).
    static bool needsClusters(QStringView text);
    // Keeps such blocks shaped once laid out, so that their clusters are read without
    // shaping them again; call before the document is laid out.
    static void keepShaped(QTextDocument& document);
    // Records the lines of the laid-out document whose text needs it.
    void add(const QTextDocument& document);
    bool empty() const
    {
        return std::all_of(m_censusGlyphs.begin(), m_censusGlyphs.end(),
                           [](const std::vector<std::uint32_t>& glyphs) { return glyphs.empty(); });
    }

    // Draws the census on a new page of its own; false when nothing was recorded or
    // a page could not be added. Call after the document's pages, before the painter ends.
    bool draw(QPainter& painter, QPagedPaintDevice& device) const;

    // The faces, in the order their text objects stand on the census page, and the glyphs
    // each shows there, in order.
    const std::vector<QRawFont>& faces() const { return m_faces; }
    const std::vector<std::vector<std::uint32_t>>& censusGlyphs() const { return m_censusGlyphs; }
    // Each run recorded, with its clusters.
    const std::map<Run, std::vector<Cluster>>& runs() const { return m_runs; }
    // The text that shaping drew each glyph for where the glyph's face has no character
    // for it, and how often, by face and glyph.
    const std::vector<std::map<std::uint32_t, std::map<std::u16string, int>>>& leftOut() const
    {
        return m_leftOut;
    }

    // Whether a face draws runs of the shaped scripts, not only emoji and the like.
    bool drawsShapedScripts(std::size_t face) const { return m_shapedFaces.contains(face); }

private:
    std::size_t faceOf(const QRawFont& font);
    void addLine(const QTextLine& line, QStringView text, bool beyondFirstPlaneOnly);
    void noteLeftOut(std::size_t face, const std::vector<std::uint32_t>& glyphs, const Cluster& cluster);

    std::vector<QRawFont> m_faces;
    std::set<std::size_t> m_shapedFaces;
    std::vector<std::vector<std::uint32_t>> m_censusGlyphs;
    std::vector<std::map<std::uint32_t, bool>> m_inCensus;
    std::map<Run, std::vector<Cluster>> m_runs;
    std::vector<std::map<std::uint32_t, std::map<std::u16string, int>>> m_leftOut;
};

} // namespace mdfmt
