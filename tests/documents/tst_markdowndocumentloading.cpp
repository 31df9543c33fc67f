/*
 * Puts files with chosen bytes on disk, loads them and checks the resulting document, or the errno
 * code and path that a refusal carries. Some tests call SafeFileReader directly, to see how many
 * bytes it gives under a limit and for files of many sizes. Others need no file and check the
 * constructor, the checksum and the formatted title. Special files and times are made with POSIX
 * calls, and tests that depend on something a machine may lack, such as /proc or sha256sum, skip
 * themselves there.
 */
#include "markdowndocumentfixture.h"
#include "testregistry.h"

namespace tst_markdowndocumentloading {

using namespace markdowndocumentfixture;

// Loading a document from its file: what is read and refused, the reader's limits, bytes
// kept on the way back, checksums and titles.
class TestMarkdownDocumentLoading : public MarkdownDocumentTest {
    Q_OBJECT
private slots:
    // Makes the base class's set-up a slot that Qt Test runs before the first test. Without the
    // class name in front, the call would recurse.
    void initTestCase() { MarkdownDocumentTest::initTestCase(); }
    void construction();
    void loadModeAndTitle_data();
    void loadModeAndTitle();
    void loadFields();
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
};

void TestMarkdownDocumentLoading::construction()
{
    const auto binding = sampleBinding();
    // No file is made for this path: a document can be built around one without loading it.
    MarkdownDocument d(sampleId, u"Plan"_qs, u"text"_qs, sampleDate, u"/tmp/Plan.md"_qs, sampleMetadata(), binding);
    QCOMPARE(d.id(), sampleId);
    QCOMPARE(d.title(), u"Plan"_qs);
    QCOMPARE(d.content(), u"text"_qs);
    QCOMPARE(d.lastModified(), sampleDate);
    QCOMPARE(d.fileURL(), std::optional<QString>(u"/tmp/Plan.md"_qs));
    QCOMPARE(d.templateMetadata(), std::optional<DocumentTemplateMetadata>(sampleMetadata()));
    QCOMPARE(d.workspaceBinding(), std::optional<CloudWorkspaceBinding>(binding));
    QCOMPARE(d.mode(), DocumentMode::markdown);
    // The position starts at 0 although row and column start at 1, so a new document's position is
    // not worked out from the other two.
    QCOMPARE(d.cursorPosition(), 0);
    QCOMPARE(d.cursorRow(), 1);
    QCOMPARE(d.cursorColumn(), 1);
    QCOMPARE(d.lastKnownDiskChecksum(), std::nullopt);
    QVERIFY(!d.isModified());
    QVERIFY(templateCachesEmpty(d));
    QVERIFY(statsCacheEmpty(d));

    // Same title, text and date, and no id given: the constructor must make up a different id for
    // each.
    MarkdownDocument fresh(u"Untitled"_qs, QString(), sampleDate);
    MarkdownDocument other(u"Untitled"_qs, QString(), sampleDate);
    QVERIFY(!fresh.id().isNull());
    QVERIFY(fresh.id() != other.id());
    QCOMPARE(fresh.fileURL(), std::nullopt);
}

// The mode follows the last extension in any case, and the title is the name without it. The
// formatted title must give back the file name exactly, capitals included.
void TestMarkdownDocumentLoading::loadModeAndTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<DocumentMode>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("formattedTitle");
    QTest::newRow("JSON5 upper-case") << u"Report.JSON5"_qs << DocumentMode::json << u"Report"_qs << u"Report.JSON5"_qs;
    QTest::newRow("jsonc") << u"settings.jsonc"_qs << DocumentMode::json << u"settings"_qs << u"settings.jsonc"_qs;
    QTest::newRow("no extension") << u"notes"_qs << DocumentMode::plainText << u"notes"_qs << u"notes"_qs;
    // Only what follows the last dot is cut off, so "notes.tar" stays as the title.
    QTest::newRow("last extension only") << u"notes.tar.md"_qs << DocumentMode::markdown << u"notes.tar"_qs
                                         << u"notes.tar.md"_qs;
    QTest::newRow("MarkDown") << u"Draft.MarkDown"_qs << DocumentMode::markdown << u"Draft"_qs << u"Draft.MarkDown"_qs;
    QTest::newRow("txt") << u"todo.txt"_qs << DocumentMode::plainText << u"todo"_qs << u"todo.txt"_qs;
    // A leading dot starts a hidden name and not an extension, so the title is not left empty.
    QTest::newRow("hidden name") << u".profile"_qs << DocumentMode::plainText << u".profile"_qs << u".profile"_qs;
    // Nothing follows the dot, so there is no extension to take off and the dot stays in the
    // title.
    QTest::newRow("trailing dot") << u"draft."_qs << DocumentMode::plainText << u"draft."_qs << u"draft."_qs;
}

