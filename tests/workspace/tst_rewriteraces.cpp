// Links rewritten in the background after a rename while everything else goes on at any
// moment, in seeded random runs: another program appending to the linking notes, and the
// user opening, typing into, saving (at once or in the background) and closing them.
// Whatever happened, each linking note's file ends with the new links and every change
// made to it, and each open document with the new links, its unsaved edits and its
// file's checksum.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <unistd.h>

#include "documents/markdowndocument.h"
#include "foundation/safefileops.h"
#include "interfacelanguage.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/documentwritejob.h"
#include "workspace/renamejournal.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_rewriteraces {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray withNewLinks(QByteArray text)
{
    return text.replace("[[Target]]", "[[Renamed]]").replace("[[Target|", "[[Renamed|");
}

// The text with the links as they were before the rename.
QString withOldLinks(QString text)
{
    return text.replace(u"[[Renamed]]"_qs, u"[[Target]]"_qs).replace(u"[[Renamed|"_qs, u"[[Target|"_qs);
}

std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

bool isBackgroundThread()
{
    return QThread::currentThread() != QCoreApplication::instance()->thread();
}

// A vault of notes that link to "Target" (renamed to "Renamed"), each with a body of
// plain text of the given size.
struct LinkingVault {
    QTemporaryDir root;
    QString vault;
    int count = 0;
    QList<QByteArray> originals;

    LinkingVault(int notes, qsizetype bodyBytes)
        : count(notes)
    {
        vault = QFileInfo(root.path()).canonicalFilePath() + u"/vault"_qs;
        writeFile(vault + u"/Target.md"_qs, "# Target\n");
        for (int i = 0; i < notes; ++i) {
            QByteArray text = "# Note " + QByteArray::number(i) + "\nSee [[Target]] and [[Target|the target]].\n";
            const QByteArray line = "A line of plain text in note " + QByteArray::number(i) + ".\n";
            while (text.size() < bodyBytes)
                text += line;
            originals.append(text);
            writeFile(path(i), text);
        }
    }
    static QString relativePath(int i) { return QStringLiteral("Notes/Note %1.md").arg(i, 3, 10, QChar(u'0')); }
    QString path(int i) const { return vault + u'/' + relativePath(i); }
};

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

bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.vaultNotes().isEmpty() && !model.indexBuildProgress();
}

bool waitForRewrites(WorkspaceViewModel& model)
{
    QDeadlineTimer deadline(60000);
    while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !model.vaultFileOperations().isRewritingLinks();
}

// Slows the rewrite's thread down at each note it reads and at each moment of each
// replace, and saves' file writes when asked, by seeded pauses, so that what the test does
// meanwhile falls between any two of their steps. Only threads other than the window's
// pause.
class Pauses {
public:
    Pauses(quint32 seed, int maxMicroseconds, bool slowSaves = false)
        : m_random(seed)
        , m_max(maxMicroseconds)
    {
        VaultFileOperations::setNoteReadHookForTesting([this](const QString&) { pause(); });
        SafeFileOps::setHeldReplaceHookForTesting([this](SafeFileOps::HeldReplaceStep, const QString&) { pause(); });
        if (slowSaves)
            DocumentWriteJob::setWriteHookForTesting([this](const QString&) { pause(10); });
    }
    ~Pauses()
    {
        VaultFileOperations::setNoteReadHookForTesting({});
        SafeFileOps::setHeldReplaceHookForTesting({});
        DocumentWriteJob::setWriteHookForTesting({});
    }
    // Whether the rewrite's thread has read a note yet.
    bool started() const { return m_started; }

private:
    void pause(int times = 1)
    {
        if (!isBackgroundThread())
            return;
        m_started = true;
        int microseconds = 0;
        {
            const std::lock_guard guard(m_lock);
            microseconds = std::uniform_int_distribution<int>(0, m_max * times)(m_random);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }

    std::mutex m_lock;
    std::mt19937 m_random;
    int m_max;
    std::atomic<bool> m_started{false};
};

} // namespace

