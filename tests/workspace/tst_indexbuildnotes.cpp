/*
 * Checks what a WorkspaceViewModel derives from the notes of a vault: the key that link texts are
 * matched by, the backlinks of the open document, the order of the notes, the record of pushed
 * notes and the status computed from it. The backlink tests write small files, set the vault
 * active, build the index and only then open a document, since backlinks belong to the active
 * document. The sync tests go through the application-wide KeyValueStore, where the key ends in
 * the vault's path, so each temporary folder has a record of its own.
 */
#include "indexbuildfixture.h"
#include "testregistry.h"

namespace tst_indexbuildnotes {

using namespace indexbuildfixture;

// What the index knows of each note: link names, backlinks, the first open against a rescan,
// sync records and statuses.
class TestIndexBuildNotes : public IndexBuildTest {
    Q_OBJECT
private slots:
    void initTestCase() { IndexBuildTest::initTestCase(); }
    void cleanup() { IndexBuildTest::cleanup(); }

    // Qt Test feeds these rows to the test of the same name without "_data". Each row pairs a link
    // text with the key it must fold to; two texts link to each other when their keys agree.
    void normalizeForLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("camel case") << u"MyNote"_qs << u"my-note"_qs;
        QTest::newRow("blank") << u"my note"_qs << u"my-note"_qs;
        QTest::newRow("hyphen") << u"My-Note"_qs << u"my-note"_qs;
        QTest::newRow("underscore") << u"my_note"_qs << u"my-note"_qs;
        // In a run of capitals the break falls before the last one when a small letter follows it:
        // HTML|Parser.
        QTest::newRow("acronym") << u"HTMLParser"_qs << u"html-parser"_qs;
        // The comma and the blank together give one hyphen, and the exclamation mark at the end
        // gives none.
        QTest::newRow("punctuation") << u"Hello, World!"_qs << u"hello-world"_qs;
        // Hyphens typed at the start are kept one by one, while those at the end are dropped.
        QTest::newRow("hyphens kept") << u"--x--"_qs << u"--x"_qs;
        QTest::newRow("version") << u"2.0"_qs << u"2-0"_qs;
        // Nothing is left, so the key is empty. Such a key must not count as a match;
        // backlinksNeedNamesAndNotes checks that.
        QTest::newRow("punctuation only") << u"?!."_qs << QString();
        QTest::newRow("accented camel case") << u"\u00c9t\u00e9Plan"_qs << u"\u00e9t\u00e9-plan"_qs;
        // The e and the combining accent U+0301 come out as the single character U+00E9, so both
        // ways of writing the name share a key.
        QTest::newRow("decomposed accent") << u"Caf\u0065\u0301Bar"_qs << u"caf\u00e9-bar"_qs;
        // Without a capital there is no sign of a word break: "mynote" and "MyNote" get different
        // keys.
        QTest::newRow("lower-cased name") << u"mynote"_qs << u"mynote"_qs;
        // The same rules for texts beyond ASCII.
        QTest::newRow("non-ASCII acronym") << u"\u00c4BCParser"_qs << u"\u00e4bc-parser"_qs;
        QTest::newRow("non-ASCII hyphens") << u"\u00e4--x--"_qs << u"\u00e4--x"_qs;
        QTest::newRow("non-ASCII version") << u"\u00c4rger 2.0!"_qs << u"\u00e4rger-2-0"_qs;
        // Other punctuation at the start vanishes, unlike a hyphen typed there, which the "leading
        // hyphen" row keeps.
        QTest::newRow("leading punctuation") << u"...\u00fcber_alles"_qs << u"\u00fcber-alles"_qs;
        QTest::newRow("letters without case stay") << u"\u65e5\u672c Note"_qs << u"\u65e5\u672c-note"_qs;
        QTest::newRow("leading hyphen") << u"-x"_qs << u"-x"_qs;
        // The key treats a line break like a blank. That a link may not span lines is decided
        // elsewhere, as h.md in the next test shows.
        QTest::newRow("line break") << u"My\nNote"_qs << u"my-note"_qs;
    }