void TestMarkdownDocumentLoading::loadModeAndTitle()
{
    QFETCH(QString, name);
    QFETCH(DocumentMode, mode);
    QFETCH(QString, title);
    QFETCH(QString, formattedTitle);
    // The same bytes go into each file, and they would pass for JSON. The mode must therefore come
    // from the name and not from the content.
    const QString path = writeFile(name, "{}\n");
    QVERIFY(!path.isEmpty());
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    const auto& d = *loaded;
    QCOMPARE(d->mode(), mode);
    QCOMPARE(d->title(), title);
    QCOMPARE(d->formattedTitle(), formattedTitle);
}

void TestMarkdownDocumentLoading::loadFields()
{
    const QString path = writeFile(u"Weekly.md"_qs, "# Week\n");
    QVERIFY(!path.isEmpty());
    // A known modification time, with nanoseconds.
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 250000000}};
    // The first entry is the access time, the second the modification time: 250000000 ns make the
    // .25 expected below. This has to come after the writing, which would set the time anew.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    const auto& d = *loaded;
    QVERIFY(!d->id().isNull());
    QCOMPARE(d->content(), u"# Week\n"_qs);
    QCOMPARE(d->lastModified(), Timestamp::fromUnixSeconds(1600000000.25));
    // The document keeps an absolute path, so it does not depend on the working directory later
    // on.
    QCOMPARE(d->fileURL(), std::optional<QString>(QFileInfo(path).absoluteFilePath()));
    QVERIFY(QFileInfo(*d->fileURL()).isAbsolute());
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

void TestMarkdownDocumentLoading::loadRefusesInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A byte of the form 10xxxxxx with no lead byte before it. In the next row E9 announces a
    // three-byte sequence, but the text ends there.
    QTest::newRow("stray continuation byte") << QByteArray("abc\x80");
    QTest::newRow("Latin-1 letter") << QByteArray("caf\xe9");
    // These two bytes would decode to 2F, the slash, which has to be written as one byte. The next
    // two rows would give U+D800, a surrogate, and U+110000, one past the last code point.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    // Two bytes of a three-byte sequence, as when a file is cut in the middle of a character. A
    // reader that drops an unfinished end would miss it.
    QTest::newRow("cut at the end") << QByteArray("price \xe2\x82");
    QTest::newRow("lone BOM byte pair") << QByteArray("\xef\xbb");
}

void TestMarkdownDocumentLoading::loadRefusesInvalidUtf8()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(u"bad.md"_qs, bytes);
    const auto loaded = MarkdownDocument::load(path);
    // Invalid bytes fail the load and are not replaced: a document with replacement characters
    // could not be written back as the bytes it came from.
    QVERIFY(!loaded);
    QCOMPARE(loaded.error().code, EILSEQ);
    QCOMPARE(loaded.error().path, path);
}

void TestMarkdownDocumentLoading::loadRefusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << u"missing"_qs << ENOENT;
    // A directory has a code of its own, while other things that are not regular files share
    // EINVAL. An empty path counts as a missing file.
    QTest::newRow("directory") << u"directory"_qs << EISDIR;
    QTest::newRow("FIFO") << u"fifo"_qs << EINVAL;
    QTest::newRow("link to a FIFO") << u"link to fifo"_qs << EINVAL;
    QTest::newRow("character device") << u"device"_qs << EINVAL;
    QTest::newRow("empty path") << u"empty"_qs << ENOENT;
}

void TestMarkdownDocumentLoading::loadRefusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    // A new folder for each row, removed with its contents when the row ends, so the missing file
    // really is missing and the names cannot clash.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Stays empty for the "empty path" row, which has no branch below.
    QString path;
    if (kind == u"missing") {
        path = dir.filePath(u"gone.md"_qs);
    } else if (kind == u"directory") {
        path = dir.filePath(u"folder.md"_qs);
        QVERIFY(QDir().mkdir(path));
    } else if (kind == u"fifo" || kind == u"link to fifo") {
        // Opening a FIFO for reading would wait for a writer that never comes.
        const QString fifo = dir.filePath(u"pipe.md"_qs);
        // The owner may read and write the FIFO, so permissions cannot be the reason for the
        // refusal.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        path = fifo;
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
    // The error names the path as it was given: for the link, that is the link and not the FIFO
    // behind it.
    QCOMPARE(loaded.error().path, path);
    QVERIFY(!loaded.error().message.isEmpty());
}

