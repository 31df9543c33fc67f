/*
 * Checks how a file is classified for opening: first by the extension in its name, then, where the
 * extension settles nothing, by the first 4096 bytes of its content. The tables name a path or
 * bytes with the expected FileOpenResult, and the matching test functions pass a path to
 * PlainTextSniffer::sniff. Most content is written under the extension dat, which
 * plainTextExtensions confirms is not in the plain text set. Files go into a temporary directory
 * shared by the tests, which initTestCase checks first; the tests of special files make a fresh
 * directory for each row.
 */
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/plaintextsniffer.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_filetypesniffer {

namespace {

// The 8-byte PNG signature and the start of its header chunk, as a real image begins.
const QByteArray pngHead = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000001008060000001ff3ff61");

// Yields one byte per character, so the share of high bytes equals the share of accented letters.
// The text must stay within Latin-1, as other characters cannot be encoded.
QByteArray latin1(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Latin1);
    return encoder.encode(text);
}

// size bytes of ASCII text with `high` Latin-1 letters (0xE9) spread among them.
QByteArray withHighBytes(qsizetype size, qsizetype high)
{
    QByteArray bytes(size, 'a');
    // Spreads the letters evenly: size 10 and high 3 give positions 0, 3 and 6. They stay distinct
    // as long as high does not exceed size. An 0xE9 followed by a letter or the end is malformed
    // UTF-8, so these samples cannot pass as UTF-8.
    for (qsizetype i = 0; i < high; ++i)
        bytes[i * size / high] = char(0xE9);
    return bytes;
}

} // namespace

class TestFileTypeSniffer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void extensionDecidesWithoutReading_data();
    void extensionDecidesWithoutReading();
    void content_data();
    void content();
    void onlyTheHeadIsExamined();
    void whatIsNotARegularFile_data();
    void whatIsNotARegularFile();
    void unreadableFile();
    void plainTextExtensions();
    void openPanelContentTypes();

private:
    QTemporaryDir m_dir;
};

void TestFileTypeSniffer::initTestCase()
{
    TestEnvironment::isolate();
    // A failure here makes Qt Test skip the test functions, which all rely on this directory or on
    // the isolated environment.
    QVERIFY(m_dir.isValid());
}

void TestFileTypeSniffer::extensionDecidesWithoutReading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileOpenResult>("result");
    // None of these files exists: a read would make them unreadable.
    QTest::newRow("README") << u"README"_qs << FileOpenResult::plain;
    QTest::newRow("Report.DOCX") << u"Report.DOCX"_qs << FileOpenResult::docx;
    QTest::newRow("Budget.xlsx") << u"Budget.xlsx"_qs << FileOpenResult::xlsx;
    QTest::newRow("notes.MarkDown") << u"notes.MarkDown"_qs << FileOpenResult::md;
    QTest::newRow("plan.md") << u"plan.md"_qs << FileOpenResult::md;
    QTest::newRow("data.JSON5") << u"data.JSON5"_qs << FileOpenResult::json;
    QTest::newRow("config.jsonc") << u"config.jsonc"_qs << FileOpenResult::json;
    QTest::newRow("main.RS") << u"main.RS"_qs << FileOpenResult::plain;
    QTest::newRow("Makefile.makefile") << u"Makefile.makefile"_qs << FileOpenResult::plain;
    QTest::newRow("icon.svg") << u"icon.svg"_qs << FileOpenResult::plain;
    QTest::newRow("hidden name") << u".gitignore"_qs << FileOpenResult::plain;
    QTest::newRow("trailing dot") << u"draft."_qs << FileOpenResult::plain;
    QTest::newRow("archive.tar.md") << u"archive.tar.md"_qs << FileOpenResult::md;
}

void TestFileTypeSniffer::extensionDecidesWithoutReading()
{
    QFETCH(QString, name);
    QFETCH(FileOpenResult, result);
    // The folder "absent" is not created, so a result other than unreadable can only come from the
    // name.
    const QString path = m_dir.filePath(u"absent/"_qs + name);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(PlainTextSniffer::sniff(path), result);
}

