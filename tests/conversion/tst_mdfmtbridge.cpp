#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/mdfmtbridge.h"
#include "officefixtures.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <dlfcn.h>
#include <zlib.h>

namespace tst_mdfmtbridge {

namespace {

using Format = MdfmtBridge::ExportFormat;

// Reads a whole fixture. A missing one stops the test program, so callers need no check of their
// own.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Writes a file for a test and returns its path, which lets the call stand inside a larger
// expression. The QFile is closed when the function returns, so the bytes are on disk before
// another program or the bridge opens them.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders; searchPath relies on this for its nested library folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too: write() reports how many bytes it took, or -1.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// What a checker program printed; null when it fails.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait ends after two minutes and is also false when the program could not start. The exit
    // code is read last because it is valid after a normal exit only.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Returns -1 when pdfinfo fails or prints no page count; run() gives null then, and the pattern
// finds nothing in it. No real page count compares equal to that.
int pageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    // The multiline option lets the anchors match at each line of the output, so the line "Pages:
    // 5" is found among the others and gives 5.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QByteArray pageText(const QString& pdf, int page)
{
    // The first and the last page are the same number, counted from 1, which limits the output to
    // one page.
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                QStringLiteral("-")});
}

QString longText(int paragraphs)
{
    QString text = QStringLiteral("# Long export\n\n");
    // The number is padded to four digits, so 7 becomes "Paragraph 0007". Paragraphs up to 9999
    // thus have the same number of characters, and the pattern in paragraphsOnPage can rely on
    // four digits.
    for (int i = 1; i <= paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 of the long export text.\n\n").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

int paragraphsOnPage(const QString& pdf, int page)
{
    // Counts the starts of paragraphs, so one that runs on to the next page belongs to the page
    // where its number stands.
    static const QRegularExpression paragraph(QStringLiteral("Paragraph \\d{4} "));
    return int(QString::fromUtf8(pageText(pdf, page)).count(paragraph));
}

// One export in the order every caller follows: create, export once, free.
std::optional<QByteArray> exportOnce(const QString& markdown, Format format)
{
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    const MdfmtBridge::DocumentHandle handle = bridge.createDocument(markdown);
    const std::optional<QByteArray> bytes = bridge.exportDocument(handle, format);
    // Runs for a failed export as well. The counters checked in exportFailures depend on this
    // order of one creation and one release.
    bridge.freeDocument(handle);
    return bytes;
}

// The test fixture: headings, lists, a table, code, links, non-ASCII text, and a NUL
// followed by more text.
QString exportFixture()
{
    return QString::fromUtf8(fixture(QStringLiteral("sample.md"))) + QStringLiteral("\nBefore the NUL") + QChar(u'\0')
        + QStringLiteral("after the NUL, the closing paragraph.\n");
}

// A counter of the stand-in library, which the bridge has loaded.
int fakeCounter(const char* name)
{
    // With RTLD_NOLOAD the call opens nothing new: it returns the copy already in the process,
    // whose counters the bridge has been driving, or null if the library is not loaded. A
    // successful call adds a reference, which the dlclose below gives back.
    void* handle = ::dlopen(FAKE_MDFMT_DIR "/libmdfmt.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto* counter = reinterpret_cast<int (*)()>(::dlsym(handle, name));
    // A name the library does not export gives -1, a value no counter reaches by counting up from
    // zero.
    const int value = counter ? counter() : -1;
    ::dlclose(handle);
    return value;
}

QString canonical(const QString& path)
{
    // Resolves symbolic links and parent steps, so two spellings of one file compare equal. It is
    // empty for a file that does not exist.
    return QFileInfo(path).canonicalFilePath();
}

// RTF gives font sizes in half-points, so fs48 is a 24-point title and fs24 is 12-point text. The
// letter also has a hex escape for an accented letter, a Unicode escape whose question mark is a
// substitute to be skipped, an empty paragraph, a line break inside a paragraph, bold text and a
// generator group that is no text.
const QByteArray rtfLetter = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}"
                             "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Writer 1.0;}"
                             "\\pard\\f0\\fs48 Letter Title\\par\n"
                             "\\fs24 Dear reader, caf\\'e9 and \\u8364?, \\ldblquote quoted\\rdblquote .\\par\n"
                             "\\par\n"
                             "Second {\\b paragraph}\\line with a break.\\par\n"
                             "}";

} // namespace

class TestMdfmtBridge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loadsFromProgramFolder();
    void searchPath_data();
    void searchPath();
    void incompleteLibraryIsAbsent_data();
    void incompleteLibraryIsAbsent();

    void exportsFixtureToFiles();
    void pdfPaginatesFivePages();
    void nulReachesLibraryAsReplacement();
    void exportFailures_data();
    void exportFailures();

    void importDocxFixture();
    void importRtfNamedDocx();
    void importXlsx();
    void converterResults_data();
    void converterResults();

    void withoutLibrary();
    void fallback_data();
    void fallback();
    void fallbackRefusesUnreadable_data();
    void fallbackRefusesUnreadable();
    void unreadableWorkbookRefused();
};

