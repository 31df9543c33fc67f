/*
 * Runs Markdown through the PDF export and judges the bytes that come back, with the poppler
 * command-line tools reading out text, page boxes, images and pixels; one table test compares
 * printable HTML as plain strings instead. A `_data` function fills the rows and the slot of the
 * same name fetches them and runs once per row. A test that reads a PDF writes it into its own
 * temporary directory first, and skips where the tools are missing. The working directory and the
 * application palette belong to the whole process, so the tests that touch them put them back
 * before the next check that could return early.
 */
#include "testregistry.h"
#include "pdfexportservicefixture.h"

namespace tst_pdfexportpages {

using namespace pdfexportservicefixture;

// The printable HTML of an export and the pages it makes: lists, margins, page
// colours, the last page, and nothing fetched from outside.
class TestPDFExportPages : public PDFExportServiceTest {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once before the first test and init before each test function, or
    // before each row of one with data; both hand over to the fixture's own set-up.
    void initTestCase() { PDFExportServiceTest::initTestCase(); }
    void init() { PDFExportServiceTest::init(); }

    void preparePrintableHTML_data();
    void preparePrintableHTML();

    void exportsFixture();
    void orderedListsKeepTheirNumbers_data();
    void orderedListsKeepTheirNumbers();
    void paginatesWholeDocument();
    void keepsPageMargins();
    void printsInPageColours_data();
    void printsInPageColours();
    void endsOnThePageOfItsLastLine_data();
    void endsOnThePageOfItsLastLine();
    void staysOffline_data();
    void staysOffline();
};

void TestPDFExportPages::preparePrintableHTML_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("page");

    const QString block = QStringLiteral("<style>\n@page { margin: 22mm 16mm; }\n</style>");
    // Pins the inserted rule itself, since the rows are built from this literal. A mismatch
    // returns here, before a row is added. The 22 mm and 16 mm are the same figures that
    // keepsPageMargins measures in a finished PDF.
    QCOMPARE(PreviewHTMLRenderer::printStyleBlock, block);
    // The block goes directly before the closing head tag, so it comes after whatever the head
    // already holds.
    QTest::newRow("head") << QStringLiteral("<html><head><title>T</title></head><body>b</body></html>")
                          << QStringLiteral("<html><head><title>T</title>") + block
            + QStringLiteral("</head><body>b</body></html>");
    QTest::newRow("upper-case head") << QStringLiteral("<HTML><HEAD></HEAD><BODY>b</BODY></HTML>")
                                     << QStringLiteral("<HTML><HEAD>") + block
            + QStringLiteral("</HEAD><BODY>b</BODY></HTML>");
    // The tag is found whatever its case and keeps its own spelling, and no surrounding html
    // element is needed.
    QTest::newRow("mixed-case head") << QStringLiteral("<head>x</Head>")
                                     << QStringLiteral("<head>x") + block + QStringLiteral("</Head>");
    // The second closing tag is text inside the body. Inserting there as well would put the style
    // block into the visible content.
    QTest::newRow("two heads: the first only")
        << QStringLiteral("<head></head><body><pre></head></pre></body>")
        << QStringLiteral("<head>") + block + QStringLiteral("</head><body><pre></head></pre></body>");
    // Without a closing head tag the input is wrapped in a whole page. The line break before the
    // closing body tag is the fragment's own: the empty row below has nothing between the two body
    // tags.
    QTest::newRow("fragment") << QStringLiteral("<p>Hello</p>\n")
                              << QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"UTF-8\">\n    ")
            + block + QStringLiteral("\n</head>\n<body><p>Hello</p>\n</body>\n</html>");
    QTest::newRow("empty") << QString()
                           << QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"UTF-8\">\n    ")
            + block + QStringLiteral("\n</head>\n<body></body>\n</html>");
}

void TestPDFExportPages::preparePrintableHTML()
{
    QFETCH(QString, html);
    QFETCH(QString, page);
    // Compares the whole string, so a change of indentation or line breaks in the wrapper fails
    // here too.
    QCOMPARE(PreviewHTMLRenderer::preparePrintableHTML(html), page);
}

