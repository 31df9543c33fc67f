/*
 * Tests the PDF export from end to end: Markdown or HTML goes in, and the resulting PDF is read
 * back with the poppler tools, whose text, word boxes, image list and page count are compared with
 * what was written. Small helpers in the anonymous namespace run the tools, build the long or
 * mixed inputs and turn the tools' output into numbers. Heavy inputs go through LimitedConversion
 * with a memory and CPU budget, while the others call the service directly. The bridge's library
 * search path is shared by the tests, so init() resets it before each one. Tests that need poppler
 * skip themselves when it is absent.
 */
#include <QBuffer>
#include <QGuiApplication>
#include <QPalette>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/mdfmt/htmlpieces.h"
#include "conversion/mdfmt/pdfrenderer.h"
#include "conversion/exportprogress.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "conversion/previewhtmlrenderer.h"
#include "foundation/keyvaluestore.h"
#include "limitedconversion.h"
#include "pdfexportroads.h"
#include "pdfglyphs.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <dlfcn.h>

#include <cmath>
#include <limits>
#include <thread>

namespace tst_pdfexportservice {

namespace {

bool installed(const QString& program)
{
    // findExecutable() looks along PATH and gives an empty string when it finds nothing, so an
    // empty answer means the program is missing.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Checks the three programs that the helpers here start. Without this check a missing tool would
// look like an empty PDF, because run() gives the same empty bytes for a failed start as for no
// output.
bool popplerInstalled()
{
    return installed(QStringLiteral("pdfinfo")) && installed(QStringLiteral("pdftotext"))
        && installed(QStringLiteral("pdfimages"));
}

// Gives what the program wrote to standard output, or nothing when it fails to start, crashes,
// exits with a code other than 0 or takes longer than two minutes. Callers can't tell a failure
// from a silent success, so their checks have to ask for something that must be in the output.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too. qFatal() ends the whole test program, so a caller
    // that gets the path back can rely on the complete file being there.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // The path comes back so that a call can write the file and name it in one expression. The
    // file is closed, and so flushed, when the function returns, before another program opens it.
    return path;
}

QString pdfInfo(const QString& pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
}

int pageCount(const QString& pdf)
{
    // pdfinfo prints one field to a line, hence the multiline option: ^ and $ then match at line
    // ends and not just at the ends of the whole output.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(pdfInfo(pdf));
    // Without a "Pages:" line, as when pdfinfo could not read the file, the result is -1, which no
    // comparison with a real page count accepts.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QByteArray pageText(const QString& pdf, int page)
{
    // The same number as first and last page limits the output to one page, counted from 1. The
    // closing "-" sends the text to standard output, where run() picks it up, instead of to a
    // file.
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                QStringLiteral("-")});
}

// Builds a heading and then numbered one-line paragraphs, so that a test can tell from the text
// which paragraphs reached which page. Numbers are padded to four digits: 7 becomes "0007". From
// 10000 on they simply grow to five.
QString longText(int paragraphs)
{
    QString text = QStringLiteral("# Long export\n\n");
    for (int i = 1; i <= paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 of the long export text.\n\n").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

// Counts paragraphs of longText() on one page. The pattern wants exactly four digits and a space,
// so it sees the paragraphs up to 9999 and passes over those with five digits; callers keep to
// shorter documents.
int paragraphsOnPage(const QString& pdf, int page)
{
    static const QRegularExpression paragraph(QStringLiteral("Paragraph \\d{4} "));
    return int(QString::fromUtf8(pageText(pdf, page)).count(paragraph));
}

QByteArray fixture(const QString& name)
{
    // MDFMT_FIXTURES is a string literal set by the build and joined to "/" at compile time, so
    // the fixtures are found whatever the current directory is.
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

int fakeCounter(const char* name)
{
    // RTLD_NOLOAD finds the library only if it is already in the process, so the counters read are
    // those of the copy the bridge uses. It still adds a reference, which the dlclose() below
    // gives back without unloading the library under the bridge.
    void* handle = ::dlopen(FAKE_MDFMT_DIR "/libmdfmt.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto* counter = reinterpret_cast<int (*)()>(::dlsym(handle, name));
    const int value = counter ? counter() : -1;
    ::dlclose(handle);
    return value;
}

// Makes a small red picture in memory and encodes it as a data URL, so that a document can carry
// its image with no file or server behind it.
QByteArray pngDataUrl()
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

// A point is 1/72 inch and an inch is 25.4 mm, so the 22 mm margin comes to about 62.4 points and
// the 16 mm one to about 45.4.
constexpr double pointsPerMillimetre = 72.0 / 25.4;

// The height in pixels (96 per inch) of a page's text area: the page less its margins.
double textHeightPixels(const QString& pdf)
{
    static const QRegularExpression size(QStringLiteral("^Page size:\\s+[\\d.]+ x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = size.match(pdfInfo(pdf));
    // On A4, 842 points less two margins of 62.36 leave about 717.3 points, which at 96 pixels to
    // 72 points is about 956 pixels. An unreadable page size gives 0, so a caller that divides by
    // the result must rule that out first.
    return match.hasMatch() ? (match.captured(1).toDouble() - 2 * 22 * pointsPerMillimetre) * 96.0 / 72.0 : 0.0;
}

// The words of a PDF with their pages and places, as pdftotext finds them.
struct Word {
    // Counted from 1 by words(); 0 means that no page has been met yet.
    int page = 0;
    // The left edge, and below it the top edge, of the word's box in points as pdftotext reports
    // them.
    double x = 0;
    double y = 0;
    QString text;
};

// Reads pdftotext's box output in one pass, with a pattern that matches either the start of a page
// or a whole word. The output names no page numbers, so words get theirs from the count of page
// starts seen before them. Words keep the order in which pdftotext lists them.
QList<Word> words(const QString& pdf)
{
    const QString boxes =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<Word> found;
    int page = 0;
    for (const QRegularExpressionMatch& match : item.globalMatch(boxes)) {
        // Only the word half of the pattern fills the first group, so an empty one marks the start
        // of a page.
        if (match.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        found.append({page, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3)});
    }
    return found;
}

// A document of every kind of block, long enough for many pages.
QString mixedDocument()
{
    QString text = QStringLiteral("# Mixed\n\n");
    for (int i = 1; i <= 40; ++i) {
        const QString n = QString::number(i);
        text += QStringLiteral("## Section %1\n\nA paragraph %1 with enough words to wrap over more than one line "
                               "of the page, so that lines and blocks both meet the page ends.\n\n")
                    .arg(n);
        // The bare ">" line after each paragraph keeps the quote going, so the eight paragraphs
        // make one long quote that can be cut inside and not eight quotes of one paragraph.
        for (int quoted = 1; quoted <= 8; ++quoted)
            text += QStringLiteral("> Quoted %1, paragraph %2 of a long quote.\n>\n").arg(n).arg(quoted);
        text += QStringLiteral("\n");
        // Six tight items are more than the two allowed to a piece in the second row of
        // piecesContinueSeamlessly(), so that row has to cut inside this list.
        for (int item = 1; item <= 6; ++item)
            text += QStringLiteral("* tight item %1.%2\n").arg(n).arg(item);
        text += QStringLiteral("\n- loose item %1\n\n  - nested item %1\n\n- loose again %1\n\n").arg(n);
        text += QStringLiteral("1. ordered %1\n2. ordered again\n\n").arg(n);
        text += QStringLiteral("| Column %1 | B |\n|---|---|\n| cell | cell |\n\nAfter the table %1.\n\n").arg(n);
        text += QStringLiteral("```\ncode line %1\nsecond line\n```\n\n---\n\n").arg(n);
    }
    return text;
}

} // namespace

// Qt Test runs these slots in the order declared here and pairs a test with its table by name: the
// slot with the suffix _data runs first and supplies the rows. Renaming a test therefore means
// renaming both, or it runs without its rows.
class TestPDFExportService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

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

    void exportsVeryLongDocument();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void piecesContinueSeamlessly_data();
    void piecesContinueSeamlessly();
    void longListsAndTablesWithinLimits_data();
    void longListsAndTablesWithinLimits();
    void longParagraphInLinearTime_data();
    void longParagraphInLinearTime();
    void tooLargeFailsAtOnce_data();
    void tooLargeFailsAtOnce();
    void cancelStopsExport();

    void failures_data();
    void failures();
    void withoutLibrary();
    void onWorkerThread();
};

void TestPDFExportService::initTestCase()
{
    // Runs once, before the first init(), so that the isolation is in place before any test
    // touches the bridge or the settings.
    TestEnvironment::isolate();
}

void TestPDFExportService::init()
{
    // failures() and withoutLibrary() point the bridge elsewhere and don't put it back themselves.
    // Resetting here rather than at their end also covers a test that stops early at a failed
    // check, and lets onWorkerThread() find the real library again.
    MdfmtBridge::setLibrarySearchPathsForTesting({});
}

void TestPDFExportService::preparePrintableHTML_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("page");

    // The rows below are built from this literal and not from the constant, after the two are
    // compared once. A change to the margins then shows up here, and reminds one that
    // keepsPageMargins() and textHeightPixels() use the same 22 mm and 16 mm.
    const QString block = QStringLiteral("<style>\n@page { margin: 22mm 16mm; }\n</style>");
    QCOMPARE(PreviewHTMLRenderer::printStyleBlock, block);
    QTest::newRow("head") << QStringLiteral("<html><head><title>T</title></head><body>b</body></html>")
                          << QStringLiteral("<html><head><title>T</title>") + block
            + QStringLiteral("</head><body>b</body></html>");
    QTest::newRow("upper-case head") << QStringLiteral("<HTML><HEAD></HEAD><BODY>b</BODY></HTML>")
                                     << QStringLiteral("<HTML><HEAD>") + block
            + QStringLiteral("</HEAD><BODY>b</BODY></HTML>");
    QTest::newRow("mixed-case head") << QStringLiteral("<head>x</Head>")
                                     << QStringLiteral("<head>x") + block + QStringLiteral("</Head>");
    // The second "</head>" is text of the page's body. Only the first closing tag may receive the
    // style block, or the block would land in the middle of the content.
    QTest::newRow("two heads: the first only")
        << QStringLiteral("<head></head><body><pre></head></pre></body>")
        << QStringLiteral("<head>") + block + QStringLiteral("</head><body><pre></head></pre></body>");
    // HTML without a head is wrapped in a complete page, its own text unchanged down to the
    // trailing line break.
    QTest::newRow("fragment") << QStringLiteral("<p>Hello</p>\n")
                              << QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"UTF-8\">\n    ")
            + block + QStringLiteral("\n</head>\n<body><p>Hello</p>\n</body>\n</html>");
    // Empty input still gives a complete page with an empty body, so the renderer gets a
    // well-formed document.
    QTest::newRow("empty") << QString()
                           << QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"UTF-8\">\n    ")
            + block + QStringLiteral("\n</head>\n<body></body>\n</html>");
}

void TestPDFExportService::preparePrintableHTML()
{
    QFETCH(QString, html);
    QFETCH(QString, page);
    QCOMPARE(PreviewHTMLRenderer::preparePrintableHTML(html), page);
}

void TestPDFExportService::exportsFixture()
{
    // The NUL is put in the middle of the text on purpose: code that took the document for a C
    // string would stop there, and the paragraph after it would be missing from the PDF.
    const QString markdown = QString::fromUtf8(fixture(QStringLiteral("sample.md")))
        + QStringLiteral("\nText with a NUL") + QChar(u'\0') + QStringLiteral(" and the last paragraph after it.\n");
    const auto pdf = PDFExportService::exportPDF(markdown);
    QVERIFY(pdf);
    QVERIFY(pdf->startsWith("%PDF-"));
    // The end marker within the last 64 bytes shows that the file was written to its end. This and
    // the header check need no tools, so they come before the skip.
    QVERIFY(pdf->right(64).contains("%%EOF"));
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("fixture.pdf")), *pdf);
    const QString info = pdfInfo(path);
    QVERIFY2(info.contains(QStringLiteral("Title:           Quarterly Report")), qPrintable(info));
    // The expected paper follows the system's locale: US letter where measurements are US
    // imperial, and A4 everywhere else. The test therefore passes on machines of either kind.
    const bool usPaper = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    QVERIFY2(info.contains(usPaper ? QStringLiteral("612 x 792 pts (letter)") : QStringLiteral("595 x 842 pts (A4)")),
             qPrintable(info));
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    QVERIFY(text.contains(QStringLiteral("Quarterly Report")));
    QVERIFY(text.contains(QStringLiteral("North")));
    QVERIFY(text.contains(QStringLiteral("return 0;")));
    // The letters outside ASCII must come back as themselves, which needs both the right glyphs on
    // the page and a correct mapping from glyphs to characters in the file.
    QVERIFY(text.contains(QStringLiteral("Gr\u00F6\u00DFe, na\u00EFve caf\u00E9")));
    QVERIFY2(text.contains(QStringLiteral("and the last paragraph after it.")), qPrintable(text));
}

