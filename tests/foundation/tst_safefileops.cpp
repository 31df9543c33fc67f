#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/safefileops.h"
#include "testenvironment.h"

#include <cerrno>
#include <functional>
#include <unistd.h>

namespace {

using Move = std::function<std::expected<void, FileError>(const QString&, const QString&)>;

std::optional<QByteArray> contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void addMoveColumns()
{
    QTest::addColumn<bool>("fallback");
    QTest::newRow("renameat2") << false;
    QTest::newRow("without RENAME_NOREPLACE") << true;
}

Move moveFor(bool fallback)
{
    return fallback ? Move(SafeFileOps::moveWithoutOverwriteFallback) : Move(SafeFileOps::moveWithoutOverwrite);
}

} // namespace

class TestSafeFileOps : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString path(const QString& name) const { return m_tmp->filePath(name); }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void createFileTwiceReportsEexist()
    {
        const QString file = path(u"Untitled.md"_qs);
        const auto first = SafeFileOps::createFileExclusively(file, "# First\n");
        QVERIFY(first.has_value());
        QCOMPARE(contents(file), QByteArray("# First\n"));
        QCOMPARE(QFileInfo(file).permissions() & QFileDevice::WriteOther, QFileDevice::Permissions());

        const auto second = SafeFileOps::createFileExclusively(file, "# Second\n");
        QVERIFY(!second.has_value());
        QCOMPARE(second.error().code, EEXIST);
        QCOMPARE(second.error().path, file);
        QCOMPARE(contents(file), QByteArray("# First\n"));
    }

    void createFileRefusesAnyExistingName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << u"folder"_qs;
        QTest::newRow("dangling link") << u"dangling"_qs;
        QTest::newRow("link to a file") << u"link"_qs;
    }

    void createFileRefusesAnyExistingName()
    {
        QFETCH(QString, kind);
        const QString name = path(u"taken.md"_qs);
        const QString target = path(u"target.md"_qs);
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(name));
        if (kind == u"link") {
            QVERIFY(writeFile(target, "target"));
        }
        if (kind != u"folder")
            QVERIFY(QFile::link(target, name));

        const auto result = SafeFileOps::createFileExclusively(name, "new");
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, EEXIST);
        // Nothing was written through the link.
        QCOMPARE(contents(target), kind == u"link" ? std::optional<QByteArray>("target") : std::nullopt);
    }

    void createFileInAMissingFolderFails()
    {
        const auto result = SafeFileOps::createFileExclusively(path(u"missing/a.md"_qs), "a");
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, ENOENT);
    }

    void createFolderTwiceReportsEexist()
    {
        const QString folder = path(u"Projects"_qs);
        QVERIFY(SafeFileOps::createFolderExclusively(folder).has_value());
        QVERIFY(QFileInfo(folder).isDir());
        const auto second = SafeFileOps::createFolderExclusively(folder);
        QVERIFY(!second.has_value());
        QCOMPARE(second.error().code, EEXIST);
    }

    void moveOntoAnExistingFileKeepsBoth_data() { addMoveColumns(); }
    void moveOntoAnExistingFileKeepsBoth()
    {
        QFETCH(bool, fallback);
        const QString a = path(u"a.md"_qs);
        const QString b = path(u"b.md"_qs);
        const QByteArray aBytes("alpha\n\0with a NUL", 17);
        const QByteArray bBytes("beta\r\n");
        QVERIFY(writeFile(a, aBytes));
        QVERIFY(writeFile(b, bBytes));

        const auto result = moveFor(fallback)(a, b);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, EEXIST);
        QCOMPARE(contents(a), aBytes);
        QCOMPARE(contents(b), bBytes);
    }

    void moveOntoAnExistingFolderKeepsBoth_data()
    {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("targetEmpty");
        QTest::newRow("renameat2, empty target") << false << true;
        QTest::newRow("renameat2, full target") << false << false;
        QTest::newRow("fallback, empty target") << true << true;
        QTest::newRow("fallback, full target") << true << false;
    }

    void moveOntoAnExistingFolderKeepsBoth()
    {
        QFETCH(bool, fallback);
        QFETCH(bool, targetEmpty);
        const QString from = path(u"from"_qs);
        const QString to = path(u"to"_qs);
        QVERIFY(QDir().mkdir(from));
        QVERIFY(QDir().mkdir(to));
        QVERIFY(writeFile(from + u"/note.md"_qs, "from"));
        if (!targetEmpty)
            QVERIFY(writeFile(to + u"/other.md"_qs, "to"));

        const auto result = moveFor(fallback)(from, to);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, EEXIST);
        QCOMPARE(contents(from + u"/note.md"_qs), QByteArray("from"));
        QCOMPARE(QDir(to).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 targetEmpty ? QStringList() : QStringList{u"other.md"_qs});
    }

    void moveOntoAFileKeepsAFolder_data() { addMoveColumns(); }
    void moveOntoAFileKeepsAFolder()
    {
        QFETCH(bool, fallback);
        const QString from = path(u"from"_qs);
        const QString to = path(u"to.md"_qs);
        QVERIFY(QDir().mkdir(from));
        QVERIFY(writeFile(to, "to"));
        QVERIFY(!moveFor(fallback)(from, to).has_value());
        QVERIFY(QFileInfo(from).isDir());
        QCOMPARE(contents(to), QByteArray("to"));
    }

    void moveToAFreeName_data() { addMoveColumns(); }
    void moveToAFreeName()
    {
        QFETCH(bool, fallback);
        const QString file = path(u"a.md"_qs);
        const QString folder = path(u"Folder"_qs);
        QVERIFY(writeFile(file, "alpha"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(writeFile(folder + u"/inner.md"_qs, "inner"));

        QVERIFY(moveFor(fallback)(file, path(u"b.md"_qs)).has_value());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(contents(path(u"b.md"_qs)), QByteArray("alpha"));

        QVERIFY(moveFor(fallback)(folder, path(u"Renamed"_qs)).has_value());
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(contents(path(u"Renamed/inner.md"_qs)), QByteArray("inner"));
    }

    void moveAFolderIntoItselfFails_data() { addMoveColumns(); }
    void moveAFolderIntoItselfFails()
    {
        QFETCH(bool, fallback);
        const QString folder = path(u"Folder"_qs);
        QVERIFY(QDir().mkdir(folder));
        const auto result = moveFor(fallback)(folder, folder + u"/Inner"_qs);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, EINVAL);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(folder + u"/Inner"_qs));
    }

    void moveOfAMissingEntryFails_data() { addMoveColumns(); }
    void moveOfAMissingEntryFails()
    {
        QFETCH(bool, fallback);
        const auto result = moveFor(fallback)(path(u"missing.md"_qs), path(u"b.md"_qs));
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, ENOENT);
        QVERIFY(!QFileInfo::exists(path(u"b.md"_qs)));
    }
};

QTEST_GUILESS_MAIN(TestSafeFileOps)
#include "tst_safefileops.moc"