void TestPDFExportPages::exportsFixture()
{
    // The NUL sits in the middle of the last paragraph. Code that took it for the end of the
    // string would lose the words after it, which the last check of this test looks for.
    const QString markdown = QString::fromUtf8(fixture(QStringLiteral("sample.md")))
        + QStringLiteral("\nText with a NUL") + QChar(u'\0') + QStringLiteral(" and the last paragraph after it.\n");
    const auto pdf = PDFExportService::exportPDF(markdown);
    QVERIFY(pdf);
    // These two checks need no outside tool, so they run even where the rest is skipped. The end
    // marker has to lie within the last 64 bytes, which a file cut short would not have.
    QVERIFY(pdf->startsWith("%PDF-"));
    QVERIFY(pdf->right(64).contains("%%EOF"));
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("fixture.pdf")), *pdf);
    const QString info = pdfInfo(path);
    // The run of spaces is pdfinfo's own column padding and has to match exactly.
    QVERIFY2(info.contains(QStringLiteral("Title:           Quarterly Report")), qPrintable(info));
    // The expected paper follows the system locale: US letter for the US imperial system, A4 for
    // every other one, including the UK imperial system.
    const bool usPaper = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    QVERIFY2(info.contains(usPaper ? QStringLiteral("612 x 792 pts (letter)") : QStringLiteral("595 x 842 pts (A4)")),
             qPrintable(info));
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    QVERIFY(text.contains(QStringLiteral("Quarterly Report")));
    QVERIFY(text.contains(QStringLiteral("North")));
    QVERIFY(text.contains(QStringLiteral("return 0;")));
    // Letters outside ASCII have to come back as the same characters, which needs a usable mapping
    // from glyphs to Unicode in the PDF.
    QVERIFY(text.contains(QStringLiteral("Gr\u00F6\u00DFe, na\u00EFve caf\u00E9")));
    QVERIFY2(text.contains(QStringLiteral("and the last paragraph after it.")), qPrintable(text));
}

void TestPDFExportPages::orderedListsKeepTheirNumbers_data()
{
    QTest::addColumn<QString>("markdown");
    // The text lines expected in the PDF, trimmed and in reading order, without the heading
    // "Steps".
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("list starting at 3") << QStringLiteral("# Steps\n\n3. third\n4. fourth\n")
                                        << QStringList{QStringLiteral("3. third"), QStringLiteral("4. fourth")};
    // Zero is a start number of its own and must not be taken for "no number given".
    QTest::newRow("list starting at 0") << QStringLiteral("0. zero\n1. one\n")
                                        << QStringList{QStringLiteral("0. zero"), QStringLiteral("1. one")};
    // Steps with a code block between them: each number after the block starts a list of
    // its own.
    QTest::newRow("steps around code blocks")
        << QStringLiteral("1. Checkout the branch\n\n```bash\ngit checkout -b pages\n```\n\n"
                          "2. Switch back\n\n```bash\ngit checkout main\n```\n\n3. Create a note\n4. Push\n")
        << QStringList{QStringLiteral("1. Checkout the branch"), QStringLiteral("git checkout -b pages"),
                       QStringLiteral("2. Switch back"),         QStringLiteral("git checkout main"),
                       QStringLiteral("3. Create a note"),       QStringLiteral("4. Push")};
    // The blank lines make the item loose, so its number has to share a line with its first
    // paragraph only. "inner" is expected bare: a bullet that came out as text would fail the
    // comparison.
    QTest::newRow("loose item with a nested list")
        << QStringLiteral("5. item\n\n   more of it\n\n   - inner\n\n6. next\n")
        << QStringList{QStringLiteral("5. item"), QStringLiteral("more of it"), QStringLiteral("inner"),
                       QStringLiteral("6. next")};
}

void TestPDFExportPages::orderedListsKeepTheirNumbers()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, lines);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    const auto pdf = PDFExportService::exportPDF(markdown);
    QVERIFY(pdf);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("list.pdf")), *pdf);
    QStringList shown;
    for (const QString& line :
         QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})).split(u'\n')) {
        // Trimming also removes the form feed pdftotext puts after each page, so a line holding
        // nothing else counts as empty.
        const QString trimmed = line.trimmed();
        // The heading is dropped by its exact text, so a row cannot use a list line that reads
        // just "Steps".
        if (!trimmed.isEmpty() && trimmed != QStringLiteral("Steps"))
            shown.append(trimmed);
    }
    // Comparing the whole list catches a number parted from its text as well as lines that are
    // missing, extra or out of order.
    QCOMPARE(shown, lines);
}

