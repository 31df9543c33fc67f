#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "documents/filename.h"
#include "documents/markdowndocument.h"
#include "foundation/heldtemporaries.h"
#include "foundation/isolatedtext.h"
#include "foundation/keyvaluestore.h"
#include "foundation/safefileops.h"
#include "foundation/staletemporaries.h"
#include "interfacelanguage.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/searchindex.h"
#include "workspace/renamejournal.h"
#include "workspace/workspaceviewmodel.h"

// A rename whose links cannot all be rewritten (a folder moved away before its notes
// are read or written, the program killed midway) is reported once, by name, stays in
// the vault's record of renames in progress, and is finished the next time the vault
// opens; finishing it again changes nothing. A record that does not read or check
// finishes nothing and is reported; a rename that cannot be recorded is reported and
// rewritten all the same; a window closed while renames are finished does not wait.
namespace {

using TestFiles::drain;
using TestFiles::writeFile;

const char* const killedRenameVariable = "QUILLMERE_TEST_KILLED_RENAME";
const char* const killedRenameKindVariable = "QUILLMERE_TEST_KILLED_RENAME_KIND";
// "recorded" or "moved": the child is killed at that step of the rename instead of in
// the middle of the rewrite.
const char* const killedRenameStepVariable = "QUILLMERE_TEST_KILLED_RENAME_STEP";
constexpr int killAtRead = 100;
// What another program appends to a note while its links are rewritten.
constexpr char theirLine[] = "their line\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.vaultNotes().isEmpty();
}

// The SHA-256 of a text, as the record keeps the states of notes.
QString checksum(const QByteArray& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Points the state folder, where the records live, somewhere else while it lives.
class StateFolder {
public:
    explicit StateFolder(const QString& path)
        : m_before(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(path));
    }
    ~StateFolder() { qputenv("XDG_STATE_HOME", m_before); }

private:
    QByteArray m_before;
};

// Holds the thread that finishes recorded renames just before it scans the vault, until
// the test lets it go. Should nothing let it go, a watchdog does after a long while and
// records it, so that a wait for it shows as a failure instead of a hang.
class ScanHold {
public:
    ScanHold()
    {
        VaultFileOperations::setRecoveryScanHookForTesting([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->condition.notify_all();
            if (!state->condition.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; }))
                state->releasedByWatchdog = true;
        });
    }
    ~ScanHold()
    {
        release();
        VaultFileOperations::setRecoveryScanHookForTesting({});
    }
    bool waitUntilEntered()
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->condition.wait_for(lock, std::chrono::seconds(30), [this] { return m_state->entered; });
    }
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->condition.notify_all();
    }
    bool releasedByWatchdog() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->releasedByWatchdog;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable condition;
        bool entered = false;
        bool released = false;
        bool releasedByWatchdog = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

bool waitForRewrites(WorkspaceViewModel& model)
{
    QDeadlineTimer deadline(60000);
    while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    drain();
    return !model.vaultFileOperations().isRewritingLinks();
}

std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