void TestPDFExportService::orderedListsKeepTheirNumbers_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("list starting at 3") << QStringLiteral("# Steps\n\n3. third\n4. fourth\n")
                                        << QStringList{QStringLiteral("3. third"), QStringLiteral("4. fourth")};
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
    // The nested list and the second paragraph sit inside item 5. The outer numbering has to go on
    // with 6 after them, and the inner item is expected without a bullet character in the
    // extracted text.
    QTest::newRow("loose item with a nested list")
        << QStringLiteral("5. item\n\n   more of it\n\n   - inner\n\n6. next\n")
        << QStringList{QStringLiteral("5. item"), QStringLiteral("more of it"), QStringLiteral("inner"),
                       QStringLiteral("6. next")};
}

void TestPDFExportService::orderedListsKeepTheirNumbers()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, lines);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    const auto pdf = PDFExportService::exportPDF(markdown);
    QVERIFY(pdf);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("list.pdf")), *pdf);
    // Compares all the visible lines, in order, and not just whether the wanted ones occur, so a
    // repeated number or a stray line fails too. Blank lines, indentation and the first row's
    // heading are left out, as they say nothing about numbering.
    QStringList shown;
    for (const QString& line :
         QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && trimmed != QStringLiteral("Steps"))
            shown.append(trimmed);
    }
    QCOMPARE(shown, lines);
}