void TestPDFExportPages::paginatesWholeDocument()
{
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    // Far taller than one page: every paragraph arrives, on as many pages as it takes.
    const auto probe = PDFExportService::exportPDF(longText(400));
    QVERIFY(probe);
    const QString probePath = writeFile(dir.filePath(QStringLiteral("probe.pdf")), *probe);
    const int probePages = pageCount(probePath);
    // More than five pages means page five of the probe is not its last one. Half of its
    // paragraphs therefore stand for about half a page below.
    QVERIFY(probePages > 5);
    int total = 0;
    for (int page = 1; page <= probePages; ++page)
        total += paragraphsOnPage(probePath, page);
    // The sum over the pages shows that no paragraph was lost or printed twice at a page break.
    QCOMPARE(total, 400);

    // A text that ends halfway down the fifth page fills exactly five.
    int count = 0;
    for (int page = 1; page <= 4; ++page)
        count += paragraphsOnPage(probePath, page);
    // With 30 paragraphs on each of the first five pages this gives 4 * 30 + 30 / 2 = 135.
    // Stopping mid-page leaves room for small shifts in layout that would tip a text ending at the
    // page's foot onto another page.
    count += paragraphsOnPage(probePath, 5) / 2;
    const auto pdf = PDFExportService::exportPDF(longText(count));
    QVERIFY(pdf);
    const QString path = writeFile(dir.filePath(QStringLiteral("five.pdf")), *pdf);
    QCOMPARE(pageCount(path), 5);
    // Builds the last paragraph's text with its number padded to four digits, so 135 becomes
    // "0135". This relies on paragraphs being numbered from 1.
    const QByteArray last =
        QStringLiteral("Paragraph %1 of the long export text.").arg(count, 4, 10, QLatin1Char('0')).toUtf8();
    QVERIFY2(pageText(path, 5).contains(last), pageText(path, 5).constData());
}

void TestPDFExportPages::keepsPageMargins()
{
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const auto pdf = PDFExportService::exportPDF(longText(120));
    QVERIFY(pdf);
    const QString path = writeFile(dir.filePath(QStringLiteral("margins.pdf")), *pdf);
    // With -bbox, pdftotext writes a box for each page and word, in points measured from the top
    // left corner.
    const QString boxes =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"));
    // Only the first page's size is read, while the words of all pages go into one set of
    // extremes. One word outside the margins on any page is enough to fail.
    const QRegularExpressionMatch size = page.match(boxes);
    QVERIFY2(size.hasMatch(), qPrintable(boxes.left(500)));
    const double width = size.captured(1).toDouble();
    const double height = size.captured(2).toDouble();
    // Each extreme starts at the opposite edge, so that the first word replaces it.
    double left = width, top = height, right = 0, bottom = 0;
    int words = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(boxes)) {
        left = std::min(left, match.captured(1).toDouble());
        top = std::min(top, match.captured(2).toDouble());
        right = std::max(right, match.captured(3).toDouble());
        bottom = std::max(bottom, match.captured(4).toDouble());
        ++words;
    }
    // Without words, right and bottom would stay 0 and pass their checks, so a fair number of
    // words is required first.
    QVERIFY(words > 100);
    const double tolerance = 1.0;
    // At 72 points to 25.4 mm, 16 mm is about 45.4 points and 22 mm about 62.4.
    const double side = 16 * pointsPerMillimetre;
    const double topAndBottom = 22 * pointsPerMillimetre;
    // Left and top are bounded on both sides: left must lie between about 44.4 and 57.4 points, so
    // a margin applied twice, about 90.7, fails as surely as a missing one. The wider allowance at
    // the top leaves room for line spacing.
    QVERIFY2(left >= side - tolerance && left <= side + 12, qPrintable(QString::number(left)));
    QVERIFY2(top >= topAndBottom - tolerance && top <= topAndBottom + 24, qPrintable(QString::number(top)));
    // Right and bottom have only an outer limit, because lines and pages need not be filled to the
    // edge.
    QVERIFY2(right <= width - side + tolerance, qPrintable(QString::number(right)));
    QVERIFY2(bottom <= height - topAndBottom + tolerance, qPrintable(QString::number(bottom)));
}

