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
#include "testenvironment.h"
#include "zipbuilder.h"


// A note exported as the program exports it, every road with the real library: its front
// matter stays out of the file, which starts with the first line of the body, and the
// file's title follows the note's "title" property, else its first heading, else its
// file name.
namespace {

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

} // namespace

Q_DECLARE_METATYPE(Road)

class TestDocumentExports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsWithBodyAndCarriesTitle_data();
    void startsWithBodyAndCarriesTitle();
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

QTEST_MAIN(TestDocumentExports)
#include "tst_documentexports.moc"