void TestMarkdownDocumentLoading::loadFollowsLinksToRegularFiles()
{
    const QString target = writeFile(u"target.md"_qs, "linked");
    // The link's extension differs from the target's: "target.md" would give markdown mode, so
    // plain text below proves that the link's name was used.
    const QString link = m_dir.filePath(u"Shortcut.txt"_qs);
    // QFile::link fails if the name is taken, so no other test may leave a Shortcut.txt in this
    // folder.
    QVERIFY(QFile::link(target, link));
    const auto loaded = MarkdownDocument::load(link);
    QVERIFY(loaded);
    QCOMPARE((*loaded)->content(), u"linked"_qs);
    // The document is named after the path it was opened by.
    QCOMPARE((*loaded)->title(), u"Shortcut"_qs);
    QCOMPARE((*loaded)->mode(), DocumentMode::plainText);
}

void TestMarkdownDocumentLoading::loadRefusesUnreadableFile()
{
    if (::geteuid() == 0)
        QSKIP("file permissions do not bind the super-user");
    const QString path = writeFile(u"secret.md"_qs, "hidden");
    // Leaves the owner only the right to write, so the file is there and regular but cannot be
    // opened for reading.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(!loaded);
    QCOMPARE(loaded.error().code, EACCES);
}

void TestMarkdownDocumentLoading::readerStopsAtLimit()
{
    const QByteArray bytes(10000, 'x');
    const QString path = writeFile(u"long.txt"_qs, bytes);
    // The bytes stop exactly at the limit while fileSize still gives the full 10000, so a caller
    // can tell that it holds only the beginning.
    const auto head = SafeFileReader::readRegularFile(path, 4096);
    QVERIFY(head);
    QCOMPARE(head->bytes.size(), 4096);
    QCOMPARE(head->fileSize, 10000);
    const auto whole = SafeFileReader::readRegularFile(path);
    QVERIFY(whole);
    QCOMPARE(whole->bytes, bytes);
    // A limit of 0 means no bytes at all, not "no limit", and still counts as a successful read.
    const auto none = SafeFileReader::readRegularFile(path, 0);
    QVERIFY(none);
    QVERIFY(none->bytes.isEmpty());
}

void TestMarkdownDocumentLoading::readerReadsWholeFilesOfAnySize_data()
{
    QTest::addColumn<int>("size");
    // The sizes lie on and right beside powers of two, such as 16383 and 16384 or 65536 and 65537,
    // where a reader working in blocks could lose or repeat a byte. An empty file is among them.
    for (const int size : {0, 1, 16 * 1024 - 1, 16 * 1024, 64 * 1024, 64 * 1024 + 1, 200'000, (1 << 20) + 3})
        QTest::addRow("%d bytes", size) << size;
}

void TestMarkdownDocumentLoading::readerReadsWholeFilesOfAnySize()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    // Steps through the alphabet by 7 and shifts by one more letter every 251 bytes, so a lost or
    // repeated block shows up. Byte 0 is "a", byte 1 is "h", and byte 251 is "q", where it would
    // be "p" without the shift.
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    const QString path = writeFile(u"sized.txt"_qs, bytes);
    const auto whole = SafeFileReader::readRegularFile(path);
    QVERIFY(whole);
    QCOMPARE(whole->bytes, bytes);
    QCOMPARE(whole->fileSize, size);
    // One byte below the size, exactly the size, and beyond it. For the empty file the first would
    // be -1 and is skipped.
    for (const qint64 limit : {qint64(size) - 1, qint64(size), qint64(size) + 5}) {
        if (limit < 0)
            continue;
        const auto head = SafeFileReader::readRegularFile(path, limit);
        QVERIFY(head);
        // left() gives the whole array when asked for more than it has, so a limit past the end
        // must yield the full file.
        QCOMPARE(head->bytes, bytes.left(qsizetype(limit)));
    }
}

void TestMarkdownDocumentLoading::readerReadsFilesWhoseSizeSaysNothing()
{
    // Files of the kernel's own folders are regular and report a size of 0 (or a page),
    // yet have more to read: the reader goes by what read() gives, not by the size.
    const QString path = u"/proc/self/maps"_qs;
    if (!QFileInfo(path).isFile())
        QSKIP("no /proc here");
    const auto read = SafeFileReader::readRegularFile(path);
    QVERIFY(read);
    // The content depends on the running process, so it is checked only for a plausible length and
    // for ending in a complete line.
    QVERIFY(read->bytes.size() > 100);
    QVERIFY(read->bytes.endsWith('\n'));
}

void TestMarkdownDocumentLoading::roundTripKeepsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("startsWithBom");
    QTest::newRow("CR LF") << QByteArray("# Title\r\n\r\nline one\r\nline two\r\n") << false;
    QTest::newRow("BOM") << QByteArray("\xef\xbb\xbf# Title\n") << true;
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xbfa"
    // would be read as one number.
    QTest::newRow("BOM and CR LF") << QByteArray("\xef\xbb\xbf"
                                                 "a\r\nb\r\n")
                                   << true;
    QTest::newRow("only a BOM") << QByteArray("\xef\xbb\xbf") << true;
    // Characters of four bytes, which a QString holds as two units each and must join again when
    // written.
    QTest::newRow("emoji") << QByteArray("Launch \xf0\x9f\x9a\x80 done \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n") << false;
    // The length is given because a plain char pointer would end at the NUL. The 13 bytes are the
    // 12 written out plus the literal's own closing NUL.
    QTest::newRow("CR only and a NUL") << QByteArray("old\rmac\r\0end", 13) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestMarkdownDocumentLoading::roundTripKeepsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, startsWithBom);
    const QString path = writeFile(u"roundtrip.md"_qs, bytes);
    const auto loaded = MarkdownDocument::load(path);
    QVERIFY(loaded);
    const auto& d = *loaded;
    // The mark stays in the text as its first character, U+FEFF. If loading dropped it, the bytes
    // compared next would be three short.
    QCOMPARE(d->content().startsWith(QChar(0xFEFF)), startsWithBom);
    QCOMPARE(d->content().toUtf8(), bytes);

    // The checksum set by the load is compared with that of a separate program, so an error shared
    // by writing and checking code cannot hide. Without the tool, the checks above have still run.
    const QString sha256sum = QStandardPaths::findExecutable(u"sha256sum"_qs);
    if (sha256sum.isEmpty())
        QSKIP("sha256sum is not installed");
    QProcess process;
    // The path is passed as an argument of its own, with no shell in between, so spaces in it need
    // no quoting.
    process.start(sha256sum, {path});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    // The tool prints 64 hex digits and then the file name; only the digits are wanted.
    const QString expected = QString::fromLatin1(process.readAllStandardOutput().left(64));
    QCOMPARE(d->lastKnownDiskChecksum(), std::optional<QString>(expected));
}