void TestPDFExportPages::staysOffline_data()
{
    QTest::addColumn<QString>("html");
    // The least number of images the PDF must hold; 0 means exactly none.
    QTest::addColumn<int>("images");

    // The one row that expects an image. It shows that the export can draw pictures at all, so the
    // zeros below are not just the result of dropping every image.
    QTest::newRow("image as data URL") << QStringLiteral("<img src=\"%1\">").arg(QString::fromLatin1(pngDataUrl()))
                                       << 1;
    QTest::newRow("remote image") << QStringLiteral("<img src=\"http://127.0.0.1:{port}/red.png\">") << 0;
    // Goes through the Markdown image syntax rather than raw HTML, so both ways to an image are
    // covered.
    QTest::newRow("Markdown remote image") << QStringLiteral("![red](http://127.0.0.1:{port}/red.png)") << 0;
    QTest::newRow("file image") << QStringLiteral("<img src=\"file://{dir}/red.png\">") << 0;
    QTest::newRow("absolute path image") << QStringLiteral("<img src=\"{dir}/red.png\">") << 0;
    // Resolves against the working directory, which the test points at the folder holding red.png.
    QTest::newRow("relative image") << QStringLiteral("<img src=\"red.png\">") << 0;
    QTest::newRow("remote style sheet") << QStringLiteral(
        "<link rel=\"stylesheet\" href=\"http://127.0.0.1:{port}/style.css\"/>")
                                        << 0;
    QTest::newRow("imported style sheet")
        << QStringLiteral("<style>@import url(http://127.0.0.1:{port}/import.css);</style>") << 0;
    QTest::newRow("script") << QStringLiteral("<script>fetch('http://127.0.0.1:{port}/script');</script>") << 0;
    QTest::newRow("frame") << QStringLiteral("<iframe src=\"http://127.0.0.1:{port}/frame\"></iframe>") << 0;
    QTest::newRow("refresh") << QStringLiteral(
        "<meta http-equiv=\"refresh\" content=\"0; url=http://127.0.0.1:{port}/\">")
                             << 0;
    QTest::newRow("background") << QStringLiteral(
        "<div style=\"background-image: url(http://127.0.0.1:{port}/bg.png)\">"
        "text</div>") << 0;
}

void TestPDFExportPages::staysOffline()
{
    QFETCH(QString, html);
    QFETCH(int, images);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The file really exists, so the rows with local paths fail to show it because it is not
    // loaded, not because it is missing.
    QVERIFY(image.save(dir.filePath(QStringLiteral("red.png"))));
    QTcpServer server;
    // No port is given, so the system picks a free one; the placeholders can only be filled in
    // after this call.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    html.replace(QStringLiteral("{dir}"), dir.path())
        .replace(QStringLiteral("{port}"), QString::number(server.serverPort()));

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The blank lines around the snippet keep it a block of its own and let the closing line be
    // read as Markdown again.
    const auto pdf =
        PDFExportService::exportPDF(QStringLiteral("# Offline\n\n") + html + QStringLiteral("\n\nEnd of page.\n"));
    // Restored before the result is checked, since a failing check returns at once and would leave
    // later tests in a directory that is about to be deleted.
    QDir::setCurrent(previous);
    QVERIFY(pdf);
    // Nothing could have connected later: the export is over when it returns.
    QVERIFY(!server.waitForNewConnection(0));
    const QString path = writeFile(dir.filePath(QStringLiteral("offline.pdf")), *pdf);
    const QByteArray list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Trimmed output with headers alone has one line break and gives 0; one image makes it two and
    // gives 1. Empty output gives -1, which fails every row.
    const int drawn = int(list.trimmed().count('\n')) - 1; // two header lines, then one per image
    // More rows than images are allowed, because pdfimages lists a transparency mask separately.
    QVERIFY2(images == 0 ? drawn == 0 : drawn >= images, list.constData());
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    // The text after the snippet must be there, so a frame, script or refresh has not replaced the
    // page or cut it off.
    QVERIFY(text.contains(QStringLiteral("End of page.")));
    QVERIFY2(!text.contains(QStringLiteral("fetch(")), qPrintable(text));
}

