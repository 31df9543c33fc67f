#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "pdfglyphs.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "zipbuilder.h"

#include <algorithm>

namespace tst_documentexports {

// A note exported as the program exports it, every road with the real library: its front
// matter stays out of the file, which starts with the first line of the body, and the
// file's title follows the note's "title" property, else its first heading, else its
// file name. A PDF of several pages reads back as the note: every line once, in order.
namespace {

using namespace Qt::StringLiterals;

enum class Road { html, docx, libraryPDF, printablePDF };

bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QString firstLine(const QString& text)
{
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\r\\n\\f]+"))))
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return {};
}

QString htmlText(const QString& html)
{
    QString text = html;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A note of several pages in which every Latin word is written once, so that a line read
// twice, lost or out of place shows among the words read back.
class PagedNote {
public:
    QString markdown;
    QStringList words; // what the pages show, in reading order
    // Qt repeats a table's header row at the top of each page the table runs onto; drawn
    // there, it is read there too.
    QStringList repeatedHeader;

    // `count` words, each written once: Latin ones only, or between them the words of a
    // script in turn.
    QString text(int count, const QStringList& script = {})
    {
        QStringList written;
        for (int index = 0; index < count; ++index) {
            const QString word = !script.isEmpty() && index % 2 == 0 ? script[(index / 2) % script.size()]
                                                                     : u"w%1"_s.arg(++m_latinWords, 5, 10, QChar(u'0'));
            written.append(word);
        }
        words.append(written);
        return written.join(u' ');
    }
    // Words drawn as they are written (a list's number, a table's header).
    QString literal(const QString& text)
    {
        words.append(text.split(u' '));
        return text;
    }

private:
    int m_latinWords = 0;
};

// Arabic and Hebrew words that read back letter by letter as written: no lam-alef, no
// marks.
const QStringList arabicWords = {u"كتاب"_s, u"قلم"_s,  u"مدرسة"_s, u"بيت"_s, u"شمس"_s,
                                 u"قمر"_s,  u"نجمة"_s, u"بحر"_s,   u"جبل"_s, u"وردة"_s};
const QStringList hebrewWords = {u"ספר"_s,  u"עט"_s, u"בית"_s, u"שמש"_s, u"ירח"_s,
                                 u"כוכב"_s, u"ים"_s, u"הר"_s,  u"פרח"_s, u"עץ"_s};

// A page holds some fifty lines of about ten of these words: the long blocks below run
// over one or two page breaks each, wherever the breaks fall.
PagedNote latinParagraphs()
{
    PagedNote note;
    for (const int count : {120, 900, 60, 1500, 40})
        note.markdown += note.text(count) + u"\n\n"_s;
    return note;
}

PagedNote longLists()
{
    PagedNote note;
    for (int item = 0; item < 30; ++item)
        note.markdown += u"- "_s + note.text(item == 12 ? 900 : 12) + u'\n';
    note.markdown += u'\n';
    for (int item = 1; item <= 3; ++item) {
        note.markdown += note.literal(QString::number(item) + u'.') + u' ';
        note.markdown += note.text(500) + u'\n';
    }
    return note;
}

PagedNote tableAcrossPages()
{
    PagedNote note;
    note.repeatedHeader = {u"Heading"_s};
    note.markdown = u"| "_s + note.literal(u"Heading"_s) + u" |\n|---|\n"_s;
    for (int row = 0; row < 40; ++row)
        note.markdown += u"| "_s + note.text(row == 3 ? 900 : 3) + u" |\n"_s;
    return note;
}

PagedNote codeAcrossPages()
{
    PagedNote note;
    note.markdown = u"```\n"_s;
    // The code block wraps its long lines.
    for (int line = 0; line < 60; ++line)
        note.markdown += note.text(line == 20 ? 900 : 4) + u'\n';
    note.markdown += u"```\n"_s;
    return note;
}

PagedNote rightToLeftParagraphs(const QStringList& script)
{
    PagedNote note;
    for (const int count : {80, 1200, 30, 900})
        note.markdown += note.text(count, script) + u"\n\n"_s;
    for (int item = 0; item < 3; ++item)
        note.markdown += u"- "_s + note.text(item == 1 ? 700 : 10, script) + u'\n';
    return note;
}

// The words of a PDF row after row, page after page, each row read in the note's
// direction, with a table's header row left out where it stands again at a page's top.
QStringList wordsReadBack(const QString& pdf, bool rightToLeft, const QStringList& repeatedHeader)
{
    QList<PdfGlyphs::Row> rows = PdfGlyphs::rows(pdf);
    std::stable_sort(rows.begin(), rows.end(), [](const PdfGlyphs::Row& a, const PdfGlyphs::Row& b) {
        return a.page != b.page ? a.page < b.page : a.top() < b.top();
    });
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList words;
    bool headerRead = false;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const QStringList row =
            (rightToLeft ? rows[index].rightToLeft : rows[index].visual).split(space, Qt::SkipEmptyParts);
        const bool pageTop = index == 0 || rows[index - 1].page != rows[index].page;
        if (!repeatedHeader.isEmpty() && row == repeatedHeader) {
            if (headerRead && pageTop)
                continue;
            headerRead = true;
        }
        words.append(row);
    }
    return words;
}

// Where two word lists first differ, with the words around it; empty when they are equal.
QString firstDifference(const QStringList& read, const QStringList& expected)
{
    qsizetype at = 0;
    while (at < read.size() && at < expected.size() && read[at] == expected[at])
        ++at;
    if (at == read.size() && at == expected.size())
        return {};
    const qsizetype from = std::max<qsizetype>(at - 3, 0);
    return u"word %1 of %2 read, %3 written: read \"%4\", written \"%5\""_s.arg(at)
        .arg(read.size())
        .arg(expected.size())
        .arg(read.mid(from, 8).join(u' '), expected.mid(from, 8).join(u' '));
}

} // namespace