// The key a note's held files are named by: the rename's record and the note's path,
// one line each.
QString heldKey(const QString& journalId, const QString& relativePath)
{
    return journalId + u'\n' + relativePath;
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The linking notes of the killed rename, and their text before and after it.
constexpr int linkingNotes = 150;
QString linkingNote(int i)
{
    return QStringLiteral("L/Note %1.md").arg(i, 3, 10, QChar(u'0'));
}
QByteArray linkingText(bool folder, bool renamed)
{
    const QByteArray target = folder ? (renamed ? "Work/Plan" : "Projects/Plan") : (renamed ? "Roadmap" : "Plan");
    return "# Note\nsee [[" + target + "]] and [[" + target + "#Top|the top]]\n";
}

// Writes the note at notePath (below the vault) with its text, and `count` linking notes
// that link to its old name; false when a file could not be written.
bool writeLinkedNote(const QString& vault, const QString& notePath, const QByteArray& text, bool folder, int count)
{
    if (!TestFiles::writeFile(vault + notePath, text))
        return false;
    for (int i = 0; i < count; ++i) {
        if (!TestFiles::writeFile(vault + u'/' + linkingNote(i), linkingText(folder, false)))
            return false;
    }
    return true;
}

// In the process the test starts: renames in the vault and is killed by the note-read
// hook in the middle of the rewrite, after the first notes are written, or at a step of
// the rename when one is named.
int renameAndGetKilled(const QString& vault, bool folder, const QString& step)
{
    WorkspaceViewModel model;
    if (!openIndexed(model, vault))
        return 2;
    static std::atomic<int> reads{0};
    using Step = VaultFileOperations::RenameStep;
    if (step == u"exchanged") {
        // Another program appends to the first note written once it is checked; the
        // program is killed once the new text has changed places with it, before what
        // came out is looked at.
        SafeFileOps::setHeldReplaceHookForTesting([](SafeFileOps::HeldReplaceStep reached, const QString& path) {
            static QString first;
            if (reached == SafeFileOps::HeldReplaceStep::checked && first.isEmpty()) {
                first = path;
                QFile file(path);
                if (file.open(QIODevice::Append))
                    file.write(theirLine);
            } else if (reached == SafeFileOps::HeldReplaceStep::placed && path == first) {
                ::kill(::getpid(), SIGKILL);
            }
        });
    } else if (!step.isEmpty()) {
        const Step killAt = step == u"recorded" ? Step::recorded : Step::moved;
        VaultFileOperations::setRenameStepHookForTesting([killAt](Step reached) {
            if (reached == killAt)
                ::kill(::getpid(), SIGKILL);
        });
    } else {
        VaultFileOperations::setNoteReadHookForTesting([](const QString&) {
            if (++reads == killAtRead)
                ::kill(::getpid(), SIGKILL);
        });
    }
    if (folder) {
        model.renameFolder(QStringLiteral("Projects"), QStringLiteral("Work"));
    } else {
        const std::optional<VaultNoteRef> plan = noteAt(model, QStringLiteral("Plan.md"));
        if (!plan)
            return 3;
        model.renameNote(*plan, QStringLiteral("Roadmap"));
    }
    waitForRewrites(model);
    return 0; // not killed: the parent sees it
}

// Runs this test program as a child that renames in the vault and is killed at the
// step given (see renameAndGetKilled()); whether it ended killed.
bool killedRenamer(const QString& vault, bool folder, const QString& step)
{
    QProcess renamer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(killedRenameVariable), vault);
    environment.insert(QString::fromLatin1(killedRenameKindVariable), folder ? u"folder"_qs : u"note"_qs);
    if (!step.isEmpty())
        environment.insert(QString::fromLatin1(killedRenameStepVariable), step);
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    renamer.setProcessEnvironment(environment);
    renamer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    renamer.start(QCoreApplication::applicationFilePath(), {});
    return renamer.waitForFinished(120000) && renamer.exitStatus() == QProcess::CrashExit;
}

// A vault whose record has a problem: the renamed note at its new place, notes that
// link to its old name, and one that links to a note named "passwd".
struct DamagedVault {
    QTemporaryDir dir;
    QString vault;
    QString outside;
    QMap<QString, QByteArray> texts;
    DamagedVault()
    {
        // Two levels below the temporary folder: "../../etc/passwd" names no file.
        vault = canonical(dir.path()) + u"/vault"_qs;
        outside = canonical(dir.path()) + u"/outside"_qs;
        texts = {{u"Roadmap.md"_qs, "# Roadmap\n"},
                 {u"Links.md"_qs, "[[Plan]] and [[passwd]]\n"},
                 {u"Other.md"_qs, "[[Plan|p]]\n"}};
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            writeFile(vault + u'/' + it.key(), it.value());
        QDir().mkpath(outside);
        QFile::link(outside, vault + u"/etc"_qs);
    }
    bool untouched() const
    {
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (readFile(vault + u'/' + it.key()) != it.value())
                return false;
        }
        return true;
    }
};

} // namespace