void TestPDFExportService::paginatesWholeDocument()
{
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    // Far taller than one page: every paragraph arrives, on as many pages as it takes.
    const auto probe = PDFExportService::exportPDF(longText(400));
    QVERIFY(probe);
    const QString probePath = writeFile(dir.filePath(QStringLiteral("probe.pdf")), *probe);
    const int probePages = pageCount(probePath);
    // More than five pages are needed here because the fifth is measured below: were it the last,
    // it might be only partly filled and half of it would not be half a page.
    QVERIFY(probePages > 5);
    int total = 0;
    for (int page = 1; page <= probePages; ++page)
        total += paragraphsOnPage(probePath, page);
    // The sum over all pages catches both a paragraph lost at a page end and one printed twice.
    QCOMPARE(total, 400);

    // A text that ends halfway down the fifth page fills exactly five.
    int count = 0;
    for (int page = 1; page <= 4; ++page)
        count += paragraphsOnPage(probePath, page);
    // If the probe held, say, 25 paragraphs on each of the first five pages, the count would be
    // 100 + 12 = 112, which ends well inside page five. Aiming for the middle keeps small
    // differences in layout from moving the end to another page.
    count += paragraphsOnPage(probePath, 5) / 2;
    const auto pdf = PDFExportService::exportPDF(longText(count));
    QVERIFY(pdf);
    const QString path = writeFile(dir.filePath(QStringLiteral("five.pdf")), *pdf);
    QCOMPARE(pageCount(path), 5);
    const QByteArray last =
        QStringLiteral("Paragraph %1 of the long export text.").arg(count, 4, 10, QLatin1Char('0')).toUtf8();
    // The right number of pages alone would not show that the text is complete, so the last
    // paragraph must be on the fifth page as well.
    QVERIFY2(pageText(path, 5).contains(last), pageText(path, 5).constData());
}

void TestPDFExportService::keepsPageMargins()
{
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const auto pdf = PDFExportService::exportPDF(longText(120));
    QVERIFY(pdf);
    const QString path = writeFile(dir.filePath(QStringLiteral("margins.pdf")), *pdf);
    const QString boxes =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"));
    const QRegularExpressionMatch size = page.match(boxes);
    QVERIFY2(size.hasMatch(), qPrintable(boxes.left(500)));
    const double width = size.captured(1).toDouble();
    const double height = size.captured(2).toDouble();
    // The extremes start at the opposite edges, so the first word replaces all four. After the
    // loop they frame all the words of the document, whichever page they are on.
    double left = width, top = height, right = 0, bottom = 0;
    int words = 0;
    for (const QRegularExpressionMatch& match : word.globalMatch(boxes)) {
        left = std::min(left, match.captured(1).toDouble());
        top = std::min(top, match.captured(2).toDouble());
        right = std::max(right, match.captured(3).toDouble());
        bottom = std::max(bottom, match.captured(4).toDouble());
        ++words;
    }
    // Makes sure that the extremes rest on a good amount of real text before they are judged.
    QVERIFY(words > 100);
    const double tolerance = 1.0;
    const double side = 16 * pointsPerMillimetre;
    const double topAndBottom = 22 * pointsPerMillimetre;
    // Checked from both sides: text must not enter the margin, nor start far inside it. With a
    // side margin of about 45.4 points the leftmost word has to begin between about 44.4 and 57.4.
    QVERIFY2(left >= side - tolerance && left <= side + 12, qPrintable(QString::number(left)));
    QVERIFY2(top >= topAndBottom - tolerance && top <= topAndBottom + 24, qPrintable(QString::number(top)));
    // Lines are ragged and pages need not be full, so the right and bottom edges have only an
    // outer limit.
    QVERIFY2(right <= width - side + tolerance, qPrintable(QString::number(right)));
    QVERIFY2(bottom <= height - topAndBottom + tolerance, qPrintable(QString::number(bottom)));
}

