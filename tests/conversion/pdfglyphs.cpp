/*
 * Reads back what a PDF draws by running command line tools on it and parsing their output. The
 * boxes pdftotext reports become glyphs; rows() gathers these into lines, sorts them from left to
 * right and keeps a map from characters to glyphs, which Row::centreOf() uses to find a word's
 * place. Other functions return the text as different PDF readers see it, the fonts, the images or
 * a rendered page. They share output(), which gives empty bytes on failure, so a failed tool looks
 * like an empty document. The functions built on MuPDF and Ghostscript return no value when their
 * tool is not installed.
 */
#include "pdfglyphs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace PdfGlyphs {

namespace {

// A program that can't start, runs over two minutes, crashes or exits with an error gives empty
// bytes; anything it had printed by then is dropped.
QByteArray output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QString bboxes(const QString& pdf)
{
    return QString::fromUtf8(output(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
}

// Glyphs farther apart than this stand for a space.
constexpr double wordGap = 1.5;

} // namespace

// mutool and gs are not asked for here: the functions that run them check for them and return
// std::nullopt.
bool toolsInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftohtml")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

QString shownText(const QString& pdf)
{
    const QString xml =
        QString::fromUtf8(output(QStringLiteral("pdftohtml"),
                                 {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-q"),
                                  QStringLiteral("-stdout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf}));
    static const QRegularExpression piece(QStringLiteral("<text [^>]*>(.*)</text>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QStringList pieces;
    for (const QRegularExpressionMatch& match : piece.globalMatch(xml)) {
        // Tags such as <b> go before the entities are decoded. The other way round, a drawn "<b>",
        // which arrives as "&lt;b&gt;", would turn into a tag and vanish from the text.
        QString text = match.captured(1).remove(tag);
        // "&amp;" has to come last. A drawn "&lt;" arrives as "&amp;lt;" and ends correctly as
        // "&lt;"; decoding the ampersand first would make it "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        pieces.append(text);
    }
    return pieces.join(u' ');
}

QString text(const QString& pdf)
{
    QString read = QString::fromUtf8(output(
        QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}));
    // These are the invisible marks, embeddings, overrides and isolates that control text
    // direction. A space takes their place, so that words parted by nothing but a mark don't run
    // together.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return read.replace(marks, QStringLiteral(" "));
}

std::optional<QString> mupdfText(const QString& pdf)
{
    // No value means the tool is missing, which a test can treat differently from an empty string,
    // the result of a failed run or a PDF without text.
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty())
        return std::nullopt;
    return QString::fromUtf8(output(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                                QStringLiteral("-F"), QStringLiteral("txt"),
                                                                QStringLiteral("-o"), QStringLiteral("-"), pdf}));
}

std::optional<QString> ghostscriptText(const QString& pdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        return std::nullopt;
    // "-o -" sends the text to standard output, and -q keeps Ghostscript's own messages from
    // mixing with it.
    return QString::fromUtf8(output(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                           QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                           QStringLiteral("-sDEVICE=txtwrite"), QStringLiteral("-o"),
                                                           QStringLiteral("-"), pdf}));
}

std::optional<QList<DrawnCharacter>> mupdfCharacters(const QString& pdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty())
        return std::nullopt;
    const QString xml = QString::fromUtf8(output(
        QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                   QStringLiteral("stext"), QStringLiteral("-o"), QStringLiteral("-"), pdf}));
    // Font elements and characters are matched in document order. A font match only updates the
    // current font, which then applies to the characters up to the next font element.
    static const QRegularExpression item(
        QStringLiteral("<font name=\"([^\"]*)\"|<char quad=\"([^\"]*)\"[^>]*c=\"([^\"]*)\""));
    QList<DrawnCharacter> found;
    QString font;
    for (auto match = item.globalMatch(xml); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        if (next.capturedLength(1) > 0) {
            font = next.captured(1);
            continue;
        }
        const QStringList quad = next.captured(2).split(u' ');
        QString text = next.captured(3);
        static const QRegularExpression reference(QStringLiteral("&#x([0-9a-fA-F]+);"));
        // Decodes one reference at a time and searches again from the start, because the
        // replacement changes the positions behind it. "&#x5d0;" becomes the letter U+05D0, and a
        // code above U+FFFF becomes a surrogate pair.
        for (QRegularExpressionMatch ref = reference.match(text); ref.hasMatch(); ref = reference.match(text)) {
            const char32_t code = char32_t(ref.captured(1).toUInt(nullptr, 16));
            text.replace(ref.capturedStart(), ref.capturedLength(), QString::fromUcs4(&code, 1));
        }
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        double left = 0;
        double right = 0;
        // The quad is four corners as x and y pairs: upper left, upper right, lower left, lower
        // right. Taking the outer x of both edges covers slanted glyphs: "10 5 16 5 9 17 15 17"
        // gives left 9 and right 16. A quad of another length leaves both at 0.
        if (quad.size() == 8) {
            left = std::min(quad[0].toDouble(), quad[4].toDouble());
            right = std::max(quad[2].toDouble(), quad[6].toDouble());
        }
        found.append({font, text, left, right});
    }
    return found;
}

QStringList fontNames(const QString& pdf)
{
    // "name type encoding emb sub uni object ID", two lines of heading, then a font a line.
    QStringList names;
    const QStringList lines = QString::fromUtf8(output(QStringLiteral("pdffonts"), {pdf})).split(u'\n');
    // Starting at 2 skips the heading. Empty output splits into a single empty line, so a failed
    // run gives an empty list, and the empty line after the last font is passed over.
    for (qsizetype index = 2; index < lines.size(); ++index)
        if (const QString name = lines[index].section(u' ', 0, 0); !name.isEmpty())
            names.append(name);
    return names;
}

QList<Glyph> glyphs(const QString& pdf)
{
    // A word element becomes one Glyph, whose text may be longer than one character; rows() allows
    // for that. As page elements match with an empty first group, they serve to count the pages
    // from 1.
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Glyph> found;
    int page = 0;
    for (const QRegularExpressionMatch& match : item.globalMatch(bboxes(pdf))) {
        if (match.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        found.append({page, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                      match.captured(4).toDouble(), match.captured(5)});
    }
    return found;
}

QList<double> pageWidths(const QString& pdf)
{
    // One width a page, in page order and in points. Pages without text are included, since the
    // page element is there regardless.
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\""));
    QList<double> widths;
    for (const QRegularExpressionMatch& match : page.globalMatch(bboxes(pdf)))
        widths.append(match.captured(1).toDouble());
    return widths;
}

QList<Row> rows(const QString& pdf)
{
    QList<Row> found;
    for (const Glyph& glyph : glyphs(pdf)) {
        // A glyph joins the first row on its page whose first glyph has a top less than 1 point
        // away. Comparing with the first glyph keeps the tolerance from creeping: with tops at
        // 100, 100.8 and 101.6 the third starts a new row, being 1.6 from the first.
        auto row = std::find_if(found.begin(), found.end(), [&](const Row& each) {
            return each.page == glyph.page && std::abs(each.glyphs.first().top - glyph.top) < 1.0;
        });
        if (row == found.end()) {
            found.append(Row{glyph.page, {}, {}, {}});
            // Appending may move the list's storage, so the iterator is taken afresh.
            row = found.end() - 1;
        }
        row->glyphs.append(glyph);
    }
    for (Row& row : found) {
        // The glyphs come in the order pdftotext lists them, which need not be the order on the
        // page. The gaps measured below make sense only between neighbours from left to right.
        std::sort(row.glyphs.begin(), row.glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.left < b.left; });
        for (int index = 0; index < row.glyphs.size(); ++index) {
            // A gap of 1.4 adds nothing, one of 1.6 adds a space. The space has no glyph and is
            // entered as -1, so that glyphOf keeps one entry for each character of visual.
            if (index > 0 && row.glyphs[index].left - row.glyphs[index - 1].right > wordGap) {
                row.visual += u' ';
                row.glyphOf.append(-1);
            }
            // The compatibility form turns ligatures and Arabic presentation forms into plain
            // letters that a test can search for. One glyph may thus give several characters: the
            // ligature "fi" becomes two, and both get the index of the same glyph.
            const QString text = row.glyphs[index].text.normalized(QString::NormalizationForm_KC);
            row.visual += text;
            row.glyphOf.append(QList<int>(text.size(), index));
        }
        // The same glyphs from the right edge to the left, with spaces at the same gaps: glyphs
        // drawn as a, b, c read "cba" here. The text within a glyph keeps its own order and is not
        // normalized.
        for (qsizetype index = row.glyphs.size() - 1; index >= 0; --index) {
            if (index + 1 < row.glyphs.size() && row.glyphs[index + 1].left - row.glyphs[index].right > wordGap)
                row.rightToLeft += u' ';
            row.rightToLeft += row.glyphs[index].text;
        }
    }
    return found;
}