class TestRenameRecovery : public QObject {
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
        VaultFileOperations::setNoteReadHookForTesting({});
        VaultFileOperations::setRenameStepHookForTesting({});
        drain();
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    void failedRewriteIsReportedOnceAndFinishedOnTheNextOpen_data()
    {
        QTest::addColumn<bool>("beforeReading");
        QTest::newRow("folder moved away before its notes are read") << true;
        QTest::newRow("folder moved away before its notes are written") << false;
    }
    void failedRewriteIsReportedOnceAndFinishedOnTheNextOpen()
    {
        QFETCH(bool, beforeReading);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeFile(vault + u"/Plan.md"_qs, "# Plan\n"));
        const int moving = 20;
        for (int i = 0; i < moving; ++i)
            QVERIFY(writeFile(vault + QStringLiteral("/A/Note %1.md").arg(i), "see [[Plan]] and [[Plan|the plan]]\n"));
        QVERIFY(writeFile(vault + u"/Z.md"_qs, "[[Plan]]\n"));
        QVERIFY(writeFile(vault + u"/Other.md"_qs, "nothing\n"));
        {
            WorkspaceViewModel model;
            QVERIFY(openIndexed(model, vault));
            QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
            // Another program moves the folder away in the middle of the rewrite.
            const QString trigger = beforeReading ? vault + u"/A/Note 0.md"_qs : vault + u"/Z.md"_qs;
            VaultFileOperations::setNoteReadHookForTesting([&](const QString& path) {
                if (path == trigger)
                    QDir().rename(vault + u"/A"_qs, vault + u"/B"_qs);
            });
            model.renameNote(*noteAt(model, u"Plan.md"_qs), u"Roadmap"_qs);
            QVERIFY(waitForRewrites(model));
            VaultFileOperations::setNoteReadHookForTesting({});

            // One message that names the first notes still linking the old name and
            // counts the others.
            QCOMPARE(failures.count(), 1);
            const QString message = failures.front().front().toString();
            QVERIFY2(message.contains(u"“\u2066\u2068Plan\u2069\u2069”"_qs) && message.contains(u"Note 0"_qs)
                         && message.contains(u"and %1 more"_qs.arg(moving - 3)),
                     qPrintable(message));
            QCOMPARE(model.errorMessage().value_or(QString()), message);
            QCOMPARE(readFile(vault + u"/Z.md"_qs), QByteArray("[[Roadmap]]\n"));
            QCOMPARE(readFile(vault + u"/B/Note 7.md"_qs), QByteArray("see [[Plan]] and [[Plan|the plan]]\n"));
            QCOMPARE(RenameJournal::entries(vault).size(), 1);
        }