void TestPDFExportService::staysOffline_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("images");

    // The one image that travels within the document and so has to be drawn. It also shows that
    // the count of 0 in the other rows does not come from a renderer that draws no images
    // whatever.
    QTest::newRow("image as data URL") << QStringLiteral("<img src=\"%1\">").arg(QString::fromLatin1(pngDataUrl()))
                                       << 1;
    QTest::newRow("remote image") << QStringLiteral("<img src=\"http://127.0.0.1:{port}/red.png\">") << 0;
    QTest::newRow("Markdown remote image") << QStringLiteral("![red](http://127.0.0.1:{port}/red.png)") << 0;
    QTest::newRow("file image") << QStringLiteral("<img src=\"file://{dir}/red.png\">") << 0;
    QTest::newRow("absolute path image") << QStringLiteral("<img src=\"{dir}/red.png\">") << 0;
    // The name matches a real file in the directory that staysOffline() makes current, so the
    // image stays out because it is not loaded, not because it can't be found.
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

void TestPDFExportService::staysOffline()
{
    QFETCH(QString, html);
    QFETCH(int, images);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath(QStringLiteral("red.png"))));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The placeholders become the address of a server that is really listening and the directory
    // of a picture that really exists, so that any attempt to fetch them would succeed and be
    // noticed.
    html.replace(QStringLiteral("{dir}"), dir.path())
        .replace(QStringLiteral("{port}"), QString::number(server.serverPort()));

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const auto pdf =
        PDFExportService::exportPDF(QStringLiteral("# Offline\n\n") + html + QStringLiteral("\n\nEnd of page.\n"));
    // Put back before the first check on the result, because a failed check returns at once and
    // would leave later tests in a directory that is about to be removed.
    QDir::setCurrent(previous);
    QVERIFY(pdf);
    // Nothing could have connected later: the export is over when it returns.
    QVERIFY(!server.waitForNewConnection(0));
    const QString path = writeFile(dir.filePath(QStringLiteral("offline.pdf")), *pdf);
    const QByteArray list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // With no images the trimmed list has two lines and one line break, giving 0; one image gives
    // 1. If pdfimages fails, its empty output gives -1, which passes in neither case.
    const int drawn = int(list.trimmed().count('\n')) - 1; // two header lines, then one per image
    QVERIFY2(images == 0 ? drawn == 0 : drawn >= images, list.constData());
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    QVERIFY(text.contains(QStringLiteral("End of page.")));
    // The text of a script must not be printed as if it were part of the page either.
    QVERIFY2(!text.contains(QStringLiteral("fetch(")), qPrintable(text));
}

void TestPDFExportService::exportsVeryLongDocument()
{
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    // More pages than Qt can lay out as one document: its positions wrap past 2^25
    // pixels, some 35,000 pages.
    constexpr int paragraphs = 900000;
    QByteArray markdown;
    // The longest entry, "Paragraph 900000." with its two line breaks, takes 19 bytes, so 20 for
    // each avoids growing the array on the way.
    markdown.reserve(paragraphs * 20);
    for (int i = 1; i <= paragraphs; ++i)
        markdown += "Paragraph " + QByteArray::number(i) + ".\n\n";
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("long.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("long.pdf"));
    // Both limits are part of the test: a document of this size has to come out within 2 GiB of
    // memory and 300 seconds of processor time.
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfService, input,
                                                                      output, {.memoryMiB = 2048, .cpuSeconds = 300});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));

    const int pages = pageCount(output);
    // Confirms that the document really passes 2^25 pixels, without which the test would prove
    // nothing. It also fails when the page size can't be read and the height is 0, before that
    // height is divided by further down.
    QVERIFY2(pages * textHeightPixels(output) > double(1 << 25), qPrintable(QString::number(pages)));
    QVERIFY2(pageText(output, pages).contains("Paragraph 900000."), pageText(output, pages).constData());
    // The pages past the point where one layout would have wrapped go on from the page
    // before them.
    static const QRegularExpression paragraph(QStringLiteral("Paragraph (\\d+)\\."));
    // On A4, with about 956 pixels of text to a page, 33,554,432 pixels are reached after some
    // 35,084 pages, so this is page 35,085. The paper decides the number, hence the calculation.
    const int beyond = int(double(1 << 25) / textHeightPixels(output)) + 1;
    int previousLast = 0;
    // Three pages are read, the one before that point, the one at it and the one after, so both
    // page changes around it are checked.
    for (int page = beyond - 1; page <= beyond + 1; ++page) {
        QList<int> numbers;
        for (const QRegularExpressionMatch& match : paragraph.globalMatch(QString::fromUtf8(pageText(output, page))))
            numbers.append(match.captured(1).toInt());
        QVERIFY(!numbers.isEmpty());
        // The first of the three pages has nothing before it to compare with. After that, a page
        // must begin with the number following the last one on the page before, so neither a gap
        // nor a repeat gets through.
        if (previousLast > 0)
            QCOMPARE(numbers.first(), previousLast + 1);
        previousLast = numbers.last();
    }
}

void TestPDFExportService::nestingIsBounded_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("innermost");
    // The blank line ends the nested block. Without it, Markdown would take the words as a
    // continuation of the innermost paragraph, and they would no longer show that the document
    // goes on after the nesting.
    const QByteArray after = "\n\nafter the nesting\n";
    QTest::newRow("list 20,000 deep") << QByteArray("- ").repeated(20000) + "deepest words" + after
                                      << QByteArray("deepest words");
    QTest::newRow("quotes 100,000 deep") << QByteArray(">").repeated(100000) + " deepest words" + after
                                         << QByteArray("deepest words");
    QTest::newRow("tables 1,000 deep") << QByteArray("<table><tr><td>").repeated(1000) + "deepest words"
            + QByteArray("</td></tr></table>").repeated(1000)
            + after << QByteArray("deepest words");
    // This row is wide where the others are deep: one flat list, whose items must not use up
    // whatever bounds the nesting.
    QByteArray list;
    for (int i = 1; i <= 100000; ++i)
        list += "- item " + QByteArray::number(i) + "\n";
    QTest::newRow("100,000 list items") << list + after << QByteArray("item 100000");
}

