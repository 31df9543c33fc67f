/*
 * Checks how CloudSyncManager records a conflict between a local document and the server's
 * version, and what each way of resolving it does to the document, the record and the next upload.
 * The Fixture replaces the upload with a function that answers from a list, so no server takes
 * part. A conflict is either handed straight to recordUploadResult or comes back from an upload
 * the manager starts. The merge text is tested on SyncConflictViewModel alone. Uploads need the
 * shared PlatformConnection to be online, which the Fixture sets up first.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "cloud/cloudsyncmanager.h"
#include "cloud/syncconflictviewmodel.h"
#include "documents/markdowndocument.h"
#include "interfacelanguage.h"
#include "platform/platformconnection.h"
#include "platform/platformfutures.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_syncconflicts {

using namespace Qt::StringLiterals;

namespace {

// A fixed moment, so no document here depends on the clock.
constexpr Timestamp loadedAt = Timestamp::fromSecondsSinceReference(1000);

// Timestamp and checksum are passed on as they stand, so the checksum need not belong to the text.
const CloudDocument serverVersion{u"remote-1"_s, u"Plan"_s, u"server text\n"_s, u"2026-03-01T10:00:00.123Z"_s,
                                  u"abcdef0123456789"_s};

// Passing no value stands for a conflict reported without the server's document.
SyncResult conflictResult(std::optional<CloudDocument> server = serverVersion)
{
    SyncResult result;
    result.conflict = true;
    result.serverVersion = std::move(server);
    return result;
}

SyncResult syncedResult()
{
    SyncResult result;
    result.synced = true;
    result.remoteId = u"remote-1"_s;
    result.serverTimestamp = u"2026-03-01T10:00:01Z"_s;
    return result;
}

// A manager whose uploads are answered from a list, each keeping the text it sent.
struct Fixture {
    CloudSyncManager manager;
    // The texts in the order they were sent; an attempt made offline leaves no entry.
    QStringList uploaded;
    // Taken from the front, one per upload. With the list empty an upload succeeds; an entry
    // without a value means offline; a failed upload is an entry that holds an error.
    QList<std::optional<PlatformResult<SyncResult>>> answers;

    // The connection is shared by the whole process, so each fixture sets its state anew.
    Fixture()
    {
        // An account that is online: uploads start.
        PlatformConnection::shared().setUser(TessaramindUser{});
        PlatformConnection::shared().setConnectionState(PlatformConnectionState::connected());
        manager.setUpload(
            [this](const MarkdownDocument& document) -> std::optional<QFuture<PlatformResult<SyncResult>>> {
                // The answer is taken before anything is recorded, so an offline attempt uses up
                // its entry without adding to the uploaded texts.
                const auto answer =
                    answers.isEmpty() ? std::optional<PlatformResult<SyncResult>>(syncedResult()) : answers.takeFirst();
                if (!answer)
                    return std::nullopt; // offline
                uploaded << document.content();
                // The future is finished already, but the manager may handle its result later, so
                // tests wait for the outcome with QTRY.
                return PlatformFutures::finished(*answer);
            });
    }

    // Reports the conflict directly, without an upload, so the uploaded list stays empty. Each
    // call makes a new document.
    std::shared_ptr<MarkdownDocument> conflicted(const QString& text = u"my text\n"_s)
    {
        auto document = std::make_shared<MarkdownDocument>(u"Plan"_s, text, loadedAt);
        manager.recordUploadResult(document, conflictResult());
        return document;
    }

    // Covers the flag, the server document and the record; conflictSource is not included and has
    // to be checked separately.
    bool cleared() const
    {
        return !manager.conflictDetected() && !manager.conflictDocument() && !manager.pendingConflict();
    }
};

} // namespace

class SyncConflictsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void mergeBuffer_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("modified");
        QTest::addColumn<QString>("expected");
        // The part in front of the local text, which is the same in every row.
        const QString head =
            u"<!-- Quillmere merge buffer -->\n<!-- Resolve the conflict by editing the text below. -->"
            u"\n\n## Mine (local)\n\n"_s;
        // The texts are inserted untrimmed. Mine lacks a final line feed and the server's has one;
        // the buffer adds nothing after the server text.
        QTest::newRow("texts") << u"a\nb"_s << u"c\n"_s << u"yesterday"_s
                               << head + u"a\nb\n\n---\n\n## Server (yesterday)\n\nc\n"_s;
        // Both empty: four line feeds between the heading and the rule, and the buffer
        // ends with the server heading's parenthesis and two line feeds.
        QTest::newRow("empty") << QString() << QString() << u"x"_s << head + u"\n\n---\n\n## Server (x)\n\n"_s;
        // A timestamp goes in exactly as sent; CR LF texts are not touched.
        QTest::newRow("iso timestamp, crlf")
            << u"l1\r\nl2"_s << u"s\r\n"_s << u"2026-03-01T10:00:00.123Z"_s
            << head + u"l1\r\nl2\n\n---\n\n## Server (2026-03-01T10:00:00.123Z)\n\ns\r\n"_s;
    }

    // The buffer needs only the two texts and the timestamp, so the rest of the record keeps its
    // defaults.
    void mergeBuffer()
    {
        QFETCH(QString, mine);
        QFETCH(QString, server);
        QFETCH(QString, modified);
        QFETCH(QString, expected);
        PendingSyncConflict conflict;
        conflict.myContent = mine;
        conflict.serverContent = server;
        conflict.serverLastModified = modified;
        SyncConflictViewModel model(conflict);
        QCOMPARE(model.mergedBuffer(), expected);
        QVERIFY(!model.isMerging());
        // Edits survive leaving and re-entering the merge editor.
        model.setMerging(true);
        model.setMergedBuffer(u"edited"_s);
        model.setMerging(false);
        model.setMerging(true);
        // If entering the editor built the buffer from the conflict again, the text of the data
        // row would be back here.
        QCOMPARE(model.mergedBuffer(), u"edited"_s);
    }

    void conflictIsRecorded_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message");
        // The messages are written out and not looked up, so a changed translation has to be
        // changed here as well.
        QTest::newRow("English") << AppLanguage::en << u"Document conflict detected"_s;
        QTest::newRow("German") << AppLanguage::de << u"Dokumentkonflikt erkannt"_s;
        QTest::newRow("Russian") << AppLanguage::ru << u"Обнаружен конфликт документа"_s;
    }

    // Sends three results for one document: a conflict, a success, and a conflict without the
    // server's version. Each stage relies on the state the one before has left.
    void conflictIsRecorded()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        const InterfaceLanguage interfaceLanguage(language);
        Fixture f;
        // Connected before the conflict is reported; recording it must announce the change exactly
        // once, although several values are set.
        QSignalSpy changed(&f.manager, &CloudSyncManager::conflictChanged);
        const auto document = f.conflicted(u"mine ü\n"_s);
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.manager.conflictDetected());
        QCOMPARE(f.manager.conflictDocument(), serverVersion);
        QCOMPARE(f.manager.syncError(), message);
        const PendingSyncConflict conflict = *f.manager.pendingConflict();
        QVERIFY(!conflict.id.isNull());
        // The record names the document by its UUID in capitals without braces, so an id in
        // another form would not match this string.
        QCOMPARE(conflict.documentId, document->id().toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(conflict.documentTitle, u"Plan"_s);
        QCOMPARE(conflict.myContent, u"mine ü\n"_s);
        // The local version is the checksum of the local text, while the server's version below is
        // the checksum the server sent.
        QCOMPARE(conflict.myVersion, MarkdownDocument::checksum(u"mine ü\n"_s));
        QCOMPARE(conflict.serverContent, serverVersion.content);
        QCOMPARE(conflict.serverVersion, serverVersion.checksum);
        QCOMPARE(conflict.serverLastModified, serverVersion.lastModified);
        QCOMPARE(f.manager.conflictSource(), document);

        // A stored upload afterwards does not clear the conflict.
        f.manager.recordUploadResult(document, syncedResult());
        QVERIFY(f.manager.pendingConflict());
        // The success still counts as a sync and sets the time, although the conflict stays open.
        QVERIFY(f.manager.lastSyncTime());

        // A later conflict without the server's version keeps the record but drops the
        // server document.
        f.manager.recordUploadResult(document, conflictResult(std::nullopt));
        QVERIFY(f.manager.conflictDetected());
        QVERIFY(!f.manager.conflictDocument());
        // Compared with the copy taken at the first conflict, which later changes in the manager
        // cannot touch.
        QCOMPARE(f.manager.pendingConflict(), conflict);
    }

    // The flag can be set while there is no record, so code must test pendingConflict before using
    // it, even when a conflict is detected.
    void conflictWithoutServerVersionHasNoRecord()
    {
        Fixture f;
        auto document = std::make_shared<MarkdownDocument>(u"Plan"_s, u"x"_s, loadedAt);
        f.manager.recordUploadResult(document, conflictResult(std::nullopt));
        QVERIFY(f.manager.conflictDetected());
        QVERIFY(!f.manager.pendingConflict());
    }

    // Dismissing only forgets the conflict: nothing is sent, no pending upload is dropped and the
    // local text stays.
    void dismissClearsWithoutUpload()
    {
        Fixture f;
        const auto document = f.conflicted();
        QSignalSpy dropped(&f.manager, &CloudSyncManager::pendingUploadDropped);
        f.manager.dismissConflict();
        QVERIFY(f.cleared());
        QVERIFY(!f.manager.conflictSource());
        QVERIFY(f.uploaded.isEmpty());
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(document->content(), u"my text\n"_s);
    }

    void keepServerClearsAndDropsTheUpload()
    {
        Fixture f;
        const auto document = f.conflicted();
        // Read before resolving, because the record is gone afterwards.
        const QString id = f.manager.pendingConflict()->documentId;
        QSignalSpy dropped(&f.manager, &CloudSyncManager::pendingUploadDropped);
        f.manager.resolveConflictWithServer(id, serverVersion);
        QVERIFY(f.cleared());
        QCOMPARE(dropped.count(), 1);
        // The first emission's first argument, which must be the id that was passed in.
        QCOMPARE(dropped.first().first().toString(), id);
        QVERIFY(f.uploaded.isEmpty());
        // An id that is not pending only clears the state.
        f.conflicted();
        f.manager.resolveConflictWithServer(u"unknown"_s, serverVersion);
        QVERIFY(f.cleared());
    }

    void keepLocalUploadsAgain()
    {
        Fixture f;
        const auto document = f.conflicted();
        // The state is clear before the upload starts.
        bool clearedWhenSent = false;
        // Replaces the fixture's upload to look at the manager from inside the call. The state
        // must be clear by then, so that the new upload can report a conflict of its own.
        f.manager.setUpload([&](const MarkdownDocument& sent) -> std::optional<QFuture<PlatformResult<SyncResult>>> {
            clearedWhenSent = f.cleared();
            f.uploaded << sent.content();
            return PlatformFutures::finished(PlatformResult<SyncResult>(syncedResult()));
        });
        f.manager.resolveConflictWithLocal(document);
        // Checked without waiting: the upload starts within resolveConflictWithLocal, and only its
        // result may come later.
        QVERIFY(clearedWhenSent);
        QCOMPARE(f.uploaded, QStringList{u"my text\n"_s});
        QTRY_VERIFY(f.manager.lastSyncTime());
        QTRY_VERIFY(!f.manager.isSyncing());
        QVERIFY(f.cleared());
        QVERIFY(!f.manager.syncError());
    }

    void uploadAgainCanConflictAgain()
    {
        Fixture f;
        const auto document = f.conflicted();
        // Kept by value, as the record it comes from is cleared by the next upload.
        const QUuid first = f.manager.pendingConflict()->id;
        f.answers << PlatformResult<SyncResult>(conflictResult());
        f.manager.resolveConflictWithLocal(document);
        QTRY_VERIFY(f.manager.pendingConflict());
        // Text and server version are the same as before, yet the id is new, because resolving
        // removed the old record first.
        QVERIFY(f.manager.pendingConflict()->id != first);
    }

    // While its sheet is up, the document is sent again by an upload pass: the same
    // conflict keeps its record (the sheet stays, with the merge being written in it);
    // another local text or server version is a new conflict.
    void conflictReportedAgain_data()
    {
        QTest::addColumn<QString>("localText");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<bool>("sameRecord");
        QTest::newRow("same conflict") << u"my text\n"_s << serverVersion.content << true;
        QTest::newRow("local text changed") << u"my text, more\n"_s << serverVersion.content << false;
        QTest::newRow("server text changed") << u"my text\n"_s << u"newer server text\n"_s << false;
    }

    void conflictReportedAgain()
    {
        QFETCH(QString, localText);
        QFETCH(QString, serverText);
        QFETCH(bool, sameRecord);
        Fixture f;
        const auto document = f.conflicted(u"my text\n"_s);
        const PendingSyncConflict first = *f.manager.pendingConflict();
        // Changes the text in the same document, so the document's id stays equal and only the
        // content can make the conflict a new one.
        document->updateContent(localText);
        CloudDocument server = serverVersion;
        // Only the text changes; timestamp and checksum remain those of serverVersion. A new
        // record therefore cannot depend on the checksum alone.
        server.content = serverText;
        f.answers << PlatformResult<SyncResult>(conflictResult(server));
        // Unlike resolving, this does not clear the conflict first, so the earlier record is still
        // there to be kept or replaced.
        f.manager.syncDocument(document);
        // Waits for the end of the upload, since a record exists already and waiting for one would
        // return at once.
        QTRY_VERIFY(!f.manager.isSyncing());
        QCOMPARE(f.uploaded, QStringList{localText});
        QVERIFY(f.manager.conflictDetected());
        QCOMPARE(f.manager.pendingConflict()->id == first.id, sameRecord);
        QCOMPARE(f.manager.pendingConflict()->myContent, localText);
        QCOMPARE(f.manager.pendingConflict()->serverContent, serverText);
    }

    void uploadFailureIsReported()
    {
        Fixture f;
        const auto document = f.conflicted();
        const std::unexpected<PlatformFailure> failure(PlatformFailure(TessaramindError::serverError()));
        // Builds the result inside the optional from the error, which gives an entry with a failed
        // result and not an empty one that would mean offline.
        f.answers.emplaceBack(std::in_place, failure);
        f.manager.resolveConflictWithLocal(document);
        QTRY_VERIFY(f.manager.syncError().has_value());
        // The failure is shown as an error but does not bring the resolved conflict back.
        QVERIFY(f.cleared());
        QVERIFY(!f.manager.isSyncing());
    }

    void offlineOnlyClears()
    {
        Fixture f;
        const auto document = f.conflicted();
        f.answers << std::nullopt;
        f.manager.resolveConflictWithLocal(document);
        // No future was returned, so there is nothing to wait for and the state is final at once.
        QVERIFY(f.cleared());
        QVERIFY(f.uploaded.isEmpty());
        QVERIFY(!f.manager.isSyncing());
    }

    void mergedContentIsStoredAndUploaded()
    {
        Fixture f;
        const auto document = f.conflicted();
        // Also an empty merge is taken as it stands.
        for (const QString& merged : {u"merged\n"_s, QString()}) {
            // Each round expects exactly one upload, so the entry of the round before has to go.
            f.uploaded.clear();
            // This conflict belongs to a new document of its own. The merge below goes to the
            // document passed in, and that is the one checked.
            f.conflicted();
            f.manager.applyMergedContent(merged, document);
            QVERIFY(f.cleared());
            QCOMPARE(document->content(), merged);
            // The text sent is the merged one, so the document must have been changed before the
            // upload started.
            QCOMPARE(f.uploaded, QStringList{merged});
        }
    }
};

// No test here creates a widget, so the variant without a GUI is enough.
QUILLMERE_TEST_GUILESS_MAIN(SyncConflictsTest)
} // namespace tst_syncconflicts
#include "tst_syncconflicts.moc"
