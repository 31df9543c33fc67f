#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/boundedfilereader.h"
#include "foundation/keyvaluestore.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tst_boundedfilereader {

using namespace Qt::StringLiterals;

namespace {
const QString pagemap = u"/proc/self/pagemap"_s;

// The file as the streaming reader hands it over, put together again.
std::expected<QByteArray, FileError> readStreamed(const QString& path, qint64 limit)
{
    QByteArray bytes;
    const auto read = BoundedFileReader::readInStretches(
        path,
        [&bytes](QByteArrayView stretch) {
            bytes.append(stretch);
            return true;
        },
        limit);
    if (!read)
        return std::unexpected(read.error());
    if (*read != bytes.size())
        return std::unexpected(FileError::withMessage(EIO, path, u"count differs from the bytes handed over"_s));
    return bytes;
}
} // namespace

// The one reader of outside files: regular files only, and never past its limit, also
// for a file that calls itself empty and never ends.
class TestBoundedFileReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void limits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("error"); // 0: read whole
        QTest::newRow("empty") << 0 << 10 << 0;
        QTest::newRow("below") << 9 << 10 << 0;
        QTest::newRow("at the limit") << 10 << 10 << 0;
        QTest::newRow("one past") << 11 << 10 << EFBIG;
        // Past the reader's stretch of 1 MiB: handed over in pieces, in order.
        QTest::newRow("several stretches") << 3 * 1024 * 1024 + 7 << 4 * 1024 * 1024 << 0;
        QTest::newRow("several stretches, one past") << 3 * 1024 * 1024 + 7 << 3 * 1024 * 1024 + 6 << EFBIG;
        QTest::newRow("far past") << 100000 << 10 << EFBIG;
        QTest::newRow("limit 0") << 1 << 0 << EFBIG;
    }
    void limits()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(int, error);
        const QString path = m_dir.filePath(u"file %1.md"_s.arg(size));
        QByteArray contents(size, 'x');
        for (int i = 0; i < size; i += 4093)
            contents[i] = char('a' + i % 26);
        QVERIFY(TestFiles::writeFile(path, contents));
        const auto streamed = readStreamed(path, limit);
        if (error == 0) {
            QVERIFY(streamed);
            QCOMPARE(*streamed, contents);
        } else {
            QVERIFY(!streamed);
            QCOMPARE(streamed.error().code, error);
        }
        const auto read = BoundedFileReader::read(path, limit);
        if (error == 0) {
            QVERIFY(read);
            QCOMPARE(read->bytes.size(), size);
        } else {
            QVERIFY(!read);
            QCOMPARE(read.error().code, error);
            QCOMPARE(read.error().path, path);
            // The message names the file and the limit.
            QVERIFY2(read.error().message.contains(QFileInfo(path).fileName()), qPrintable(read.error().message));
            QVERIFY2(read.error().message.contains(BoundedFileReader::limitText(limit)),
                     qPrintable(read.error().message));
        }
        // The head of any file is read up to its bound.
        const auto head = BoundedFileReader::readHead(path, limit);
        QVERIFY(head);
        QCOMPARE(head->bytes.size(), qMin(size, limit));
    }

    void onlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("folder") << "folder" << EISDIR;
        QTest::newRow("fifo") << "fifo" << EINVAL;
        QTest::newRow("device") << "device" << EINVAL;
        QTest::newRow("missing") << "missing" << ENOENT;
    }
    void onlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString path = m_dir.filePath(kind);
        if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"device")
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        const auto read = BoundedFileReader::read(path, 1024);
        QVERIFY(!read);
        QCOMPARE(read.error().code, error);
        const auto streamed = readStreamed(path, 1024);
        QVERIFY(!streamed);
        QCOMPARE(streamed.error().code, error);
    }

    // /proc/self/pagemap says it is a regular file of size 0, and holds eight bytes for
    // each page of the address space: read whole, it would take all the memory there is.
    void fileThatNeverEnds_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("itself") << false;
        QTest::newRow("a note linked to it") << true;
    }
    void fileThatNeverEnds()
    {
        QFETCH(bool, throughLink);
        if (!QFileInfo(pagemap).isReadable())
            QSKIP("/proc/self/pagemap is not there to read");
        QString path = pagemap;
        if (throughLink) {
            path = m_dir.filePath(u"endless.md"_s);
            QFile::remove(path);
            QVERIFY(QFile::link(pagemap, path));
        }
        const qint64 limit = 4 * 1024 * 1024;
        const auto read = BoundedFileReader::read(path, limit);
        QVERIFY(!read);
        QCOMPARE(read.error().code, EFBIG);
        const auto head = BoundedFileReader::readHead(path, 4096);
        QVERIFY(head);
        QCOMPARE(head->bytes.size(), 4096);
        const auto streamed = readStreamed(path, limit);
        QVERIFY(!streamed);
        QCOMPARE(streamed.error().code, EFBIG);
    }

    // The taker may stop the reading: nothing more is read.
    void streamingStopsWhenAsked()
    {
        const QString path = m_dir.filePath(u"long.md"_s);
        QVERIFY(TestFiles::writeFile(path, QByteArray(3 * 1024 * 1024, 'y')));
        int calls = 0;
        const auto read = BoundedFileReader::readInStretches(path, [&calls](QByteArrayView) {
            ++calls;
            return false;
        });
        QVERIFY(read);
        QCOMPARE(calls, 1);
        QVERIFY(*read < 3 * 1024 * 1024);
    }

    // A settings file that never ends is neither read nor written over: the store starts
    // with the defaults and keeps its writes in memory.
    void settingsFileThatNeverEnds()
    {
        if (!QFileInfo(pagemap).isReadable())
            QSKIP("/proc/self/pagemap is not there to read");
        const QString path = m_dir.filePath(u"defaults.conf"_s);
        QVERIFY(QFile::link(pagemap, path));
        KeyValueStore store(path);
        QCOMPARE(store.string(u"Key"_s), std::optional<QString>());
        QVERIFY(!store.setString(u"Key"_s, u"value"_s));
        QCOMPARE(store.string(u"Key"_s), std::optional<QString>(u"value"_s));
        QCOMPARE(QFileInfo(path).symLinkTarget(), pagemap);
    }

    void largeSettingsFileIsLeftAlone()
    {
        const QString path = m_dir.filePath(u"large.conf"_s);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(KeyValueStore::fileLimit + 1));
        }
        KeyValueStore store(path);
        QVERIFY(!store.setString(u"Key"_s, u"value"_s));
        QCOMPARE(QFileInfo(path).size(), KeyValueStore::fileLimit + 1);
    }
};

QUILLMERE_TEST_MAIN(TestBoundedFileReader)
} // namespace tst_boundedfilereader
#include "tst_boundedfilereader.moc"