class TestDocumentExports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsWithBodyAndCarriesTitle_data();
    void startsWithBodyAndCarriesTitle();
    void pdfReadsEachLineOnce_data();
    void pdfReadsEachLineOnce();
};

void TestDocumentExports::initTestCase()
{
    TestEnvironment::isolate();
    MdfmtBridge::setLibrarySearchPathsForTesting({});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
}

void TestDocumentExports::startsWithBodyAndCarriesTitle_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("fileTitle");
    QTest::addColumn<QString>("title");

    const QString body = QStringLiteral("The first line of the body.\n\nMore text.\n\n- An item\n");
    // The title property wins over a heading.
    const QString bodyWithHeading = body + QStringLiteral("\n## Later heading\n");
    struct Note {
        const char* name;
        QString content;
        QString fileTitle;
        QString title;
    };
    const QList<Note> notes = {
        {"title property, CR LF, byte order mark",
         QStringLiteral("\uFEFF---\r\ntitle: \"Field Notes: Day 1\"\r\ntags: travel, notes\r\n---\r\n\r\n")
             + QString(bodyWithHeading).replace(u"\n"_qs, u"\r\n"_qs),
         QStringLiteral("field-notes"), QStringLiteral("Field Notes: Day 1")},
        {"title property", QStringLiteral("---\ntitle: Field Notes\naliases:\n  - notes\n---\n") + bodyWithHeading,
         QStringLiteral("field-notes"), QStringLiteral("Field Notes")},
        {"heading only",
         QStringLiteral("---\nstatus: draft\n---\n# The first line of the body.\n\nMore text.\n"),
         QStringLiteral("field-notes"), QStringLiteral("The first line of the body.")},
        {"neither: file name", QStringLiteral("---\nstatus: draft\n---\n\n") + body,
         QStringLiteral("Meeting notes"), QStringLiteral("Meeting notes")},
        {"untitled document", QStringLiteral("---\nstatus: draft\n---\n") + body, QStringLiteral("Untitled"),
         QStringLiteral("Untitled")},
    };
    const QList<std::pair<Road, const char*>> roads = {{Road::html, "HTML"},
                                                       {Road::docx, "DOCX"},
                                                       {Road::libraryPDF, "PDF of the export panel"},
                                                       {Road::printablePDF, "printable PDF"}};
    for (const auto& [road, roadName] : roads)
        for (const Note& note : notes)
            QTest::addRow("%s: %s", roadName, note.name) << road << note.content << note.fileTitle << note.title;
}

