/*
 * Follows a document from the bytes of its file to its JSON form: loading and refusing files,
 * announcing changes, editing ranges, reading front matter, comparing documents and telling
 * whether one differs from its clean state. A range edit may be noted first and laid onto the text
 * when it is read, so several tests repeat the same edits on a plain string and compare. Caches
 * and the parsed front matter depend on the text and must be dropped or kept with it. Helpers
 * build one sample with a fixed id and date, which lets equality and JSON be checked exactly.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/cloudworkspacebinding.h"
#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "documents/metaendblockreplacer.h"
#include "documents/safefilereader.h"
#include "foundation/uuidtext.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_markdowndocument {

namespace {

// A failed conversion gives an empty array, so the comparison with the expected bytes fails
// instead of an empty result being dereferenced.
QByteArray jsonBytes(const OrderedJson& json)
{
    return json.toJson().value_or(QByteArray());
}

// Parses the bytes and hands the value to the type's own fromJson. An error of either step comes
// back in the same result type, so a caller checks once.
template <class T>
auto decode(const QByteArray& json, JsonResult<T> (*fromJson)(const QJsonValue&)) -> JsonResult<T>
{
    const auto parsed = Json::parse(json);
    if (!parsed)
        return std::unexpected(parsed.error());
    return fromJson(*parsed);
}

// Sets the template id and the mode and nothing else, which is why the JSON form expected below
// has just these two members.
DocumentTemplateMetadata sampleMetadata()
{
    DocumentTemplateMetadata m;
    m.templateID = u"meeting-notes"_qs;
    m.templateMode = TemplateDocumentMode::attached;
    return m;
}

// The revision, permission and lock fields stay unset, and the expected JSON leaves them out.
CloudWorkspaceBinding sampleBinding()
{
    CloudWorkspaceBinding b;
    b.repositoryID = u"repo-1"_qs;
    b.documentPath = u"notes/plan.md"_qs;
    b.softLockEnabled = true;
    return b;
}

// The parse result is dereferenced while static objects are set up, before any test runs, so the
// literal must be a valid id.
const QUuid sampleId = *UuidText::parse(u"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11");
// Half a second has an exact binary form, so the date prints as 700000000.5 and compares equal
// after a round trip.
constexpr Timestamp sampleDate = Timestamp::fromSecondsSinceReference(700000000.5);

// Every call makes a new document, so a test may change its own freely. They share the id and the
// date, and have no file, template or binding.
std::shared_ptr<MarkdownDocument> sampleDocument()
{
    return std::make_shared<MarkdownDocument>(sampleId, u"Plan"_qs, u"# Plan\n"_qs, sampleDate);
}

// Fills all six caches, a signature and a value for each of the three kinds, so that a test can
// then see which of them a change has emptied.
void fillCaches(MarkdownDocument& d)
{
    d.setCachedTemplateDetectionSignature(1);
    d.setCachedDetectedTemplateMetadata(sampleMetadata());
    d.setCachedTemplateSidebarSignature(2);
    d.setCachedTemplateSidebarSnapshot(TemplateSidebarSnapshot{u"Mode"_qs, {}, {}});
    d.setCachedDocumentStatsSignature(3);
    d.setCachedDocumentStatsCore(DocumentStatsCore{1, 2, 3, 4});
}

// True when the template caches are all gone; one left over makes it false. The statistics are
// checked apart because some changes clear the template caches alone.
bool templateCachesEmpty(const MarkdownDocument& d)
{
    return !d.cachedTemplateDetectionSignature() && !d.cachedDetectedTemplateMetadata()
        && !d.cachedTemplateSidebarSignature() && !d.cachedTemplateSidebarSnapshot();
}

bool statsCacheEmpty(const MarkdownDocument& d)
{
    return !d.cachedDocumentStatsSignature() && !d.cachedDocumentStatsCore();
}

} // namespace

class TestMarkdownDocument : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void loadModeAndTitle_data();
    void loadModeAndTitle();
    void loadFields();
    void typedSignalsOnRealChangesOnly();
    void loadRefusesInvalidUtf8_data();
    void loadRefusesInvalidUtf8();
    void loadRefusesWhatIsNotARegularFile_data();
    void loadRefusesWhatIsNotARegularFile();
    void loadFollowsLinksToRegularFiles();
    void loadRefusesUnreadableFile();
    void readerStopsAtLimit();
    void readerReadsWholeFilesOfAnySize_data();
    void readerReadsWholeFilesOfAnySize();
    void readerReadsFilesWhoseSizeSaysNothing();
    void roundTripKeepsBytes_data();
    void roundTripKeepsBytes();
    void checksum_data();
    void checksum();
    void checksumOfUnpairedSurrogateMatchesWrittenBytes();
    void formattedTitle_data();
    void formattedTitle();
    void cursorPacking();
    void cursorPackingHeldAtLimits();
    void willChangeComesBeforeTheStore();
    void updateContentWithSameText();
    void updateContentOfARange();
    void roomMadeAwayKeepsEveryEdit_data();
    void roomMadeAwayKeepsEveryEdit();
    void rangeEditsReadLaterEqualEditsOneByOne_data();
    void rangeEditsReadLaterEqualEditsOneByOne();
    void frontMatterReadWhileEditsAreNoted();
    void frontMatterFollowsEditsAfterItWasRead_data();
    void frontMatterFollowsEditsAfterItWasRead();
    void frontMatterAtHandReadsAsTheWholeText_data();
    void frontMatterAtHandReadsAsTheWholeText();
    void contentAssignmentClearsCachesOnly();
    void templateMetadataClearsTemplateCachesOnly();
    void equality_data();
    void equality();
    void equalityByCanonicalEquivalence();
    void jsonForm();
    void jsonDecodingDefaults();
    void jsonDecodingFailures_data();
    void jsonDecodingFailures();
    void bindingJson();
    void bindingJsonFailures_data();
    void bindingJsonFailures();
    void modeRawValues();
    void lineDifferencesAreTheChangedLines_data();
    void lineDifferencesAreTheChangedLines();
    void propertyEditsLeaveExactlyTheAskedProperties_data();
    void propertyEditsLeaveExactlyTheAskedProperties();
    void frontMatterAfterAByteOrderMark();
    void cleanStateFollowsTextAndBinding_data();
    void cleanStateFollowsTextAndBinding();

private:
    // Stands under plain private rather than private slots, so Qt Test does not run it as a test.
    QString writeFile(const QString& name, const QByteArray& bytes);
    // One folder serves all test functions of the object and is deleted with it. Files stay in it
    // from one test to the next.
    QTemporaryDir m_dir;
};

void TestMarkdownDocument::initTestCase()
{
    TestEnvironment::isolate();
    // When this check fails in initTestCase, Qt Test runs none of the test functions, which would
    // have no folder to write to.
    QVERIFY(m_dir.isValid());
}

// Writes a file into the shared folder and returns its path, or an empty path when it cannot be
// opened. An older file of that name is emptied first, so the rows of a table can use one name.
// The file is closed when the function returns, so the caller can load it at once.
QString TestMarkdownDocument::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(bytes);
    return path;
}

// Checks the constructor that takes every field and, at the end, the one that makes its own id.
void TestMarkdownDocument::construction()
{
    const auto binding = sampleBinding();
    MarkdownDocument d(sampleId, u"Plan"_qs, u"text"_qs, sampleDate, u"/tmp/Plan.md"_qs, sampleMetadata(), binding);
    QCOMPARE(d.id(), sampleId);
    QCOMPARE(d.title(), u"Plan"_qs);
    QCOMPARE(d.content(), u"text"_qs);
    QCOMPARE(d.lastModified(), sampleDate);
    QCOMPARE(d.fileURL(), std::optional<QString>(u"/tmp/Plan.md"_qs));
    QCOMPARE(d.templateMetadata(), std::optional<DocumentTemplateMetadata>(sampleMetadata()));
    QCOMPARE(d.workspaceBinding(), std::optional<CloudWorkspaceBinding>(binding));
    QCOMPARE(d.mode(), DocumentMode::markdown);
    // The packed position starts at 0, while row and column count from 1.
    QCOMPARE(d.cursorPosition(), 0);
    QCOMPARE(d.cursorRow(), 1);
    QCOMPARE(d.cursorColumn(), 1);
    QCOMPARE(d.lastKnownDiskChecksum(), std::nullopt);
    QVERIFY(!d.isModified());
    QVERIFY(templateCachesEmpty(d));
    QVERIFY(statsCacheEmpty(d));

    // The two documents have the same title, text and date, so their ids can differ only because
    // the constructor makes a new one for each.
    MarkdownDocument fresh(u"Untitled"_qs, QString(), sampleDate);
    MarkdownDocument other(u"Untitled"_qs, QString(), sampleDate);
    QVERIFY(!fresh.id().isNull());
    QVERIFY(fresh.id() != other.id());
    QCOMPARE(fresh.fileURL(), std::nullopt);
}

// The last extension, in any letter case, decides the mode, and the title is the file name without
// it. The formatted title puts the extension back as it was spelled.
void TestMarkdownDocument::loadModeAndTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<DocumentMode>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("formattedTitle");
    QTest::newRow("JSON5 upper-case") << u"Report.JSON5"_qs << DocumentMode::json << u"Report"_qs << u"Report.JSON5"_qs;
    QTest::newRow("jsonc") << u"settings.jsonc"_qs << DocumentMode::json << u"settings"_qs << u"settings.jsonc"_qs;
    QTest::newRow("no extension") << u"notes"_qs << DocumentMode::plainText << u"notes"_qs << u"notes"_qs;
    // Only ".md" is cut off; ".tar" remains a part of the title.
    QTest::newRow("last extension only") << u"notes.tar.md"_qs << DocumentMode::markdown << u"notes.tar"_qs
                                         << u"notes.tar.md"_qs;
    QTest::newRow("MarkDown") << u"Draft.MarkDown"_qs << DocumentMode::markdown << u"Draft"_qs << u"Draft.MarkDown"_qs;
    QTest::newRow("txt") << u"todo.txt"_qs << DocumentMode::plainText << u"todo"_qs << u"todo.txt"_qs;
    // The dot at the start of a name begins no extension. Cutting there would leave an empty
    // title.
    QTest::newRow("hidden name") << u".profile"_qs << DocumentMode::plainText << u".profile"_qs << u".profile"_qs;
    // Nothing follows the dot, so there is no extension to cut and the dot stays in the title.
    QTest::newRow("trailing dot") << u"draft."_qs << DocumentMode::plainText << u"draft."_qs << u"draft."_qs;
}

void TestMarkdownDocument::loadModeAndTitle()
{
    QFETCH(QString, name);
    QFETCH(DocumentMode, mode);
    QFETCH(QString, title);
    QFETCH(QString, formattedTitle);
    // The rows share the same content, which looks like JSON, so the mode can come from the name
    // alone.
    const QString path = writeFile(name, "{}\n");
    QVERIFY(!path.isEmpty());
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    const auto& d = *loaded;
    QCOMPARE(d->mode(), mode);
    QCOMPARE(d->title(), title);
    QCOMPARE(d->formattedTitle(), formattedTitle);
}

void TestMarkdownDocument::loadFields()
{
    const QString path = writeFile(u"Weekly.md"_qs, "# Week\n");
    QVERIFY(!path.isEmpty());
    // A known modification time, with nanoseconds.
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 250000000}};
    // The first entry is the access time and the second the modification time. A quarter of a
    // second is exact in binary, so the date can be compared below without a tolerance.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    const auto& d = *loaded;
    QVERIFY(!d->id().isNull());
    QCOMPARE(d->content(), u"# Week\n"_qs);
    QCOMPARE(d->lastModified(), Timestamp::fromUnixSeconds(1600000000.25));
    QCOMPARE(d->fileURL(), std::optional<QString>(QFileInfo(path).absoluteFilePath()));
    QVERIFY(QFileInfo(*d->fileURL()).isAbsolute());
    // Loading notes the checksum of what is on disk, which is the checksum of the loaded text.
    QCOMPARE(d->lastKnownDiskChecksum(), std::optional<QString>(MarkdownDocument::checksum(u"# Week\n"_qs)));
    QCOMPARE(d->templateMetadata(), std::nullopt);
    QCOMPARE(d->workspaceBinding(), std::nullopt);
    QVERIFY(!d->isModified());
    QCOMPARE(d->cursorPosition(), 0);
    QCOMPARE(d->cursorRow(), 1);
    QCOMPARE(d->cursorColumn(), 1);

    // Each load makes a new document.
    const auto again = MarkdownDocument::load(path);
    QVERIFY(again);
    QVERIFY((*again)->id() != d->id());
}

// One bad sequence is enough to refuse the whole file; it is not loaded with replacement
// characters.
void TestMarkdownDocument::loadRefusesInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("stray continuation byte") << QByteArray("abc\x80");
    QTest::newRow("Latin-1 letter") << QByteArray("caf\xe9");
    // The bytes spell "/" in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which is no character on its own.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    // F4 90 80 80 would be U+110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    // E2 announces three bytes, and the file ends after two of them.
    QTest::newRow("cut at the end") << QByteArray("price \xe2\x82");
    QTest::newRow("lone BOM byte pair") << QByteArray("\xef\xbb");
}

void TestMarkdownDocument::loadRefusesInvalidUtf8()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(u"bad.md"_qs, bytes);
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(!loaded);
    // EILSEQ is the system's code for an illegal byte sequence, so a file with bad text is told
    // from one that cannot be opened. The path names the file that was asked for.
    QCOMPARE(loaded.error().code, EILSEQ);
    QCOMPARE(loaded.error().path, path);
}

// The rows name a kind rather than a path, because the test makes the folder, FIFO or link itself
// once the row runs.
void TestMarkdownDocument::loadRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << u"missing"_qs << ENOENT;
    QTest::newRow("directory") << u"directory"_qs << EISDIR;
    QTest::newRow("FIFO") << u"fifo"_qs << EINVAL;
    // The kind is judged by what the link leads to, not by the link.
    QTest::newRow("link to a FIFO") << u"link to fifo"_qs << EINVAL;
    QTest::newRow("character device") << u"device"_qs << EINVAL;
    // No branch of the test matches this kind, so the path stays empty and is loaded like that.
    QTest::newRow("empty path") << u"empty"_qs << ENOENT;
}

void TestMarkdownDocument::loadRefusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    // A folder of its own for each row, so that making the FIFO, the link or the folder never
    // meets one left by another row.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    if (kind == u"missing") {
        path = dir.filePath(u"gone.md"_qs);
    } else if (kind == u"directory") {
        path = dir.filePath(u"folder.md"_qs);
        QVERIFY(QDir().mkdir(path));
    } else if (kind == u"fifo" || kind == u"link to fifo") {
        // Opening a FIFO for reading would wait for a writer that never comes.
        const QString fifo = dir.filePath(u"pipe.md"_qs);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        path = fifo;
        // The FIFO is made in both cases; here the path to load is moved on to a link that points
        // at it.
        if (kind == u"link to fifo") {
            path = dir.filePath(u"link.md"_qs);
            QVERIFY(QFile::link(fifo, path));
        }
    } else if (kind == u"device") {
        // Reading /dev/zero would never end.
        path = u"/dev/zero"_qs;
        QVERIFY(QFileInfo::exists(path));
    }
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(!loaded);
    QCOMPARE(loaded.error().code, code);
    QCOMPARE(loaded.error().path, path);
    // An error carries a text for the reader besides its code.
    QVERIFY(!loaded.error().message.isEmpty());
}

void TestMarkdownDocument::loadFollowsLinksToRegularFiles()
{
    const QString target = writeFile(u"target.md"_qs, "linked");
    const QString link = m_dir.filePath(u"Shortcut.txt"_qs);
    // The first argument is the file pointed to and the second the name of the new link.
    QVERIFY(QFile::link(target, link));
    const auto loaded = MarkdownDocument::load(link);
    QVERIFY(loaded);
    QCOMPARE((*loaded)->content(), u"linked"_qs);
    // The document is named after the path it was opened by.
    QCOMPARE((*loaded)->title(), u"Shortcut"_qs);
    // The target ends in .md and the link in .txt. Plain text shows that the mode, like the title,
    // comes from the path that was opened.
    QCOMPARE((*loaded)->mode(), DocumentMode::plainText);
}

void TestMarkdownDocument::loadRefusesUnreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("file permissions do not bind the super-user");
    const QString path = writeFile(u"secret.md"_qs, "hidden");
    // Leaves the owner the right to write and nothing else, so opening the file for reading fails
    // with EACCES.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(!loaded);
    QCOMPARE(loaded.error().code, EACCES);
}

// A limit shortens the bytes handed back but not the size reported with them, so a caller can tell
// that there is more.
void TestMarkdownDocument::readerStopsAtLimit()
{
    const QByteArray bytes(10000, 'x');
    const QString path = writeFile(u"long.txt"_qs, bytes);
    const auto head = SafeFileReader::readRegularFile(path, 4096);
    QVERIFY(head);
    QCOMPARE(head->bytes.size(), 4096);
    QCOMPARE(head->fileSize, 10000);
    const auto whole = SafeFileReader::readRegularFile(path);
    QVERIFY(whole);
    QCOMPARE(whole->bytes, bytes);
    // A limit of 0 asks for no bytes and still succeeds; it does not mean "no limit", which is
    // what leaving the argument out gives.
    const auto none = SafeFileReader::readRegularFile(path, 0);
    QVERIFY(none);
    QVERIFY(none->bytes.isEmpty());
}

void TestMarkdownDocument::readerReadsWholeFilesOfAnySize_data()
{
    QTest::addColumn<int>("size");
    // The sizes lie at and beside 16 KiB and 64 KiB, where a reader that works in blocks is likely
    // to be off by one, with an empty file, a single byte and one just over a mebibyte.
    for (const int size : {0, 1, 16 * 1024 - 1, 16 * 1024, 64 * 1024, 64 * 1024 + 1, 200'000, (1 << 20) + 3})
        QTest::addRow("%d bytes", size) << size;
}

void TestMarkdownDocument::readerReadsWholeFilesOfAnySize()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    // The letters depend on the position: byte 0 is a, byte 1 is h, and byte 251 is q, since (1757
    // + 1) % 26 is 16. The i / 251 term keeps the pattern from repeating every 26 bytes, so a lost
    // or doubled block shows.
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    const QString path = writeFile(u"sized.txt"_qs, bytes);
    const auto whole = SafeFileReader::readRegularFile(path);
    QVERIFY(whole);
    QCOMPARE(whole->bytes, bytes);
    QCOMPARE(whole->fileSize, size);
    // Tries one byte under the size, the size itself and five over it. For the empty file the
    // first would be -1, which is passed over.
    for (const qint64 limit : {qint64(size) - 1, qint64(size), qint64(size) + 5}) {
        if (limit < 0)
            continue;
        const auto head = SafeFileReader::readRegularFile(path, limit);
        QVERIFY(head);
        // left() returns the whole array when the limit exceeds its size, so the same line covers
        // all three limits.
        QCOMPARE(head->bytes, bytes.left(qsizetype(limit)));
    }
}

void TestMarkdownDocument::readerReadsFilesWhoseSizeSaysNothing()
{
    // Files of the kernel's own folders are regular and report a size of 0 (or a page),
    // yet have more to read: the reader goes by what read() gives, not by the size.
    const QString path = u"/proc/self/maps"_qs;
    // The file exists only where the kernel offers /proc; elsewhere the test is skipped rather
    // than failed.
    if (!QFileInfo(path).isFile())
        QSKIP("no /proc here");
    const auto read = SafeFileReader::readRegularFile(path);
    QVERIFY(read);
    QVERIFY(read->bytes.size() > 100);
    // Lines of this listing end in a break, so a reading that stopped in the middle of one would
    // be noticed.
    QVERIFY(read->bytes.endsWith('\n'));
}

// Line ends, a byte order mark, a NUL and characters outside the basic plane must come back from
// the text as the same bytes, or a save without edits would alter the file.
void TestMarkdownDocument::roundTripKeepsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("startsWithBom");
    QTest::newRow("CR LF") << QByteArray("# Title\r\n\r\nline one\r\nline two\r\n") << false;
    QTest::newRow("BOM") << QByteArray("\xef\xbb\xbf# Title\n") << true;
    // The literal is split after the mark because the next letter, a, is a hex digit and would be
    // taken into the \xbf escape.
    QTest::newRow("BOM and CR LF") << QByteArray("\xef\xbb\xbf"
                                                 "a\r\nb\r\n")
                                   << true;
    QTest::newRow("only a BOM") << QByteArray("\xef\xbb\xbf") << true;
    QTest::newRow("emoji") << QByteArray("Launch \xf0\x9f\x9a\x80 done \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n") << false;
    // The length is given because the array would otherwise end at the first NUL. The 13 bytes
    // include the literal's own closing NUL, so the data has one inside and one at its end.
    QTest::newRow("CR only and a NUL") << QByteArray("old\rmac\r\0end", 13) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestMarkdownDocument::roundTripKeepsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, startsWithBom);
    const QString path = writeFile(u"roundtrip.md"_qs, bytes);
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    const auto& d = *loaded;
    // The mark is kept as the first unit of the text and not stripped on loading.
    QCOMPARE(d->content().startsWith(QChar(0xFEFF)), startsWithBom);
    QCOMPARE(d->content().toUtf8(), bytes);

    // An outside program computes the digest of the file itself, which checks the document's
    // checksum without using its own code.
    const QString sha256sum = QStandardPaths::findExecutable(u"sha256sum"_qs);
    if (sha256sum.isEmpty())
        QSKIP("sha256sum is not installed");
    QProcess process;
    process.start(sha256sum, {path});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    // The program prints 64 hex digits and then the file name, so only the first 64 bytes are
    // compared.
    const QString expected = QString::fromLatin1(process.readAllStandardOutput().left(64));
    QCOMPARE(d->lastKnownDiskChecksum(), std::optional<QString>(expected));
}

void TestMarkdownDocument::checksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // This is the SHA-256 of no bytes at all: an empty text has a full checksum too, not an empty
    // one.
    QTest::newRow("empty") << QString() << u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_qs;
    QTest::newRow("abc") << u"abc"_qs << u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs;
    // U+00E9 is hashed as the two bytes C3 A9.
    QTest::newRow("two-byte letter") << u"\u00e9"_qs
                                     << u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"_qs;
}

void TestMarkdownDocument::checksum()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    const QString sum = MarkdownDocument::checksum(text);
    // SHA-256 gives 32 bytes, written as two hex digits each.
    QCOMPARE(sum.size(), 64);
    QCOMPARE(sum, digest);
}

void TestMarkdownDocument::checksumOfUnpairedSurrogateMatchesWrittenBytes()
{
    // Such a text cannot come from a file, but the editor may hold one. Its checksum is
    // that of the bytes a save writes ("?" in its place), never that of nothing.
    const QString text = u"a"_qs + QChar(0xD800) + u"b"_qs;
    QCOMPARE(text.toUtf8(), QByteArray("a?b"));
    // Comparing with the checksum of "a?b" ties the result to the bytes that toUtf8() gives above.
    QCOMPARE(MarkdownDocument::checksum(text), MarkdownDocument::checksum(u"a?b"_qs));
    QVERIFY(MarkdownDocument::checksum(text) != MarkdownDocument::checksum(QString()));
}

// The file, if there is one, supplies the extension. Without a file ".md" is added, unless the
// title ends in it already.
void TestMarkdownDocument::formattedTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("untitled") << u"Plan"_qs << QString() << u"Plan.md"_qs;
    QTest::newRow("untitled ending in .md") << u"Plan.md"_qs << QString() << u"Plan.md"_qs;
    // The check for an ending of ".md" minds the letter case, so a second extension is added here.
    QTest::newRow("untitled ending in .MD") << u"Plan.MD"_qs << QString() << u"Plan.MD.md"_qs;
    // A file without an extension adds none: ".md" is for documents that have no file yet.
    QTest::newRow("file without extension") << u"notes"_qs << u"/home/u/notes"_qs << u"notes"_qs;
    QTest::newRow("file extension kept") << u"Renamed"_qs << u"/home/u/old.markdown"_qs << u"Renamed.markdown"_qs;
    QTest::newRow("upper-case extension") << u"Report"_qs << u"/home/u/Report.JSON5"_qs << u"Report.JSON5"_qs;
    // The dot in the folder name v1.2 must not be read as the start of an extension.
    QTest::newRow("dotted folder") << u"README"_qs << u"/home/u/v1.2/README"_qs << u"README"_qs;
}

void TestMarkdownDocument::formattedTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // The table holds plain strings, so an empty one stands for a document without a file.
    const std::optional<QString> fileURL = file.isEmpty() ? std::nullopt : std::optional<QString>(file);
    const MarkdownDocument d(title, QString(), sampleDate, fileURL);
    QCOMPARE(d.formattedTitle(), expected);
}

// Row and column are also packed into one number, the row times 10000 plus the column. The test
// records what a listener sees in the middle of the update.
void TestMarkdownDocument::cursorPacking()
{
    const auto d = sampleDocument();
    // What the views see when each change is announced: the value before the store.
    QList<std::tuple<qint64, qint64, qint64>> seen;
    connect(d.get(), &MarkdownDocument::objectWillChange, this, [&] {
        seen.append({d->cursorPosition(), d->cursorRow(), d->cursorColumn()});
    });
    QSignalSpy changed(d.get(), &MarkdownDocument::changed);

    d->updateCursorPosition(3, 7);
    // 3 * 10000 + 7 is 30007.
    QCOMPARE(d->cursorPosition(), 30007);
    QCOMPARE(d->cursorRow(), 3);
    QCOMPARE(d->cursorColumn(), 7);
    // The position is stored first, then the row, then the column. The signal comes before its
    // store, so the first record still shows the start values and the last has a new position and
    // row but the old column.
    const QList<std::tuple<qint64, qint64, qint64>> expected{{0, 1, 1}, {30007, 1, 1}, {30007, 3, 1}};
    QCOMPARE(seen, expected);
    QCOMPARE(changed.count(), 3);
}

// The packed number is held at the limits of 64 bits where the sum would overflow. Signed overflow
// is undefined in C++, so it has to be caught before it happens.
void TestMarkdownDocument::cursorPackingHeldAtLimits()
{
    const auto d = sampleDocument();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // The row times 10000 is about ten times the largest value, so the position stops at the
    // maximum. The row itself is stored as given.
    d->updateCursorPosition(max / 1000, 5);
    QCOMPARE(d->cursorPosition(), max);
    QCOMPARE(d->cursorRow(), max / 1000);
    // Here the product still fits, since max / 10000 * 10000 is no more than max. Adding the
    // column is what overflows, so the sum has to be checked too.
    d->updateCursorPosition(max / 10000, max);
    QCOMPARE(d->cursorPosition(), max);
    // The same on the negative side, where the position stops at the smallest value.
    d->updateCursorPosition(-(max / 1000), 5);
    QCOMPARE(d->cursorPosition(), std::numeric_limits<qint64>::min());
}

// A listener to objectWillChange still reads the old value, and one to changed reads the new
// value. Views that compare the two depend on this order.
void TestMarkdownDocument::willChangeComesBeforeTheStore()
{
    const auto d = sampleDocument();
    QStringList before;
    QStringList after;
    connect(d.get(), &MarkdownDocument::objectWillChange, this, [&] { before.append(d->title()); });
    connect(d.get(), &MarkdownDocument::changed, this, [&] { after.append(d->title()); });
    d->setTitle(u"Renamed"_qs);
    d->setTitle(u"Renamed"_qs); // the same value is announced as well
    QCOMPARE(before, (QStringList{u"Plan"_qs, u"Renamed"_qs}));
    QCOMPARE(after, (QStringList{u"Renamed"_qs, u"Renamed"_qs}));

    // Every published field announces its change.
    QSignalSpy willChange(d.get(), &MarkdownDocument::objectWillChange);
    d->setContent(u"x"_qs);
    d->setLastModified(sampleDate);
    d->setTemplateMetadata(std::nullopt);
    d->setWorkspaceBinding(std::nullopt);
    d->setFileURL(std::nullopt);
    d->setMode(DocumentMode::json);
    d->setCursorPosition(1);
    d->setCursorRow(1);
    d->setCursorColumn(1);
    d->setLastKnownDiskChecksum(std::nullopt);
    d->setIsModified(true);
    // One announcement for each of the eleven setters above, including those that store the value
    // already there.
    QCOMPARE(willChange.count(), 11);
    // The caches are not published.
    fillCaches(*d);
    QCOMPARE(willChange.count(), 11);
}

// Setting the same text again still stamps the date and drops the caches, but it leaves the
// modified flag as it was. Both values of the flag are tried, so neither setting nor clearing it
// would pass.
void TestMarkdownDocument::updateContentWithSameText()
{
    for (const bool modified : {false, true}) {
        const auto d = sampleDocument();
        d->setIsModified(modified);
        fillCaches(*d);
        // The date must fall between this moment and the one after the edit; its exact value
        // cannot be known.
        const Timestamp before = Timestamp::now();
        d->updateContent(d->content());
        QCOMPARE(d->content(), u"# Plan\n"_qs);
        QVERIFY(d->lastModified() >= before);
        QVERIFY(d->lastModified() <= Timestamp::now());
        QVERIFY(templateCachesEmpty(*d));
        QVERIFY(statsCacheEmpty(*d));
        QCOMPARE(d->isModified(), modified);
    }
}

void TestMarkdownDocument::updateContentOfARange()
{
    const auto d = sampleDocument();
    fillCaches(*d);
    QSignalSpy willChange(d.get(), &MarkdownDocument::objectWillChange);
    QSignalSpy changed(d.get(), &MarkdownDocument::changed);
    QStringList seen;
    connect(d.get(), &MarkdownDocument::changed, this, [&] { seen.append(d->content()); });
    const quint64 revision = d->contentRevision();
    const Timestamp before = Timestamp::now();

    // Replaces the four units of "Plan" at offset 2; the "# " before it and the break after it
    // remain.
    d->updateContent(2, 4, u"Work\r\nplan"_qs);
    QCOMPARE(d->content(), u"# Work\r\nplan\n"_qs);
    QCOMPARE(d->contentRevision(), revision + 1);
    QVERIFY(d->lastModified() >= before);
    QVERIFY(templateCachesEmpty(*d));
    QVERIFY(statsCacheEmpty(*d));
    // As updateContent: the content, then the date, each announced.
    QCOMPARE(willChange.count(), 2);
    QCOMPARE(changed.count(), 2);
    // The text is already the new one at the first changed signal, which belongs to the content
    // and not to the date.
    QCOMPARE(seen.first(), u"# Work\r\nplan\n"_qs);

    // Clamped to the content; a text taken from the content itself is read first.
    d->updateContent(-3, 0, u">"_qs);
    QCOMPARE(d->content(), u"># Work\r\nplan\n"_qs);
    // Offset 99 lies past the end and is drawn back to it. Nothing is left to remove there, so the
    // text is just added.
    d->updateContent(99, 5, u"end"_qs);
    QCOMPARE(d->content(), u"># Work\r\nplan\nend"_qs);
    // This copy shares its data with the document until one of them changes. The edit below must
    // not reach into it.
    const QString content = d->content();
    // The inserted text is a view of "Work" inside the very content being edited, so it has to be
    // read before that content moves.
    d->updateContent(0, 1, QStringView(d->content()).sliced(3, 4));
    QCOMPARE(d->content(), u"Work# Work\r\nplan\nend"_qs);
    QCOMPARE(content, u"># Work\r\nplan\nend"_qs);
    // Four range edits have been made since the number was noted, and each raised it by one,
    // clamped or not.
    QCOMPARE(d->contentRevision(), revision + 4);

    d->setContent(u"x"_qs);
    QCOMPARE(d->contentRevision(), revision + 5);
}

// A long content is given its room for edits on a pool thread. Edits at its front made
// before the room is made, while it is made and after it is taken leave the text the same
// edits make of a plain copy, and the room is taken only while the content is the text
// it was made for.
void TestMarkdownDocument::roomMadeAwayKeepsEveryEdit_data()
{
    QTest::addColumn<bool>("editWhileMade");
    QTest::newRow("no edit while the room is made") << false;
    QTest::newRow("an edit while the room is made") << true;
}

void TestMarkdownDocument::roomMadeAwayKeepsEveryEdit()
{
    QFETCH(bool, editWhileMade);
    // Five units past the length from which room is made on another thread, so the test takes that
    // path.
    QString expected(MarkdownDocument::roomAwayLength + 5, u'a');
    // A break at offset 0 and at every 97th unit after it gives the long text lines of its own.
    for (qsizetype i = 0; i < expected.size(); i += 97)
        expected[i] = u'\n';
    MarkdownDocument d(u"Long"_qs, expected, Timestamp::now());
    d.updateContent(0, 0, u"X3 "_qs); // noted, laid on the content by the next read
    expected.insert(0, u"X3 "_qs);
    d.makeRoomForContentEdits();
    QCOMPARE(d.content(), expected);
    if (editWhileMade) {
        // Replaces one unit by three: a letter outside ASCII and an emoji that takes a surrogate
        // pair. The text then has another length than the one the room is being made for.
        d.updateContent(1, 1, u"\u00e9\U0001F600"_qs);
        expected.replace(1, 1, u"\u00e9\U0001F600"_qs);
    }
    // Waits for the pool thread to finish, then runs the events waiting for this thread, so that a
    // result handed back through the event loop has been dealt with before the texts are compared.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(d.content(), expected);
    // Edits at the front and at the end once more, now that the room may have been taken, to see
    // that offsets still count from the right place.
    d.updateContent(0, 2, u"Y"_qs);
    expected.replace(0, 2, u"Y"_qs);
    d.updateContent(d.content().size() - 1, 1, QString());
    expected.chop(1);
    QCOMPARE(d.content(), expected);
    // Made again on a content that has its room already: nothing changes.
    d.makeRoomForContentEdits();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(d.content(), expected);
}

void TestMarkdownDocument::rangeEditsReadLaterEqualEditsOneByOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("readEvery"); // 0: read only at the end
    QTest::addColumn<bool>("holdCopy");
    // The lines end in CR LF or LF and hold a letter outside ASCII, so an edit may fall inside a
    // CR LF. Fifty copies leave the edits room to spread.
    const QString lines = u"# Title\r\nfirst line\nsecond \u00e9 line\r\n\n- item\n"_qs.repeated(50);
    QTest::newRow("few") << lines << 2 << 0 << false;
    QTest::newRow("many, read at the end") << lines << 700 << 0 << false;
    QTest::newRow("many, read now and then") << lines << 700 << 37 << false;
    // With 1 the remainder is 0 for each step, so the text is read after every edit and few edits
    // are noted at a time.
    QTest::newRow("read after each") << lines << 60 << 1 << false;
    // The document's text is shared with a copy here, so laying the edits on it must detach first.
    QTest::newRow("a copy held elsewhere") << lines << 40 << 0 << true;
    // Starts with nothing, where positions, lengths and the caret all meet their lower bound.
    QTest::newRow("empty text") << QString() << 300 << 0 << false;
}

// Edits noted and laid onto the content when it is read leave exactly the text that
// the same edits applied one by one leave.
void TestMarkdownDocument::rangeEditsReadLaterEqualEditsOneByOne()
{
    QFETCH(QString, text);
    QFETCH(int, edits);
    QFETCH(int, readEvery);
    QFETCH(bool, holdCopy);
    const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, text, Timestamp::now());
    const QString held = holdCopy ? d->content() : QString();
    QString expected = text;
    quint32 seed = 12345;
    // A small generator with a fixed seed, so that a failing run of edits comes back the same each
    // time. The low eight bits are dropped because in this kind of generator they repeat after few
    // steps. The first draw gives 3554416254, which shifted by 8 and taken modulo 6 is 0: the test
    // begins by typing a letter.
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return bound == 0 ? 0u : (seed >> 8) % bound;
    };
    qsizetype caret = expected.size() / 2;
    for (int i = 0; i < edits; ++i) {
        qsizetype position = caret;
        qsizetype removed = 0;
        QString added;
        // Two of the six draws type a letter at the caret, so runs of neighbouring edits are
        // common, as in real typing.
        switch (next(6)) {
        case 0: // typing on
        case 1: added = QString(QChar(u'a' + next(26))); break;
        case 2: // backspace
            // At the start of the text the position stays 0 and nothing is removed, so this
            // becomes an edit without effect.
            position = std::max<qsizetype>(caret - 1, 0);
            removed = caret - position;
            break;
        case 3: // a jump, then typing
            // The bound is one more than the length, so the end of the text can be drawn as well.
            position = next(quint32(expected.size() + 1));
            added = u"\r\n"_qs;
            break;
        case 4: // a selection replaced
            position = next(quint32(expected.size() + 1));
            // Up to 19 units, which may reach past the end of the text and is then cut to what is
            // there.
            removed = next(20);
            added = u"\u00fc\U0001F600"_qs;
            break;
        default: // out of range, clamped
            position = expected.size() + 3;
            removed = 2;
            added = u"."_qs;
            break;
        }
        d->updateContent(position, removed, added);
        // Applies to the plain string the clamping the document promises. With a length of 10, a
        // position of 13 and 2 to remove, the start becomes 10 and the length 0, so the text is
        // added at the end.
        const qsizetype start = std::clamp<qsizetype>(position, 0, expected.size());
        const qsizetype length = std::clamp<qsizetype>(removed, 0, expected.size() - start);
        expected.replace(start, length, added);
        // The caret goes behind what was added, where the next letter or backspace takes effect.
        caret = start + added.size();
        // Checked before the text is read, so the length has to count edits that are still only
        // noted.
        QCOMPARE(d->contentLength(), expected.size());
        if (readEvery > 0 && i % readEvery == 0)
            QCOMPARE(d->content(), expected);
    }
    QCOMPARE(d->content(), expected);
    // The copy taken before the first edit must still hold the text the document was made with.
    if (holdCopy)
        QCOMPARE(held, text);
}

// The front matter read, then the text edited: edits within what the reading depended
// on (up to the line after the closing fence, or the first line) are seen at once,
// edits after it leave it as it was, whole texts set anew are read again.
void TestMarkdownDocument::frontMatterFollowsEditsAfterItWasRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString note = u"---\ntitle: Plan\ntags: a, b\n---\nBody text\n"_qs;
    // The offset of "Body" is also the end of the closing fence's line, 31 in this note. The rows
    // below count from it to hit the fence, its break and the body.
    const int closingEnd = int(note.indexOf(u"Body"));
    QTest::newRow("value changed") << note << 12 << 0 << u"ned"_qs;
    QTest::newRow("key added") << note << 17 << 0 << u"status: open\n"_qs;
    QTest::newRow("body edited") << note << closingEnd + 4 << 0 << u"x"_qs;
    // The new line looks like a property but stands behind the closing fence, so it must not be
    // read as one.
    QTest::newRow("typed right after the block") << note << closingEnd << 0 << u"key: v\n"_qs;
    // Removes the break at the end of the closing line and joins the body to the dashes. An
    // earlier reading depended on that line and must not be kept.
    QTest::newRow("closing break removed") << note << closingEnd - 1 << 1 << QString();
    // Puts an x between the dashes of the closing fence, which turns it into "--x-".
    QTest::newRow("closing fence broken") << note << closingEnd - 2 << 0 << u"x"_qs;
    QTest::newRow("opening fence broken") << note << 0 << 1 << QString();
    QTest::newRow("block typed at the top") << u"Plain first line\nmore\n"_qs << 0 << 0 << u"---\nk: v\n---\n"_qs;
    // The third dash completes an opening fence, so a text that had no front matter now has some.
    // The earlier answer "none" hung on the first line.
    QTest::newRow("first line turned into a fence") << u"--\nk: v\n---\nrest\n"_qs << 2 << 0 << u"-"_qs;
    // The first line is no fence before or after the edit, so there is no front matter whatever
    // happens below it.
    QTest::newRow("second line of a plain note") << u"Plain\n---\nk: v\n---\n"_qs << 6 << 0 << u"x"_qs;
    // Offset 15 falls between the CR and the LF of the closing line. The fence is then followed by
    // a lone CR, which is a line break of its own.
    QTest::newRow("CR LF block, break split") << u"---\r\nk: v\r\n---\r\nbody"_qs << 15 << 0 << u"x"_qs;
    // The text is 9 units long, so the fence is added at the end and closes the block.
    QTest::newRow("never closed") << u"---\nk: v\n"_qs << 9 << 0 << u"---\n"_qs;
}

void TestMarkdownDocument::frontMatterFollowsEditsAfterItWasRead()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    // Turns the properties into "key=value" strings in their order, which is what gets compared;
    // types and forms are left out.
    const auto keys = [](const QList<DocumentProperty>& properties) {
        QStringList list;
        for (const DocumentProperty& p : properties)
            list.append(p.key() + u'=' + p.value());
        return list;
    };
    const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, text, Timestamp::now());
    // This first reading matters beyond its result: it gives the document front matter to hold on
    // to, which the edit must then keep or give up.
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(text)));
    d->updateContent(position, removed, inserted);
    // The same edit on a copy of the text, parsed from scratch, is what the document has to agree
    // with.
    const QString edited = QString(text).replace(position, removed, inserted);
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(edited)));
    // Typed on after the edit, and then the whole text set anew.
    d->updateContent(d->contentLength(), 0, u"y"_qs);
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(edited + u'y')));
    d->setContent(text);
    QCOMPARE(keys(d->parsedProperties()), keys(Frontmatter::parsedProperties(text)));
}

// The front matter asked for after every edit: found when the text has one, none
// otherwise, the same as once the edits are laid onto the text.
void TestMarkdownDocument::frontMatterReadWhileEditsAreNoted()
{
    // The dashes stand in the middle of the lines, so none of them is a fence. The text is 5200
    // units long.
    const QString body = u"Some text --- with dashes\n"_qs.repeated(200);
    const auto plain = std::make_shared<MarkdownDocument>(u"t"_qs, body, Timestamp::now());
    plain->updateContent(body.size(), 0, u"x"_qs);
    QVERIFY(plain->parsedProperties().isEmpty());
    // A fence typed at the top is seen at once.
    plain->updateContent(0, 0, u"---\ntitle: Plan\n---\n"_qs);
    QCOMPARE(plain->parsedProperties().size(), 1);
    // An edit at the far end of the text, after the front matter was read, must leave the property
    // as it was.
    plain->updateContent(plain->contentLength(), 0, u"y"_qs);
    QCOMPARE(plain->parsedProperties().size(), 1);
    QCOMPARE(plain->parsedProperties().first().key(), u"title"_qs);
    // A first line longer than what is looked at is read whole.
    const auto longLine =
        std::make_shared<MarkdownDocument>(u"t"_qs, QString(9000, u' ') + u"---\nk: v\n---\n"_qs, Timestamp::now());
    // The dashes come after 9000 blanks on the first line, and that line still opens a block, so
    // the property below it has to be found.
    longLine->updateContent(longLine->contentLength(), 0, u"z"_qs);
    QCOMPARE(longLine->parsedProperties().size(), 1);
    QCOMPARE(longLine->parsedProperties().size(), Frontmatter::parsedProperties(longLine->content()).size());
}

// The front matter read from the head of a long text alone, or left for a reading of
// the whole text elsewhere: what the head gives is what the whole text gives, also
// where the head ends in the block, in its closing line or in a CR LF; a reading taken
// in from elsewhere counts only for the text it was made from.
void TestMarkdownDocument::frontMatterAtHandReadsAsTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atHand");
    const qsizetype head = MarkdownDocument::propertiesAtHandLength;
    // The body is as long as the head itself, so the texts it is added to reach beyond what is
    // read at first.
    const QString body = u"\nBody\n"_qs + QString(head, u'b');
    const auto valueOf = [](qsizetype length) { return QString(length, u'v'); };
    // "---\nk: " is 7 units, "\n---\n" 5 and the blank line after it 1: a value of
    // head - 20 closes the block inside the head, the line after it too.
    QTest::newRow("block closes inside the head") << u"---\nk: "_qs + valueOf(head - 20) + u"\n---\n"_qs + body << true;
    // The seven units before the value and head - 10 of value put the break at head - 3. The third
    // dash is then the first unit outside the head, and the closing line cannot be judged from it.
    QTest::newRow("closing line cut by the head") << u"---\nk: "_qs + valueOf(head - 10) + u"\n---\n"_qs + body << false;
    // Here eight units come before the value, so the CR after the closing dashes is the last unit
    // of the head and its LF the first outside it.
    QTest::newRow("CR LF split by the head")
        << u"---\r\nk: "_qs + valueOf(head - 14) + u"\r\n---\r\n"_qs + body << false;
    QTest::newRow("value of megabytes") << u"---\ntitle: T\nk: "_qs + valueOf(head * 20) + u"\ntags: [a]\n---\n"_qs + body
                                        << false;
    QTest::newRow("after a byte order mark") << u"\uFEFF---\nk: "_qs + valueOf(head * 2) + u"\n---\n"_qs << false;
    // The head holds no closing fence, but one could follow further on, so the head alone settles
    // nothing.
    QTest::newRow("never closed") << u"---\nk: v\n"_qs + body << false;
    // A first line that is no fence settles the matter: there is no front matter, and the answer
    // is at hand without reading on.
    QTest::newRow("plain first line") << u"Title\n---\nk: v\n---\n"_qs + body << true;
    // The start of the line already holds other letters than dashes, so it can be no fence however
    // long it runs.
    QTest::newRow("first line longer than the head") << valueOf(head * 2) + u"\n---\nk: v\n---\n"_qs << true;
    // As far as the head shows, the line could still become a fence, so the question stays open
    // until the whole text is read.
    QTest::newRow("dashes longer than the head") << QString(head * 2, u'-') + u"\nk: v\n---\n"_qs << false;
}

void TestMarkdownDocument::frontMatterAtHandReadsAsTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(bool, atHand);
    const QList<DocumentProperty> whole = Frontmatter::parsedProperties(text);
    // Both rounds end with the same text. The second one gets its last unit through an edit, so
    // part of it is still noted when the properties are asked for.
    for (const bool edited : {false, true}) {
        // With an edit noted at the end, which the head leaves out.
        const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, edited ? text.chopped(1) : text, Timestamp::now());
        if (edited)
            d->updateContent(d->contentLength(), 0, text.right(1));
        const std::optional<QList<DocumentProperty>> read = d->propertiesAtHand();
        // No value means that the head could not decide. An empty list is an answer: the text has
        // no front matter.
        QCOMPARE(read.has_value(), atHand);
        if (read)
            QCOMPARE(*read, whole);
        // Asking for the properties outright gives the full answer, whether or not the head was
        // enough.
        QCOMPARE(d->parsedProperties(), whole);
    }
    // A reading made elsewhere is taken for its own text only.
    const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, text, Timestamp::now());
    const quint64 revision = d->contentRevision();
    d->updateContent(0, 0, u"x"_qs);
    // The edit raised the revision, so a reading made for the number noted before it must be
    // turned away.
    QVERIFY(!d->adoptParsedProperties(revision, whole, Frontmatter::readExtent(text)));
    QCOMPARE(d->parsedProperties(), Frontmatter::parsedProperties(d->content()));
    const QString current = d->content();
    // With the current revision the reading is taken in, although the document did not make it
    // itself.
    QVERIFY(d->adoptParsedProperties(d->contentRevision(), Frontmatter::parsedProperties(current),
                                     Frontmatter::readExtent(current)));
    // Only a reading with an extent of 0 or more is expected to be at hand afterwards.
    if (Frontmatter::readExtent(current) >= 0)
        QCOMPARE(d->propertiesAtHand(), std::optional(Frontmatter::parsedProperties(current)));
}

void TestMarkdownDocument::contentAssignmentClearsCachesOnly()
{
    const auto d = sampleDocument();
    fillCaches(*d);
    d->setContent(u"changed"_qs);
    QVERIFY(templateCachesEmpty(*d));
    QVERIFY(statsCacheEmpty(*d));
    // Setting the content leaves the date alone, whereas updateContent stamps it.
    QCOMPARE(d->lastModified(), sampleDate);

    fillCaches(*d);
    // Drops the caches without touching the text, so both kinds have to be empty again.
    d->invalidateContentCaches();
    QVERIFY(templateCachesEmpty(*d));
    QVERIFY(statsCacheEmpty(*d));
}

// The template caches depend on the template binding and the statistics on the text alone, so new
// metadata must clear the first and spare the second.
void TestMarkdownDocument::templateMetadataClearsTemplateCachesOnly()
{
    const auto d = sampleDocument();
    fillCaches(*d);
    d->setTemplateMetadata(sampleMetadata());
    QVERIFY(templateCachesEmpty(*d));
    QCOMPARE(d->cachedDocumentStatsSignature(), std::optional<quint64>(3));
    QCOMPARE(d->cachedDocumentStatsCore(), std::optional<DocumentStatsCore>(DocumentStatsCore{1, 2, 3, 4}));

    // The title and the binding leave the caches alone.
    fillCaches(*d);
    d->setTitle(u"Other"_qs);
    d->setWorkspaceBinding(sampleBinding());
    QVERIFY(d->cachedTemplateDetectionSignature());
    QVERIFY(d->cachedTemplateSidebarSnapshot());
}

// Two documents are equal by id, title, content, date, template metadata and binding. The file,
// mode, caret, checksum, modified flag and caches do not count, though the first three and the
// flag are written to JSON.
void TestMarkdownDocument::equality_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("nothing") << u"nothing"_qs << true;
    QTest::newRow("file") << u"file"_qs << true;
    QTest::newRow("mode") << u"mode"_qs << true;
    QTest::newRow("caret") << u"caret"_qs << true;
    QTest::newRow("checksum") << u"checksum"_qs << true;
    QTest::newRow("modified") << u"modified"_qs << true;
    QTest::newRow("caches") << u"caches"_qs << true;
    QTest::newRow("id") << u"id"_qs << false;
    QTest::newRow("title") << u"title"_qs << false;
    QTest::newRow("content") << u"content"_qs << false;
    QTest::newRow("lastModified") << u"lastModified"_qs << false;
    QTest::newRow("templateMetadata") << u"templateMetadata"_qs << false;
    QTest::newRow("workspaceBinding") << u"workspaceBinding"_qs << false;
}

void TestMarkdownDocument::equality()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    const auto a = std::make_shared<MarkdownDocument>(sampleId, u"Plan"_qs, u"text"_qs, sampleDate, u"/a/Plan.md"_qs,
                                                      sampleMetadata(), sampleBinding());
    // The id is given when the document is made, so this change is made here; the others are made
    // to the finished document.
    const QUuid otherId = change == u"id" ? UuidText::random() : sampleId;
    const auto b = std::make_shared<MarkdownDocument>(otherId, u"Plan"_qs, u"text"_qs, sampleDate, u"/a/Plan.md"_qs,
                                                      sampleMetadata(), sampleBinding());
    // "nothing" and "id" match no branch: the first changes nothing and the second has been dealt
    // with above.
    if (change == u"file")
        b->setFileURL(u"/elsewhere/Plan.txt"_qs);
    else if (change == u"mode")
        b->setMode(DocumentMode::plainText);
    else if (change == u"caret")
        b->updateCursorPosition(4, 2);
    else if (change == u"checksum")
        b->setLastKnownDiskChecksum(MarkdownDocument::checksum(u"text"_qs));
    else if (change == u"modified")
        b->setIsModified(true);
    else if (change == u"caches")
        fillCaches(*b);
    else if (change == u"title")
        b->setTitle(u"plan"_qs);
    else if (change == u"content")
        b->setContent(u"text "_qs);
    else if (change == u"lastModified")
        b->setLastModified(sampleDate.addingSeconds(0.001));
    else if (change == u"templateMetadata")
        b->setTemplateMetadata(std::nullopt);
    else if (change == u"workspaceBinding") {
        // Changes a single field inside the binding, which shows that the binding is compared by
        // its contents and not just by being there.
        auto binding = sampleBinding();
        binding.revisionID = u"r2"_qs;
        b->setWorkspaceBinding(binding);
    }
    QCOMPARE(*a == *b, equal);
    // The second comparison swaps the two sides, so the answer may not depend on which document is
    // asked.
    QCOMPARE(b->equals(*a), equal);
}

void TestMarkdownDocument::equalityByCanonicalEquivalence()
{
    // "é" precomposed and as "e" with a combining acute accent.
    const MarkdownDocument a(sampleId, u"Caf\u00e9"_qs, u"caf\u00e9"_qs, sampleDate);
    const MarkdownDocument b(sampleId, u"Cafe\u0301"_qs, u"cafe\u0301"_qs, sampleDate);
    // The titles have four and five units, so comparing them unit by unit would call them
    // different.
    QVERIFY(a == b);
}

// The bytes are compared whole, which fixes the order of the members too. A missing file is
// written as null, while missing template metadata and a missing binding are left out.
void TestMarkdownDocument::jsonForm()
{
    MarkdownDocument d(sampleId, u"Plan"_qs, u"# Plan\n"_qs, Timestamp::fromSecondsSinceReference(700000000.5));
    d.setMode(DocumentMode::plainText);
    // Stores the packed number directly: row 2 and column 3.
    d.setCursorPosition(20003);
    QCOMPARE(jsonBytes(d.toJson()),
             QByteArray(R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"Plan","content":"# Plan\n",)"
                        R"("lastModified":700000000.5,"fileURL":null,"cursorPosition":20003,"isModified":false,)"
                        R"("mode":"plainText"})"));

    const auto full = std::make_shared<MarkdownDocument>(sampleId, u"Plan"_qs, u"body"_qs, sampleDate,
                                                         u"/home/u/Plan.md"_qs, sampleMetadata(), sampleBinding());
    full->setIsModified(true);
    full->setMode(DocumentMode::json);
    // Packs to 2 * 10000 + 9, the 20009 expected in the JSON.
    full->updateCursorPosition(2, 9);
    // Set so that its absence from the expected JSON means something.
    full->setLastKnownDiskChecksum(u"abc"_qs);
    const QByteArray bytes = jsonBytes(full->toJson());
    QCOMPARE(
        bytes,
        QByteArray(
            R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"Plan","content":"body",)"
            R"("lastModified":700000000.5,"fileURL":"/home/u/Plan.md","cursorPosition":20009,)"
            R"("isModified":true,"templateMetadata":{"templateID":"meeting-notes","templateMode":"attached"},)"
            R"("workspaceBinding":{"repositoryID":"repo-1","documentPath":"notes/plan.md","softLockEnabled":true},)"
            R"("mode":"json"})"));

    const auto decoded = decode<std::shared_ptr<MarkdownDocument>>(bytes, &MarkdownDocument::fromJson);
    QVERIFY(decoded);
    const auto& back = *decoded;
    QVERIFY(*back == *full);
    // Equality ignores the file, the mode, the caret and the modified flag, so these are compared
    // one by one.
    QCOMPARE(back->fileURL(), full->fileURL());
    QCOMPARE(back->mode(), DocumentMode::json);
    QCOMPARE(back->cursorPosition(), 20009);
    QVERIFY(back->isModified());
    // Row and column are not stored; neither is the checksum.
    QCOMPARE(back->cursorRow(), 1);
    QCOMPARE(back->cursorColumn(), 1);
    QCOMPARE(back->lastKnownDiskChecksum(), std::nullopt);
    QVERIFY(templateCachesEmpty(*back));
    QVERIFY(statsCacheEmpty(*back));
}

// Mode, caret and modified flag may be missing and take their defaults, and an unknown member is
// ignored.
void TestMarkdownDocument::jsonDecodingDefaults()
{
    const auto decoded = decode<std::shared_ptr<MarkdownDocument>>(
        R"({"id":"0f6c2a7e-52b8-4e0b-9d0c-3a1f9f6b2c11","title":"T","content":"","lastModified":0,"fileURL":null,"other":1})",
        &MarkdownDocument::fromJson);
    QVERIFY(decoded);
    const auto& d = *decoded;
    // The id is written in lower case above and still reads as the same id.
    QCOMPARE(d->id(), sampleId);
    QCOMPARE(d->mode(), DocumentMode::markdown);
    QCOMPARE(d->cursorPosition(), 0);
    QVERIFY(!d->isModified());
    QCOMPARE(d->fileURL(), std::nullopt);
    QCOMPARE(d->templateMetadata(), std::nullopt);
    QCOMPARE(d->workspaceBinding(), std::nullopt);
    // The date 0 is the default Timestamp.
    QCOMPARE(d->lastModified(), Timestamp());
}

void TestMarkdownDocument::jsonDecodingFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    // An object with its required members but no closing brace; the rows that use it add one bad
    // member and close it.
    const QByteArray head =
        R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"T","content":"c","lastModified":1)";
    // Mode names are matched with their letter case, unlike file extensions.
    QTest::newRow("mode in another case") << head + R"(,"mode":"Markdown"})";
    QTest::newRow("unknown mode") << head + R"(,"mode":"plain"})";
    QTest::newRow("mode not a string") << head + R"(,"mode":1})";
    // A path in the JSON has to be absolute, as the one set on loading is.
    QTest::newRow("relative fileURL") << head + R"(,"fileURL":"notes/a.md"})";
    QTest::newRow("fileURL not a string") << head + R"(,"fileURL":7})";
    QTest::newRow("fractional cursor") << head + R"(,"cursorPosition":1.5})";
    QTest::newRow("isModified as text") << head + R"(,"isModified":"yes"})";
    // A fault inside a nested object fails the whole document instead of dropping the metadata.
    QTest::newRow("bad template mode") << head + R"(,"templateMetadata":{"templateMode":"Attached"}})";
    QTest::newRow("binding without path")
        << head + R"(,"workspaceBinding":{"repositoryID":"r","softLockEnabled":false}})";
    // From here on a member that the shared start contains is left out or spoiled, so the objects
    // are written in full.
    QTest::newRow("missing id") << QByteArray(R"({"title":"T","content":"c","lastModified":1})");
    QTest::newRow("bad id") << QByteArray(R"({"id":"nope","title":"T","content":"c","lastModified":1})");
    QTest::newRow("missing title") << QByteArray(
        R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","content":"c","lastModified":1})");
    // Null does not pass for an empty text in a required member.
    QTest::newRow("null content") << QByteArray(
        R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"T","content":null,"lastModified":1})");
    QTest::newRow("missing lastModified")
        << QByteArray(R"({"id":"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11","title":"T","content":"c"})");
    // Valid JSON, so the parser accepts it and fromJson has to refuse it.
    QTest::newRow("not an object") << QByteArray(R"(["id"])");
}

void TestMarkdownDocument::jsonDecodingFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY(!decode<std::shared_ptr<MarkdownDocument>>(json, &MarkdownDocument::fromJson));
}

// A full binding and a small one. In the small one a null member reads the same as a missing one.
void TestMarkdownDocument::bindingJson()
{
    CloudWorkspaceBinding b = sampleBinding();
    b.revisionID = u"rev-7"_qs;
    b.permission = u"write"_qs;
    b.lockToken = u"tok"_qs;
    b.lockExpiresAt = Timestamp::fromSecondsSinceReference(800000000.25);
    const QByteArray bytes = jsonBytes(b.toJson());
    QCOMPARE(
        bytes,
        QByteArray(R"({"repositoryID":"repo-1","documentPath":"notes/plan.md","revisionID":"rev-7",)"
                   R"("permission":"write","softLockEnabled":true,"lockToken":"tok","lockExpiresAt":800000000.25})"));
    const auto back = decode<CloudWorkspaceBinding>(bytes, &CloudWorkspaceBinding::fromJson);
    QVERIFY(back);
    QCOMPARE(*back, b);

    const auto minimal = decode<CloudWorkspaceBinding>(
        R"({"repositoryID":"r","documentPath":"p","softLockEnabled":false,"revisionID":null})",
        &CloudWorkspaceBinding::fromJson);
    QVERIFY(minimal);
    QCOMPARE(minimal->revisionID, std::nullopt);
    QCOMPARE(minimal->lockExpiresAt, std::nullopt);
    QVERIFY(!minimal->softLockEnabled);

    // Takes away one optional field and, further down, flips the flag; either is enough to make
    // two bindings unequal.
    CloudWorkspaceBinding other = b;
    other.lockExpiresAt.reset();
    QVERIFY(!(other == b));
    other = b;
    other.softLockEnabled = false;
    QVERIFY(!(other == b));
}

// The repository, the path and the lock flag are required; the lock's date is optional but has to
// be a number when it is there.
void TestMarkdownDocument::bindingJsonFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no repositoryID") << QByteArray(R"({"documentPath":"p","softLockEnabled":true})");
    QTest::newRow("no documentPath") << QByteArray(R"({"repositoryID":"r","softLockEnabled":true})");
    QTest::newRow("no softLockEnabled") << QByteArray(R"({"repositoryID":"r","documentPath":"p"})");
    QTest::newRow("date as text") << QByteArray(
        R"({"repositoryID":"r","documentPath":"p","softLockEnabled":true,"lockExpiresAt":"2024"})");
}

void TestMarkdownDocument::bindingJsonFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY(!decode<CloudWorkspaceBinding>(json, &CloudWorkspaceBinding::fromJson));
}

// The raw names are what the JSON form stores, so a renamed mode would make stored documents
// unreadable.
void TestMarkdownDocument::modeRawValues()
{
    QStringList raw;
    for (const DocumentMode m : allCases<DocumentMode>())
        raw << rawValue(m);
    QCOMPARE(raw, (QStringList{u"markdown"_qs, u"plainText"_qs, u"json"_qs}));
    // The stored name is plainText; a different letter case gives no mode at all.
    QCOMPARE(fromRawValue<DocumentMode>(u"plaintext"_qs), std::nullopt);
    QCOMPARE(DocumentModes::forExtension(u"MD"), DocumentMode::markdown);
    QCOMPARE(DocumentModes::forExtension(u"Json5"), DocumentMode::json);
    // An extension that belongs to neither markdown nor JSON falls back to plain text, and so does
    // an empty one.
    QCOMPARE(DocumentModes::forExtension(u"mdx"), DocumentMode::plainText);
    QCOMPARE(DocumentModes::forExtension(u""), DocumentMode::plainText);
    // The dot is in the folder's name. The file "notes" has no extension, so it is plain text.
    QCOMPARE(DocumentModes::forPath(u"/a.md/notes"), DocumentMode::plainText);
}

// The general signal follows every store, while a typed signal is sent only when its value really
// differs.
void TestMarkdownDocument::typedSignalsOnRealChangesOnly()
{
    MarkdownDocument document(u"Title"_qs, u"abc"_qs, Timestamp::now());
    QSignalSpy general(&document, &MarkdownDocument::changed);
    QSignalSpy content(&document, &MarkdownDocument::contentChanged);
    QSignalSpy title(&document, &MarkdownDocument::titleChanged);
    QSignalSpy file(&document, &MarkdownDocument::fileURLChanged);
    QSignalSpy modified(&document, &MarkdownDocument::isModifiedChanged);

    // The same values again: the general announcement only.
    document.setContent(u"abc"_qs);
    // Replaces the b by a b. The text stays equal, so contentChanged must stay silent although a
    // range was edited.
    document.updateContent(1, 1, u"b");
    document.updateContent(3, 0, u"");
    document.setTitle(u"Title"_qs);
    document.setFileURL(std::nullopt);
    document.setIsModified(false);
    // One for setContent, two for each of the two updateContent calls, and one each for the title,
    // the file and the modified flag make eight.
    QCOMPARE(general.count(), 8); // each updateContent also stamps lastModified
    QCOMPARE(content.count() + title.count() + file.count() + modified.count(), 0);

    document.updateContent(1, 1, u"x");
    QCOMPARE(document.content(), u"axc"_qs);
    document.setContent(u"new"_qs);
    // One for the range edit and one for the new text.
    QCOMPARE(content.count(), 2);
    document.setTitle(u"Other"_qs);
    QCOMPARE(title.count(), 1);
    // The typed signal carries the new value as its argument.
    QCOMPARE(title.last().first().toString(), u"Other"_qs);
    document.setFileURL(u"/tmp/a.md"_qs);
    QCOMPARE(file.count(), 1);
    document.setIsModified(true);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.last().first().toBool(), true);
}

void TestMarkdownDocument::lineDifferencesAreTheChangedLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The stretches of `before` the edits replace, written out.
    QTest::addColumn<QStringList>("replaced");
    QTest::newRow("equal") << u"a\nb\n"_qs << u"a\nb\n"_qs << QStringList{};
    // A is kept and B is put in behind it, so nothing is replaced and the stretch is empty.
    QTest::newRow("one word") << u"---\ntitle: A\n---\nBody\n"_qs << u"---\ntitle: AB\n---\nBody\n"_qs
                              << QStringList{u""_qs};
    // The line between the two changed ones is the same, so there are two edits, one digit each,
    // and the CR LF breaks are not touched.
    QTest::newRow("two lines apart, CR LF")
        << u"---\r\nINGR: 2 eggs\r\nServes 2\r\nINGR: 1 l milk\r\n---\r\n"_qs
        << u"---\r\nINGR: 4 eggs\r\nServes 2\r\nINGR: 2 l milk\r\n---\r\n"_qs << QStringList{u"2"_qs, u"1"_qs};
    // An added line replaces an empty stretch, while a removed line goes together with its break.
    QTest::newRow("a line added and one removed")
        << u"a: 1\nb: 2\nc: 3\nd: 4\n"_qs << u"a: 1\nx: 9\nb: 2\nc: 3\n"_qs
        << QStringList{u""_qs, u"d: 4\n"_qs};
    QTest::newRow("a block put at the top") << u"Body\nmore\n"_qs << u"---\ntag: v1\n---\n\nBody\nmore\n"_qs
                                            << QStringList{u""_qs};
    // The two emoji share the first unit of their surrogate pairs. The edit still takes the whole
    // pair, since replacing the second unit alone would cut a character in two.
    QTest::newRow("emoji changed") << u"x: 😀\ny\nz: 😀\n"_qs << u"x: 😁\ny\nz: 😁\n"_qs
                                   << QStringList{u"😀"_qs, u"😀"_qs};
}

// The edits of a change line by line: laid onto the text they give the new text, they
// are ordered, and each replaces only the stretch of its lines that changed.
void TestMarkdownDocument::lineDifferencesAreTheChangedLines()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, replaced);
    const QList<TextEdit> edits = TextEdits::lineDifferences(before, after);
    // The order is checked first, because the positions all refer to the old text and the edits
    // are applied as one list.
    QVERIFY(TextEdits::areOrdered(edits, before.size()));
    QCOMPARE(TextEdits::applied(before, edits), after);
    QStringList stretches;
    // The position counts in the old text and is not shifted by the edits before it, so the
    // stretch can be cut out of it directly.
    for (const TextEdit& edit : edits)
        stretches << before.sliced(edit.position, edit.removed);
    QCOMPARE(stretches, replaced);

    // Made to a document, they are one change of its content.
    MarkdownDocument d(u"Note"_qs, before, sampleDate);
    QSignalSpy changes(&d, &MarkdownDocument::contentChanged);
    const quint64 revision = d.contentRevision();
    // Reports whether anything was changed: an empty list gives false, sends no signal and leaves
    // the revision alone.
    QCOMPARE(d.editContent(edits), !edits.isEmpty());
    QCOMPARE(d.content(), after);
    QCOMPARE(changes.count(), edits.isEmpty() ? 0 : 1);
    // However many edits the list has, the revision rises by one.
    QCOMPARE(d.contentRevision(), revision + (edits.isEmpty() ? 0 : 1));
    if (!edits.isEmpty())
        QCOMPARE(d.offeredEdit()->edits, edits);
}

void TestMarkdownDocument::propertyEditsLeaveExactlyTheAskedProperties_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("operation"); // "remove" or "update" (with the parsed map minus the key)
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("stays"); // the key holds a value that is edited in the text only

    // Four keys, two of which have lines under them. The line "Note: first" looks like a property
    // but is text of the block scalar.
    const QString nested = u"---\ntitle: Trip\nauthor:\n  name: Ada\n  email: a@b\nsummary: |\n  Note: first\n"
                           u"status: draft\n---\n\nBody\n"_qs;
    QTest::newRow("a key with a nested map stays") << nested << u"remove"_qs << u"author"_qs << nested << true;
    QTest::newRow("update without a key with a block scalar: it stays")
        << nested << u"update"_qs << u"summary"_qs << nested << true;
    // Only the status line goes; the nested map and the block scalar above it stay unit for unit.
    QTest::newRow("update without a plain key")
        << nested << u"update"_qs << u"status"_qs
        << u"---\ntitle: Trip\nauthor:\n  name: Ada\n  email: a@b\nsummary: |\n  Note: first\n---\n\nBody\n"_qs
        << false;
    QTest::newRow("remove a key with a list") << u"---\naliases:\n  - A\ntitle: T\n---\n"_qs << u"remove"_qs
                                              << u"aliases"_qs << u"---\ntitle: T\n---\n"_qs << false;
    // An open block has no properties, so the key is not read back even though its line stays in
    // the text.
    QTest::newRow("remove from a block never closed") << u"---\ntitle: Draft\nBody: text\n"_qs << u"remove"_qs
                                                      << u"title"_qs << u"---\ntitle: Draft\nBody: text\n"_qs << false;
}

// What the inspector does: read the properties, remove one, read them again.
void TestMarkdownDocument::propertyEditsLeaveExactlyTheAskedProperties()
{
    QFETCH(QString, content);
    QFETCH(QString, operation);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(bool, stays);

    MarkdownDocument d(u"Note"_qs, content, sampleDate);
    QHash<QString, QString> asked;
    // Collects what the document reads before the edit. Less the key, this is what has to be left
    // afterwards.
    for (const DocumentProperty& property : d.parsedProperties())
        asked.insert(property.key(), property.value());
    asked.remove(key);

    // The two ways to lose a property: naming it, or handing over a map that no longer has it.
    // Both have to keep a key whose value is edited in the text only.
    if (operation == u"remove")
        d.removeDocumentProperty(key);
    else
        QVERIFY(d.updateFrontmatter(asked));

    QHash<QString, QString> after;
    for (const DocumentProperty& property : d.parsedProperties())
        after.insert(property.key(), property.value());
    // A nested key is still there after the edit. It is taken out before the comparison because
    // the map asked for does not have it.
    QCOMPARE(after.contains(key), stays);
    after.remove(key);
    QCOMPARE(after, asked);
    QCOMPARE(d.content(), expected);
}

// A file that begins with a byte order mark keeps it, and its front matter is read
// and written after it: properties, note id, template binding, the template id and
// meta block written on save.
void TestMarkdownDocument::frontMatterAfterAByteOrderMark()
{
    const QByteArray frontMatter = "---\nnote_id: n-1\ntemplate_id: recipe-starter\ntitle: Marked\n---\n";
    // The mark comes first in the file, so the opening fence is not at offset 0 of the loaded
    // text.
    const QString path = writeFile(u"marked.md"_qs, "\xef\xbb\xbf" + frontMatter + "\nINGR: Flour\n");
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    MarkdownDocument& d = **loaded;
    QVERIFY(d.content().startsWith(QChar(0xFEFF)));

    QStringList keys;
    for (const DocumentProperty& property : d.parsedProperties())
        keys.append(property.key());
    QCOMPARE(keys, (QStringList{u"note_id"_qs, u"template_id"_qs, u"title"_qs}));
    // The id comes from the note_id property and not from the file name handed in.
    QCOMPARE(d.resolvedNoteID(u"marked.md"_qs), u"n-1"_qs);
    // No template metadata has been set on the document at this point; the binding is found
    // through template_id in the front matter.
    const auto binding = d.effectiveTemplateMetadata();
    QVERIFY(binding);
    QCOMPARE(binding->templateID, std::optional<QString>(u"recipe-starter"_qs));

    // As a save does for a document bound to another template.
    DocumentTemplateMetadata other;
    other.templateID = u"recipe-starter-de"_qs;
    d.setTemplateMetadata(other);
    // The key exists already, so its line is replaced where it stands, between note_id and title.
    QVERIFY(d.setDocumentProperty(
        DocumentProperty(u"template_id"_qs, u"recipe-starter-de"_qs, DocumentPropertyType::text)));
    // Runs after the property is set, so the meta block goes to the end of a text whose front
    // matter is already up to date.
    d.updateMetaEndBlock();

    const QByteArray written = d.content().toUtf8();
    // Checks in one go that the mark, the order of the properties and the body are kept, and that
    // the meta block follows after a blank line.
    QVERIFY2(written.startsWith("\xef\xbb\xbf---\nnote_id: n-1\ntemplate_id: recipe-starter-de\ntitle: Marked\n---\n"
                                "\nINGR: Flour\n\n<!-- quillmere::meta\n"),
             written.constData());
    // One opening and one closing fence. A second block put on top of the first would make four.
    QCOMPARE(written.count("---\n"), 2);
    // The INGR line of the body is found under the field name "ingredients" in the meta block.
    QCOMPARE(MetaEndBlockReplacer::parseAllFields(d.content()).value(u"ingredients"_qs), u"Flour"_qs);
}

// A document differs from its clean state when its text or its template binding is another one.
// What was done in between does not count, so undoing an edit makes it clean again.
void TestMarkdownDocument::cleanStateFollowsTextAndBinding_data()
{
    QTest::addColumn<QString>("steps"); // ";"-separated: "+text" appends, "-n" takes n units off the end,
        // "bind", "unbind", "clean", "forget", "read" (the content)
    QTest::addColumn<bool>("differs");

    QTest::newRow("as made") << QString() << false;
    QTest::newRow("typed") << u"+x"_qs << true;
    QTest::newRow("typed and taken back") << u"+x;-1"_qs << false;
    // The text goes from "Text." to "Text?" with its length unchanged, so comparing lengths would
    // not be enough.
    QTest::newRow("same length, other text") << u"-1;+?"_qs << true;
    QTest::newRow("bound") << u"bind"_qs << true;
    QTest::newRow("bound and unbound") << u"bind;unbind"_qs << false;
    QTest::newRow("saved with edits") << u"+x;bind;clean"_qs << false;
    // The state marked clean is "Text.x". Taking the x away returns to the first text, which is no
    // longer the clean one.
    QTest::newRow("edits undone after a save") << u"+x;clean;-1"_qs << true;
    // Without a clean state to compare with, the document counts as different even though nothing
    // was edited.
    QTest::newRow("no clean state") << u"forget"_qs << true;
    QTest::newRow("no clean state, then saved") << u"forget;+x;clean"_qs << false;
    // Saved while edits were still noted: the clean text is kept in its parts.
    QTest::newRow("saved with noted edits, typed and taken back") << u"+xy;-1;clean;+q;-1"_qs << false;
    // "Text.xy" is marked clean and "Text.xz" is compared with it: equal in length, different in
    // the last unit.
    QTest::newRow("saved with noted edits, same length, other text") << u"+xy;clean;-1;+z"_qs << true;
    QTest::newRow("saved with noted edits, read, typed and taken back") << u"+x;clean;read;+q;-1"_qs << false;
    QTest::newRow("saved with noted edits, read, same length, other text") << u"+x;clean;read;-1;+z"_qs << true;
}

void TestMarkdownDocument::cleanStateFollowsTextAndBinding()
{
    QFETCH(QString, steps);
    QFETCH(bool, differs);
    MarkdownDocument d(u"Note"_qs, u"Text."_qs, sampleDate);
    DocumentTemplateMetadata binding;
    binding.templateID = u"meeting-notes"_qs;
    // Empty parts are skipped, so the row without steps checks the document just as it was made.
    for (const QString& step : steps.split(u';', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'+'))
            d.updateContent(d.contentLength(), 0, step.sliced(1));
        else if (step.startsWith(u'-'))
            d.updateContent(d.contentLength() - step.sliced(1).toInt(), step.sliced(1).toInt(), QString());
        else if (step == u"bind")
            d.setTemplateMetadata(binding);
        else if (step == u"unbind")
            d.setTemplateMetadata(std::nullopt);
        else if (step == u"clean")
            d.markClean();
        else if (step == u"forget")
            d.forgetCleanState();
        else if (step == u"read")
            d.content();
    }
    QCOMPARE(d.differsFromCleanState(), differs);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkdownDocument)
} // namespace tst_markdowndocument
#include "tst_markdowndocument.moc"