void TestPDFExportService::nestingIsBounded()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, innermost);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("nested.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("nested.pdf"));
    // Depth must cost neither a stack overflow nor time that runs away: the conversion has to
    // finish within 1 GiB and 30 seconds of processor time.
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfService, input,
                                                                      output, {.memoryMiB = 1024, .cpuSeconds = 30});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    const QByteArray text = run(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
    // However the nesting is bounded, the text at its deepest point must still be printed and not
    // be dropped with the levels around it.
    QVERIFY2(text.contains(innermost), text.left(2000).constData());
    QVERIFY(text.contains("after the nesting"));
}

void TestPDFExportService::piecesContinueSeamlessly_data()
{
    QTest::addColumn<qsizetype>("pieceLength");
    QTest::addColumn<int>("pieceListItems");
    // The item limit is far above any list in mixedDocument(), so in this row only the length of
    // 300 causes cuts. The next row lowers it to 2 and makes lists split as well.
    QTest::newRow("cut between blocks") << qsizetype(300) << 1000000;
    QTest::newRow("cut between list items too") << qsizetype(300) << 2;
}

void TestPDFExportService::piecesContinueSeamlessly()
{
    // A document laid out in many small pieces puts every word where the whole
    // document laid out at once puts it.
    QFETCH(qsizetype, pieceLength);
    QFETCH(int, pieceListItems);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    const MdfmtBridge::DocumentHandle document = bridge.createDocument(mixedDocument());
    const std::optional<QByteArray> html = bridge.exportDocument(document, MdfmtBridge::ExportFormat::html);
    // Freed before the result is checked, so that the handle is given back even when the export
    // fails. The HTML is a byte array of its own and is used after this.
    bridge.freeDocument(document);
    QVERIFY(html);
    const std::string page = PreviewHTMLRenderer::preparePrintableHTML(QString::fromUtf8(*html)).toStdString();

    mdfmt::HtmlPieces::Limits small;
    small.pieceLength = pieceLength;
    small.pieceListItems = pieceListItems;
    const QString text = QString::fromStdString(page);
    mdfmt::HtmlPieces pieces(text, small);
    // Runs the cutting by itself first, only to count the pieces. If the small limits stopped
    // having an effect, both renderings below would be made alike and the comparison would pass
    // without testing anything.
    int count = 0;
    while (pieces.next())
        ++count;
    QVERIFY2(count > 40, qPrintable(QString::number(count)));

    mdfmt::HtmlPieces::Limits whole;
    // Limits far beyond the document's size put all of it into one piece, which serves as the
    // reference layout.
    whole.pieceLength = std::numeric_limits<qsizetype>::max() / 4;
    whole.pieceListItems = std::numeric_limits<int>::max();
    const mdfmt::PageGeometry geometry(QPageSize::A4);
    const auto inPieces = mdfmt::PdfRenderer::render(page, "Mixed", geometry, small);
    const auto atOnce = mdfmt::PdfRenderer::render(page, "Mixed", geometry, whole);
    QVERIFY(inPieces && atOnce);
    QTemporaryDir dir;
    const QList<Word> expected = words(
        writeFile(dir.filePath(QStringLiteral("whole.pdf")), QByteArray(atOnce->data(), qsizetype(atOnce->size()))));
    const QList<Word> actual = words(writeFile(dir.filePath(QStringLiteral("pieces.pdf")),
                                               QByteArray(inPieces->data(), qsizetype(inPieces->size()))));
    // Guards against comparing two empty lists: if pdftotext failed on both files, the sizes would
    // be equal and the loop would have nothing to do.
    QVERIFY(expected.size() > 2000);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Word& want = expected[i];
        const Word& got = actual[i];
        // Text and page must agree exactly, and positions to a hundredth of a point, which allows
        // for rounding in the printed numbers but not for a block that has shifted. Since later
        // words follow from earlier ones, the first mismatch reported is the place to look.
        if (got.page != want.page || got.text != want.text || std::abs(got.x - want.x) > 0.01
            || std::abs(got.y - want.y) > 0.01)
            QFAIL(qPrintable(QStringLiteral("\"%1\" on page %2 at %3, %4; expected \"%5\" on page %6 at %7, %8")
                                 .arg(got.text)
                                 .arg(got.page)
                                 .arg(got.x)
                                 .arg(got.y)
                                 .arg(want.text)
                                 .arg(want.page)
                                 .arg(want.x)
                                 .arg(want.y)));
    }
}

void TestPDFExportService::longListsAndTablesWithinLimits_data()
{
    // Qt takes the items of a list in time growing with the square of their number, and a
    // table whole; both are laid out in pieces here, within a fraction of the memory and
    // time that one layout of them took.
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QList<QByteArray>>("expected");
    QByteArray list;
    for (int i = 1; i <= 100000; ++i)
        list += QByteArray::number(i) + ". item " + QByteArray::number(i) + "\n";
    QTest::newRow("100,000 numbered items") << list + "\nafter the list\n"
                                            << QList<QByteArray>{"1. item 1", "501. item 501", "100000. item 100000",
                                                                 "after the list"};
    // Starts at 7 so that numbering that carried on from the wrong base in a later piece would
    // show: the 994th item has to read 1000.
    QByteArray started = "7. seventh\n";
    for (int i = 8; i <= 1000; ++i)
        started += QByteArray::number(i) + ". next\n";
    QTest::newRow("numbering from a start") << started << QList<QByteArray>{"7. seventh", "1000. next"};
    QByteArray table = "| Name | Value |\n|---|---|\n";
    for (int i = 1; i <= 20000; ++i)
        table += "| row " + QByteArray::number(i) + " | v |\n";
    // The line break after a row's number is part of what is looked for, so that "row 1" is not
    // found in "row 10" or "row 1999".
    QTest::newRow("20,000 table rows") << table + "\nafter the table\n"
                                       << QList<QByteArray>{"Name", "row 1\n", "row 500\n", "row 20000\n",
                                                            "after the table"};
}

