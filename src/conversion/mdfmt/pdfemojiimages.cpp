#include "pdfemojiimages.h"

#include "pdfemojitext.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace mdfmt {

namespace {

const QString colourFamily = QStringLiteral("Noto Color Emoji");

// Whether a block draws anything in the colour face: ScriptFaces names it first in the
// format of each emoji it gives that face.
bool drawsInColourFace(const QTextBlock& block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
        if (!families.isEmpty() && families.front() == colourFamily)
            return true;
    }
    return false;
}

} // namespace

QRawFont PdfEmojiImages::colourFace(qreal pixelSize)
{
    if (!QFontDatabase::families().contains(colourFamily))
        return QRawFont();
    QFont font(colourFamily);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    QRawFont face = QRawFont::fromFont(font);
    // Its bitmaps' places (CBLC) tell a face of colour bitmaps, whose glyphs have no
    // outlines to embed.
    if (!face.isValid() || face.familyName() != colourFamily || face.fontTable("CBLC").isEmpty())
        return QRawFont();
    return face;
}

bool PdfEmojiImages::mayHoldEmoji(std::string_view utf8)
{
    // A character written as a reference ("&#x1F7E2;") may be one too.
    if (utf8.find("&#") != std::string_view::npos)
        return true;
    const auto byte = [&](std::size_t at) { return at < utf8.size() ? std::uint8_t(utf8[at]) : 0; };
    for (std::size_t at = utf8.find_first_of("\xE2\xE3\xEF\xF0"); at != std::string_view::npos;
         at = utf8.find_first_of("\xE2\xE3\xEF\xF0", at + 1)) {
        const std::uint8_t second = byte(at + 1);
        const std::uint8_t third = byte(at + 2);
        switch (byte(at)) {
        case 0xF0: // U+1F000 to U+1FFFF
            if (second == 0x9F)
                return true;
            break;
        case 0xE2: // U+2300 to U+23FF, U+2600 to U+27BF, U+2B00 to U+2BFF, U+20E3
            if ((second >= 0x8C && second <= 0x8F) || (second >= 0x98 && second <= 0x9E)
                || (second >= 0xAC && second <= 0xAF) || (second == 0x83 && third == 0xA3))
                return true;
            break;
        case 0xE3: // U+3030, U+303D, U+3297, U+3299
            if ((second == 0x80 && (third == 0xB0 || third == 0xBD)) || (second == 0x8A && (third == 0x97 || third == 0x99)))
                return true;
            break;
        default: // U+FE0F
            if (second == 0xB8 && third == 0x8F)
                return true;
        }
    }
    return false;
}

void PdfEmojiImages::holdFaces(const QTextDocument& document, const QPaintDevice& device)
{
    if (!m_face.isValid())
        return;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            if (families.isEmpty() || families.front() != colourFamily)
                continue;
            // The font as the layout takes it for the device; loaded for no script in
            // particular, as emoji have none of their own.
            const QFont font(format.font(), &device);
            if (!m_held.contains(font.key()) && QRawFont::fromFont(font).familyName() == colourFamily)
                m_held.emplace(font.key(), font);
        }
    }
}

void PdfEmojiImages::add(const QTextDocument& document, qreal pageHeight, int pages)
{
    m_pages.assign(std::size_t(std::max(pages, 0)), {});
    if (!m_face.isValid() || pageHeight <= 0)
        return;
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines || !block.isVisible() || !drawsInColourFace(block))
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        for (int index = 0; index < lines->lineCount(); ++index) {
            const QTextLine line = lines->lineAt(index);
            // A line stands on the page its middle is on (Qt moves a line that would
            // cross a page's edge onto the next).
            const int page = int(std::floor((origin.y() + line.y() + line.height() / 2) / pageHeight));
            if (page < 0 || page >= pages)
                continue;
            for (const QGlyphRun& run : line.glyphRuns()) {
                // Letters that no installed face has (Syriac, Thaana) are drawn as boxes, in
                // a face of no family and no tables, which Qt cannot name.
                const QRawFont face = run.rawFont();
                if (face.fontTable("head").isEmpty() || face.familyName() != colourFamily)
                    continue;
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype glyph = 0; glyph < glyphs.size() && glyph < positions.size(); ++glyph)
                    m_pages[std::size_t(page)].push_back(
                        {glyphs[glyph], origin + positions[glyph], face.boundingRect(glyphs[glyph])});
            }
        }
    }
}

const QImage& PdfEmojiImages::bitmap(std::uint32_t glyph)
{
    auto known = m_bitmaps.find(glyph);
    if (known == m_bitmaps.end()) {
        QImage drawn = m_face.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
        // A glyph that draws nothing (a space, an ignored selector) has no image.
        if (drawn.format() != QImage::Format_ARGB32_Premultiplied)
            drawn = QImage();
        known = m_bitmaps.emplace(glyph, std::move(drawn)).first;
        if (m_advance <= 0) {
            const QList<QPointF> advances = m_face.advancesForGlyphIndexes(QList<quint32>{glyph});
            m_advance = advances.isEmpty() ? 0 : advances.front().x() / bitmapSize;
            m_ascent = m_face.ascent() / bitmapSize;
            m_descent = m_face.descent() / bitmapSize;
        }
    }
    return known->second;
}

void PdfEmojiImages::draw(QPainter& painter, int page, const QSizeF& pageSize, qreal top)
{
    if (page < 0 || std::size_t(page) >= m_pages.size() || m_pages[std::size_t(page)].empty())
        return;
    const QRectF area(0, page * pageSize.height(), pageSize.width(), pageSize.height());
    painter.save();
    painter.translate(0, -area.top());
    painter.setClipRect(area.adjusted(0, top, 0, 0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Placed& placed : m_pages[std::size_t(page)]) {
        const QImage& drawn = bitmap(placed.glyph);
        if (drawn.isNull())
            continue;
        const QRectF target = placed.box.translated(placed.origin);
        if (target.bottom() > area.top() + top) {
            painter.drawImage(target, drawn);
            m_drawn = true;
        }
    }
    painter.restore();
}

std::string PdfEmojiImages::withText(std::string pdf) const
{
    if (!m_drawn || m_advance <= 0)
        return pdf;
    const auto thousandths = [](qreal ems) { return int(std::lround(ems * 1000)); };
    // The face's name as the file gives it.
    return PdfEmojiText::apply(std::move(pdf), QString(colourFamily).remove(u' ').toStdString(),
                               thousandths(m_advance), thousandths(m_ascent), thousandths(m_descent));
}

} // namespace mdfmt