double Row::top() const
{
    // Starts from the first glyph, so the row must not be empty; rows() creates a row only
    // together with a glyph. The tops within a row may differ slightly, hence the search for the
    // smallest.
    double top = glyphs.first().top;
    for (const Glyph& glyph : glyphs)
        top = std::min(top, glyph.top);
    return top;
}

double Row::bottom() const
{
    double bottom = glyphs.first().bottom;
    for (const Glyph& glyph : glyphs)
        bottom = std::max(bottom, glyph.bottom);
    return bottom;
}

double Row::centreOf(const QString& word, bool rightToLeft) const
{
    QString drawn = word;
    // visual runs from left to right, so a word written from right to left stands in it backwards
    // and has to be reversed before the search.
    if (rightToLeft)
        std::reverse(drawn.begin(), drawn.end());
    const qsizetype at = visual.indexOf(drawn);
    if (at < 0)
        return -1;
    // Positions in visual are not glyph indexes once there are spaces or ligatures, so glyphOf
    // translates them. If the word's first glyph starts at 10 and its last ends at 22, the centre
    // is 16. The first occurrence counts, and -1 stands for a word that isn't there.
    const Glyph& first = glyphs[glyphOf[at]];
    const Glyph& last = glyphs[glyphOf[at + drawn.size() - 1]];
    return (first.left + last.right) / 2;
}