void TestPDFExportService::longListsAndTablesWithinLimits()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QList<QByteArray>, expected);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("long.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("long.pdf"));
    const LimitedConversion::Outcome outcome = LimitedConversion::run(LimitedConversion::Operation::PdfService, input,
                                                                      output, {.memoryMiB = 512, .cpuSeconds = 60});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    const QByteArray text = run(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
    for (const QByteArray& part : expected)
        QVERIFY2(text.contains(part), part.constData());
    // Every row and item once, in order.
    static const QRegularExpression numbered(QStringLiteral("^(?:(\\d+)\\. item \\1|row (\\d+))$"),
                                             QRegularExpression::MultilineOption);
    // Starting from 0 makes the first match have to be number 1. The list that starts at 7 has no
    // lines of this form, so for that row the loop finds nothing and the parts looked for above
    // are the whole check.
    int previous = 0;
    // A page's text begins with a form feed.
    for (const QRegularExpressionMatch& match :
         numbered.globalMatch(QString::fromUtf8(text).replace(u'\f', u'\n'))) {
        // Items fill the first group and table rows the second. In an item the pattern also
        // demands the same number twice, as in "501. item 501", so the number drawn by the list
        // has to agree with the item's own text.
        const int number = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
        QCOMPARE(number, previous + 1);
        previous = number;
    }
}

void TestPDFExportService::longParagraphInLinearTime_data()
{
    // One paragraph over hundreds of pages. Qt shaped such a paragraph again for every
    // page it reaches, so the time grew with the square of its length (1 MB took 19 s,
    // 2 MB 66 s, against about a second for the same text in paragraphs). The limit
    // leaves several times the linear time and is far below the square's.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("cpuSeconds");
    QTest::newRow("256 KB") << (256 << 10) << 20;
    QTest::newRow("2 MB") << (2 << 20) << 35;
    QTest::newRow("4 MB") << (4 << 20) << 60;
}

void TestPDFExportService::longParagraphInLinearTime()
{
    QFETCH(int, bytes);
    QFETCH(int, cpuSeconds);
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QByteArray markdown = "First ";
    const QByteArray words = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
    // The loop can overshoot by less than one phrase of 55 bytes, and "Last" with its line break
    // adds five more, so 64 spare bytes are enough.
    markdown.reserve(bytes + 64);
    while (markdown.size() < bytes)
        markdown += words;
    markdown += "Last\n";
    QTemporaryDir dir;
    const QString input = writeFile(dir.filePath(QStringLiteral("paragraph.md")), markdown);
    const QString output = dir.filePath(QStringLiteral("paragraph.pdf"));
    const LimitedConversion::Outcome outcome = LimitedConversion::run(
        LimitedConversion::Operation::PdfService, input, output, {.memoryMiB = 1024, .cpuSeconds = cpuSeconds});
    QVERIFY2(outcome.produced(), qPrintable(outcome.describe()));
    // The whole paragraph is there, from its first word on the first page to its last.
    const int pages = pageCount(output);
    // A low bar that grows with the input: 262,144 bytes must fill more than 32 pages and 4 MB
    // more than 524. It catches a paragraph cut short without depending on the exact layout.
    QVERIFY(pages > bytes / 8000);
    QVERIFY(pageText(output, 1).startsWith("First lorem"));
    QVERIFY2(pageText(output, pages).trimmed().endsWith("Last"), pageText(output, pages).right(80).constData());
}

void TestPDFExportService::tooLargeFailsAtOnce_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("key");
    // One item past the limit, so that the test meets the boundary itself; tooLargeFailsAtOnce()
    // takes the last line off again to reach the largest list allowed.
    QString items;
    for (int i = 0; i < 500001; ++i)
        items += QStringLiteral("- a\n");
    QTest::newRow("500,001 list items") << items << int(PDFExportError::Kind::tooManyListItems) << qint64(500001)
                                        << qint64(500000) << QStringLiteral("views.contentview.pdf_too_many_list_items");
    // The header row counts as well: with the 100,000 rows of the loop it makes 100,001.
    QString rows = QStringLiteral("| A |\n|---|\n");
    for (int i = 0; i < 100000; ++i)
        rows += QStringLiteral("| r |\n");
    QTest::newRow("100,001 table rows") << rows << int(PDFExportError::Kind::tooManyTableRows) << qint64(100001)
                                        << qint64(100000) << QStringLiteral("views.contentview.pdf_too_many_table_rows");
    // Six characters repeated 12 × 2^20 times make 72 MiB. The -1 in the row says that the
    // reported size is not compared exactly, only that it must be above the limit.
    const QString text = QString(QStringLiteral("words ")).repeated(12 << 20);
    QTest::newRow("72 MiB of text") << text << int(PDFExportError::Kind::tooMuchText) << qint64(-1)
                                    << qint64(64 << 20) << QStringLiteral("views.contentview.pdf_too_much_text");
}