void TestMarkdownDocumentLoading::checksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QString() << u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_qs;
    QTest::newRow("abc") << u"abc"_qs << u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs;
    // U+00E9 is hashed as the two bytes C3 A9.
    QTest::newRow("two-byte letter") << u"\u00e9"_qs
                                     << u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"_qs;
}

void TestMarkdownDocumentLoading::checksum()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    const QString sum = MarkdownDocument::checksum(text);
    // SHA-256 gives 32 bytes, written as two hex digits each.
    QCOMPARE(sum.size(), 64);
    QCOMPARE(sum, digest);
}

void TestMarkdownDocumentLoading::checksumOfUnpairedSurrogateMatchesWrittenBytes()
{
    // Such a text cannot come from a file, but the editor may hold one. Its checksum is
    // that of the bytes a save writes ("?" in its place), never that of nothing.
    const QString text = u"a"_qs + QChar(0xD800) + u"b"_qs;
    // What the conversion makes of the lone surrogate is pinned first, because the comparison in
    // the next line rests on it.
    QCOMPARE(text.toUtf8(), QByteArray("a?b"));
    QCOMPARE(MarkdownDocument::checksum(text), MarkdownDocument::checksum(u"a?b"_qs));
    QVERIFY(MarkdownDocument::checksum(text) != MarkdownDocument::checksum(QString()));
}

void TestMarkdownDocumentLoading::formattedTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    // Without a file, ".md" is added unless the title already ends in it. That check minds case,
    // so "Plan.MD" becomes "Plan.MD.md".
    QTest::newRow("untitled") << u"Plan"_qs << QString() << u"Plan.md"_qs;
    QTest::newRow("untitled ending in .md") << u"Plan.md"_qs << QString() << u"Plan.md"_qs;
    QTest::newRow("untitled ending in .MD") << u"Plan.MD"_qs << QString() << u"Plan.MD.md"_qs;
    QTest::newRow("file without extension") << u"notes"_qs << u"/home/u/notes"_qs << u"notes"_qs;
    // With a file, the extension comes from the file and the name from the title, so a retitled
    // document keeps its kind. A file without an extension adds none.
    QTest::newRow("file extension kept") << u"Renamed"_qs << u"/home/u/old.markdown"_qs << u"Renamed.markdown"_qs;
    QTest::newRow("upper-case extension") << u"Report"_qs << u"/home/u/Report.JSON5"_qs << u"Report.JSON5"_qs;
    // The dot in "v1.2" belongs to the folder and must not be taken for an extension.
    QTest::newRow("dotted folder") << u"README"_qs << u"/home/u/v1.2/README"_qs << u"README"_qs;
}

void TestMarkdownDocumentLoading::formattedTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // An empty column stands for a document without a file. It has to become nullopt, since an
    // optional holding an empty string would still count as set.
    const std::optional<QString> fileURL = file.isEmpty() ? std::nullopt : std::optional<QString>(file);
    const MarkdownDocument d(title, QString(), sampleDate, fileURL);
    QCOMPARE(d.formattedTitle(), expected);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkdownDocumentLoading)
} // namespace tst_markdowndocumentloading
#include "tst_markdowndocumentloading.moc"