void TestMdfmtBridge::initTestCase()
{
    TestEnvironment::isolate();
}

// Qt Test calls this before each test function and each of its data rows. A test that fails
// halfway therefore cannot leave its folders to the next one.
void TestMdfmtBridge::init()
{
    // The default folders: the build tree's lib folder holds the library.
    MdfmtBridge::setLibrarySearchPathsForTesting({});
}

// The last test points the search at a temporary folder that is gone by now, so the defaults are
// put back once more.
void TestMdfmtBridge::cleanupTestCase()
{
    MdfmtBridge::setLibrarySearchPathsForTesting({});
}

void TestMdfmtBridge::loadsFromProgramFolder()
{
    const QStringList folders = MdfmtBridge::defaultLibrarySearchPaths();
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The order is part of the check because the first folder with a library wins. For a program
    // in /x/b/bin the list is /x/b/lib/quillmere, /x/lib and /x/b/lib.
    QCOMPARE(folders,
             (QStringList{QDir::cleanPath(programFolder + QStringLiteral("/../lib/quillmere")),
                          QDir::cleanPath(programFolder + QStringLiteral("/../../lib")),
                          QDir::cleanPath(programFolder + QStringLiteral("/../lib"))}));
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    QVERIFY(bridge.isLibraryLoaded());
    // Both sides are made canonical, since the library may be reached through a symbolic link.
    QCOMPARE(canonical(bridge.libraryPath()), canonical(QStringLiteral(MDFMT_LIBRARY)));
    // While the search folders stay the same, repeated calls give the same object, so the library
    // is not loaded anew.
    QVERIFY(&MdfmtBridge::shared() == &bridge);
}

void TestMdfmtBridge::searchPath_data()
{
    // Folders below the probe's copy at <root>/a/b/bin/probe that receive the library.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected"); // relative to the root; empty: none loads

    QTest::newRow("only in the current folder and LD_LIBRARY_PATH") << QStringList{} << QString();
    QTest::newRow("installed") << QStringList{QStringLiteral("a/b/lib/quillmere")}
                               << QStringLiteral("a/b/lib/quillmere/libmdfmt.so");
    QTest::newRow("build tree, two up") << QStringList{QStringLiteral("a/lib")} << QStringLiteral("a/lib/libmdfmt.so");
    QTest::newRow("build tree, one up") << QStringList{QStringLiteral("a/b/lib")}
                                        << QStringLiteral("a/b/lib/libmdfmt.so");
    // The winning folder is listed last, so the result shows the search order and not the order in
    // which the copies were written.
    QTest::newRow("installed comes first")
        << QStringList{QStringLiteral("a/lib"), QStringLiteral("a/b/lib"), QStringLiteral("a/b/lib/quillmere")}
        << QStringLiteral("a/b/lib/quillmere/libmdfmt.so");
    // Here too the folders are written in the opposite order to the one expected of the search.
    QTest::newRow("two up before one up")
        << QStringList{QStringLiteral("a/b/lib"), QStringLiteral("a/lib")} << QStringLiteral("a/lib/libmdfmt.so");
}