void TestPDFExportPages::printsInPageColours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<Road>("road");
    // Crosses every editor theme with both ways to a PDF, so a new theme is covered without a
    // change here.
    for (const EditorTemplate& theme : EditorTemplate::all())
        for (const auto& [road, roadName] :
             {std::pair{Road::libraryPDF, "PDF of the export panel"}, std::pair{Road::printablePDF, "printable PDF"}})
            QTest::addRow("%s: %s", qPrintable(theme.id), roadName) << theme.id << road;
}

void TestPDFExportPages::printsInPageColours()
{
    // A PDF is a printed page whatever theme the editor wears (a dark theme gives the
    // program a light-on-dark palette): bullets dark on white, links in a colour that
    // reads on white.
    using namespace Qt::StringLiterals;
    QFETCH(QString, theme);
    QFETCH(Road, road);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
    // Applying a theme can change the palette of the whole program. It is kept here and set back
    // right after writing, before the first check that could return.
    const QPalette before = QGuiApplication::palette();
    QTemporaryDir dir;
    KeyValueStore store(dir.filePath(u"defaults.conf"_s));
    AppSettings settings(store);
    settings.applyTemplate(EditorTemplate::byId(theme));
    const QString pdf = dir.filePath(u"colours.pdf"_s);
    const bool written = writePdf(road, u"- First item\n- Second item\n\nSee [linked words](https://example.com) here.\n"_s, pdf);
    QGuiApplication::setPalette(before);
    QVERIFY(written);

    QProcess render;
    // At 72 dpi one pixel is one point, so glyph positions from the PDF serve directly as pixel
    // positions. -singlefile keeps the page number out of the file name, giving page.png.
    render.start(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf,
                                  dir.filePath(u"page"_s)});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
    const QImage page(dir.filePath(u"page.png"_s));
    QVERIFY(!page.isNull());
    const QList<PdfGlyphs::Row> rows = PdfGlyphs::rows(pdf);
    // The darkest pixel of an area of the page.
    const auto darkest = [&](double left, double right, double top, double bottom) {
        // Starts from white and clamps the area to the page, so an area that is blank or off the
        // page yields white and fails the bullet check.
        QRgb found = qRgb(255, 255, 255);
        for (int y = std::max(0, int(top)); y <= std::min(page.height() - 1, int(bottom)); ++y)
            for (int x = std::max(0, int(left)); x <= std::min(page.width() - 1, int(right)); ++x)
                if (qGray(page.pixel(x, y)) < qGray(found))
                    found = page.pixel(x, y);
        return found;
    };
    for (const QString& item : {u"First"_s, u"Second"_s}) {
        const PdfGlyphs::Row* row = PdfGlyphs::rowWith(rows, item);
        QVERIFY(row);
        // Looks beside the text, not in it: with a row starting at 90, columns 66 to 88 are
        // searched. The 2 pixels left out keep the first letter's edge from passing as a bullet.
        const QRgb bullet = darkest(row->left() - 24, row->left() - 2, row->top(), row->bottom());
        QVERIFY2(qGray(bullet) < 96, qPrintable(item + u": bullet "_s + QColor(bullet).name()));
    }
    const PdfGlyphs::Row* row = PdfGlyphs::rowWith(rows, u"linked"_s);
    QVERIFY(row);
    const qsizetype start = row->visual.indexOf(u"linked"_s);
    // One past the last letter of "words", hence the + 5; end - 1 below is its final "s".
    // Positions in the visual string lead to glyphs through glyphOf.
    const qsizetype end = row->visual.indexOf(u"words"_s) + 5;
    const PdfGlyphs::Glyph& first = row->glyphs[row->glyphOf[start]];
    const PdfGlyphs::Glyph& last = row->glyphs[row->glyphOf[end - 1]];
    // The darkest pixel is the nearest to the full link colour, as smoothed letter edges are
    // blended with white.
    const QColor link(darkest(first.left, last.right, row->top(), row->bottom()));
    // Readable on white: a contrast of 4.5 to 1 at least (a relative luminance of 0.18 at
    // most); and a link's colour, not the text's.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * channel(link.redF()) + 0.7152 * channel(link.greenF()) + 0.0722 * channel(link.blueF());
    // Contrast with white is 1.05 / (luminance + 0.05), so 0.18 gives 1.05 / 0.23, about 4.57.
    QVERIFY2(luminance <= 0.18, qPrintable(link.name()));
    // Black and grey have equal channels and fail here, so a link printed in a neutral text colour
    // does not pass.
    QVERIFY2(link.blue() > link.red() + 64, qPrintable(link.name()));
}