void TestDocumentExports::startsWithBodyAndCarriesTitle()
{
    QFETCH(Road, road);
    QFETCH(QString, content);
    QFETCH(QString, fileTitle);
    QFETCH(QString, title);
    const ExportSource source = ExportSource::fromDocument(content, fileTitle);
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    QTemporaryDir dir;

    QString text;
    QString exportedTitle;
    switch (road) {
    case Road::html: {
        const auto bytes = bridge.exportDocument(source, MdfmtBridge::ExportFormat::html);
        QVERIFY(bytes);
        const QString html = QString::fromUtf8(*bytes);
        const qsizetype bodyStart = html.indexOf(u"<body>"_qs);
        QVERIFY(bodyStart > 0);
        text = htmlText(html.mid(bodyStart));
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("<title>([^<]*)</title>")).match(html);
        QVERIFY(match.hasMatch());
        exportedTitle = htmlText(match.captured(1));
        // Nothing of the front matter is drawn: no rule before the body's first line.
        QVERIFY2(!html.mid(bodyStart, html.indexOf(u"first line"_qs) - bodyStart).contains(u"<hr"_qs),
                 qPrintable(html));
        break;
    }
    case Road::docx: {
        if (!installed(QStringLiteral("pandoc")))
            QSKIP("pandoc is not installed");
        const auto bytes = bridge.exportDocument(source, MdfmtBridge::ExportFormat::docx);
        QVERIFY(bytes);
        const QString path = dir.filePath(QStringLiteral("note.docx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size());
        file.close();
        text = QString::fromUtf8(run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("docx"),
                                                                QStringLiteral("-t"), QStringLiteral("plain"), path}));
        QXmlStreamReader core(zipEntry(*bytes, "docProps/core.xml"));
        while (!core.atEnd())
            if (core.readNext() == QXmlStreamReader::StartElement && core.qualifiedName() == u"dc:title")
                exportedTitle = core.readElementText();
        QVERIFY2(!core.hasError(), qPrintable(core.errorString()));
        break;
    }
    case Road::libraryPDF:
    case Road::printablePDF: {
        if (!installed(QStringLiteral("pdftotext")) || !installed(QStringLiteral("pdfinfo")))
            QSKIP("poppler-utils (pdftotext, pdfinfo) are not installed");
        const auto bytes = road == Road::libraryPDF ? bridge.exportDocument(source, MdfmtBridge::ExportFormat::pdf)
                                                    : PDFExportService::exportPDF(source);
        QVERIFY(bytes);
        const QString path = dir.filePath(QStringLiteral("note.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size());
        file.close();
        text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
        const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption).match(info);
        QVERIFY2(match.hasMatch(), qPrintable(info));
        exportedTitle = match.captured(1);
        break;
    }
    }
    // PDF text may come with the "fi" ligature.
    text = text.normalized(QString::NormalizationForm_KC);
    QCOMPARE(firstLine(text), u"The first line of the body."_qs);
    for (const QString& frontMatter : {u"title:"_qs, u"status"_qs, u"tags"_qs, u"aliases"_qs})
        QVERIFY2(!text.contains(frontMatter), qPrintable(text));
    QCOMPARE(exportedTitle, title);
}

void TestDocumentExports::pdfReadsEachLineOnce_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("repeatedHeader");
    QTest::addColumn<bool>("rightToLeft");

    const struct {
        const char* name;
        PagedNote note;
        bool rightToLeft;
    } notes[] = {
        {"Latin paragraphs", latinParagraphs(), false},
        {"long lists", longLists(), false},
        {"table", tableAcrossPages(), false},
        {"code block", codeAcrossPages(), false},
        {"Arabic", rightToLeftParagraphs(arabicWords), true},
        {"Hebrew", rightToLeftParagraphs(hebrewWords), true},
    };
    for (const auto& [road, roadName] :
         {std::pair{Road::libraryPDF, "PDF of the export panel"}, std::pair{Road::printablePDF, "printable PDF"}})
        for (const auto& note : notes)
            QTest::addRow("%s: %s", roadName, note.name)
                << road << note.note.markdown << note.note.words << note.note.repeatedHeader << note.rightToLeft;
}

// Lines that run over a page break stand on one page or the other, whole, and only there:
// none is written a second time, hidden above the next page, where readers would find it.
void TestDocumentExports::pdfReadsEachLineOnce()
{
    QFETCH(Road, road);
    QFETCH(QString, markdown);
    QFETCH(QStringList, words);
    QFETCH(QStringList, repeatedHeader);
    QFETCH(bool, rightToLeft);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
    const ExportSource source = ExportSource::fromDocument(markdown, u"note"_s);
    const auto bytes = road == Road::libraryPDF
        ? MdfmtBridge::shared().exportDocument(source, MdfmtBridge::ExportFormat::pdf)
        : PDFExportService::exportPDF(source);
    QVERIFY(bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note.pdf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size());
    file.close();

    const qsizetype pages = PdfGlyphs::pageWidths(path).size();
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    const QString difference = firstDifference(wordsReadBack(path, rightToLeft, repeatedHeader), words);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The table fills every page, and its header row stands at the top of each.
    if (!repeatedHeader.isEmpty()) {
        const QString text = PdfGlyphs::text(path);
        QCOMPARE(text.count(repeatedHeader.join(u' ')), pages);
    }
}

QUILLMERE_TEST_MAIN(TestDocumentExports)
} // namespace tst_documentexports
#include "tst_documentexports.moc"
