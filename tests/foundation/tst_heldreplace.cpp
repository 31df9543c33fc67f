// A file replaced only while it holds the text that was read, without losing what
// another program writes to it at any moment: before the check, between the check and the
// replace, through a file it opened before the replace and wrote into after, into the new
// file, or as a file of its own put in place; where files can change places in one step
// and where they cannot. What it writes stays in the order written.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "foundation/heldtemporaries.h"
#include "foundation/safefileops.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_heldreplace {

namespace {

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

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

int openToAppend(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

bool writeTo(int fd, const QByteArray& bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
}

bool append(const QString& path, const QByteArray& bytes)
{
    const int fd = openToAppend(path);
    const bool written = fd >= 0 && writeTo(fd, bytes);
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Whether the file system at folder tells who holds a file open for writing (a read
// lease is granted only while no one does), which a wait for a writer needs.
bool leasesWork(const QString& folder)
{
    const QString probe = folder + u"/lease-probe"_qs;
    if (!writeFile(probe, "x"))
        return false;
    const int fd = ::open(QFile::encodeName(probe).constData(), O_RDONLY | O_CLOEXEC);
    const bool granted = fd >= 0 && ::fcntl(fd, F_SETSIG, SIGWINCH) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (granted)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    if (fd >= 0)
        ::close(fd);
    QFile::remove(probe);
    return granted;
}

// What another program does at the moments of the replace.
enum class Meanwhile {
    nothing,
    appendsBeforeTheReplace, // to the file checked
    writesThroughAFileItOpenedBefore, // opened before the replace, written into after it
    writesLaterThroughAFileItOpenedBefore, // the same, from its own thread, a while after
    appendsAfterTheReplace, // to the file then in place: ours
    appendsToBoth, // through the file it opened before, and to ours
    appendsToOursThenThroughAFileItOpenedBefore, // opens ours first, writes into the older one first
    appendsToOursAsTheChangedTextGoesBack, // where files cannot change places
    putsItsOwnFileInPlaceBefore, // renames a file of its own over the path
    putsItsOwnFileInPlaceAfter,
};

} // namespace

class TestHeldReplace : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString path(const QString& name) const { return m_tmp->filePath(name); }
    QStringList entries() const
    {
        return QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }
    void cleanup()
    {
        SafeFileOps::setHeldReplaceHookForTesting({});
        SafeFileOps::setPlaceExchangeUnavailableForTesting(false);
    }

    // Whatever another program writes at either moment ends in the file, with our text
    // when it did not change the file we checked, else without it (and the answer says
    // so, for the caller to read the file again). Nothing is left beside the file.
    void changesOfAnotherProgramAreKept_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<SafeFileOps::HeldReplace>("outcome");
        QTest::addColumn<QByteArray>("expected");
        const QList<std::tuple<const char*, Meanwhile, SafeFileOps::HeldReplace, QByteArray>> rows{
            {"nothing", Meanwhile::nothing, SafeFileOps::HeldReplace::replaced, "new\n"},
            {"appended before the replace", Meanwhile::appendsBeforeTheReplace, SafeFileOps::HeldReplace::changed,
             "old\nX\n"},
            {"written after the replace through a file opened before", Meanwhile::writesThroughAFileItOpenedBefore,
             SafeFileOps::HeldReplace::changed, "old\nX\n"},
            {"written a while after the replace through a file opened before",
             Meanwhile::writesLaterThroughAFileItOpenedBefore, SafeFileOps::HeldReplace::changed, "old\nX\n"},
            {"appended after the replace", Meanwhile::appendsAfterTheReplace, SafeFileOps::HeldReplace::replaced,
             "new\nY\n"},
            {"appended to both", Meanwhile::appendsToBoth, SafeFileOps::HeldReplace::changed, "old\nX\nY\n"},
            {"ours opened to append, then written through a file opened before",
             Meanwhile::appendsToOursThenThroughAFileItOpenedBefore, SafeFileOps::HeldReplace::changed,
             "old\nX\nY\n"},
            {"its own file put in place before the replace", Meanwhile::putsItsOwnFileInPlaceBefore,
             SafeFileOps::HeldReplace::changed, "theirs\n"},
            {"its own file put in place after the replace", Meanwhile::putsItsOwnFileInPlaceAfter,
             SafeFileOps::HeldReplace::replaced, "theirs\n"},
        };
        for (const bool exchange : {true, false}) {
            for (const auto& [name, meanwhile, outcome, expected] : rows) {
                QTest::addRow("%s, %s", exchange ? "exchanged" : "renamed", name)
                    << exchange << meanwhile << outcome << expected;
            }
        }
        QTest::addRow("renamed, appended to ours as the changed text goes back")
            << false << Meanwhile::appendsToOursAsTheChangedTextGoesBack << SafeFileOps::HeldReplace::changed
            << QByteArray("old\nX\nZ\n");
    }
    void changesOfAnotherProgramAreKept()
    {
        QFETCH(bool, exchange);
        QFETCH(Meanwhile, meanwhile);
        QFETCH(SafeFileOps::HeldReplace, outcome);
        QFETCH(QByteArray, expected);
        SafeFileOps::setPlaceExchangeUnavailableForTesting(!exchange);
        if ((meanwhile == Meanwhile::writesLaterThroughAFileItOpenedBefore
             || meanwhile == Meanwhile::appendsToOursThenThroughAFileItOpenedBefore)
            && !leasesWork(m_tmp->path()))
            QSKIP("This file system does not tell who holds a file open for writing");
        const QString file = path(u"note.md"_qs);
        QVERIFY(writeFile(file, "old\n"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QFileDevice::Permissions permissions = QFile::permissions(file);

        int heldOpen = -1;
        std::thread later;
        std::atomic<bool> acted = true;
        // The lines of the other program, as each write returned.
        QMutex lock;
        QByteArrayList written;
        const auto wrote = [&](bool ok, const QByteArray& line) {
            const QMutexLocker locker(&lock);
            if (ok)
                written.append(line);
            else
                acted = false;
        };
        // Writes into ours come from a thread of their own: one that opens ours for writing
        // may be held until the replace has looked at what came out.
        const auto appendFromAnotherThread = [&](const QByteArray& line) {
            later = std::thread([&, line] { wrote(append(file, line), line); });
        };
        SafeFileOps::setHeldReplaceHookForTesting([&](SafeFileOps::HeldReplaceStep step, const QString& at) {
            if (at != file)
                return;
            if (step == SafeFileOps::HeldReplaceStep::checked) {
                switch (meanwhile) {
                case Meanwhile::appendsBeforeTheReplace: wrote(append(file, "X\n"), "X\n"); break;
                case Meanwhile::writesThroughAFileItOpenedBefore:
                case Meanwhile::writesLaterThroughAFileItOpenedBefore:
                case Meanwhile::appendsToBoth:
                case Meanwhile::appendsToOursThenThroughAFileItOpenedBefore:
                case Meanwhile::appendsToOursAsTheChangedTextGoesBack:
                    heldOpen = openToAppend(file);
                    acted = heldOpen >= 0;
                    break;
                case Meanwhile::putsItsOwnFileInPlaceBefore:
                    acted = writeFile(path(u"theirs.tmp"_qs), "theirs\n")
                        && ::rename(QFile::encodeName(path(u"theirs.tmp"_qs)).constData(),
                                    QFile::encodeName(file).constData())
                            == 0;
                    break;
                default: break;
                }
                return;
            }
            if (step == SafeFileOps::HeldReplaceStep::restoring) {
                if (meanwhile == Meanwhile::appendsToOursAsTheChangedTextGoesBack)
                    wrote(append(file, "Z\n"), "Z\n");
                return;
            }
            switch (meanwhile) {
            case Meanwhile::writesThroughAFileItOpenedBefore:
            case Meanwhile::appendsToOursAsTheChangedTextGoesBack:
                wrote(writeTo(heldOpen, "X\n") && ::close(heldOpen) == 0, "X\n");
                break;
            case Meanwhile::writesLaterThroughAFileItOpenedBefore:
                // The replace goes on meanwhile and must wait for it.
                later = std::thread([&, fd = heldOpen] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    wrote(writeTo(fd, "X\n") && ::close(fd) == 0, "X\n");
                });
                break;
            case Meanwhile::appendsAfterTheReplace: appendFromAnotherThread("Y\n"); break;
            case Meanwhile::appendsToBoth:
                wrote(writeTo(heldOpen, "X\n") && ::close(heldOpen) == 0, "X\n");
                appendFromAnotherThread("Y\n");
                break;
            case Meanwhile::appendsToOursThenThroughAFileItOpenedBefore:
                // Its write into ours, were it let through at once, would come first.
                appendFromAnotherThread("Y\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                wrote(writeTo(heldOpen, "X\n") && ::close(heldOpen) == 0, "X\n");
                break;
            case Meanwhile::putsItsOwnFileInPlaceAfter:
                acted = writeFile(path(u"theirs.tmp"_qs), "theirs\n")
                    && ::rename(QFile::encodeName(path(u"theirs.tmp"_qs)).constData(),
                                QFile::encodeName(file).constData())
                        == 0;
                break;
            default: break;
            }
        });
        const auto result = SafeFileOps::replaceFileHolding(file, "new\n", sha256("old\n"));
        if (later.joinable())
            later.join();
        QVERIFY(acted);
        QVERIFY2(result.has_value(), result ? "" : qPrintable(result.error().message));
        QCOMPARE(*result, outcome);
        QCOMPARE(contents(file), std::optional<QByteArray>(expected));
        // Its lines stand in the order it wrote them.
        QByteArrayList others;
        for (const QByteArray& line : expected.split('\n')) {
            if (line.size() == 1)
                others.append(line + '\n');
        }
        QCOMPARE(written, others);
        QCOMPARE(entries(), QStringList{u"note.md"_qs});
        if (outcome == SafeFileOps::HeldReplace::replaced && meanwhile != Meanwhile::putsItsOwnFileInPlaceAfter)
            QCOMPARE(QFile::permissions(file), permissions);
    }

    // A file that no longer holds what was read, or that the gate keeps, is left as it
    // is; what cannot be replaced says why.
    void fileLeftAsItIs_data()
    {
        QTest::addColumn<QString>("kind"); // changed, refused, link, folder, missing
        QTest::addColumn<int>("error"); // 0: no error
        QTest::newRow("changed since it was read") << u"changed"_qs << 0;
        QTest::newRow("kept by the gate") << u"refused"_qs << 0;
        QTest::newRow("a symbolic link") << u"link"_qs << int(ELOOP);
        QTest::newRow("a folder") << u"folder"_qs << int(EINVAL);
        QTest::newRow("missing") << u"missing"_qs << int(ENOENT);
    }
    void fileLeftAsItIs()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        const QString file = path(u"note.md"_qs);
        const QString target = path(u"target.md"_qs);
        QVERIFY(writeFile(target, "old\n"));
        if (kind == u"link")
            QVERIFY(QFile::link(target, file));
        else if (kind == u"folder")
            QVERIFY(QDir().mkdir(file));
        else if (kind != u"missing")
            QVERIFY(writeFile(file, kind == u"changed" ? "changed\n" : "old\n"));
        const QStringList before = entries();
        bool asked = false;
        const auto result = SafeFileOps::replaceFileHolding(
            file, "new\n", sha256("old\n"), [&](const std::function<bool()>&) { return asked = true, false; });
        QCOMPARE(result.has_value(), error == 0);
        if (error != 0) {
            QCOMPARE(result.error().code, error);
        } else {
            QCOMPARE(*result,
                     kind == u"changed" ? SafeFileOps::HeldReplace::changed : SafeFileOps::HeldReplace::refused);
            QCOMPARE(asked, kind == u"refused");
        }
        QCOMPARE(entries(), before);
        QCOMPARE(contents(target), std::optional<QByteArray>("old\n"));
        if (kind == u"changed" || kind == u"refused")
            QCOMPARE(contents(file), std::optional<QByteArray>(kind == u"changed" ? "changed\n" : "old\n"));
    }

    // A held name that is taken (by a file a crash or a failed keep left there) is no dead
    // end: the replace takes the next free name of its key and leaves that file as it is;
    // only when every name is taken does it fail, with EEXIST, and the file stays as it was.
    void takenHeldNamesAreSkipped_data()
    {
        QTest::addColumn<int>("taken"); // how many of the names, from the first
        QTest::newRow("the first") << 1;
        QTest::newRow("all but the last") << SafeFileOps::heldTemporaryNameCount - 1;
        QTest::newRow("every one") << SafeFileOps::heldTemporaryNameCount;
    }
    void takenHeldNamesAreSkipped()
    {
        QFETCH(int, taken);
        const QStringList names = SafeFileOps::heldTemporaryNames(u"record\nnote.md"_qs);
        QCOMPARE(names.size(), SafeFileOps::heldTemporaryNameCount);
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
        for (const QString& name : names)
            QVERIFY2(name.startsWith(u".qm-"_qs) && name.endsWith(u".held"_qs) && name.size() == 17, qPrintable(name));
        // The same names in every run, the first as a single name always was.
        QCOMPARE(names, SafeFileOps::heldTemporaryNames(u"record\nnote.md"_qs));
        QCOMPARE(names.front(),
                 u".qm-"_qs
                     + QString::fromLatin1(
                         QCryptographicHash::hash("record\nnote.md", QCryptographicHash::Sha256).toHex().left(8))
                     + u".held"_qs);
        QVERIFY(names != SafeFileOps::heldTemporaryNames(u"record\nother.md"_qs));

        const QString file = path(u"note.md"_qs);
        QVERIFY(writeFile(file, "old\n"));
        for (int i = 0; i < taken; ++i)
            QVERIFY(writeFile(path(names[i]), "left by an earlier run " + QByteArray::number(i) + '\n'));
        const QStringList before = entries();
        const auto result = SafeFileOps::replaceFileHolding(file, "new\n", sha256("old\n"), {}, names);
        for (int i = 0; i < taken; ++i)
            QCOMPARE(contents(path(names[i])),
                     std::optional<QByteArray>("left by an earlier run " + QByteArray::number(i) + '\n'));
        QCOMPARE(entries(), before);
        if (taken == names.size()) {
            QVERIFY(!result);
            QCOMPARE(result.error().code, EEXIST);
            QCOMPARE(contents(file), std::optional<QByteArray>("old\n"));
        } else {
            QVERIFY(result);
            QCOMPARE(*result, SafeFileOps::HeldReplace::replaced);
            QCOMPARE(contents(file), std::optional<QByteArray>("new\n"));
        }
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestHeldReplace)
} // namespace tst_heldreplace
#include "tst_heldreplace.moc"