void TestPDFExportService::tooLargeFailsAtOnce()
{
    // Past the limits nothing is laid out: the export fails with the document's size and
    // the limit, and the user's message names both.
    QFETCH(QString, markdown);
    QFETCH(int, kind);
    QFETCH(qint64, count);
    QFETCH(qint64, limit);
    QFETCH(QString, key);
    ExportProgress progress;
    const auto pdf = PDFExportService::exportPDF(ExportSource::fromDocument(markdown, QString()), &progress);
    QVERIFY(!pdf);
    QCOMPARE(int(pdf.error().kind), kind);
    QVERIFY(pdf.error().isTooLarge());
    if (count >= 0)
        QCOMPARE(pdf.error().count, count);
    else
        QVERIFY(pdf.error().count > limit);
    QCOMPARE(pdf.error().limit, limit);
    // Progress still at zero shows that the document was turned down before any of it was laid
    // out.
    QCOMPARE(progress.fraction(), 0.0);
    // Amounts of text are shown to the user in MiB, so both numbers are shifted by 20 bits: the
    // limit of 64 × 2^20 appears as 64. Items and rows are shown as they are.
    const bool text = pdf.error().kind == PDFExportError::Kind::tooMuchText;
    const qint64 shownCount = text ? pdf.error().count >> 20 : pdf.error().count;
    const qint64 shownLimit = text ? limit >> 20 : limit;
    QCOMPARE(pdf.error().message(), L10n::f(key, {shownCount, shownLimit}));
    // The comparison above would also hold if both sides were empty or just the key itself, so a
    // real message is asked for separately.
    QVERIFY(!pdf.error().message().isEmpty() && pdf.error().message() != key);
    // Just within them it is made.
    if (!text) {
        // Drops the last line. The search starts before the final line break and finds the one
        // that ends the line before it; keeping up to there turns 500,001 items into 500,000, and
        // 100,001 rows into 100,000. The long text is a single line with no break to cut at, so it
        // is left out.
        const qsizetype cut = markdown.lastIndexOf(u'\n', markdown.size() - 2) + 1;
        QVERIFY(PDFExportService::exportPDF(ExportSource::fromDocument(markdown.first(cut), QString()), nullptr));
    }
}

void TestPDFExportService::cancelStopsExport()
{
    // Cancelled before it starts, nothing is made; cancelled while it runs on another
    // thread, it stops where it is and says so; left alone it reports its progress to
    // the end.
    ExportProgress before;
    before.cancel();
    const ExportSource source = ExportSource::fromDocument(longText(20000), QString());
    auto early = PDFExportService::exportPDF(source, &before);
    QVERIFY(!early);
    QCOMPARE(early.error().kind, PDFExportError::Kind::cancelled);

    ExportProgress during;
    std::expected<QByteArray, PDFExportError> stopped = std::unexpected(PDFExportError{});
    // The worker writes the result and this thread reads it only after join(), so the result needs
    // no lock. The progress object is the one thing both use while the export runs.
    std::thread worker([&] { stopped = PDFExportService::exportPDF(source, &during); });
    // Waiting for some progress makes sure that the cancel arrives in the middle of the work and
    // not before it, which the first part has already covered.
    QTRY_VERIFY_WITH_TIMEOUT(during.fraction() > 0.0, 60000);
    during.cancel();
    worker.join();
    if (stopped) // it may have finished just before the cancel came
        QCOMPARE(during.fraction(), 1.0);
    else
        QCOMPARE(stopped.error().kind, PDFExportError::Kind::cancelled);

    ExportProgress whole;
    QVERIFY(PDFExportService::exportPDF(ExportSource::fromDocument(longText(200), QString()), &whole));
    QCOMPARE(whole.fraction(), 1.0);
}

void TestPDFExportService::failures_data()
{
    // The stand-in library's answers: HTML that is not UTF-8, no bytes, a failure.
    QTest::addColumn<QString>("markdown");
    QTest::newRow("HTML not UTF-8") << QStringLiteral("latin1");
    QTest::newRow("zero length") << QStringLiteral("empty");
    QTest::newRow("export fails") << QStringLiteral("fail");
}

void TestPDFExportService::failures()
{
    QFETCH(QString, markdown);
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    // The counters run on through the whole process, so they are compared with their values before
    // the export and not with fixed numbers.
    const int created = fakeCounter("fake_mdfmt_created");
    const int freed = fakeCounter("fake_mdfmt_freed");
    QVERIFY(!PDFExportService::exportPDF(markdown));
    // Exactly one document is made and one freed, even though the export fails: no path out of a
    // failure may leak the handle. Should a counter be unavailable, -1 would be compared with 0
    // and the test would fail rather than pass unnoticed.
    QCOMPARE(fakeCounter("fake_mdfmt_created"), created + 1);
    QCOMPARE(fakeCounter("fake_mdfmt_freed"), freed + 1);
    // Its valid HTML does make a PDF.
    QVERIFY(PDFExportService::exportPDF(QStringLiteral("fine")));
}

void TestPDFExportService::withoutLibrary()
{
    // An existing but empty directory as the only search path leaves the bridge with no library,
    // and the export then has to report failure instead of crashing.
    QTemporaryDir empty;
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    QVERIFY(!PDFExportService::exportPDF(QStringLiteral("# Title")));
}

void TestPDFExportService::onWorkerThread()
{
    // The window makes its PDFs on a worker thread: a megabyte of text, with a picture,
    // comes out whole.
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    // Each paragraph takes 41 or 42 characters with its line breaks, so 26,000 of them come to
    // about 1.08 million.
    QString markdown = longText(26000);
    QVERIFY(markdown.size() > 1000000);
    markdown += QStringLiteral("![red](data:image/png;base64,") + QString::fromLatin1(png.toBase64())
        + QStringLiteral(")\n\nThe closing paragraph.\n");
    // Filled by the worker and read after join(). It starts empty, so an export that delivers
    // nothing fails the check that follows.
    std::optional<QByteArray> pdf;
    std::thread worker([&] { pdf = PDFExportService::exportPDF(markdown); });
    worker.join();
    QVERIFY(pdf);
    QVERIFY(pdf->startsWith("%PDF-"));
    QVERIFY(pdf->right(64).contains("%%EOF"));
    if (!popplerInstalled())
        QSKIP("poppler-utils are not installed");
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("worker.pdf")), *pdf);
    const int pages = pageCount(path);
    QVERIFY(pages > 1);
    QVERIFY(pageText(path, 1).contains("Paragraph 0001 of the long export text."));
    QVERIFY(pageText(path, pages).contains("The closing paragraph."));
    const QByteArray list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Two header lines, then one line per image drawn.
    QVERIFY2(list.trimmed().count('\n') - 1 >= 1, list.constData());
}