// Runs a copy of the probe program in a made-up folder tree, because the default folders are
// derived from where the running program lies. The probe prints a version line and the path of the
// library it loaded.
void TestMdfmtBridge::searchPath()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    // From here the three folders searched are a/b/lib/quillmere, a/lib and a/b/lib, in that
    // order.
    const QString probe = dir.filePath(QStringLiteral("a/b/bin/probe"));
    // Has to come before the copy, which does not create folders.
    QVERIFY(dir.mkpath(QStringLiteral("a/b/bin")));
    QVERIFY(QFile::copy(QStringLiteral(BRIDGE_PROBE), probe));
    // Gives an empty array when the library cannot be read. The check after it keeps empty files
    // from being planted, which would make the rows without a library pass for the wrong reason.
    const QByteArray library = [] {
        QFile file(QStringLiteral(MDFMT_LIBRARY));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!library.isEmpty());
    // Planted where a search through the system's path or the current folder would look.
    writeFile(dir.filePath(QStringLiteral("cwd/libmdfmt.so")), library);
    writeFile(dir.filePath(QStringLiteral("ldpath/libmdfmt.so")), library);
    for (const QString& folder : folders)
        writeFile(dir.filePath(folder + QStringLiteral("/libmdfmt.so")), library);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The dynamic loader reads this variable when a program starts, so changing it inside the test
    // process would prove nothing. This is one more reason for a separate process.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.filePath(QStringLiteral("ldpath")));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.filePath(QStringLiteral("cwd")));
    process.start(probe, {});
    QVERIFY(process.waitForFinished(60000));
    // The probe ends normally in the rows without a library too; its absence is reported in the
    // output and not by the exit code.
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    // Exactly two lines, so an additional message fails the test as well.
    QCOMPARE(lines.size(), 2);
    if (expected.isEmpty()) {
        QVERIFY2(lines[0].startsWith(QStringLiteral("📦 Quillmere Core not found: ")), qPrintable(output));
        QCOMPARE(lines[1], QStringLiteral("library: none"));
    } else {
        QCOMPARE(lines[0], QStringLiteral("📦 Quillmere Core version: ") + QStringLiteral(QUILLMERE_VERSION_TEXT));
        // The full path is compared, which tells the planted copies apart although their contents
        // are identical.
        QCOMPARE(lines[1], QStringLiteral("library: ") + dir.filePath(expected));
    }
}

void TestMdfmtBridge::incompleteLibraryIsAbsent_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("warning"); // what the log says about the file found, if any
    // Names no particular function, because which of the missing ones is noticed first is not part
    // of the rule.
    const QString lacksFunction = QStringLiteral("libmdfmt\\.so lacks the function mdfmt_\\w+: .+");
    QTest::newRow("lacks a function") << QStringLiteral(PARTIAL_MDFMT_DIR) << lacksFunction;
    // The names in braces are placeholders: the temporary folder exists only once the test itself
    // runs, so the rows cannot hold its path.
    QTest::newRow("not a library") << QStringLiteral("{tmp}") << QStringLiteral("^Could not load .*libmdfmt\\.so: .+");
    QTest::newRow("another library") << QStringLiteral("{zlib}") << lacksFunction;
    // An empty warning means that no message is announced to Qt Test; the folder is simply
    // expected to give no library.
    QTest::newRow("relative folder") << QStringLiteral("../../lib") << QString();
}

void TestMdfmtBridge::incompleteLibraryIsAbsent()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    if (folder == QStringLiteral("{tmp}")) {
        folder = dir.path();
        writeFile(dir.filePath(MdfmtBridge::libraryFileName), "not a shared object");
    } else if (folder == QStringLiteral("{zlib}")) {
        // dladdr tells which file holds the code of zlibVersion. That file is a genuine shared
        // library without the functions the bridge needs, so it loads and then has to be turned
        // down.
        Dl_info info{};
        QVERIFY(::dladdr(reinterpret_cast<void*>(&zlibVersion), &info) && info.dli_fname);
        folder = dir.path();
        // The copy gets the name the bridge looks for; decodeName turns the loader's byte string
        // into a QString path.
        QVERIFY(QFile::copy(QFile::decodeName(info.dli_fname), dir.filePath(MdfmtBridge::libraryFileName)));
    }
    QFETCH(QString, warning);
    // Has to be announced before the bridge tries to load the file. Qt Test also fails the test if
    // the announced message does not appear.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    MdfmtBridge::setLibrarySearchPathsForTesting({folder});
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    // One missing function makes the library count as absent altogether: no path, a document
    // handle of 0 and no export.
    QVERIFY(!bridge.isLibraryLoaded());
    QVERIFY(bridge.libraryPath().isEmpty());
    QCOMPARE(bridge.createDocument(QStringLiteral("# Title")), MdfmtBridge::DocumentHandle(0));
    QVERIFY(!exportOnce(QStringLiteral("# Title"), Format::html));
}