class TestRewriteRaces : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }
    void cleanupTestCase() { L10n::setOverrideLanguage(AppLanguage::system); }
    void cleanup()
    {
        SafeFileOps::setPlaceExchangeUnavailableForTesting(false);
        drain();
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    // Other programs append lines to the linking notes while their links are rewritten:
    // four of them, each opening one of the next notes the rewrite has not written yet,
    // pausing up to 30 ms before it writes, writing a line and closing the note again, up
    // to two lines a note, in a seeded order.
    // Every line appended is in its note afterwards, once and in the order written,
    // after the note's text with the new links; where files change places in one step
    // and where they cannot.
    void linesOtherProgramsAppendMeanwhileAreKept_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("exchange");
        for (const quint32 seed : {1u, 2u, 3u}) {
            QTest::addRow("seed %u, files change places", seed) << seed << true;
            QTest::addRow("seed %u, renamed over", seed) << seed << false;
        }
    }
    void linesOtherProgramsAppendMeanwhileAreKept()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, exchange);
        SafeFileOps::setPlaceExchangeUnavailableForTesting(!exchange);
        constexpr int notes = 60;
        constexpr int writers = 4;
        constexpr int linesEach = 2;
        LinkingVault box(notes, 40 * 1024);
        // A program that writes through a file it opened before the rewrite replaced it is
        // waited for only where the file system tells that it holds the file open.
        if (!leasesWork(box.vault))
            QSKIP("This file system does not tell who holds a file open for writing");
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);

        Pauses pauses(seed, 1000);
        // Each note takes two lines, from the writers in turn, while the rewrite has not
        // reached it yet: a writer takes one of the next two notes the rewrite has not
        // written (it goes through them in the order of the vault's notes), as a loop
        // over the notes that keeps pace with it would.
        QList<int> order;
        for (const VaultNoteRef& note : model.vaultNotes()) {
            for (int i = 0; i < notes; ++i) {
                if (note.relativePath == LinkingVault::relativePath(i))
                    order.append(i);
            }
        }
        QCOMPARE(order.size(), notes);
        QList<QByteArrayList> appended(notes);
        std::mutex lock;
        QList<int> left(notes, linesEach);
        const auto rewritten = [&](int i) {
            QFile file(box.path(i));
            return file.open(QIODevice::ReadOnly) && file.read(200).contains("[[Renamed");
        };
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                std::mt19937 random(seed * 31 + quint32(w));
                int frontier = 0;
                while (!stop) {
                    while (frontier < notes && rewritten(order[frontier]))
                        ++frontier;
                    int note = -1;
                    {
                        const std::lock_guard guard(lock);
                        std::vector<int> near;
                        for (int k = frontier; k < std::min(frontier + 2, notes); ++k) {
                            if (left[order[k]] > 0)
                                near.push_back(order[k]);
                        }
                        if (!near.empty()) {
                            note = near[random() % near.size()];
                            --left[note];
                        } else if (frontier == notes) {
                            return;
                        }
                    }
                    if (note < 0) {
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                        continue;
                    }
                    const int fd =
                        ::open(QFile::encodeName(box.path(note)).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
                    const std::lock_guard guard(lock);
                    const QByteArray line = "Appended by another program to note " + QByteArray::number(note)
                        + ", line " + QByteArray::number(appended[note].size()) + ".\n";
                    if (fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size()))
                        appended[note].append(line);
                    if (fd >= 0)
                        ::close(fd);
                }
            });
        }
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        const bool ended = waitForRewrites(model);
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY(ended);
        drain();

        QVERIFY2(failures.isEmpty(), failures.isEmpty() ? "" : qPrintable(failures.front().front().toString()));
        qsizetype lines = 0;
        for (int i = 0; i < notes; ++i) {
            lines += appended[i].size();
            QCOMPARE(readFile(box.path(i)), withNewLinks(box.originals[i]) + appended[i].join());
        }
        // Most notes had their lines while the rewrite was at them.
        QVERIFY2(lines >= notes, qPrintable(QString::number(lines)));
        QVERIFY(RenameJournal::entries(box.vault).isEmpty());
    }

    // The user works on the linking notes while their links are rewritten, in a seeded
    // random walk: opens them (read at once or on a pool thread), types at their end,
    // saves them at once or in the background (typing on while a save runs), switches
    // between them and closes them without saving. Afterwards every linking note's file
    // holds the new links and all that was typed before its last save; every open
    // document holds the new links with all that was typed into it, its recorded checksum
    // is its file's, it is modified exactly when it differs from its file, and its next
    // save writes it without a conflict. No message came.
    void userWorksOnLinkingNotesMeanwhile_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("backgroundSaves");
        QTest::addColumn<bool>("backgroundReads");
        for (const quint32 seed : {11u, 12u, 13u, 14u}) {
            QTest::addRow("seed %u, saves in the background, reads on a pool thread", seed) << seed << true << true;
            QTest::addRow("seed %u, saves in the background", seed) << seed << true << false;
            QTest::addRow("seed %u, saves at once, reads on a pool thread", seed) << seed << false << true;
        }
    }
    void userWorksOnLinkingNotesMeanwhile()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, backgroundSaves);
        QFETCH(bool, backgroundReads);
        constexpr int notes = 24;
        LinkingVault box(notes, 16 * 1024);
        WorkspaceViewModel model;
        if (backgroundSaves)
            model.documentSession().setBackgroundSaveLength(0);
        if (backgroundReads)
            model.documentLoads().setBackgroundBytes(0);
        QVERIFY(openIndexed(model, box.vault));
        bool conflict = false;
        connect(&model, &WorkspaceViewModel::externalChangeConflictChanged, this,
                [&] { conflict = conflict || model.externalChangeConflict(); });
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);

        QRandomGenerator random(seed);
        int typedCount = 0;
        // What the test typed into each note, in order, and what every save of it that
        // went through must have written at least.
        QList<QStringList> typed(notes);
        QList<qsizetype> mustHave(notes, 0);
        // Each open document's text as the test knows it, with the links as they were.
        std::map<const MarkdownDocument*, std::pair<int, QString>> known;
        const auto noteOf = [&](const std::shared_ptr<MarkdownDocument>& document) -> int {
            if (!document || !document->fileURL())
                return -1;
            for (int i = 0; i < notes; ++i) {
                if (QFileInfo(*document->fileURL()).canonicalFilePath() == box.path(i))
                    return i;
            }
            return -1;
        };
        // The current document, first seen: its text is what it read (old or new links).
        const auto current = [&]() -> std::pair<std::shared_ptr<MarkdownDocument>, int> {
            const std::shared_ptr<MarkdownDocument> document = model.document();
            const int note = noteOf(document);
            if (note >= 0 && !known.count(document.get()))
                known[document.get()] = {note, withOldLinks(document->content())};
            return {document, note};
        };
        const auto step = [&] {
            const int action = int(random.bounded(100));
            if (action < 25) {
                const int note = int(random.bounded(notes));
                model.openNote(*noteAt(model, LinkingVault::relativePath(note)), true);
            } else if (action < 55) {
                const auto [document, note] = current();
                if (note < 0)
                    return;
                const QString line = QStringLiteral("Typed %1.\n").arg(++typedCount);
                typed[note].append(line);
                known[document.get()].second += line;
                model.updateContent(document->content() + line);
            } else if (action < 65 || (action < 80 && backgroundSaves)) {
                const auto [document, note] = current();
                // A save asked for while one runs saves the document current at its turn.
                if (note < 0 || model.isSaving())
                    return;
                const qsizetype lines = typed[note].size();
                // Lines typed in an earlier opening that was closed unsaved are not in it.
                const qsizetype inDocument = known[document.get()].second.count(u"Typed "_qs);
                const auto saved = [&mustHave, note, lines, inDocument](bool ok) {
                    if (ok && inDocument == lines)
                        mustHave[note] = std::max(mustHave[note], lines);
                };
                if (action < 65) {
                    model.saveDocument();
                    saved(!model.externalChangeConflict());
                } else {
                    model.saveDocumentInBackground(std::nullopt, false, saved);
                }
            } else if (action < 90) {
                if (!model.openTabs().isEmpty())
                    model.selectTab(model.openTabs()[random.bounded(model.openTabs().size())]);
            } else {
                const auto [document, note] = current();
                for (const WorkspaceTab& tab : model.openTabs()) {
                    if (tab.document() == document) {
                        known.erase(document.get());
                        model.closeTab(tab, true);
                        break;
                    }
                }
            }
        };

        // A few notes are open, and typed into, when the rename is made.
        for (int i = 0; i < 3; ++i) {
            model.openNote(*noteAt(model, LinkingVault::relativePath(int(random.bounded(notes)))), true);
            drain();
        }
        for (int i = 0; i < 4; ++i)
            step();
        Pauses pauses(seed, 3000, backgroundSaves);
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        int steps = 0;
        QDeadlineTimer deadline(60000);
        while ((model.vaultFileOperations().isRewritingLinks() || steps < 60) && steps < 2000
               && !deadline.hasExpired()) {
            step();
            ++steps;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QTest::qSleep(int(random.bounded(3)));
        }
        QVERIFY(waitForRewrites(model));
        model.finishPendingSaves();
        drain();

        QVERIFY2(failures.isEmpty(), failures.isEmpty() ? "" : qPrintable(failures.front().front().toString()));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(!conflict);
        for (int i = 0; i < notes; ++i) {
            const QByteArray file = readFile(box.path(i));
            QVERIFY2(!file.contains("[[Target"), qPrintable(box.path(i)));
            QVERIFY2(file.contains("[[Renamed]]") && file.contains("[[Renamed|the target]]"), qPrintable(box.path(i)));
            // The note's text, then lines typed into it, in the order typed, each once;
            // at least those typed before its last save that went through.
            const QString inFile = withOldLinks(QString::fromUtf8(file));
            QVERIFY(inFile.startsWith(QString::fromUtf8(box.originals[i])));
            const QStringList lines = inFile.mid(box.originals[i].size()).split(u'\n', Qt::SkipEmptyParts);
            qsizetype at = 0;
            for (const QString& line : lines) {
                while (at < typed[i].size() && typed[i][at] != line + u'\n')
                    ++at;
                QVERIFY2(at < typed[i].size(), qPrintable(line));
                ++at;
            }
            for (qsizetype k = 0; k < mustHave[i]; ++k)
                QVERIFY2(inFile.contains(typed[i][k]), qPrintable(typed[i][k]));
        }
        for (const WorkspaceTab& tab : model.openTabs()) {
            const std::shared_ptr<MarkdownDocument> document = tab.document();
            const int note = noteOf(document);
            if (note < 0)
                continue;
            const QByteArray file = readFile(box.path(note));
            QVERIFY2(!document->content().contains(u"[[Target"_qs), qPrintable(box.path(note)));
            if (const auto knownText = known.find(document.get()); knownText != known.end())
                QCOMPARE(withOldLinks(document->content()), knownText->second.second);
            QCOMPARE(document->lastKnownDiskChecksum(),
                     std::optional<QString>(MarkdownDocument::checksum(QString::fromUtf8(file))));
            QCOMPARE(document->isModified(), document->content().toUtf8() != file);
        }
        // The next save of each writes it, without a conflict.
        for (const WorkspaceTab& tab : model.openTabs()) {
            const int note = noteOf(tab.document());
            if (note < 0)
                continue;
            model.selectTab(tab);
            model.saveDocument();
            QVERIFY(!model.externalChangeConflict());
            QCOMPARE(readFile(box.path(note)), model.document()->content().toUtf8());
        }
        QVERIFY(RenameJournal::entries(box.vault).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestRewriteRaces)
} // namespace tst_rewriteraces
#include "tst_rewriteraces.moc"
