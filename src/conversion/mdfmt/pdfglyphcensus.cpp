#include "pdfglyphcensus.h"

#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace mdfmt {

namespace {

// Whether a text holds letters of a script that shaping draws otherwise than one glyph
// for each character of the font's map: the scripts of India and South-East Asia, Tibetan,
// Mongolian and the like. Latin, Greek, Cyrillic, Chinese, Japanese and Korean are
// drawn a glyph to a character (or as a ligature the font's map tells), Hebrew and
// Arabic are read back by PdfToUnicode. Emoji are recorded too: Qt's PDF writer gives
// no text to glyphs of characters past the first 65,536, nor to one glyph drawn for a
// sequence (a keycap, a symbol asked for as emoji).
bool isEmojiPart(char16_t c)
{
    return QChar::isHighSurrogate(c) || c == 0x20E3 || c == 0xFE0F;
}

bool shapedInClusters(QStringView text, bool beyondFirstPlane = true)
{
    for (const QChar c : text) {
        if (beyondFirstPlane && isEmojiPart(c.unicode()))
            return true;
        if (c.unicode() < 0x0900 || c.isSurrogate())
            continue;
        switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
        case QChar::Script_Arabic:
        case QChar::Script_Hebrew: continue;
        default: return true;
        }
    }
    return false;
}

// A glyph of a line: its run among the line's runs and its place in the run.
using GlyphPlace = std::pair<std::size_t, std::uint32_t>;

bool samePlace(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

// Vowel signs that shaping draws before the consonant they follow in the text.
bool isPreBase(char16_t c)
{
    switch (c) {
    case 0x093F: case 0x09BF: case 0x09C7: case 0x09C8: case 0x0A3F: case 0x0ABF: case 0x0B47: case 0x0B48:
    case 0x0BC6: case 0x0BC7: case 0x0BC8: case 0x0D46: case 0x0D47: case 0x0D48: case 0x0DD9: case 0x0DDA:
    case 0x0DDB: case 0x17C1: case 0x17C2: case 0x17C3: case 0x1031: return true;
    default: return false;
    }
}

} // namespace

bool PdfGlyphCensus::needsClusters(QStringView text)
{
    return shapedInClusters(text);
}

void PdfGlyphCensus::keepShaped(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.layout() && shapedInClusters(block.text()))
            block.layout()->setCacheEnabled(true);
}

std::size_t PdfGlyphCensus::faceOf(const QRawFont& font)
{
    const auto known = std::find(m_faces.begin(), m_faces.end(), font);
    if (known != m_faces.end())
        return std::size_t(known - m_faces.begin());
    m_faces.push_back(font);
    m_censusGlyphs.emplace_back();
    m_inCensus.emplace_back();
    m_leftOut.emplace_back();
    return m_faces.size() - 1;
}

void PdfGlyphCensus::add(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || !block.isVisible() || !shapedInClusters(block.text()))
            continue;
        const QString text = block.text();
        // A block that is here for its emoji alone has only the glyphs of the runs that
        // draw them recorded, for their text: its runs (Arabic above all) keep what their
        // own passes give.
        const bool beyondFirstPlaneOnly = !shapedInClusters(text, false);
        for (int index = 0; index < layout->lineCount(); ++index)
            addLine(layout->lineAt(index), text, beyondFirstPlaneOnly);
    }
}