// Sends one document through the three formats. HTML is searched directly, PDF and DOCX first by
// their opening bytes and then with outside programs that know nothing of the bridge.
void TestMdfmtBridge::exportsFixtureToFiles()
{
    QTemporaryDir dir;
    const QString markdown = exportFixture();

    const auto html = exportOnce(markdown, Format::html);
    QVERIFY(html);
    const QString htmlPath = writeFile(dir.filePath(QStringLiteral("fixture.html")), *html);
    const QString htmlText = QString::fromUtf8(*html);
    QVERIFY(htmlText.contains(QStringLiteral("</head>")));
    QVERIFY(htmlText.contains(QStringLiteral("<h1>Quarterly Report</h1>")));
    QVERIFY(htmlText.contains(QStringLiteral("<table>")));
    // The ampersand between the query parameters has to be escaped inside the attribute.
    QVERIFY(htmlText.contains(QStringLiteral("href=\"https://example.com/quillmere?a=1&amp;b=2\"")));
    QVERIFY(htmlText.contains(QStringLiteral("Gr\u00F6\u00DFe, na\u00EFve caf\u00E9")));
    // The NUL did not cut the document short.
    QVERIFY(htmlText.contains(QStringLiteral("Before the NUL\uFFFDafter the NUL, the closing paragraph.")));
    QVERIFY(QFileInfo(htmlPath).size() > 0);

    const auto pdf = exportOnce(markdown, Format::pdf);
    QVERIFY(pdf);
    QVERIFY(pdf->startsWith("%PDF-"));
    const QString pdfPath = writeFile(dir.filePath(QStringLiteral("fixture.pdf")), *pdf);

    const auto docx = exportOnce(markdown, Format::docx);
    QVERIFY(docx);
    // A DOCX file is a zip archive, and these are the first two bytes of one.
    QVERIFY(docx->startsWith("PK"));
    const QString docxPath = writeFile(dir.filePath(QStringLiteral("fixture.docx")), *docx);

    // A plain condition and not QSKIP, which would leave the function and lose the pandoc checks
    // below.
    if (installed(QStringLiteral("pdftotext"))) {
        const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")}));
        QVERIFY(text.contains(QStringLiteral("Quarterly Report")));
        // A Cyrillic word comes back from the PDF only if its glyphs are mapped to Unicode, not
        // merely drawn.
        QVERIFY(text.contains(QStringLiteral("\u0420\u0443\u0441\u0441\u043A\u0438\u0439")));
        QVERIFY2(text.contains(QStringLiteral("after the NUL, the closing paragraph.")), qPrintable(text));
    }
    // Skipping here loses just the rest of this function; the checks above have already run.
    if (!installed(QStringLiteral("pandoc")))
        QSKIP("pandoc is not installed");
    const QString converted = QString::fromUtf8(run(
        QStringLiteral("pandoc"),
        {QStringLiteral("-f"), QStringLiteral("docx"), QStringLiteral("-t"), QStringLiteral("markdown"), docxPath}));
    // run() gives null when pandoc rejects the file, so this separates an unreadable DOCX from one
    // with wrong content.
    QVERIFY2(!converted.isEmpty(), "pandoc could not read the DOCX");
    QVERIFY2(converted.contains(QStringLiteral("# Quarterly Report")), qPrintable(converted));
    QVERIFY(converted.contains(QStringLiteral("## Lists")));
    QVERIFY(converted.contains(QStringLiteral("### Internationale Gr\u00FC\u00DFe")));
    // The table: its cells, under a header rule of dashes.
    QVERIFY(converted.contains(QStringLiteral("Region")));
    QVERIFY(converted.contains(QStringLiteral("North")));
    QVERIFY(converted.contains(QStringLiteral("S\u00FCd")));
    // Accepts a line made of spaces and hyphens with at least three hyphens in a row. The column
    // widths pandoc chooses therefore do not matter.
    QVERIFY(converted.contains(QRegularExpression(QStringLiteral("\\n[ -]*-{3,}[ -]*\\n"))));
    QVERIFY(converted.contains(QStringLiteral("after the NUL, the closing paragraph.")));
}

void TestMdfmtBridge::pdfPaginatesFivePages()
{
    if (!installed(QStringLiteral("pdfinfo")) || !installed(QStringLiteral("pdftotext")))
        QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");
    QTemporaryDir dir;
    // How many paragraphs the pages hold with this machine's fonts: a text that ends
    // halfway down the probe's fifth page fills exactly five pages.
    const auto probe = exportOnce(longText(400), Format::pdf);
    QVERIFY(probe);
    const QString probePath = writeFile(dir.filePath(QStringLiteral("probe.pdf")), *probe);
    // The fifth page has to be followed by another one. Otherwise it might be partly empty, and
    // half of its paragraphs would not be half a page.
    QVERIFY(pageCount(probePath) > 5);
    int count = 0;
    // If the first page holds 38 paragraphs below the heading and the others 40, the sum is 38 + 3
    // * 40 + 40 / 2 = 178. Both texts begin alike, so the first four pages break at the same
    // places.
    for (int page = 1; page <= 4; ++page)
        count += paragraphsOnPage(probePath, page);
    count += paragraphsOnPage(probePath, 5) / 2;

    const auto pdf = exportOnce(longText(count), Format::pdf);
    QVERIFY(pdf);
    const QString path = writeFile(dir.filePath(QStringLiteral("five.pdf")), *pdf);
    // Ending mid-page leaves room on both sides, so a difference of a few lines does not change
    // the page count.
    QCOMPARE(pageCount(path), 5);
    const QByteArray last =
        QStringLiteral("Paragraph %1 of the long export text.").arg(count, 4, 10, QLatin1Char('0')).toUtf8();
    // The last paragraph has to stand on page five, which shows that the end of the text was not
    // lost in the page breaks.
    QVERIFY2(pageText(path, 5).contains(last), pageText(path, 5).constData());
}