        // The next open of the vault finishes the rename where the notes are now.
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        for (int i = 0; i < moving; ++i)
            QCOMPARE(readFile(vault + QStringLiteral("/B/Note %1.md").arg(i)),
                     QByteArray("see [[Roadmap]] and [[Roadmap|the plan]]\n"));
        QCOMPARE(readFile(vault + u"/Z.md"_qs), QByteArray("[[Roadmap]]\n"));
        QCOMPARE(readFile(vault + u"/Other.md"_qs), QByteArray("nothing\n"));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    void killedRenameIsFinishedOnTheNextOpen_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("note") << false;
        QTest::newRow("folder") << true;
    }
    void killedRenameIsFinishedOnTheNextOpen()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        const QString plan = folder ? u"/Projects/Plan.md"_qs : u"/Plan.md"_qs;
        QVERIFY(writeLinkedNote(vault, plan, "# Plan\n## Top\n", folder, linkingNotes));
        QVERIFY(writeFile(vault + u"/Unrelated.md"_qs, "[[Other]] Plan\n"));

        QVERIFY(killedRenamer(vault, folder, QString()));

        // Half done: the rename made, some notes rewritten, the others not.
        const QString renamed = folder ? u"/Work/Plan.md"_qs : u"/Roadmap.md"_qs;
        QVERIFY(QFileInfo::exists(vault + renamed));
        int rewritten = 0;
        for (int i = 0; i < linkingNotes; ++i)
            rewritten += readFile(vault + u'/' + linkingNote(i)) == linkingText(folder, true) ? 1 : 0;
        QVERIFY2(rewritten > 0 && rewritten < linkingNotes, qPrintable(QString::number(rewritten)));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.front().folder, folder);
        QCOMPARE(recorded.front().problem, RenameJournal::Problem::none);
        QVERIFY(!recorded.front().notes.isEmpty());
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        const QByteArray record = readFile(file);

        for (int round = 0; round < 2; ++round) {
            WorkspaceViewModel model;
            QVERIFY(openIndexed(model, vault));
            QVERIFY(waitForRewrites(model));
            QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
            for (int i = 0; i < linkingNotes; ++i)
                QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, true));
            QCOMPARE(readFile(vault + renamed), QByteArray("# Plan\n## Top\n"));
            QCOMPARE(readFile(vault + u"/Unrelated.md"_qs), QByteArray("[[Other]] Plan\n"));
            QVERIFY(RenameJournal::entries(vault).isEmpty());
            QVERIFY(!QFileInfo::exists(file));
            // Finishing the same record again changes nothing.
            QVERIFY(writeFile(file, record));
        }
        QVERIFY(RenameJournal::remove(vault, recorded.front().id));
    }

    // The record is written before the move: a kill just after it (the move not made)
    // or just after the move (no link rewritten yet) leaves a record that the next open
    // drops or finishes, so that every link opens a note; doing so twice changes nothing.
    void killedAroundTheMoveLeavesEveryLinkWorking_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("step");
        QTest::newRow("note, recorded, not moved") << false << u"recorded"_qs;
        QTest::newRow("note, moved") << false << u"moved"_qs;
        QTest::newRow("folder, recorded, not moved") << true << u"recorded"_qs;
        QTest::newRow("folder, moved") << true << u"moved"_qs;
    }
    void killedAroundTheMoveLeavesEveryLinkWorking()
    {
        QFETCH(bool, folder);
        QFETCH(QString, step);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        const QString plan = folder ? u"/Projects/Plan.md"_qs : u"/Plan.md"_qs;
        const QString renamed = folder ? u"/Work/Plan.md"_qs : u"/Roadmap.md"_qs;
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, plan, "# Plan\n## Top\n", folder, notes));

        QVERIFY(killedRenamer(vault, folder, step));

        // Killed with the record written and, at the second step, the move made; no
        // link rewritten either way.
        const bool moved = step == u"moved";
        QCOMPARE(QFileInfo::exists(vault + plan), !moved);
        QCOMPARE(QFileInfo::exists(vault + renamed), moved);
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, false));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.front().folder, folder);
        QCOMPARE(recorded.front().from, folder ? u"Projects"_qs : u"Plan.md"_qs);
        QCOMPARE(recorded.front().to, folder ? u"Work"_qs : u"Roadmap.md"_qs);
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        const QByteArray record = readFile(file);

        for (int round = 0; round < 2; ++round) {
            WorkspaceViewModel model;
            QVERIFY(openIndexed(model, vault));
            QVERIFY(waitForRewrites(model));
            QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
            // Not moved: dropped, every link as it was; moved: finished.
            QCOMPARE(QFileInfo::exists(vault + plan), !moved);
            QCOMPARE(readFile(vault + (moved ? renamed : plan)), QByteArray("# Plan\n## Top\n"));
            for (int i = 0; i < notes; ++i)
                QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, moved));
            QVERIFY(RenameJournal::entries(vault).isEmpty());
            QVERIFY(writeFile(file, record));
        }
        QVERIFY(RenameJournal::remove(vault, recorded.front().id));
    }

    // Killed after the rewritten text of a note changed places with the note and before
    // the text that came out was looked at, while another program had appended to the
    // note: the next open finishes the rename, and that program's text is kept beside
    // the note under a name the sweep of stale temporaries never takes, which the message
    // names; nothing is left under a temporary name.
    void killedBetweenTheExchangeAndThePutBackKeepsTheOtherText()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, notes));

        QVERIFY(killedRenamer(vault, false, u"exchanged"_qs));
        const QDir folder(vault + u"/L"_qs);
        const QStringList held = folder.entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden);
        QCOMPARE(held.size(), 1);
        QVERIFY2(held.front().endsWith(u".held"_qs), qPrintable(held.front()));
        QCOMPARE(readFile(folder.filePath(held.front())), linkingText(false, false) + theirLine);
        QCOMPARE(RenameJournal::entries(vault).size(), 1);
        // A start's sweep of stale temporaries leaves it.
        QCOMPARE(SafeFileOps::removeStaleTemporaries(folder.path()), 0);

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(folder.entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden).isEmpty());
        const QStringList kept = folder.entryList({u"*.kept-*.md"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(folder.filePath(kept.front())), linkingText(false, false) + theirLine);
        QCOMPARE(failures.count(), 1);
        // The names in it isolated, each in its own direction.
        const QString message = IsolatedText::plain(failures.front().front().toString());
        QVERIFY2(message.contains(kept.front()) && message.contains(kept.front().section(u".kept-"_qs, 0, 0)),
                 qPrintable(message));
        QCOMPARE(SafeFileOps::removeStaleTemporaries(folder.path()), 0);
        QVERIFY(QFileInfo::exists(folder.filePath(kept.front())));
    }

    // A file left under the name a note's rewrite would hold its new text under first
    // (its keeping beside failed, or a crash left it) stops no rewrite of that note: the
    // rewrite takes the next name of its key, every link is rewritten, and that file
    // stays as it is.
    void takenHeldNameDoesNotStopTheRewrite()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 3;
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, notes));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        const QByteArray stale = "a text an earlier run could not keep beside the note\n";
        QString staleFile;
        VaultFileOperations::setRenameStepHookForTesting([&](VaultFileOperations::RenameStep step) {
            const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
            if (step != VaultFileOperations::RenameStep::recorded || !staleFile.isEmpty() || recorded.size() != 1)
                return;
            const QString note = linkingNote(0);
            staleFile = vault + u"/L/"_qs
                + SafeFileOps::heldTemporaryNames(heldKey(recorded.front().id, note)).front();
            if (!writeFile(staleFile, stale))
                staleFile = u"<not written>"_qs;
        });
        model.renameNote(*noteAt(model, u"Plan.md"_qs), u"Roadmap"_qs);
        QVERIFY(waitForRewrites(model));
        QVERIFY(!staleFile.isEmpty());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QCOMPARE(readFile(staleFile), stale);
        QCOMPARE(QDir(vault + u"/L"_qs).entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(staleFile).fileName()});
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // Held files that a crash left under any of a note's held names are found at the
    // next open: one that holds the note's text from before or after the rewrite goes,
    // another program's text is kept beside the note and named.
    void heldFilesUnderEveryNameAreSettledAtTheNextOpen()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 2;
        QVERIFY(writeLinkedNote(vault, u"/Roadmap.md"_qs, "# Plan\n## Top\n", false, notes));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000002"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = u"Plan.md"_qs;
        entry.to = u"Roadmap.md"_qs;
        entry.name = u"Plan"_qs;
        QVERIFY(RenameJournal::add(vault, entry));
        const QString note = linkingNote(0);
        const QString before = MarkdownDocument::checksum(QString::fromUtf8(linkingText(false, false)));
        const QString after = MarkdownDocument::checksum(QString::fromUtf8(linkingText(false, true)));
        QVERIFY(RenameJournal::recordNotes(vault, entry.id, {{note, {before, after}}}));
        const QStringList names = SafeFileOps::heldTemporaryNames(heldKey(entry.id, note));
        const QByteArray theirs = linkingText(false, false) + theirLine;
        QVERIFY(writeFile(vault + u"/L/"_qs + names[3], theirs));
        QVERIFY(writeFile(vault + u"/L/"_qs + names.back(), linkingText(false, false)));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        const QDir folder(vault + u"/L"_qs);
        QVERIFY(folder.entryList({u".qm-*"_qs}, QDir::Files | QDir::Hidden).isEmpty());
        const QStringList kept = folder.entryList({u"*.kept-*.md"_qs}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(folder.filePath(kept.front())), theirs);
        QCOMPARE(failures.count(), 1);
        QVERIFY2(IsolatedText::plain(failures.front().front().toString()).contains(kept.front()),
                 qPrintable(failures.front().front().toString()));
    }

    // A record left for a move to a name that was taken (the move then goes to the next
    // free name): the note is still at its old place, and the note of the taken name is
    // another one; the next open drops the record and no link changes.
    void recordOfAMoveNotMadeIsDroppedWhenTheNameIsTaken()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeFile(vault + u"/Plan.md"_qs, "# Plan\n"));
        QVERIFY(writeFile(vault + u"/Roadmap.md"_qs, "# Roadmap\n"));
        QVERIFY(writeFile(vault + u"/Links.md"_qs, "[[Plan]] [[Roadmap]]\n"));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000001"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = u"Plan.md"_qs;
        entry.to = u"Roadmap.md"_qs;
        entry.name = u"Plan"_qs;
        QVERIFY(RenameJournal::add(vault, entry));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QCOMPARE(readFile(vault + u"/Links.md"_qs), QByteArray("[[Plan]] [[Roadmap]]\n"));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A rename to a taken name moves the note to the next free one: the record of the
    // first name tried gives way to the move made, and the links follow it.
    void renameToATakenNameRecordsTheMoveMade()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeFile(vault + u"/Plan.md"_qs, "# Plan\n"));
        QVERIFY(writeFile(vault + u"/Roadmap.md"_qs, "# Roadmap\n"));
        QVERIFY(writeFile(vault + u"/Links.md"_qs, "[[Plan]] [[Roadmap]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QList<RenameJournal::Entry> seen;
        VaultFileOperations::setRenameStepHookForTesting([&](VaultFileOperations::RenameStep step) {
            if (step == VaultFileOperations::RenameStep::recorded)
                seen.append(RenameJournal::entries(vault));
        });
        model.renameNote(*noteAt(model, u"Plan.md"_qs), u"Roadmap"_qs);
        QVERIFY(waitForRewrites(model));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).to, u"Roadmap.md"_qs);
        QCOMPARE(seen.at(1).to, u"Roadmap 2.md"_qs);
        QCOMPARE(seen.at(0).id, seen.at(1).id);
        QCOMPARE(readFile(vault + u"/Links.md"_qs), QByteArray("[[Roadmap 2]] [[Roadmap]]\n"));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A record that does not read or check finishes nothing by guess: not a link changes,
    // one message names the rename and the notes that may still link to the old name,
    // and the record goes.
    void unusableRecordFinishesNothing_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("told");
        const QStringList damaged{u"“\u2066\u2068Plan\u2069\u2069”"_qs, u"its record is damaged"_qs, u"Links"_qs, u"Other"_qs};
        QTest::newRow("last batch changed") << u"Plan.md"_qs << u"Roadmap.md"_qs << u"changed"_qs << damaged;
        QTest::newRow("not JSON") << u"Plan.md"_qs << u"Roadmap.md"_qs << u"garbage"_qs
                                  << QStringList{u"could not be finished"_qs, u"its record is damaged"_qs};
        const QStringList outside{u"“\u2066\u2068passwd\u2069\u2069”"_qs, u"outside the vault"_qs, u"Links"_qs, u"Other"_qs};
        QTest::newRow("source outside the vault") << u"../../etc/passwd"_qs << u"Roadmap.md"_qs << QString() << outside;
        QTest::newRow("absolute source") << u"/etc/passwd"_qs << u"Roadmap.md"_qs << QString() << outside;
        QTest::newRow("source through a link out of the vault")
            << u"etc/passwd"_qs << u"Roadmap.md"_qs << QString() << outside;
        QTest::newRow("target outside the vault")
            << u"Plan.md"_qs << u"../Roadmap.md"_qs << QString()
            << QStringList{u"“\u2066\u2068Plan\u2069\u2069”"_qs, u"outside the vault"_qs, u"Links"_qs, u"Other"_qs};
    }
    void unusableRecordFinishesNothing()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, damage);
        QFETCH(QStringList, told);
        DamagedVault box;
        const QString& vault = box.vault;
        QVERIFY(!QFileInfo::exists(vault + u"/../../etc/passwd"_qs));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000002"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = from;
        entry.to = to;
        entry.name = FileName::withoutExtension(FileName::lastComponent(from));
        QVERIFY(RenameJournal::add(vault, entry));
        QVERIFY(RenameJournal::recordNotes(
            vault, entry.id, {{u"Links.md"_qs, {checksum(box.texts[u"Links.md"_qs]), checksum("[[Roadmap]]\n")}}}));
        QVERIFY(RenameJournal::recordNotes(
            vault, entry.id, {{u"Other.md"_qs, {checksum(box.texts[u"Other.md"_qs]), checksum("[[Roadmap|p]]\n")}}}));
        const QString file = RenameJournal::recordFile(vault, entry.id);
        QByteArray record = readFile(file);
        if (damage == u"cut") {
            record.chop(7);
        } else if (damage == u"changed") {
            const qsizetype at = record.lastIndexOf("Other.md");
            QVERIFY(at > 0);
            record[at] = 'M';
        } else if (damage == u"garbage") {
            record = "not a record\n";
        }
        QVERIFY(writeFile(file, record));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QVERIFY(box.untouched());
        QCOMPARE(failures.count(), 1);
        const QString message = failures.front().front().toString();
        for (const QString& part : std::as_const(told))
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // A crash while a batch's line was appended to the record leaves that line cut short;
    // the batch's notes were not written yet. The line is left out and the rename
    // finished: every note links to the new name, and the record goes.
    void killedRenameWithItsRecordCutShortIsFinished_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("cut"); // bytes taken off the end of the record
        QTest::newRow("note, last line cut in its notes") << false << 40;
        QTest::newRow("note, last line without its line end") << false << 1;
        QTest::newRow("folder, last line cut in its notes") << true << 40;
    }
    void killedRenameWithItsRecordCutShortIsFinished()
    {
        QFETCH(bool, folder);
        QFETCH(int, cut);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        const QString plan = folder ? u"/Projects/Plan.md"_qs : u"/Plan.md"_qs;
        QVERIFY(writeLinkedNote(vault, plan, "# Plan\n## Top\n", folder, linkingNotes));
        QVERIFY(killedRenamer(vault, folder, QString()));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        QVERIFY(!recorded.front().notes.isEmpty());
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        QByteArray record = readFile(file);
        record.chop(cut);
        QVERIFY(writeFile(file, record));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QCOMPARE(failures.count(), 0);
        for (int i = 0; i < linkingNotes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(folder, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(!QFileInfo::exists(file));
    }

    // A record damaged in a way no cut-short append explains names or counts every note
    // that still links to the old name (those the killed rename had not rewritten, found
    // by going over the whole vault, not only those the record names), not those it had.
    void damagedRecordNamesTheNotesThatStillLinkToTheOldName_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("told");
        QTest::newRow("a byte of the last batch changed") << u"changed"_qs << u"its record is damaged"_qs;
        QTest::newRow("a note outside the vault, its line checking")
            << u"outside"_qs << u"outside the vault"_qs;
    }
    void damagedRecordNamesTheNotesThatStillLinkToTheOldName()
    {
        QFETCH(QString, damage);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, linkingNotes));
        QVERIFY(killedRenamer(vault, false, QString()));
        QStringList rewritten;
        QStringList still;
        for (int i = 0; i < linkingNotes; ++i) {
            const QString name = FileName::withoutExtension(FileName::lastComponent(linkingNote(i)));
            (readFile(vault + u'/' + linkingNote(i)) == linkingText(false, true) ? rewritten : still).append(name);
        }
        QVERIFY(rewritten.size() > 3 && still.size() > 3);
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        const QString file = RenameJournal::recordFile(vault, recorded.front().id);
        QByteArray record = readFile(file);
        if (damage == u"changed") {
            // A byte of the last batch changed, its line end kept.
            const qsizetype at = record.lastIndexOf("Note ");
            QVERIFY(at > record.lastIndexOf('\n', record.size() - 2));
            record[at] = 'M';
        } else {
            // A line that checks, naming a note above the vault.
            const QByteArray json = "{\"notes\":{\"../Elsewhere.md\":[\"" + checksum("a").toLatin1() + "\",\""
                + checksum("b").toLatin1() + "\"]}}";
            record += QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex() + ' ' + json + '\n';
        }
        QVERIFY(writeFile(file, record));
        QCOMPARE(RenameJournal::entries(vault).front().problem,
                 damage == u"changed" ? RenameJournal::Problem::unreadable : RenameJournal::Problem::outside);

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QCOMPARE(failures.count(), 1);
        const QString message = failures.front().front().toString();
        QVERIFY2(message.contains(u"“\u2066\u2068Plan\u2069\u2069”"_qs) && message.contains(told)
                     && message.contains(u"and %1 more"_qs.arg(still.size() - 3)),
                 qPrintable(message));
        for (const QString& name : std::as_const(rewritten))
            QVERIFY2(!message.contains(name), qPrintable(message));
        QCOMPARE(
            std::count_if(still.cbegin(), still.cend(), [&](const QString& name) { return message.contains(name); }),
            3);
        // Nothing was finished from it, and it is gone.
        for (int i = 0; i < linkingNotes; ++i) {
            const QString name = FileName::withoutExtension(FileName::lastComponent(linkingNote(i)));
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, rewritten.contains(name)));
        }
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }

    // The renames an earlier version kept in the settings are finished once, as their
    // records are, and the settings no longer hold them; a stored value that does not
    // read is reported and goes, and no link changes by guess.
    void renamesKeptInTheSettingsAreTakenOver_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("finished");
        QTest::newRow("stored rename") << QByteArray() << true;
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << false;
        QTest::newRow("rename without its paths") << QByteArray("[{\"id\":\"x\",\"name\":\"Plan\"}]") << false;
    }
    void renamesKeptInTheSettingsAreTakenOver()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, finished);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, u"/Plan.md"_qs, "# Plan\n## Top\n", false, notes));
        QVERIFY(killedRenamer(vault, false, u"moved"_qs));
        const QList<RenameJournal::Entry> recorded = RenameJournal::entries(vault);
        QCOMPARE(recorded.size(), 1);
        const RenameJournal::Entry& entry = recorded.front();
        if (stored.isEmpty()) {
            // As earlier versions wrote it.
            stored = QJsonDocument(QJsonArray{QJsonObject{{u"id"_qs, entry.id},
                                                          {u"process"_qs, double(entry.processId)},
                                                          {u"kind"_qs, u"note"_qs},
                                                          {u"from"_qs, entry.from},
                                                          {u"to"_qs, entry.to},
                                                          {u"name"_qs, entry.name},
                                                          {u"notes"_qs, QJsonObject()}}})
                         .toJson(QJsonDocument::Compact);
        }
        QVERIFY(RenameJournal::remove(vault, entry.id));
        const QString key = RenameJournal::keyPrefix + vault;
        QVERIFY(KeyValueStore::shared().setData(key, stored));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, finished));
        QCOMPARE(failures.count(), finished ? 0 : 1);
        if (!finished)
            QVERIFY2(failures.front().front().toString().contains(u"its record is damaged"_qs),
                     qPrintable(failures.front().front().toString()));
        QVERIFY(!KeyValueStore::shared().contains(key));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
        QVERIFY(QDir(RenameJournal::folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A rename whose record cannot be written (the state folder is a file) is rewritten
    // all the same, and the user is told that a stop midway would not be finished: in a
    // vault that lists its notes and in a lazy one, whose notes are found by a scan.
    void renameThatCannotBeRecordedIsToldAndRewritten_data()
    {
        QTest::addColumn<bool>("lazy");
        QTest::addColumn<bool>("folder");
        QTest::newRow("indexed, note") << false << false;
        QTest::newRow("indexed, folder") << false << true;
        QTest::newRow("lazy, note") << true << false;
        QTest::newRow("lazy, folder") << true << true;
    }
    void renameThatCannotBeRecordedIsToldAndRewritten()
    {
        QFETCH(bool, lazy);
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString vault = canonical(dir.path()) + u"/vault"_qs;
        QVERIFY(writeFile(vault + u"/Projects/Plan.md"_qs, "# Plan\n"));
        QVERIFY(writeFile(vault + u"/Linking.md"_qs, "[[Plan]] [[Projects/Plan|x]]\n"));
        QVERIFY(writeFile(dir.filePath(u"state"_qs), "a file, not a folder\n"));
        const StateFolder state(dir.filePath(u"state"_qs));

        WorkspaceViewModel model;
        QSignalSpy failures(&model.vaultFileOperations(), &VaultFileOperations::failed);
        if (lazy) {
            model.openVault(vault, VaultEnumerationMode::lazyTree);
            drain();
            QVERIFY(model.vaultNotes().isEmpty());
        } else {
            QVERIFY(openIndexed(model, vault));
        }
        if (folder) {
            model.renameFolder(u"Projects"_qs, u"Work"_qs);
        } else {
            const VaultNoteRef plan{u"path:Projects/Plan.md"_qs, u"Plan"_qs, u"Projects/Plan.md"_qs,
                                    vault + u"/Projects/Plan.md"_qs};
            model.renameNote(plan, u"Roadmap"_qs);
        }
        QVERIFY(waitForRewrites(model));
        QCOMPARE(readFile(vault + u"/Linking.md"_qs),
                 folder ? QByteArray("[[Plan]] [[Work/Plan|x]]\n")
                        : QByteArray("[[Roadmap]] [[Projects/Roadmap|x]]\n"));
        QCOMPARE(failures.count(), 1);
        const QString message = failures.front().front().toString();
        QVERIFY2(
            message.contains(folder ? u"“\u2066\u2068Projects\u2069\u2069”"_qs : u"“\u2066\u2068Plan\u2069\u2069”"_qs)
                && message.contains(u"could not be recorded"_qs),
            qPrintable(message));
        QVERIFY(!QFileInfo(dir.filePath(u"state"_qs)).isDir());
    }

    // A window closed while the renames of its vault are finished does not wait for the
    // scan of the vault: the finishing stops, writes nothing more, and leaves the record
    // to the next open, which finishes the rename.
    void closingDuringTheFinishingDoesNotWaitForIt()
    {
        QTemporaryDir dir;
        const QString vault = canonical(dir.path());
        constexpr int notes = 5;
        QVERIFY(writeLinkedNote(vault, u"/Roadmap.md"_qs, "# Roadmap\n", false, notes));
        RenameJournal::Entry entry;
        entry.id = u"0D5C2A7E-0000-4000-8000-000000000003"_qs;
        entry.processId = 1'999'999'999; // no running program
        entry.from = u"Plan.md"_qs;
        entry.to = u"Roadmap.md"_qs;
        entry.name = u"Plan"_qs;
        QVERIFY(RenameJournal::add(vault, entry));

        {
            ScanHold hold;
            auto model = std::make_unique<WorkspaceViewModel>();
            model->openVault(vault, VaultEnumerationMode::indexedVault);
            QVERIFY(hold.waitUntilEntered());
            QVERIFY(RenameJournal::isRunning(entry.id));
            // The close returns while the scan is held; the hold is let go only after it.
            model.reset();
            hold.release();
            QThreadPool::globalInstance()->waitForDone();
            QVERIFY(!hold.releasedByWatchdog());
        }
        drain();
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, false));
        QVERIFY(!RenameJournal::isRunning(entry.id));
        QCOMPARE(RenameJournal::entries(vault).size(), 1);

        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));
        QVERIFY(waitForRewrites(model));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        for (int i = 0; i < notes; ++i)
            QCOMPARE(readFile(vault + u'/' + linkingNote(i)), linkingText(false, true));
        QVERIFY(RenameJournal::entries(vault).isEmpty());
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (const QString vault = qEnvironmentVariable(killedRenameVariable); !vault.isEmpty())
        return renameAndGetKilled(vault, qEnvironmentVariable(killedRenameKindVariable) == u"folder",
                                  qEnvironmentVariable(killedRenameStepVariable));
    TestRenameRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_renamerecovery.moc"