void TestPDFExportPages::endsOnThePageOfItsLastLine_data()
{
    // Head and tail go around the counted paragraphs, so the rows vary which kind of block opens
    // the note and which one ends it.
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::newRow("paragraphs") << QString() << QString();
    QTest::newRow("heading and paragraphs") << u"# Заметка\n\n"_qs << QString();
    QTest::newRow("paragraphs and a list item") << u"Вступление.\n\n"_qs << u"- пункт\n"_qs;
    QTest::newRow("paragraphs and a numbered item") << QString() << u"1. пункт\n"_qs;
}

void TestPDFExportPages::endsOnThePageOfItsLastLine()
{
    // The bottom margin of a note's last block is white: a note whose last line ends just
    // above the foot of a page ends on that page, with no page that the margin alone
    // would reach. Notes of one line more each time are exported around the length at
    // which they first take a second page, where that happens.
    using namespace Qt::StringLiterals;
    QFETCH(QString, head);
    QFETCH(QString, tail);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext) are not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"note.pdf"_s);
    // Each counted line is a paragraph of its own, so one more line lengthens the note by one
    // small, even step.
    const auto note = [&](int lines) {
        QString markdown = head;
        for (int line = 0; line < lines; ++line)
            markdown += u"Строка номер %1 с несколькими словами текста.\n\n"_s.arg(line);
        return markdown + tail;
    };
    // Writes over the same file on each call, so whatever reads the PDF afterwards sees the note
    // of the latest call. A failed write gives -1.
    const auto pages = [&](int lines) {
        return writePdf(Road::libraryPDF, note(lines), pdf) ? PdfGlyphs::pageWidths(pdf).size() : -1;
    };
    // The fewest lines that take two pages.
    int fits = 1;
    int overflows = 60;
    QVERIFY(pages(overflows) >= 2);
    // Halves the range while overflows takes two pages or more and fits is held to take fewer. The
    // first middle is (1 + 60) / 2 = 30, and six exports at most bring the two next to each other.
    while (overflows - fits > 1) {
        const int middle = (fits + overflows) / 2;
        (pages(middle) >= 2 ? overflows : fits) = middle;
    }
    // If 31 lines are the first to take two pages, this exports 30, 31, 32 and 33: the fullest
    // single page, then the notes just past the break.
    for (int lines = overflows - 1; lines <= overflows + 2; ++lines) {
        const qsizetype count = pages(lines);
        QVERIFY(count >= 1);
        // Reads the file that the call to pages just wrote, so no other export may come between
        // them.
        const QList<PdfGlyphs::Glyph> glyphs = PdfGlyphs::glyphs(pdf);
        // Pages are numbered from 1, so the page count is also the last page's number. One glyph
        // there is enough; a page reached only by a margin has none.
        QVERIFY2(std::any_of(glyphs.begin(), glyphs.end(), [&](const PdfGlyphs::Glyph& glyph) { return glyph.page == count; }),
                 qPrintable(QString::number(lines) + u" lines: page "_s + QString::number(count) + u" is empty"_s));
    }
}

QUILLMERE_TEST_MAIN(TestPDFExportPages)
} // namespace tst_pdfexportpages
#include "tst_pdfexportpages.moc"