void TestMdfmtBridge::nulReachesLibraryAsReplacement()
{
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    QVERIFY(bridge.isLibraryLoaded());
    const MdfmtBridge::DocumentHandle handle =
        bridge.createDocument(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\u00E9"));
    void* library = ::dlopen(FAKE_MDFMT_DIR "/libmdfmt.so", RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(library);
    // The symbol is called through a plain function pointer, since the bridge offers no way to
    // read a document's text back.
    auto* text = reinterpret_cast<const char* (*)(uint64_t)>(::dlsym(library, "fake_mdfmt_text"));
    QVERIFY(text);
    // The expected bytes are U+FFFD and the accented letter in UTF-8. A NUL passed on unchanged
    // would end the comparison after "a". The literal is split before "b" because a hex escape
    // would otherwise take that letter in as another digit.
    QCOMPARE(QByteArray(text(handle)),
             QByteArray("a\xEF\xBF\xBD"
                        "b\xC3\xA9"));
    bridge.freeDocument(handle);
    // The text is gone once the document is freed, which shows that the release reached the
    // library under the same handle.
    QVERIFY(!text(handle));
    ::dlclose(library);
}

void TestMdfmtBridge::exportFailures_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("present");

    QTest::newRow("success") << QStringLiteral("text") << int(Format::html) << true;
    QTest::newRow("status 0 with zero length") << QStringLiteral("empty") << int(Format::pdf) << false;
    QTest::newRow("failure status") << QStringLiteral("fail") << int(Format::docx) << false;
    // 9 is none of the formats used here and goes through the same cast as the valid ones.
    QTest::newRow("unknown format") << QStringLiteral("text") << 9 << false;
}

void TestMdfmtBridge::exportFailures()
{
    QFETCH(QString, markdown);
    QFETCH(int, format);
    QFETCH(bool, present);
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    // The counters run on for as long as the library is loaded, so the test compares differences.
    // They are read after shared(), because fakeCounter needs the library in the process.
    const int created = fakeCounter("fake_mdfmt_created");
    const int freed = fakeCounter("fake_mdfmt_freed");
    const int bytesFreed = fakeCounter("fake_mdfmt_bytes_freed");
    const MdfmtBridge::DocumentHandle handle = bridge.createDocument(markdown);
    const std::optional<QByteArray> bytes = bridge.exportDocument(handle, Format(format));
    bridge.freeDocument(handle);
    QCOMPARE(bytes.has_value(), present);
    if (present)
        QCOMPARE(*bytes, QByteArray("<html><head></head><body>text</body></html>"));
    // One document created and one freed in each row, whether or not the export succeeded.
    QCOMPARE(fakeCounter("fake_mdfmt_created"), created + 1);
    QCOMPARE(fakeCounter("fake_mdfmt_freed"), freed + 1);
    // Only a buffer that was copied goes back.
    QCOMPARE(fakeCounter("fake_mdfmt_bytes_freed"), bytesFreed + (present ? 1 : 0));
}

// Checks the conversion by the real library. The heading has to be the very first text, and the
// table is compared as one piece, so a row lost or inserted in between would show.
void TestMdfmtBridge::importDocxFixture()
{
    const auto markdown = MdfmtBridge::shared().convertDocxToMarkdown(QStringLiteral(MDFMT_FIXTURES "/import.docx"));
    QVERIFY(markdown);
    QVERIFY2(markdown->startsWith(QStringLiteral("# Import Heading\n\n")), qPrintable(*markdown));
    QVERIFY(markdown->contains(QStringLiteral("## Second Level")));
    QVERIFY(markdown->contains(QStringLiteral("**bold words**")));
    QVERIFY(markdown->contains(QStringLiteral("| Name | Value |\n|---|---|\n| Alpha | 1 |\n| Beta | 2 |")));
}

void TestMdfmtBridge::importRtfNamedDocx()
{
    // The library does not take RTF, so the rich-text fallback reads it as RTF.
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("letter.docx")), rtfLetter);
    const auto markdown = MdfmtBridge::shared().convertDocxToMarkdown(path);
    QVERIFY(markdown);
    // The content decides how the file is read, not its name. The bold word loses its emphasis,
    // the break inside the paragraph becomes the line separator U+2028, and the empty paragraph
    // adds one more line break.
    QCOMPARE(*markdown,
             QStringLiteral("## Letter Title\n\n"
                            "Dear reader, caf\u00E9 and \u20AC, \u201Cquoted\u201D.\n\n"
                            "\n"
                            "Second paragraph\u2028with a break."));
}

