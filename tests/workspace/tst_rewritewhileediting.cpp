// Links rewritten in the background after a rename, while the notes they are in change:
// saved from the window, written by another program, opened and typed into.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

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

namespace tst_rewritewhileediting {

namespace {

using TestFiles::drain;
using TestFiles::writeFile;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The checksum a document holds of the file it is in step with.
QString checksumOfFile(const QString& path)
{
    return MarkdownDocument::checksum(QString::fromUtf8(readFile(path)));
}

std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

std::optional<VaultNoteRef> noteOfFile(const WorkspaceViewModel& model, const QString& file)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (QFileInfo(note.absolutePath).canonicalFilePath() == file)
            return note;
    }
    return std::nullopt;
}

std::optional<WorkspaceTab> tabOfFile(const WorkspaceViewModel& model, const QString& file)
{
    for (const WorkspaceTab& tab : model.openTabs()) {
        if (tab.noteRef() && QFileInfo(tab.noteRef()->absolutePath).canonicalFilePath() == file)
            return tab;
    }
    return std::nullopt;
}

bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.indexBuildProgress() && !model.indexBuildCancelToken();
}

// Runs `meanwhile` once on the main thread, from the thread that rewrites links in the
// background, just before the first note read there for which `when` holds; the
// rewrite waits for it. Notes are read a batch at a time before any of them is written,
// so a note read before that moment is not written yet, unless a batch ended between.
class Meanwhile {
public:
    Meanwhile(QObject* context, std::function<bool(const QString& path)> when, std::function<void()> meanwhile)
    {
        VaultFileOperations::setNoteReadHookForTesting(
            [this, context, when = std::move(when), meanwhile = std::move(meanwhile)](const QString& path) {
                if (QThread::currentThread() == context->thread())
                    return;
                {
                    const QMutexLocker locker(&m_lock);
                    if (m_ran || !when(path))
                        return;
                    m_ran = true;
                }
                QSemaphore done;
                QMetaObject::invokeMethod(
                    context,
                    [&] {
                        meanwhile();
                        done.release();
                    },
                    Qt::QueuedConnection);
                const bool finished = done.tryAcquire(1, 20000);
                const QMutexLocker locker(&m_lock);
                m_finished = finished;
            });
    }
    ~Meanwhile() { VaultFileOperations::setNoteReadHookForTesting({}); }
    bool ran() const
    {
        const QMutexLocker locker(&m_lock);
        return m_ran && m_finished;
    }

private:
    mutable QMutex m_lock;
    bool m_ran = false;
    bool m_finished = false;
};

// A vault in which three notes link to "Target", which is renamed to "Renamed".
struct LinkingVault {
    QTemporaryDir root;
    QString vault;

    LinkingVault() { vault = QFileInfo(root.path()).canonicalFilePath() + QStringLiteral("/vault"); }
    QString inVault(const QString& relativePath) const { return vault + u'/' + relativePath; }
    bool write()
    {
        if (!writeFile(inVault(u"Target.md"_qs), "# Target\n"))
            return false;
        for (const QString& name : {u"Linking A"_qs, u"Linking B"_qs, u"Linking C"_qs}) {
            if (!writeFile(inVault(name + u".md"_qs), (u"# "_qs + name + u"\nSee [[Target]].\n"_qs).toUtf8()))
                return false;
        }
        return true;
    }
};

// The first linking note read in the background, and a later read of another note: the
// moment the first has been read and not yet written.
struct FirstLinkingRead {
    QString note;
    bool operator()(const QString& path)
    {
        if (note.isEmpty()) {
            if (QFileInfo(path).fileName().startsWith(u"Linking"_qs))
                note = path;
            return false;
        }
        return path != note;
    }
};

QByteArray withNewLink(QByteArray text)
{
    return text.replace("[[Target]]", "[[Renamed]]");
}

enum class Change { byAnotherProgram, byTheWindowsSave };