    void normalizeForLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(WorkspaceViewModel::normalizeForLink(text), key);
    }

    // Takes one set of notes through the ways backlinks are found: from the index when a note is
    // opened, on request, from the files alone, and again after a file event. The expected list is
    // written by hand and has to hold each time.
    void backlinksFromTheIndexAreThoseOfTheNotes()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString& path, const QByteArray& text) {
            return writeFile(dir.filePath(path), text);
        };
        // The open note links to itself; it must not show up among its own backlinks.
        QVERIFY(write(u"My Note.md"_qs, "I link to myself: [[My Note]]\n"));
        QVERIFY(write(u"a.md"_qs, "intro\nsee [[MyNote]] here\n"));
        QVERIFY(write(u"b.md"_qs, "[[my-note|the alias]]"));
        QVERIFY(write(u"c.md"_qs, "top\n  [[My Note.md]]  \n"));
        // Two links here lead to the same note, yet one backlink is expected, for the first of
        // them.
        QVERIFY(write(u"d.md"_qs, "first [[Other]]\nMY NOTE mention\n[[MY NOTE]] and [[my note|x]]\n"));
        QVERIFY(write(u"e.md"_qs, "[[Other]] only"));
        // The byte 0xff is not valid UTF-8. The note's link is otherwise correct, but the note is
        // missing from the expected list.
        QVERIFY(write(u"f.md"_qs, "[[My Note]] \xff broken"));
        // A link may also name the note as "path:" followed by its file path, here in small
        // letters.
        QVERIFY(write(u"g.md"_qs, "[[path:my note.md]]"));
        QVERIFY(write(u"h.md"_qs, "[[My\nNote]]")); // across a line break: no link
        QVERIFY(write(u"sub/i.md"_qs, "---\nid: note-i\n---\n[[my note]]\r\nafter"));
        // Neither link counts: the first has an empty key, and "My Notes" folds to "my-notes", not
        // "my-note".
        QVERIFY(write(u"sub/j.md"_qs, "[[?!]] [[My Notes]]"));

        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        QVERIFY(model.backlinks().isEmpty()); // the untitled document has no backlinks

        const QList<VaultNoteRef> notes = model.vaultNotes();
        // Dereferences what noteAt returns, so it may only be asked for paths that are in the
        // list. It reads the copy taken above, which later events do not change.
        const auto ref = [&](const QString& path) { return *noteAt(notes, path); };
        auto document = MarkdownDocument::load(dir.filePath(u"My Note.md"_qs));
        QVERIFY(document);
        QSignalSpy backlinksSpy(&model, &WorkspaceViewModel::backlinksChanged);
        model.appendOrActivateTab(*document, ref(u"My Note.md"_qs));
        QCOMPARE(backlinksSpy.count(), 1);
        QCOMPARE(model.openTabs().size(), 1); // the empty untitled tab took the note

        // An id is made of the source note's id, a hyphen, the link text, the alias and the link's
        // offset, with bars between the last three; without an alias two bars meet. In a.md the
        // link stands at 10: "intro" and its line break take 6, "see " takes 4. In d.md it stands
        // at 32, after two lines of 16, while the excerpt is the first line that mentions the
        // name. In sub/i.md the offset 19 includes the front matter. The items follow the order of
        // the notes.
        const QList<BacklinkItem> expected{
            {u"path:a.md-MyNote||10"_qs, ref(u"a.md"_qs), u"see [[MyNote]] here"_qs, std::nullopt},
            {u"path:b.md-my-note|the alias|0"_qs, ref(u"b.md"_qs), u"[[my-note|the alias]]"_qs, u"the alias"_qs},
            {u"path:c.md-My Note.md||6"_qs, ref(u"c.md"_qs), u"[[My Note.md]]"_qs, std::nullopt},
            {u"path:d.md-MY NOTE||32"_qs, ref(u"d.md"_qs), u"MY NOTE mention"_qs, std::nullopt},
            {u"path:g.md-path:my note.md||0"_qs, ref(u"g.md"_qs), u"[[path:my note.md]]"_qs, std::nullopt},
            {u"note-i-my note||19"_qs, ref(u"sub/i.md"_qs), u"[[my note]]"_qs, std::nullopt},
        };
        QCOMPARE(model.backlinks(), expected);
        // The list shown by the model and the one worked out on request must agree.
        QCOMPARE(model.resolveBacklinks(), expected);

        // Typing in the note leaves the notes that link to it as they were: nothing is
        // announced, and the backlinks shown stand.
        backlinksSpy.clear();
        model.updateContent(u"I link to myself: [[My Note]]\nand type on"_qs);
        model.updateContent(u"I link to myself: [[My Note]]\nand type on and on"_qs);
        QCOMPARE(backlinksSpy.count(), 0);
        QCOMPARE(model.backlinks(), expected);

        // The same notes handed over without the index: read from the files.
        model.setVaultNotes(notes);
        QCOMPARE(model.resolveBacklinks(), expected);

        // A changed note is seen after the event that reports it.
        QVERIFY(write(u"e.md"_qs, "now [[my note]] too"));
        model.handleFSEvent(VaultFSEventWatcher::Event::modified(dir.filePath(u"e.md"_qs)),
                            VaultEnumerationMode::indexedVault);
        drain();
        QList<BacklinkItem> withE = expected;
        // Index 4 lies between d.md and g.md, as the note order asks. The link's offset is also 4,
        // the length of "now ".
        withE.insert(4, {u"path:e.md-my note||4"_qs, ref(u"e.md"_qs), u"now [[my note]] too"_qs, std::nullopt});
        // The shown backlinks follow once the new index can answer (it is made ready on
        // the pool, without the main thread waiting for it).
        QTRY_COMPARE(model.backlinks(), withE);
        QCOMPARE(model.resolveBacklinks(), withE);
    }

    // A first open puts the notes in order and folds their names while they are read; a
    // rescan that reads a changed note does both afterwards. Either way the notes, their
    // search entries and names, and the links of each note (a large note read after the
    // scan among them) are the same.
    void firstOpenAndRescanAgree()
    {
        QTemporaryDir dir;
        const auto write = [&](const QString& path, const QByteArray& text) {
            return writeFile(dir.filePath(path), text);
        };
        QVERIFY(write(u"target.md"_qs, "the target"));
        QVERIFY(write(u"z/one.md"_qs, "[[Target]] from z"));
        QVERIFY(write(u"A/two.md"_qs, "---\ntitle: Zwei Straße\n---\nsee [[target]]"));
        QVERIFY(write(u"a/Über.md"_qs, "nothing here"));
        QVERIFY(write(u"a/b/deep.md"_qs, "---\nid: deep-id\n---\n[[TARGET|shown]]"));
        // The note is grown in steps of 1024 bytes until it exceeds wholeNoteBytes, so it is too
        // large for the scan to take whole. Its only link stands in the first line.
        QByteArray big = "[[target]] at the start\n";
        while (big.size() <= VaultScanService::wholeNoteBytes)
            big += QByteArray(1023, 'x') + '\n';
        QVERIFY(write(u"m/big.md"_qs, big));

        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        // Paths are ordered by character value, not alphabetically: "A" (65) comes before "a"
        // (97), and "b" (98) before "Ü" (220).
        const QStringList order{u"A/two.md"_qs, u"a/b/deep.md"_qs, u"a/Über.md"_qs,
                                u"m/big.md"_qs, u"target.md"_qs,   u"z/one.md"_qs};
        // Flattens the published notes and the search hits into strings, so that the state after
        // the first open and after the rescan can be compared in one step.
        const auto snapshot = [&] {
            QStringList described;
            for (const VaultNoteRef& note : model.vaultNotes())
                described << note.relativePath + u'|' + note.title + u'|' + note.noteId;
            QStringList hits;
            // The queries reach notes by title, by file name in other letter case, and by path; ß
            // and Ü check folding beyond ASCII.
            for (const QString& query : {u"straße"_qs, u"ÜBER"_qs, u"deep"_qs, u"a/b"_qs})
                for (const SearchHit& hit : SearchIndex::shared().query(query, 10))
                    hits << query + u'>' + hit.ref.relativePath;
            return std::tuple(described, hits);
        };
        // Works the backlinks out anew on each call, which is what lets QTRY_COMPARE below repeat
        // it until the answer fits.
        const auto backlinkSources = [&] {
            QStringList sources;
            for (const BacklinkItem& item : model.resolveBacklinks())
                sources << item.source.relativePath;
            return sources;
        };
        const auto openTarget = [&] {
            auto document = MarkdownDocument::load(dir.filePath(u"target.md"_qs));
            // QVERIFY returns from the lambda only. If it fails the test is marked as failed, but
            // the caller carries on.
            QVERIFY(document);
            model.appendOrActivateTab(*document, *noteAt(model.vaultNotes(), u"target.md"_qs));
        };

        QCOMPARE(relativePaths(model.vaultNotes()), order);
        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
        const auto first = snapshot();
        QVERIFY(std::get<1>(first).contains(u"straße>A/two.md"_qs));
        QVERIFY(std::get<1>(first).contains(u"ÜBER>a/Über.md"_qs));
        openTarget();
        // target.md is the open note and a/Über.md holds no link, so four of the six notes remain,
        // in list order.
        const QStringList sources{u"A/two.md"_qs, u"a/b/deep.md"_qs, u"m/big.md"_qs, u"z/one.md"_qs};
        QCOMPARE(backlinkSources(), sources);

        // A changed note makes the rescan read it, in the walk's order.
        QVERIFY(write(u"z/one.md"_qs, "[[Target]] from z, changed"));
        model.reloadVaultIndex();
        drain();
        QCOMPARE(relativePaths(model.vaultNotes()), order);
        QCOMPARE(SearchIndex::shared().entries(), model.vaultNotes());
        QCOMPARE(snapshot(), first);
        // Repeated until it matches, because the links of the new index may be ready later than
        // its notes.
        QTRY_COMPARE(backlinkSources(), sources);
    }

    void backlinksNeedNamesAndNotes()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(u"a.md"_qs), "[[?!]] [[Untitled]]"));
        WorkspaceViewModel model;
        // No vault notes: nothing, whatever the document is called.
        QVERIFY(model.resolveBacklinks().isEmpty());
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        QVERIFY(buildIndex(model));
        // A document named by punctuation alone is not linked to by other punctuation.
        model.document()->setTitle(u"!!"_qs);
        // "!!" and "?!" both fold to the empty key, so comparing keys alone would report a link
        // here.
        QVERIFY(model.resolveBacklinks().isEmpty());
        // The title is changed on the document itself. The request must use the current title, and
        // "untitled" and "Untitled" share a key.
        model.document()->setTitle(u"untitled"_qs);
        QCOMPARE(model.resolveBacklinks().size(), 1);
    }

    void noteSyncRecordRoundTrip()
    {
        QTemporaryDir dir;
        WorkspaceViewModel model;
        // The key is built from the vault's path, so there is none before a vault is active.
        QVERIFY(!model.noteSyncRecordKey());
        model.recordSyncSuccess({}); // without a vault: nothing is stored
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        const QString key = u"QuillmereNoteSyncRecord:"_qs + dir.path();
        QCOMPARE(model.noteSyncRecordKey().value_or(QString()), key);

        // These files are never written: recording a push needs the note ids, not the files.
        const VaultNoteRef a{u"id-a"_qs, u"a"_qs, u"a.md"_qs, dir.filePath(u"a.md"_qs)};
        const VaultNoteRef b{u"path:b.md"_qs, u"b"_qs, u"b.md"_qs, dir.filePath(u"b.md"_qs)};
        QSignalSpy recordSpy(&model, &WorkspaceViewModel::noteSyncRecordChanged);
        model.recordSyncSuccess({a, b});
        QCOMPARE(recordSpy.count(), 1);
        QCOMPARE(model.noteSyncRecord().size(), 2);
        // Notes pushed together get one and the same time.
        QCOMPARE(model.noteSyncRecord().value(u"id-a"_qs), model.noteSyncRecord().value(u"path:b.md"_qs));

        const auto stored = KeyValueStore::shared().data(key);
        QVERIFY(stored);
        const QJsonObject object = QJsonDocument::fromJson(*stored).object();
        // QJsonObject returns its keys sorted, so the order in which the notes were recorded does
        // not matter here.
        QCOMPARE(object.keys(), (QStringList{u"id-a"_qs, u"path:b.md"_qs}));
        // Times are stored as seconds in a JSON number and compared for equality, so writing and
        // reading must not round them.
        QCOMPARE(object.value(u"id-a"_qs).toDouble(), model.noteSyncRecord().value(u"id-a"_qs).unixSeconds());

        // A second model with the same vault; it can learn of the push only by loading it from the
        // store.
        WorkspaceViewModel other;
        other.setActiveVault(model.activeVault());
        other.loadNoteSyncRecord();
        QCOMPARE(other.noteSyncRecord(), model.noteSyncRecord());

        // A later push replaces one entry and keeps the other.
        const Timestamp firstPush = model.noteSyncRecord().value(u"path:b.md"_qs);
        model.recordSyncSuccess({a});
        // Not strictly later: two pushes may fall on the same clock reading.
        QVERIFY(model.noteSyncRecord().value(u"id-a"_qs) >= firstPush);
        QCOMPARE(model.noteSyncRecord().value(u"path:b.md"_qs), firstPush);
        // Loading again shows that the merged record, and not just the newest entry, was written
        // to the store.
        other.loadNoteSyncRecord();
        QCOMPARE(other.noteSyncRecord(), model.noteSyncRecord());
    }

    void noteSyncRecordTakesTheLegacyValue()
    {
        QTemporaryDir dir;
        const QString key = u"QuillmereNoteSyncRecord:"_qs + dir.path();
        const QString legacyKey = u"ScrivletNoteSyncRecord:"_qs + dir.path();
        const QByteArray legacy = R"({"old":700000000.25})";
        QVERIFY(KeyValueStore::shared().setData(legacyKey, legacy));
        WorkspaceViewModel model;
        // The vault's path ends in a slash while both keys were made without one, so the slash has
        // to go before the key is built.
        model.setActiveVault(vaultAt(dir.path() + u"/"_qs, VaultEnumerationMode::lazyTree));
        model.loadNoteSyncRecord();
        // Loading copies the older value to the current key byte for byte.
        QCOMPARE(KeyValueStore::shared().data(key).value_or(QByteArray()), legacy);
        QCOMPARE(model.noteSyncRecord().size(), 1);
        // A quarter is exact in binary, so this number survives JSON and can be compared without a
        // tolerance.
        QCOMPARE(model.noteSyncRecord().value(u"old"_qs).unixSeconds(), 700000000.25);

        model.recordSyncSuccess({VaultNoteRef{u"new"_qs, u"n"_qs, u"n.md"_qs, dir.filePath(u"n.md"_qs)}});
        // The push adds to what was taken over, under the current key, and leaves the older value
        // as it was.
        QCOMPARE(KeyValueStore::shared().data(legacyKey).value_or(QByteArray()), legacy);
        const QJsonObject object = QJsonDocument::fromJson(*KeyValueStore::shared().data(key)).object();
        QCOMPARE(object.keys(), (QStringList{u"new"_qs, u"old"_qs}));
    }

    void unreadableNoteSyncRecordIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("garbage");
        QTest::newRow("array") << QByteArray("[1,2]");
        // One value of the wrong type discards the whole record, including the valid entry "a".
        QTest::newRow("text value") << QByteArray(R"({"a":1,"b":"x"})");
        QTest::newRow("null value") << QByteArray(R"({"a":null})");
    }

    void unreadableNoteSyncRecordIsEmpty()
    {
        QFETCH(QByteArray, stored);
        QTemporaryDir dir;
        const QString key = u"QuillmereNoteSyncRecord:"_qs + dir.path();
        QVERIFY(KeyValueStore::shared().setData(key, stored));
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        model.loadNoteSyncRecord();
        QVERIFY(model.noteSyncRecord().isEmpty());
        // A value that cannot be read is not cleared or overwritten by loading; the store still
        // holds it unchanged.
        QCOMPARE(KeyValueStore::shared().data(key).value_or(QByteArray()), stored);
    }

    void noteStatus_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<double>("modifiedAfter"); // seconds after the push; NaN: no file
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<int>("sync");
        const int unknown = int(VaultNoteStatus::SyncState::unknown);
        const int pushed = int(VaultNoteStatus::SyncState::pushed);
        const int modified = int(VaultNoteStatus::SyncState::modified);
        QTest::newRow("no record") << false << 60.0 << false << unknown;
        QTest::newRow("one second after") << true << 1.0 << false << pushed;
        // A file time up to two seconds past the push still counts as pushed, with two itself
        // included; three seconds count as modified.
        QTest::newRow("two seconds after") << true << 2.0 << false << pushed;
        QTest::newRow("three seconds after") << true << 3.0 << false << modified;
        QTest::newRow("before") << true << -100.0 << false << pushed;
        // A missing file has no time to compare, so a recorded note stays pushed.
        QTest::newRow("file gone") << true << qQNaN() << false << pushed;
        // Unsaved edits are reported apart from the sync state: without a record that state stays
        // unknown, even though the note is being edited.
        QTest::newRow("unsaved edits") << false << 0.0 << true << unknown;
    }

    void noteStatus()
    {
        QFETCH(bool, recorded);
        QFETCH(double, modifiedAfter);
        QFETCH(bool, unsaved);
        QFETCH(int, sync);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"n.md"_qs);
        QVERIFY(writeFile(path, "text"));
        const VaultNoteRef note{u"path:n.md"_qs, u"n"_qs, u"n.md"_qs, path};
        WorkspaceViewModel model;
        model.setActiveVault(vaultAt(dir.path(), VaultEnumerationMode::indexedVault));
        if (recorded)
            model.recordSyncSuccess({note});
        // Measured from the recorded push, not from the present, so that the gap is exactly the
        // one in the row.
        const double pushedAt = recorded ? model.noteSyncRecord().value(note.noteId).unixSeconds()
                                         : double(QDateTime::currentSecsSinceEpoch());
        // NaN stands for "no file" and needs qIsNaN, since it is unequal even to itself.
        if (qIsNaN(modifiedAfter))
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(setModificationTime(path, pushedAt + modifiedAfter));
        if (unsaved) {
            // The document carries the note's path and is marked as modified before it is opened,
            // which makes the note count as edited in status() and in modifiedNoteIDs().
            auto document = std::make_shared<MarkdownDocument>(u"n"_qs, u"edited"_qs, Timestamp::now(), path);
            document->setIsModified(true);
            model.appendOrActivateTab(document, note);
        }
        const VaultNoteStatus status = model.status(note);
        QCOMPARE(status.modifiedInEditor, unsaved);
        QCOMPARE(int(status.sync), sync);
        QCOMPARE(model.modifiedNoteIDs().contains(note.noteId), unsaved);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestIndexBuildNotes)
} // namespace tst_indexbuildnotes
#include "tst_indexbuildnotes.moc"