void TestMdfmtBridge::importXlsx()
{
    QTemporaryDir dir;
    // Cells of type "s" hold an index into the shared strings passed below: 0 is Region, 1 is
    // Units and 2 is North. B2 has no type, so its 42 is the number itself.
    const QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>42</v></c></row>";
    const QString path =
        writeFile(dir.filePath(QStringLiteral("small.xlsx")),
                  OfficeFixtures::xlsx({{"Sales", sheet}},
                                       {QStringLiteral("Region"), QStringLiteral("Units"), QStringLiteral("North")}));
    const auto markdown = MdfmtBridge::shared().convertXlsxToMarkdown(path);
    QVERIFY(markdown);
    // The first row of the sheet becomes the table's header.
    QCOMPARE(*markdown, QStringLiteral("| Region | Units |\n|---|---|\n| North | 42 |\n"));
}

void TestMdfmtBridge::converterResults_data()
{
    // The stand-in library answers by file name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("docx");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("stringsFreed");

    QTest::newRow("docx text") << QStringLiteral("text.docx") << true << QStringLiteral("# Converted") << 1;
    // An empty string was still handed out by the library and has to be given back, hence one
    // release. A null answer leaves nothing to release, hence 0 in the next row.
    QTest::newRow("docx empty text: fallback")
        << QStringLiteral("empty.docx") << true << QStringLiteral("## Letter Title") << 1;
    QTest::newRow("docx null: fallback") << QStringLiteral("null.docx") << true << QStringLiteral("## Letter Title")
                                         << 0;
    QTest::newRow("xlsx text") << QStringLiteral("text.xlsx") << false << QStringLiteral("# Converted") << 1;
    // Nothing stands in for a workbook the library cannot read.
    QTest::newRow("xlsx empty text: nothing") << QStringLiteral("empty.xlsx") << false << QString() << 1;
    QTest::newRow("xlsx null: nothing") << QStringLiteral("null.xlsx") << false << QString() << 0;
}

void TestMdfmtBridge::converterResults()
{
    QFETCH(QString, name);
    QFETCH(bool, docx);
    QFETCH(QString, expected);
    QFETCH(int, stringsFreed);
    MdfmtBridge::setLibrarySearchPathsForTesting({QStringLiteral(FAKE_MDFMT_DIR)});
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    QTemporaryDir dir;
    // The same RTF letter is written under each name. In the Word rows the fallback can read it
    // and gives the title; in the Excel rows it is just as readable and still must not be used.
    const QString path = writeFile(dir.filePath(name), rtfLetter);
    const int before = fakeCounter("fake_mdfmt_strings_freed");
    const auto markdown = docx ? bridge.convertDocxToMarkdown(path) : bridge.convertXlsxToMarkdown(path);
    // An empty expected text stands for no result at all, so the check of the content applies to
    // the other rows only.
    QCOMPARE(markdown.has_value(), !expected.isEmpty());
    if (markdown)
        QVERIFY2(markdown->startsWith(expected), qPrintable(*markdown));
    // Counted as a difference, as in exportFailures. It fails both when a string is kept and when
    // one is released twice.
    QCOMPARE(fakeCounter("fake_mdfmt_strings_freed"), before + stringsFreed);
}

void TestMdfmtBridge::withoutLibrary()
{
    QTemporaryDir empty;
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    QVERIFY(!bridge.isLibraryLoaded());
    for (const Format format : {Format::html, Format::pdf, Format::docx})
        QVERIFY(!exportOnce(QStringLiteral("# Title"), format));
    // 0 is the handle createDocument gives without a library, so callers that free what they got
    // end up making exactly this call.
    bridge.freeDocument(0);
    // The DOCX fixture still gives its text, through the paragraph reader.
    const auto markdown = bridge.convertDocxToMarkdown(QStringLiteral(MDFMT_FIXTURES "/import.docx"));
    QVERIFY(markdown);
    // Looks for words and not for the exact Markdown, because the fallback reads paragraphs and
    // does not rebuild the table.
    QVERIFY2(markdown->contains(QStringLiteral("Import Heading")), qPrintable(*markdown));
    QVERIFY(markdown->contains(QStringLiteral("Alpha")));
}