// Holds every save's file write until the test lets it go (or the holder goes).
class HeldSaves {
public:
    HeldSaves()
    {
        DocumentWriteJob::setWriteHookForTesting([this](const QString&) {
            m_held = true;
            m_release.acquire();
        });
    }
    ~HeldSaves()
    {
        m_release.release(100);
        DocumentWriteJob::setWriteHookForTesting({});
    }
    bool held() const { return m_held; }
    void release() { m_release.release(100); }

private:
    QSemaphore m_release;
    std::atomic<bool> m_held{false};
};

bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

class TestRewriteWhileEditing : public QObject {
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
        SafeFileOps::setHeldReplaceHookForTesting({});
        drain();
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    // A note that changes between the moment its links are read and the moment they
    // would be written is never written over: it is read again and rewritten from its
    // new text, or left as it is when that holds no link to rewrite.
    void noteChangedAfterItWasReadIsRewrittenFromItsNewText_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("written by another program")
            << Change::byAnotherProgram << QByteArray("Changed elsewhere, [[Target]] and [[Target|alias]].\n")
            << QByteArray("Changed elsewhere, [[Renamed]] and [[Renamed|alias]].\n");
        QTest::newRow("its link removed by another program")
            << Change::byAnotherProgram << QByteArray("No link left.\n") << QByteArray("No link left.\n");
        QTest::newRow("saved from the window, its tab closed")
            << Change::byTheWindowsSave << QByteArray("Typed meanwhile.\nSee [[Target]].\n")
            << QByteArray("Typed meanwhile.\nSee [[Renamed]].\n");
    }
    void noteChangedAfterItWasReadIsRewrittenFromItsNewText()
    {
        QFETCH(Change, change);
        QFETCH(QByteArray, changed);
        QFETCH(QByteArray, expected);
        LinkingVault box;
        QVERIFY(box.write());
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));

        FirstLinkingRead first;
        bool wroteChange = false;
        Meanwhile meanwhile(&model, std::ref(first), [&] {
            if (change == Change::byAnotherProgram) {
                wroteChange = writeFile(first.note, changed);
                return;
            }
            const std::optional<VaultNoteRef> note = noteOfFile(model, first.note);
            if (!note)
                return;
            model.openNote(*note, true);
            model.updateContent(QString::fromUtf8(changed));
            model.saveDocument();
            wroteChange = readFile(first.note) == changed && !model.document()->isModified();
            if (const std::optional<WorkspaceTab> tab = tabOfFile(model, first.note))
                model.closeTab(*tab, true);
        });
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();

        QVERIFY(meanwhile.ran());
        QVERIFY(wroteChange);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(first.note), expected);
        QVERIFY(!tabOfFile(model, first.note));
        // The other notes got their new links as usual.
        for (const QString& name : {u"Linking A"_qs, u"Linking B"_qs, u"Linking C"_qs}) {
            const QString path = box.inVault(name + u".md"_qs);
            if (path != first.note)
                QCOMPARE(readFile(path), (u"# "_qs + name + u"\nSee [[Renamed]].\n"_qs).toUtf8());
        }
    }

    // A linking note opened while its links are rewritten in the background and typed
    // into: the file ends with the typed text (as far as it was saved) and the new link,
    // the document with all of its text and the new link, and the document's idea of its
    // file is the file's real bytes, so that it is modified exactly when it holds more
    // than the file and its next save is no conflict. Nothing is lost with its tab.
    void noteOpenedAndTypedIntoWhileLinksAreRewritten_data()
    {
        QTest::addColumn<QString>("saved"); // empty: not saved
        QTest::addColumn<QString>("unsaved"); // empty: nothing typed after the save
        QTest::newRow("typed and saved") << u"Typed and saved.\nSee [[Target]] here.\n"_qs << QString();
        QTest::newRow("typed, saved, typed on")
            << u"Typed and saved.\nSee [[Target]] here.\n"_qs << u"Typed and saved.\nSee [[Target]] here.\nMore.\n"_qs;
        QTest::newRow("typed, not saved") << QString() << u"Not saved.\nSee [[Target]] here.\n"_qs;
    }
    void noteOpenedAndTypedIntoWhileLinksAreRewritten()
    {
        QFETCH(QString, saved);
        QFETCH(QString, unsaved);
        LinkingVault box;
        QVERIFY(box.write());
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));

        FirstLinkingRead first;
        QByteArray original;
        Meanwhile meanwhile(&model, std::ref(first), [&] {
            const std::optional<VaultNoteRef> note = noteOfFile(model, first.note);
            if (!note)
                return;
            original = readFile(first.note);
            model.openNote(*note, true);
            if (!saved.isEmpty()) {
                model.updateContent(saved);
                model.saveDocument();
            }
            if (!unsaved.isEmpty())
                model.updateContent(unsaved);
        });
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();

        QVERIFY(meanwhile.ran());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const std::optional<WorkspaceTab> tab = tabOfFile(model, first.note);
        QVERIFY(tab);
        const std::shared_ptr<MarkdownDocument> document = tab->document();
        const QByteArray inFile = withNewLink(saved.isEmpty() ? original : saved.toUtf8());
        QCOMPARE(readFile(first.note), inFile);
        QCOMPARE(document->content().toUtf8(), withNewLink(unsaved.isEmpty() ? saved.toUtf8() : unsaved.toUtf8()));
        QCOMPARE(document->isModified(), !unsaved.isEmpty());
        QCOMPARE(document->lastKnownDiskChecksum(), std::optional<QString>(checksumOfFile(first.note)));

        // The next save writes what the document holds, without a conflict; closing the
        // tab then loses nothing.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const QByteArray all = withNewLink(unsaved.isEmpty() ? saved.toUtf8() : unsaved.toUtf8());
        QCOMPARE(readFile(first.note), all);
        QVERIFY(!document->isModified());
        model.closeTab(*tabOfFile(model, first.note), true);
        drain();
        QCOMPARE(readFile(first.note), all);
    }

    // A linking note opened while its links are rewritten, typed into and saved in the
    // background, whose save still writes when the rest of the rewrite is done: the note
    // is rewritten after the save has ended. Its file then holds what was saved with the
    // new link, the document (typed on, or closed) its text with the new link, in step
    // with the file; no save meets a conflict, and the record goes.
    void noteWithASaveUnderWayIsRewrittenAfterTheSave_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("typed on while it is saved") << false;
        QTest::newRow("closed unsaved while it is saved") << true;
    }
    void noteWithASaveUnderWayIsRewrittenAfterTheSave()
    {
        QFETCH(bool, closed);
        LinkingVault box;
        QVERIFY(box.write());
        WorkspaceViewModel model;
        model.documentSession().setBackgroundSaveLength(0);
        QVERIFY(openIndexed(model, box.vault));

        HeldSaves saves;
        FirstLinkingRead first;
        const QString saved = u"Saved in the background.\nSee [[Target]] here.\n"_qs;
        const QString typedOn = saved + u"Typed on.\n"_qs;
        Meanwhile meanwhile(&model, std::ref(first), [&] {
            const std::optional<VaultNoteRef> note = noteOfFile(model, first.note);
            if (!note)
                return;
            model.openNote(*note, true);
            model.updateContent(saved);
            model.saveDocumentInBackground(std::nullopt, false, {});
            // The save writes (and is held there) before the tab goes.
            if (!waitFor([&] { return saves.held(); }))
                return;
            if (closed)
                model.closeTab(*tabOfFile(model, first.note), true);
            else
                model.updateContent(typedOn);
        });
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        // The other notes are rewritten while the save is held.
        QVERIFY(waitFor([&] {
            if (!meanwhile.ran())
                return false;
            for (const QString& name : {u"Linking A"_qs, u"Linking B"_qs, u"Linking C"_qs}) {
                const QString path = box.inVault(name + u".md"_qs);
                if (path != first.note && !readFile(path).contains("[[Renamed]]"))
                    return false;
            }
            return true;
        }));
        // Long enough for a rewrite that did not wait for the save to end.
        QTest::qWait(200);
        QVERIFY(saves.held());
        QVERIFY(model.vaultFileOperations().isRewritingLinks());
        saves.release();
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();

        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(first.note), withNewLink(saved.toUtf8()));
        QVERIFY(RenameJournal::entries(box.vault).isEmpty());
        const std::optional<WorkspaceTab> tab = tabOfFile(model, first.note);
        QCOMPARE(tab.has_value(), !closed);
        if (closed)
            return;
        const std::shared_ptr<MarkdownDocument> document = tab->document();
        QCOMPARE(document->content().toUtf8(), withNewLink(typedOn.toUtf8()));
        QVERIFY(document->isModified());
        QCOMPARE(document->lastKnownDiskChecksum(), std::optional<QString>(checksumOfFile(first.note)));
        model.selectTab(*tab);
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(first.note), withNewLink(typedOn.toUtf8()));
    }

    // A linking note open when the rename is made is rewritten on a pool thread; typed
    // into and saved meanwhile, its save waits for the rewrite and then writes the typed
    // text with the new links: no question about a change on disk, no old link written
    // over the new one, and the document in step with its file. What is typed after the
    // save was asked for is not in the file (and keeps the document modified).
    void noteOpenWhenRenamedSavedWhileItsLinksAreRewritten_data()
    {
        QTest::addColumn<bool>("inBackground");
        QTest::addColumn<bool>("longText"); // saved on a pool thread, not at once
        QTest::addColumn<QString>("typedOn"); // typed after the save was asked for
        QTest::newRow("saved in the background") << true << false << QString();
        QTest::newRow("a long text saved in the background") << true << true << QString();
        QTest::newRow("saved at once (closing, quitting)") << false << false << QString();
        QTest::newRow("saved in the background, typed on meanwhile")
            << true << false << u"Typed on after the save, see [[Target]].\n"_qs;
        QTest::newRow("a long text saved in the background, typed on meanwhile")
            << true << true << u"Typed on after the save, see [[Target]].\n"_qs;
    }
    void noteOpenWhenRenamedSavedWhileItsLinksAreRewritten()
    {
        QFETCH(bool, inBackground);
        QFETCH(bool, longText);
        QFETCH(QString, typedOn);
        LinkingVault box;
        QVERIFY(box.write());
        WorkspaceViewModel model;
        if (longText)
            model.documentSession().setBackgroundSaveLength(0);
        QVERIFY(openIndexed(model, box.vault));
        const QString file = box.inVault(u"Linking A.md"_qs);
        model.openNote(*noteOfFile(model, file), true);
        QTRY_VERIFY_WITH_TIMEOUT(model.document() && model.document()->fileURL() == file, 20000);

        const QString typed = u"Typed while renamed.\nSee [[Target]] and [[Target|it]].\n"_qs;
        bool heldWhileRewritten = false;
        std::optional<bool> saved;
        Meanwhile meanwhile(
            &model, [&file](const QString& path) { return path == file; },
            [&] {
                model.updateContent(typed);
                if (!inBackground) {
                    // After the read has gone on: a save at once waits for the rewrite
                    // here, on the window's thread.
                    QTimer::singleShot(0, &model, [&] {
                        model.saveDocument();
                        saved = !model.document()->isModified();
                    });
                    return;
                }
                model.saveDocumentInBackground(std::nullopt, false, [&](bool ok) { saved = ok; });
                // The note's file is read and not yet written: the save waits.
                heldWhileRewritten = !saved && !model.isSaving();
                // What is typed meanwhile is not in the file the save writes.
                if (!typedOn.isEmpty())
                    model.updateContent(typed + typedOn);
            });
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();

        QVERIFY(meanwhile.ran());
        QVERIFY(*saved);
        if (inBackground)
            QVERIFY(heldWhileRewritten);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(!model.externalChangeConflict());
        const QByteArray expected = typed.toUtf8().replace("[[Target", "[[Renamed");
        QCOMPARE(readFile(file), expected);
        const std::shared_ptr<MarkdownDocument> document = tabOfFile(model, file)->document();
        QCOMPARE(document->content().toUtf8(), (typed + typedOn).toUtf8().replace("[[Target", "[[Renamed"));
        QCOMPARE(document->isModified(), !typedOn.isEmpty());
        QCOMPARE(document->lastKnownDiskChecksum(), std::optional<QString>(checksumOfFile(file)));
        if (!typedOn.isEmpty()) {
            // The next save writes the rest, with the new links; no conflict.
            model.saveDocument();
            QVERIFY(!model.externalChangeConflict());
            QCOMPARE(readFile(file), document->content().toUtf8());
            QVERIFY(!document->isModified());
        }
        QVERIFY(RenameJournal::entries(box.vault).isEmpty());
        for (const QString& name : {u"Linking B"_qs, u"Linking C"_qs})
            QCOMPARE(readFile(box.inVault(name + u".md"_qs)), (u"# "_qs + name + u"\nSee [[Renamed]].\n"_qs).toUtf8());
    }

    // A note read for a tab before the rewrite replaced it, and shown only after: the
    // document takes the new links as it is shown, in step with its file, so that typing
    // and saving it at once meets no conflict and writes the new links.
    void noteReadBeforeItWasRewrittenTakesTheNewLinksWhenShown()
    {
        LinkingVault box;
        QVERIFY(box.write());
        WorkspaceViewModel model;
        model.documentLoads().setBackgroundBytes(0);
        QVERIFY(openIndexed(model, box.vault));

        std::atomic<bool> readStarted{false};
        model.documentLoads().setBeforeReadForTesting([&] { readStarted = true; });
        QMutex lock;
        QString replaced;
        QSemaphore shown;
        SafeFileOps::setHeldReplaceHookForTesting([&](SafeFileOps::HeldReplaceStep step, const QString& path) {
            if (QThread::currentThread() == model.thread() || !QFileInfo(path).fileName().startsWith(u"Linking"_qs))
                return;
            {
                const QMutexLocker locker(&lock);
                if (step == SafeFileOps::HeldReplaceStep::placed) {
                    if (path == replaced)
                        shown.release();
                    return;
                }
                if (!replaced.isEmpty())
                    return;
                replaced = path;
            }
            // The window reads the note for a tab on a pool thread, and holds still until
            // the note is replaced.
            QMetaObject::invokeMethod(
                &model,
                [&, path] {
                    model.openNote(*noteOfFile(model, path), true);
                    shown.acquire();
                },
                Qt::QueuedConnection);
            QDeadlineTimer deadline(10000);
            while (!readStarted && !deadline.hasExpired())
                QThread::msleep(1);
            QThread::msleep(50);
        });
        model.renameNote(*noteAt(model, u"Target.md"_qs), u"Renamed"_qs);
        QString note;
        QVERIFY(waitFor([&] {
            const QMutexLocker locker(&lock);
            note = replaced;
            return !note.isEmpty() && tabOfFile(model, note).has_value();
        }));
        SafeFileOps::setHeldReplaceHookForTesting({});
        const std::shared_ptr<MarkdownDocument> document = tabOfFile(model, note)->document();
        const QByteArray rewritten = readFile(note);
        QVERIFY(rewritten.contains("[[Renamed]]"));
        QCOMPARE(document->content().toUtf8(), rewritten);
        QVERIFY(!document->isModified());
        QCOMPARE(document->lastKnownDiskChecksum(), std::optional<QString>(checksumOfFile(note)));
        model.selectTab(*tabOfFile(model, note));
        const QString typed = document->content() + u"Typed.\n"_qs;
        model.updateContent(typed);
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(note), typed.toUtf8());

        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(note), typed.toUtf8());
        QCOMPARE(document->content(), typed);
        QVERIFY(RenameJournal::entries(box.vault).isEmpty());
    }

    // A window that closes while the rewrite runs still ends it: a note it left to its
    // document gets its new links in the file.
    void windowClosedWhileANoteWaitsForItsDocument()
    {
        LinkingVault box;
        QVERIFY(box.write());
        auto model = std::make_unique<WorkspaceViewModel>();
        QVERIFY(openIndexed(*model, box.vault));

        FirstLinkingRead first;
        const QString typed = u"Typed and saved.\nSee [[Target]] here.\n"_qs;
        Meanwhile meanwhile(model.get(), std::ref(first), [&] {
            model->openNote(*noteOfFile(*model, first.note), true);
            model->updateContent(typed);
            model->saveDocument();
            // Closed before the rewrite is heard of here.
            QTimer::singleShot(0, [&] { model.reset(); });
        });
        model->renameNote(*noteAt(*model, u"Target.md"_qs), u"Renamed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!model, 20000);
        drain();

        QVERIFY(meanwhile.ran());
        QCOMPARE(readFile(first.note), withNewLink(typed.toUtf8()));
        for (const QString& name : {u"Linking A"_qs, u"Linking B"_qs, u"Linking C"_qs}) {
            const QString path = box.inVault(name + u".md"_qs);
            if (path != first.note)
                QCOMPARE(readFile(path), (u"# "_qs + name + u"\nSee [[Renamed]].\n"_qs).toUtf8());
        }
    }

    // A note opened after its links were rewritten holds the new links already: when the
    // rewrite ends they are not rewritten a second time, which would turn a link that now
    // names the renamed note to the note it named before. The translated vault's
    // fr/Other links to fr/Draft, renamed to "Settings", while "[[Settings]]" of that
    // folder named ca/Settings until then.
    void noteOpenedAfterItWasRewrittenIsNotRewrittenAgain_data()
    {
        QTest::addColumn<QString>("typed"); // empty: only opened
        QTest::newRow("opened") << QString();
        QTest::newRow("opened, typed and saved") << u"[[Settings]] [[Settings#Fin]]\nTyped.\n"_qs;
    }
    void noteOpenedAfterItWasRewrittenIsNotRewrittenAgain()
    {
        QFETCH(QString, typed);
        QTemporaryDir root;
        const QString vault = QFileInfo(root.path()).canonicalFilePath() + u"/vault"_qs;
        QVERIFY(writeFile(vault + u"/ca/Settings.md"_qs, "# Ajustos\n"));
        QVERIFY(writeFile(vault + u"/de/Settings.md"_qs, "# Einstellungen\n"));
        QVERIFY(writeFile(vault + u"/fr/Page.md"_qs, "Voir [[Settings]].\n"));
        QVERIFY(writeFile(vault + u"/fr/Draft.md"_qs, "# Brouillon\n"));
        const QString other = vault + u"/fr/Other.md"_qs;
        QVERIFY(writeFile(other, "[[Draft]] [[Draft#Fin]]\n"));
        // More linking notes than are read before the first of them are written.
        for (int i = 0; i < 150; ++i)
            QVERIFY(writeFile(vault + QStringLiteral("/zz/Filler %1.md").arg(i, 3, 10, QChar(u'0')), "[[fr/Draft]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault));

        const QByteArray rewritten("[[Settings]] [[Settings#Fin]]\n");
        bool openedRewritten = false;
        Meanwhile meanwhile(
            &model, [&](const QString&) { return readFile(other) == rewritten; },
            [&] {
                model.openNote(*noteAt(model, u"fr/Other.md"_qs), true);
                openedRewritten = model.document()->content().toUtf8() == rewritten;
                if (!typed.isEmpty()) {
                    model.updateContent(typed);
                    model.saveDocument();
                }
            });
        model.renameNote(*noteAt(model, u"fr/Draft.md"_qs), u"Settings"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();

        QVERIFY(meanwhile.ran());
        QVERIFY(openedRewritten);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const QByteArray expected = typed.isEmpty() ? rewritten : typed.toUtf8();
        QCOMPARE(readFile(other), expected);
        QCOMPARE(readFile(vault + u"/fr/Page.md"_qs), QByteArray("Voir [[ca/Settings]].\n"));
        const std::optional<WorkspaceTab> tab = tabOfFile(model, other);
        QVERIFY(tab);
        QCOMPARE(tab->document()->content().toUtf8(), expected);
        QVERIFY(!tab->document()->isModified());
        QCOMPARE(tab->document()->lastKnownDiskChecksum(), std::optional<QString>(checksumOfFile(other)));
    }
};

QUILLMERE_TEST_MAIN(TestRewriteWhileEditing)
} // namespace tst_rewritewhileediting
#include "tst_rewritewhileediting.moc"