void TestFileTypeSniffer::content_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileOpenResult>("result");

    QTest::newRow("PNG image") << pngHead << FileOpenResult::binary;
    QTest::newRow("empty") << QByteArray() << FileOpenResult::plain;
    QTest::newRow("one ASCII byte") << QByteArray("a") << FileOpenResult::plain;
    QTest::newRow("one high byte") << QByteArray("\xe9") << FileOpenResult::binary;
    // The length is passed because the constructor would otherwise stop at the zero byte. One byte
    // in nine is a ratio of about 0.11, below the binary limit, so the zero byte itself must
    // decide.
    QTest::newRow("zero byte among text") << QByteArray("text\0text", 9) << FileOpenResult::binary;
    // Tab, CR and LF must not count as control characters: they are 4 of these 7 bytes, which
    // would put the ratio at 0.57 and make the text binary.
    QTest::newRow("tabs and line ends") << QByteArray("a\tb\r\nc\n") << FileOpenResult::plain;
    // Valid UTF-8 does not help here: each Cyrillic letter is two high bytes, 66 of the 75 in a
    // line, so the ratio of 0.88 is over the binary limit.
    QTest::newRow("Cyrillic UTF-8")
        << QStringLiteral("Дорогой друг, пишу тебе письмо из Москвы.\n").repeated(20).toUtf8()
        << FileOpenResult::binary;
    QTest::newRow("French Latin-1, few accents")
        << latin1(QStringLiteral("Cher ami, je t'\u00e9cris de Paris o\u00f9 il fait beau aujourd'hui.\n").repeated(20))
        << FileOpenResult::plain;
    // Six accents in 27 bytes give about 0.22, between the two limits, and the bytes are not valid
    // UTF-8, so neither plain nor binary applies.
    QTest::newRow("French Latin-1, many accents")
        << latin1(QStringLiteral("\u00e9t\u00e9 \u00e0 l'\u00e9cole, \u00e7a r\u00e9ussit.\n").repeated(20))
        << FileOpenResult::unreadable;
    // ratio = high bytes / length; binary above 0.3, Latin-1 plain below 0.1.
    QTest::newRow("ratio 0.3 is not binary") << withHighBytes(10, 3) << FileOpenResult::unreadable;
    QTest::newRow("ratio 0.4 is binary") << withHighBytes(10, 4) << FileOpenResult::binary;
    QTest::newRow("ratio 0.1 is not plain") << withHighBytes(10, 1) << FileOpenResult::unreadable;
    QTest::newRow("ratio 0.05 is plain") << withHighBytes(20, 1) << FileOpenResult::plain;
    QTest::newRow("control characters count") << QByteArray("ab\x1b\x1b\x1b\x1b") << FileOpenResult::binary;
    // Three of eight bytes give 0.375, just over the limit, though DEL lies below 0x80.
    QTest::newRow("DEL counts") << QByteArray("abcde\x7f\x7f\x7f") << FileOpenResult::binary;

    // A two-byte character at bytes 4096 and 4097: the head ends inside it, so it is
    // not UTF-8 although the whole file is.
    QByteArray cutMany = QByteArray("aaaaaa\xc3\xa9").repeated(511) + QByteArray(7, 'a') + "\xc3\xa9 end";
    // 511 groups of 8 bytes plus 7 letters fill indexes 0 to 4094, which puts the lead byte last
    // in the head and its continuation byte outside it.
    QCOMPARE(cutMany.at(4095), char(0xC3));
    QTest::newRow("cut character, 25 percent high bytes") << cutMany << FileOpenResult::unreadable;
    // The cut breaks UTF-8 here too, but one high byte in 4096 is far below 0.1, so the text is
    // still plain as Latin-1.
    QByteArray cutFew = QByteArray(4095, 'a') + "\xc3\xa9 end";
    QTest::newRow("cut character, one high byte") << cutFew << FileOpenResult::plain;
    // 512 groups of 8 bytes end exactly at 4096, so the head is valid UTF-8 and plain at the same
    // ratio that fails when cut.
    QByteArray whole = QByteArray("aaaaaa\xc3\xa9").repeated(512) + "end";
    QTest::newRow("25 percent high bytes, not cut") << whole << FileOpenResult::plain;
}