void TestPDFExportService::printsInPageColours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<Road>("road");
    // Pairs each editor theme with both ways of making a PDF, since a colour taken from the theme
    // could enter by either.
    for (const EditorTemplate& theme : EditorTemplate::all())
        for (const auto& [road, roadName] :
             {std::pair{Road::libraryPDF, "PDF of the export panel"}, std::pair{Road::printablePDF, "printable PDF"}})
            QTest::addRow("%s: %s", qPrintable(theme.id), roadName) << theme.id << road;
}

void TestPDFExportService::printsInPageColours()
{
    // A PDF is a printed page whatever theme the editor wears (a dark theme gives the
    // program a light-on-dark palette): bullets dark on white, links in a colour that
    // reads on white.
    using namespace Qt::StringLiterals;
    QFETCH(QString, theme);
    QFETCH(Road, road);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
    // The palette belongs to the whole program and applying a theme may replace it. It is kept
    // here and put back right after the export, ahead of any check that could return early and
    // leave later tests with a dark palette.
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
    // At 72 dots per inch a pixel is a point, so the glyph positions read from the PDF can be used
    // directly as pixel positions in the picture.
    render.start(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf,
                                  dir.filePath(u"page"_s)});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
    const QImage page(dir.filePath(u"page.png"_s));
    QVERIFY(!page.isNull());
    const QList<PdfGlyphs::Row> rows = PdfGlyphs::rows(pdf);
    // The darkest pixel of an area of the page.
    const auto darkest = [&](double left, double right, double top, double bottom) {
        // Starts from white, so an area with nothing drawn in it comes back white and fails the
        // checks for something dark. The loops are held to the picture's edges, because pixel()
        // must not be asked for a point outside it.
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
        // The bullet stands to the left of its text, so the strip from 24 to 2 points before the
        // row is searched. The gap of 2 keeps the edge of the first letter from being taken for
        // the bullet.
        const QRgb bullet = darkest(row->left() - 24, row->left() - 2, row->top(), row->bottom());
        QVERIFY2(qGray(bullet) < 96, qPrintable(item + u": bullet "_s + QColor(bullet).name()));
    }
    const PdfGlyphs::Row* row = PdfGlyphs::rowWith(rows, u"linked"_s);
    QVERIFY(row);
    const qsizetype start = row->visual.indexOf(u"linked"_s);
    // Adding the five letters of "words" gives the position just past the link's text, which is
    // why the last glyph is looked up at end - 1.
    const qsizetype end = row->visual.indexOf(u"words"_s) + 5;
    const PdfGlyphs::Glyph& first = row->glyphs[row->glyphOf[start]];
    const PdfGlyphs::Glyph& last = row->glyphs[row->glyphOf[end - 1]];
    // Smoothed letter edges are mixed with the white of the page, so the darkest pixel comes
    // closest to the colour the link was really drawn in.
    const QColor link(darkest(first.left, last.right, row->top(), row->bottom()));
    // Readable on white: a contrast of 4.5 to 1 at least (a relative luminance of 0.18 at
    // most); and a link's colour, not the text's.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * channel(link.redF()) + 0.7152 * channel(link.greenF()) + 0.0722 * channel(link.blueF());
    // The limit follows from the contrast formula: (1 + 0.05) / (L + 0.05) is at least 4.5 when L
    // is at most about 0.183. Pure blue has a luminance of 0.0722 and passes, while a pale blue
    // meant for a dark background would not.
    QVERIFY2(luminance <= 0.18, qPrintable(link.name()));
    // Black or grey text would pass the contrast check too. Asking for clearly more blue than red
    // shows that the link kept a colour of its own.
    QVERIFY2(link.blue() > link.red() + 64, qPrintable(link.name()));
}

void TestPDFExportService::endsOnThePageOfItsLastLine_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::newRow("paragraphs") << QString() << QString();
    QTest::newRow("heading and paragraphs") << u"# Заметка\n\n"_qs << QString();
    QTest::newRow("paragraphs and a list item") << u"Вступление.\n\n"_qs << u"- пункт\n"_qs;
    QTest::newRow("paragraphs and a numbered item") << QString() << u"1. пункт\n"_qs;
}

void TestPDFExportService::endsOnThePageOfItsLastLine()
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
    // Each further line adds a paragraph of the same shape, so the note's end moves down the page
    // by equal steps while its head and tail stay the same.
    const auto note = [&](int lines) {
        QString markdown = head;
        for (int line = 0; line < lines; ++line)
            markdown += u"Строка номер %1 с несколькими словами текста.\n\n"_s.arg(line);
        return markdown + tail;
    };
    // Exports the note and gives its number of pages, or -1 when no PDF was written. Each call
    // overwrites the same file, so what is read from it afterwards belongs to the latest call.
    const auto pages = [&](int lines) {
        return writePdf(Road::libraryPDF, note(lines), pdf) ? PdfGlyphs::pageWidths(pdf).size() : -1;
    };
    // The fewest lines that take two pages.
    int fits = 1;
    int overflows = 60;
    QVERIFY(pages(overflows) >= 2);
    while (overflows - fits > 1) {
        const int middle = (fits + overflows) / 2;
        (pages(middle) >= 2 ? overflows : fits) = middle;
    }
    // Looks at the last length that fits and the three after it, the lengths at which a margin
    // alone could push out an extra page.
    for (int lines = overflows - 1; lines <= overflows + 2; ++lines) {
        const qsizetype count = pages(lines);
        QVERIFY(count >= 1);
        const QList<PdfGlyphs::Glyph> glyphs = PdfGlyphs::glyphs(pdf);
        // The last page has to carry at least one glyph. A page reached by nothing but the bottom
        // margin has none, and the message then names the length and the page.
        QVERIFY2(std::any_of(glyphs.begin(), glyphs.end(), [&](const PdfGlyphs::Glyph& glyph) { return glyph.page == count; }),
                 qPrintable(QString::number(lines) + u" lines: page "_s + QString::number(count) + u" is empty"_s));
    }
}

QUILLMERE_TEST_MAIN(TestPDFExportService)
} // namespace tst_pdfexportservice
#include "tst_pdfexportservice.moc"