// Pins down the rules of the fallback reader: what becomes a heading, how paragraphs are joined
// and which parts of a file count as text.
void TestMdfmtBridge::fallback_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("markdown");

    // Builds one paragraph with a single run. Sizes are in half-points, so the default 24 means 12
    // points; 0 leaves the size out, and it then has to come from the document's defaults.
    const auto paragraph = [](const QByteArray& text, int halfPoints = 24) {
        const QByteArray size =
            halfPoints > 0 ? "<w:rPr><w:sz w:val=\"" + QByteArray::number(halfPoints) + "\"/></w:rPr>" : QByteArray();
        return "<w:p><w:r>" + size + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    };

    QTest::newRow("12-point paragraphs") << OfficeFixtures::docx(paragraph("First paragraph.") + paragraph("Second."))
                                         << QStringLiteral("First paragraph.\n\nSecond.");
    QTest::newRow("24-point title") << OfficeFixtures::docx(paragraph("Title", 48) + paragraph("Body text."))
                                    << QStringLiteral("## Title\n\nBody text.");
    // The limit lies at 18 points and includes it: 36 half-points give a heading, 35 do not.
    QTest::newRow("18 points is a heading, 17.5 is not")
        << OfficeFixtures::docx(paragraph("Eighteen", 36) + paragraph("Seventeen and a half", 35))
        << QStringLiteral("## Eighteen\n\nSeventeen and a half");
    // Paragraphs are joined by two line breaks. The empty one adds a third, not another pair.
    QTest::newRow("empty paragraph between adds one line break")
        << OfficeFixtures::docx(paragraph("A") + "<w:p/>" + paragraph("B")) << QStringLiteral("A\n\n\nB");
    // Empty paragraphs at the start and the end disappear together with the spaces around the
    // text.
    QTest::newRow("no white space at either end")
        << OfficeFixtures::docx("<w:p/>" + paragraph("  padded  ") + "<w:p/><w:p/>") << QStringLiteral("padded");
    // The first paragraph starts without a size and stays plain despite its 30-point second run.
    // The other one starts at 30 points and becomes a heading as a whole, small run included.
    QTest::newRow("only the first run decides")
        << OfficeFixtures::docx("<w:p><w:r><w:t>small </w:t></w:r><w:r><w:rPr><w:sz w:val=\"60\"/></w:rPr>"
                                "<w:t>large</w:t></w:r></w:p>"
                                "<w:p><w:r><w:rPr><w:sz w:val=\"60\"/></w:rPr><w:t>large </w:t></w:r>"
                                "<w:r><w:t>small</w:t></w:r></w:p>")
        << QStringLiteral("small large\n\n## large small");
    // Heading1 sets no size itself and takes 20 points from the style it is based on. The result
    // is a second-level heading, the same as for a large run.
    QTest::newRow("size from the paragraph style and its base") << OfficeFixtures::docx(
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Styled</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Plain</w:t></w:r></w:p>",
        "<w:style w:type=\"paragraph\" w:styleId=\"Big\"><w:rPr><w:sz w:val=\"40\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Big\"/></w:style>")
                                                                << QStringLiteral("## Styled\n\nPlain");
    QTest::newRow("size from the document defaults") << OfficeFixtures::docx(
        paragraph("Default", 0),
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"40\"/></w:rPr></w:rPrDefault></w:docDefaults>")
                                                     << QStringLiteral("## Default");
    // Cells are read one after the other as ordinary paragraphs. A tab element becomes a tab and a
    // break becomes U+2028.
    QTest::newRow("table cells, tabs and breaks") << OfficeFixtures::docx(
        "<w:tbl><w:tr><w:tc>" + paragraph("Cell one") + "</w:tc><w:tc>" + paragraph("Cell two")
        + "</w:tc></w:tr></w:tbl><w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>")
                                                  << QStringLiteral("Cell one\n\nCell two\n\na\tb\u2028c");
    // Tracked changes are read as if accepted: inserted text stays and deleted text goes.
    QTest::newRow("deleted text is left out")
        << OfficeFixtures::docx("<w:p><w:r><w:t>kept</w:t></w:r><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                                "<w:ins><w:r><w:t> added</w:t></w:r></w:ins></w:p>")
        << QStringLiteral("kept added");
    QTest::newRow("RTF") << rtfLetter
                         << QStringLiteral(
                                "## Letter Title\n\nDear reader, caf\u00E9 and \u20AC, \u201Cquoted\u201D.\n\n"
                                "\nSecond paragraph\u2028with a break.");
    // An RTF file without text is still a readable document, so the result is present and empty. A
    // Word package without text is refused instead, as fallbackRefusesUnreadable_data shows.
    QTest::newRow("RTF without text gives an empty document") << QByteArray("{\\rtf1\\ansi }") << QString();
    // The header names code page 1251, so the hex escapes are Cyrillic letters; read with code
    // page 1252 they would come out as accented Latin ones.
    QTest::newRow("RTF in another code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}")
        << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442");
    // Document information, page headers, pictures and groups marked as ignorable hold no body
    // text. Of a field, the shown result is kept and the instruction dropped.
    QTest::newRow("RTF skips what is not text")
        << QByteArray("{\\rtf1{\\info{\\title Hidden}}{\\*\\unknown hidden}{\\header Hidden}"
                      "{\\pict\\pngblip 89504e47}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt Shown}}\\par}")
        << QStringLiteral("Shown");
    // A size ends with its group, so "Small" after the closing brace is not a heading. In the last
    // group the plain command resets the 18 points before any text follows.
    QTest::newRow("RTF font size per group")
        << QByteArray("{\\rtf1{\\fs40 Big}\\par Small\\par{\\fs36\\plain Plain}\\par}")
        << QStringLiteral("## Big\n\nSmall\n\nPlain");
}