// The pointer leads into the caller's list and lasts no longer than the list does. The search goes
// through visual, so a word written from right to left has to be given in its drawn order.
const Row* rowWith(const QList<Row>& rows, const QString& word)
{
    for (const Row& row : rows)
        if (row.visual.contains(word))
            return &row;
    return nullptr;
}

QImage page(const QString& pdf, int number, Ink ink, int perPoint)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString page = QString::number(number);
    // A point is 1/72 inch, so this resolution gives perPoint pixels for each point: 2 means 144
    // dots per inch.
    QStringList arguments{QStringLiteral("-r"), QString::number(72 * perPoint)};
    if (ink == Ink::grey)
        arguments.append(QStringLiteral("-gray"));
    // With -singlefile pdftoppm adds no page number to the name, so the file is the prefix plus
    // ".png".
    output(QStringLiteral("pdftoppm"), arguments + QStringList{QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                               QStringLiteral("-f"), page, QStringLiteral("-l"), page,
                                                               pdf, prefix});
    // The image is read into memory before the temporary folder is removed on return. If the tool
    // failed there is no file, and the image is null.
    return QImage(prefix + QStringLiteral(".png"));
}

int imageObjects(const QString& pdf)
{
    // "page num type width height color comp bpc enc interp object ID ...", after two
    // lines of heading.
    const QStringList lines = QString::fromUtf8(output(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                  .split(u'\n', Qt::SkipEmptyParts);
    QSet<QString> objects;
    for (qsizetype index = 2; index < lines.size(); ++index) {
        const QStringList columns = lines[index].split(u' ', Qt::SkipEmptyParts);
        // Columns 10 and 11 are the object's number and generation. An image drawn on several
        // pages is listed again with the same pair, and the set counts it once. The type test
        // leaves out masks, which have rows of their own.
        if (columns.size() > 11 && columns[2] == QStringLiteral("image"))
            objects.insert(columns[10] + u' ' + columns[11]);
    }
    return int(objects.size());
}

} // namespace PdfGlyphs