void TestFileTypeSniffer::content()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileOpenResult, result);
    const QString path = m_dir.filePath(u"sample.dat"_qs);
    QFile file(path);
    // Rows share one file name, so truncating removes what a longer earlier sample left behind.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(PlainTextSniffer::sniff(path), result);
}

void TestFileTypeSniffer::onlyTheHeadIsExamined()
{
    // Zero bytes after the first 4096 bytes play no part.
    const QString path = m_dir.filePath(u"large.dat"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.write(QByteArray(1 << 20, '\0'));
    file.close();
    QCOMPARE(PlainTextSniffer::sniff(path), FileOpenResult::plain);
}

void TestFileTypeSniffer::whatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<FileOpenResult>("result");
    QTest::newRow("FIFO with unknown extension") << u"fifo"_qs << u"pipe.dat"_qs << FileOpenResult::unreadable;
    // The extension settles this one, so the pipe is not opened.
    QTest::newRow("FIFO named as text") << u"fifo"_qs << u"pipe.txt"_qs << FileOpenResult::plain;
    QTest::newRow("link to /dev/zero") << u"device"_qs << u"zero.dat"_qs << FileOpenResult::unreadable;
    QTest::newRow("directory") << u"directory"_qs << u"folder.dat"_qs << FileOpenResult::unreadable;
    QTest::newRow("missing") << u"missing"_qs << u"gone.dat"_qs << FileOpenResult::unreadable;
}

void TestFileTypeSniffer::whatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(FileOpenResult, result);
    // A new directory for each row keeps the pipes, links and folders of one row away from the
    // next.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); // reading would wait for a writer
    else if (kind == u"device")
        QVERIFY(QFile::link(u"/dev/zero"_qs, path)); // reading would never end
    else if (kind == u"directory")
        QVERIFY(QDir().mkdir(path));
    QCOMPARE(PlainTextSniffer::sniff(path), result);
}

void TestFileTypeSniffer::unreadableFile()
{
    // The super-user can read a file whatever its mode, so the case below could not arise.
    if (::geteuid() == 0)
        QSKIP("file permissions do not bind the super-user");
    for (const auto& [name, result] :
         {std::pair{u"x.dat"_qs, FileOpenResult::unreadable}, std::pair{u"x.txt"_qs, FileOpenResult::plain}}) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("text");
        file.close();
        // Leaves the owner write permission only, so opening for reading fails; x.txt must still
        // be plain because its name is enough.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QCOMPARE(PlainTextSniffer::sniff(path), result);
    }
}

void TestFileTypeSniffer::plainTextExtensions()
{
    const QSet<QString>& set = PlainTextSniffer::plainTextExtensions();
    QCOMPARE(set.size(), 95);
    // Entries must be lower case for names such as main.RS to match whatever their case.
    for (const QString& extension : set)
        QCOMPARE(extension, extension.toLower());
    for (const char* extension : {"swift", "json5", "properties", "dockerfile", "makefile", "geojson", "svg", "s", "m"})
        QVERIFY2(set.contains(QLatin1String(extension)), extension);
    // The first four have results of their own, and dat has to stay out for the content tests to
    // reach the bytes.
    for (const char* extension : {"md", "markdown", "docx", "xlsx", "png", "dat", "pdf"})
        QVERIFY2(!set.contains(QLatin1String(extension)), extension);
    // Both calls must return the same object, not a set built anew each time.
    QCOMPARE(&PlainTextSniffer::plainTextExtensions(), &set);
}

void TestFileTypeSniffer::openPanelContentTypes()
{
    const QStringList types = PlainTextSniffer::openPanelContentTypes();
    // Guards the two at() calls below, which require the index to exist.
    QVERIFY(types.size() >= 2);
    QCOMPARE(types.at(0), u"text/plain"_qs);
    // Any file is admitted; the sniffer decides.
    QCOMPARE(types.at(1), u"application/octet-stream"_qs);
    // A set drops duplicates, so equal sizes mean that no type is listed twice.
    QCOMPARE(QSet<QString>(types.begin(), types.end()).size(), types.size());
}

QUILLMERE_TEST_GUILESS_MAIN(TestFileTypeSniffer)
} // namespace tst_filetypesniffer
#include "tst_filetypesniffer.moc"