void TestMdfmtBridge::fallback()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, markdown);
    QTemporaryDir empty;
    // An empty folder gives no library, so the conversion below has to go through the fallback.
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("input.docx")), bytes);
    const auto result = MdfmtBridge::shared().convertDocxToMarkdown(path);
    // Checked first because reading the value of an empty optional is undefined.
    QVERIFY(result);
    QCOMPARE(*result, markdown);
}

void TestMdfmtBridge::fallbackRefusesUnreadable_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("neither format") << QByteArray("plain text, not a document");
    QTest::newRow("package without text") << OfficeFixtures::docx(QByteArray());
    // A valid zip archive whose main part belongs to a workbook, so opening the archive is not
    // enough to accept it.
    QTest::newRow("zip without a document") << OfficeFixtures::xlsx({{"Sheet", "<row><c><v>1</v></c></row>"}}, {});
    // The entity is declared inside the file itself. The document is refused as a whole, and
    // "boom" does not appear as text.
    QTest::newRow("document type declaration")
        << OfficeFixtures::docxWithParts("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"boom\">]>"
                                         "<w:document xmlns:w=\""
                                         + QByteArray(OfficeFixtures::wordNamespace)
                                         + "\"><w:body><w:p><w:r><w:t>&e;</w:t></w:r></w:p></w:body></w:document>");
    // A hundred thousand groups inside one another: the reader has to give up with no result
    // instead of using up the stack.
    QTest::newRow("groups nested too deep")
        << "{\\rtf1" + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
}

void TestMdfmtBridge::fallbackRefusesUnreadable()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir empty;
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.docx"));
    // Tests for null and not for empty, so the first row leaves the file out and the conversion
    // gets a path where nothing exists.
    if (!bytes.isNull())
        writeFile(path, bytes);
    QVERIFY(!MdfmtBridge::shared().convertDocxToMarkdown(path));
}

void TestMdfmtBridge::unreadableWorkbookRefused()
{
    // A file that is no workbook gives nothing, with the library and without it: the
    // callers refuse it, and no stand-in document claims it was opened.
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("Budget 2024.xlsx")), "not a workbook");
    // Makes sure the first half really runs with the library; without this check both halves could
    // be testing the same case.
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QVERIFY(!MdfmtBridge::shared().convertXlsxToMarkdown(path));
    QTemporaryDir empty;
    MdfmtBridge::setLibrarySearchPathsForTesting({empty.path()});
    // shared() is called again after the folders change, and this confirms that the second half
    // runs without a library.
    QVERIFY(!MdfmtBridge::shared().isLibraryLoaded());
    QVERIFY(!MdfmtBridge::shared().convertXlsxToMarkdown(path));
}

QUILLMERE_TEST_MAIN(TestMdfmtBridge)
} // namespace tst_mdfmtbridge
#include "tst_mdfmtbridge.moc"