void PdfGlyphCensus::addLine(const QTextLine& line, QStringView text, bool beyondFirstPlaneOnly)
{
    const QList<QGlyphRun> runs = line.glyphRuns();
    std::vector<std::size_t> faces;
    faces.reserve(std::size_t(runs.size()));
    for (const QGlyphRun& run : runs)
        faces.push_back(faceOf(run.rawFont()));

    // Each character's glyphs: Qt gives the glyphs of a character's whole cluster.
    const int start = line.textStart();
    const int end = std::min<int>(start + line.textLength(), int(text.size()));
    std::vector<std::vector<GlyphPlace>> placesOf(std::size_t(std::max(end - start, 0)));
    for (int at = start; at < end; ++at) {
        std::vector<GlyphPlace>& places = placesOf[std::size_t(at - start)];
        for (const QGlyphRun& part : line.glyphRuns(at, 1)) {
            const std::size_t face = faceOf(part.rawFont());
            const QList<quint32> glyphs = part.glyphIndexes();
            const QList<QPointF> positions = part.positions();
            for (qsizetype index = 0; index < glyphs.size() && index < positions.size(); ++index) {
                bool found = false;
                for (std::size_t run = 0; run < std::size_t(runs.size()) && !found; ++run) {
                    if (faces[run] != face)
                        continue;
                    const QList<quint32> all = runs[qsizetype(run)].glyphIndexes();
                    const QList<QPointF> where = runs[qsizetype(run)].positions();
                    for (qsizetype other = 0; other < all.size() && other < where.size(); ++other) {
                        if (all[other] == glyphs[index] && samePlace(where[other], positions[index])) {
                            places.emplace_back(run, std::uint32_t(other));
                            found = true;
                            break;
                        }
                    }
                }
            }
        }
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
    }

    // Characters whose glyphs meet make one cluster: Qt gives a character of a cluster
    // the cluster's glyphs from its first to those of that character.
    std::vector<std::vector<Cluster>> clustersOf(std::size_t(runs.size()));
    std::vector<bool> reliable(std::size_t(runs.size()), true);
    std::vector<GlyphPlace> current;
    std::u16string currentText;
    const auto flush = [&]() {
        if (current.empty())
            return;
        const std::size_t run = current.front().first;
        if (std::all_of(current.begin(), current.end(), [&](const GlyphPlace& place) { return place.first == run; })) {
            const std::uint32_t first = current.front().second;
            const std::uint32_t last = current.back().second;
            clustersOf[run].push_back({first, last - first + 1, currentText});
        } else {
            for (const GlyphPlace& place : current)
                reliable[place.first] = false;
        }
        current.clear();
        currentText.clear();
    };
    for (int at = start; at < end; ++at) {
        const std::vector<GlyphPlace>& places = placesOf[std::size_t(at - start)];
        const char16_t character = text[at].unicode();
        // A line separator that ends a line (set where a line may end) is no letter.
        if (character == QChar::LineSeparator)
            continue;
        const bool meets = std::any_of(places.begin(), places.end(), [&](const GlyphPlace& place) {
            return std::binary_search(current.begin(), current.end(), place);
        });
        // A character drawn with no glyph of its own (a joiner) belongs to the cluster
        // before it.
        if (!places.empty() && !meets) {
            flush();
        }
        std::vector<GlyphPlace> both;
        std::set_union(current.begin(), current.end(), places.begin(), places.end(), std::back_inserter(both));
        current = std::move(both);
        currentText += character;
    }
    flush();

    for (std::size_t run = 0; run < std::size_t(runs.size()); ++run) {
        if (beyondFirstPlaneOnly
            && std::none_of(clustersOf[run].begin(), clustersOf[run].end(), [](const Cluster& cluster) {
                   return std::any_of(cluster.text.begin(), cluster.text.end(), isEmojiPart);
               }))
            continue;
        if (!beyondFirstPlaneOnly)
            m_shapedFaces.insert(faces[run]);
        const QList<quint32> glyphIndexes = runs[qsizetype(run)].glyphIndexes();
        std::vector<std::uint32_t> glyphs(glyphIndexes.begin(), glyphIndexes.end());
        for (const std::uint32_t glyph : glyphs) {
            auto& inCensus = m_inCensus[faces[run]];
            if (!inCensus.contains(glyph)) {
                inCensus.emplace(glyph, true);
                m_censusGlyphs[faces[run]].push_back(glyph);
            }
        }
        std::vector<Cluster>& clusters = clustersOf[run];
        std::sort(clusters.begin(), clusters.end(),
                  [](const Cluster& a, const Cluster& b) { return a.first < b.first; });
        // Clusters that share glyphs tell nothing sure.
        for (std::size_t index = 1; index < clusters.size() && reliable[run]; ++index)
            reliable[run] = clusters[index].first >= clusters[index - 1].first + clusters[index - 1].count;
        if (!reliable[run] || clusters.empty())
            continue;
        for (const Cluster& cluster : clusters)
            noteLeftOut(faces[run], glyphs, cluster);
        // Emoji want only their glyphs' text: their runs are drawn as Qt drew them.
        if (!beyondFirstPlaneOnly)
            m_runs.emplace(Run{faces[run], std::move(glyphs)}, std::move(clusters));
    }
}

// A glyph of a cluster that the face's map does not reach stands for the characters of
// the cluster that the other glyphs do not: the only such glyph of its cluster takes them.
// Where two are left, a first glyph drawn before its consonant is the vowel sign written
// after it.
void PdfGlyphCensus::noteLeftOut(std::size_t face, const std::vector<std::uint32_t>& glyphs, const Cluster& cluster)
{
    if (cluster.first + cluster.count > glyphs.size() || cluster.text.empty())
        return;
    const QRawFont& font = m_faces[face];
    std::vector<bool> known(cluster.count, false);
    std::u16string rest;
    const QString text = QString::fromStdU16String(cluster.text).normalized(QString::NormalizationForm_D);
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(at, length);
        at += length;
        // Qt's PDF writer maps none of the characters past the first 65,536.
        const QList<quint32> mapped = length == 2 ? QList<quint32>() : font.glyphIndexesForString(character);
        bool found = false;
        for (std::uint32_t index = 0; index < cluster.count && !found && mapped.size() == 1 && mapped.front() != 0;
             ++index) {
            if (!known[index] && glyphs[cluster.first + index] == mapped.front())
                known[index] = found = true;
        }
        if (!found)
            rest += character.toStdU16String();
    }
    if (rest.empty())
        return;
    if (std::count(known.begin(), known.end(), false) > 1 && !known.front()) {
        const auto preBase = std::find_if(rest.begin(), rest.end(), isPreBase);
        if (preBase != rest.end()) {
            ++m_leftOut[face][glyphs[cluster.first]][std::u16string(1, *preBase)];
            rest.erase(preBase);
            known.front() = true;
        }
    }
    if (rest.empty() || std::count(known.begin(), known.end(), false) != 1)
        return;
    const std::uint32_t glyph =
        glyphs[cluster.first + std::uint32_t(std::find(known.begin(), known.end(), false) - known.begin())];
    ++m_leftOut[face][glyph][rest];
}

bool PdfGlyphCensus::draw(QPainter& painter, QPagedPaintDevice& device) const
{
    if (empty() || !device.newPage())
        return false;
    painter.save();
    painter.resetTransform();
    painter.setClipping(false);
    for (std::size_t face = 0; face < m_faces.size(); ++face) {
        const std::vector<std::uint32_t>& glyphs = m_censusGlyphs[face];
        if (glyphs.empty())
            continue;
        QGlyphRun run;
        run.setRawFont(m_faces[face]);
        run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
        QList<QPointF> positions;
        positions.reserve(qsizetype(glyphs.size()));
        for (std::size_t index = 0; index < glyphs.size(); ++index)
            positions.append(QPointF(qreal(index % 64) * 8, qreal(index / 64) * 8));
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(0, 40), run);
    }
    painter.restore();
    return true;
}

} // namespace mdfmt
