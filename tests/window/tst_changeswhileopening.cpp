#include "testregistry.h"
#include "typingwhileopeningfixture.h"

namespace tst_changeswhileopening {

using namespace typingwhileopeningfixture;

// Changes made while a note opens land as on a loaded note; a save while a rename
// rewrites the note writes the new links.
class TestChangesWhileOpening : public TypingWhileOpeningTest {
    Q_OBJECT
private slots:
    void initTestCase() { TypingWhileOpeningTest::initTestCase(); }
    void cleanupTestCase() { TypingWhileOpeningTest::cleanupTestCase(); }

    void changesWhileANoteOpensLandAsOnALoadedNote_data();
    void changesWhileANoteOpensLandAsOnALoadedNote();
    void saveWhileARenameRewritesTheNoteWritesTheNewLinks_data();
    void saveWhileARenameRewritesTheNoteWritesTheNewLinks();
};

void TestChangesWhileOpening::changesWhileANoteOpensLandAsOnALoadedNote_data()
{
    // The same steps on the long note while it opens (its file read, or its text coming
    // into the editor in pieces) and on the note once its text is in: "keys:" types real
    // keys, "insert:" and "write:" are a script's InsertText and WriteContent, "property:"
    // adds a property in the inspector, "tab" clicks the other note's tab and this one's
    // again, "undo" is Ctrl+Z. "replace:" is a script's ReplaceSelection, "save" its Save
    // (what the file holds when the Save answers is compared too), "frontmatter" the
    // built-in front matter check run as the action palette and RunAction run it.
    // "press tab after:K, keys:L" presses the other note's tab, types K while the button
    // is down (on the loaded note K puts a dot on its tab, and the strip is rebuilt before
    // the button comes up), releases it, types L into the note that tab shows and clicks
    // this note's tab again.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("steps");
    const QStringList insert{u"keys:a1 a2 "_s, u"insert:[S1]"_s, u"keys:a3 a4 "_s};
    const QStringList writeAll{u"keys:a1 a2 "_s, u"write:NEW"_s, u"keys:a3 a4 "_s};
    const QStringList property{u"keys:AAA "_s, u"property:tag=v1"_s, u"keys:B"_s};
    const QStringList undoAfterTab{u"keys:x1 x2 x3 "_s, u"tab"_s, u"keys:z1 z2 "_s, u"undo"_s, u"keys:!"_s};
    const QStringList insertSave{u"keys:a1 "_s, u"insert:pz1 "_s, u"save"_s, u"keys:a3 "_s};
    const QStringList replaceSave{u"keys:a1 "_s, u"replace:pz2 "_s, u"save"_s, u"keys:a3 "_s};
    const QStringList writeSave{u"keys:a1 "_s, u"write:pz3 NEW"_s, u"save"_s, u"keys:a3 "_s};
    const QStringList frontmatter{u"keys:AB"_s, u"frontmatter"_s, u"keys:CD"_s};
    const QStringList pressTab{u"press tab after:a1 , keys:CL2 "_s, u"keys:a2 "_s};
    QTest::newRow("InsertText while the file is read") << u"read"_s << insert;
    QTest::newRow("WriteContent while the file is read") << u"read"_s << writeAll;
    QTest::newRow("InsertText while the text comes in") << u"comingIn"_s << insert;
    QTest::newRow("WriteContent while the text comes in") << u"comingIn"_s << writeAll;
    QTest::newRow("property after keys at the top while the text comes in") << u"comingIn"_s << property;
    QTest::newRow("undo after a tab switch while the text comes in") << u"comingIn"_s << undoAfterTab;
    QTest::newRow("InsertText then Save while the file is read") << u"read"_s << insertSave;
    QTest::newRow("InsertText then Save while the text comes in") << u"comingIn"_s << insertSave;
    QTest::newRow("ReplaceSelection then Save while the file is read") << u"read"_s << replaceSave;
    QTest::newRow("ReplaceSelection then Save while the text comes in") << u"comingIn"_s << replaceSave;
    QTest::newRow("WriteContent then Save while the file is read") << u"read"_s << writeSave;
    QTest::newRow("WriteContent then Save while the text comes in") << u"comingIn"_s << writeSave;
    QTest::newRow("front matter check while the file is read") << u"read"_s << frontmatter;
    QTest::newRow("front matter check while the text comes in") << u"comingIn"_s << frontmatter;
    QTest::newRow("keys after a tab pressed as the strip changes, while the text comes in")
        << u"comingIn"_s << pressTab;
}

// Whatever reaches a note while it opens (keys, a script's edit, a property, a tab switch,
// an undo) lands as it does on the same note once its text is in: the texts, the saved
// state and the caret are the same.
void TestChangesWhileOpening::changesWhileANoteOpensLandAsOnALoadedNote()
{
    QFETCH(QString, opening);
    QFETCH(QStringList, steps);
    const auto [shortPath, longPath, shortText, longText] = writeShortAndLong(u"Beside"_s, u"Opening"_s);
    QVERIFY(!shortPath.isEmpty());
    ScriptingBridge& bridge = ScriptingBridge::shared();
    const auto noAccess = qScopeGuard([&bridge] { bridge.setWindowAccess(nullptr); });

    struct Outcome {
        QString text;
        int caret = 0;
        bool modified = false;
        // Each Save's answer with what the file held when it came, and each action's.
        QStringList answers;
    };
    const auto run = [&](const QString& mode) -> std::optional<Outcome> {
        QFile::remove(longPath);
        if (!write(longPath, longText))
            return std::nullopt;
        OpeningWindow w(QStringList{shortPath, longPath});
        FrontEditorAccess access(w.content());
        bridge.setWindowAccess(&access);
        std::shared_ptr<QSemaphore> letGo;
        if (mode == u"read")
            letGo = holdReads(w, 4096);
        const auto release = qScopeGuard([letGo] {
            if (letGo)
                letGo->release(1000);
        });
        if (mode == u"comingIn")
            w.view()->setPiecewiseLoadLengths(1000, 256, 8);
        QWindow* keyboard = w.show();
        if (mode == u"read") {
            if (!QTest::qWaitFor([&] {
                    return w.model()->activeTab() && w.model()->activeTab()->openingFile() == std::optional<QString>(longPath)
                        && w.view()->isAwaitingText();
                }))
                return std::nullopt;
        } else if (mode == u"comingIn") {
            if (!QTest::qWaitFor([&] { return w.model()->openTabs().size() == 2 && w.view()->isLoadingText(); }))
                return std::nullopt;
        } else if (!QTest::qWaitFor([&] { return w.model()->openTabs().size() == 2 && w.showsFile(longPath); })) {
            return std::nullopt;
        }
        w.model()->makeScriptingTarget();
        w.view()->setFocus();
        QStringList answers;
        int pending = 0;
        const auto answered = [&](const QString& answer) {
            answers << answer;
            --pending;
        };
        for (const QString& step : steps) {
            if (step.startsWith(u"keys:")) {
                typeKeys(keyboard, step.sliced(5));
            } else if (step.startsWith(u"insert:")) {
                if (!bridge.insertAtCursor(step.sliced(7)))
                    return std::nullopt;
            } else if (step.startsWith(u"write:")) {
                if (!bridge.writeContent(step.sliced(6)))
                    return std::nullopt;
            } else if (step.startsWith(u"replace:")) {
                if (!bridge.replaceSelection(step.sliced(8)))
                    return std::nullopt;
            } else if (step == u"save") {
                ++pending;
                Futures::then(bridge.saveFrontDocument(), w.content(), [&, path = longPath](bool saved) {
                    answered(u"saved %1: "_s.arg(saved) + QString::fromUtf8(readAll(path)));
                });
            } else if (step == u"frontmatter") {
                ++pending;
                Futures::then(ActionRunner::run(u"frontmatter-validator"_s, {}), w.content(),
                              [&](const ActionResult& result) { answered(ActionRunner::replyText(result)); });
            } else if (step.startsWith(u"press tab after:")) {
                const QString before = step.sliced(16).section(u", keys:"_s, 0, 0);
                const QString after = step.section(u", keys:"_s, 1);
                // The strip as it stands, laid out.
                InspectorWiring::of(*w.content())->refreshNow();
                QCoreApplication::processEvents();
                WorkspaceTabsView* strip = InspectorWiring::of(*w.content())->tabStrip();
                WorkspaceTabView* other = nullptr;
                for (WorkspaceTabView* view : strip->tabViews())
                    if (view->tab().document() && view->tab().document()->fileURL() == std::optional<QString>(shortPath))
                        other = view;
                if (!other)
                    return std::nullopt;
                const QPoint at = other->mapTo(w.window, other->rect().center());
                QTest::mousePress(keyboard, Qt::LeftButton, {}, at);
                // Keys come while the button is down, without a turn of the event loop: on the
                // loaded note the first puts a dot on its tab, and the strip is rebuilt before
                // the button comes up.
                for (const QChar c : before)
                    QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                InspectorWiring::of(*w.content())->refreshNow();
                // The button is held a moment: the window goes on meanwhile.
                QTest::qWait(100);
                QTest::mouseRelease(keyboard, Qt::LeftButton, {}, at);
                if (!QTest::qWaitFor([&] { return w.model()->document()->fileURL() == std::optional<QString>(shortPath); },
                                     2000))
                    return std::nullopt;
                w.view()->setFocus();
                typeKeys(keyboard, after);
                clickTabOf(w, longPath);
                w.view()->setFocus();
            } else if (step.startsWith(u"property:")) {
                const QStringList pair = step.sliced(9).split(u'=');
                WorkspaceInspectorView* inspector = InspectorWiring::of(*w.content())->panel()->workspaceInspector();
                inspector->draftKeyField()->setText(pair.first());
                inspector->draftValueField()->setText(pair.last());
                inspector->addButton()->click();
            } else if (step == u"tab") {
                clickTabOf(w, shortPath);
                if (!QTest::qWaitFor([&] { return w.showsFile(shortPath); }))
                    return std::nullopt;
                clickTabOf(w, longPath);
                w.view()->setFocus();
            } else if (step == u"undo") {
                QTest::keyClick(keyboard, Qt::Key_Z, Qt::ControlModifier);
            }
        }
        // Every step was given while the note opened.
        if (mode == u"read" && !w.view()->isAwaitingText())
            return std::nullopt;
        if (mode == u"comingIn" && !w.view()->isLoadingText())
            return std::nullopt;
        if (letGo)
            letGo->release();
        if (!QTest::qWaitFor(
                [&] {
                    return w.showsFile(longPath) && !HeldInput::holds(w.model()->document().get())
                        && !w.view()->holdsWaitingInput();
                },
                20000))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return pending == 0 && !w.model()->isSaving(); }, 20000))
            return std::nullopt;
        QCoreApplication::processEvents();
        if (w.view()->documentText() != w.model()->document()->content())
            return std::nullopt;
        return Outcome{w.model()->document()->content(), w.view()->textCursor().position(),
                       w.model()->document()->isModified(), answers};
    };
    const std::optional<Outcome> loaded = run(u"loaded"_s);
    QVERIFY(loaded);
    const std::optional<Outcome> whileOpening = run(opening);
    QVERIFY(whileOpening);
    QCOMPARE(whileOpening->text.left(60), loaded->text.left(60));
    QVERIFY(whileOpening->text == loaded->text);
    QCOMPARE(whileOpening->caret, loaded->caret);
    QCOMPARE(whileOpening->modified, loaded->modified);
    // A Save answers once the file holds what was sent before it, as on the loaded note;
    // an action answers as there.
    QCOMPARE(whileOpening->answers, loaded->answers);
    const bool saves = steps.contains(u"save"_s);
    for (const QString& answer : loaded->answers)
        if (answer.startsWith(u"saved"_s))
            QVERIFY2(answer.startsWith(u"saved 1: "_s) && answer.contains(u"pz"_s), qPrintable(answer.left(80)));
    if (steps.contains(u"frontmatter"_s))
        QVERIFY2(loaded->text.startsWith(u"---\ntitle: Opening"_s), qPrintable(loaded->text.left(80)));
    // The long note's file is untouched unless saved, the other note's too.
    if (!saves)
        QCOMPARE(readAll(longPath), longText);
    QCOMPARE(readAll(shortPath), shortText);
}

void TestChangesWhileOpening::saveWhileARenameRewritesTheNoteWritesTheNewLinks_data()
{
    // Steps given to a long note that links to "Target": "keys:" types real keys, "rename"
    // renames Target to "Renamed" from the sidebar (its links in the note are rewritten
    // on a pool thread, which the test holds until every step was given, or until
    // "landed" lets it end), "save" is File > Save, "undo" Ctrl+Z, "redo" Ctrl+Shift+Z
    // and "right" the Right key.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("loaded: keys, save, keys")
        << u"loaded"_s << QStringList{u"rename"_s, u"keys:SAV1 "_s, u"save"_s, u"keys:UNSAV2 "_s};
    QTest::newRow("loaded: keys, save, keys, undo")
        << u"loaded"_s << QStringList{u"rename"_s, u"keys:TYPED2 "_s, u"save"_s, u"keys:AFTER3 "_s, u"undo"_s};
    QTest::newRow("loaded: keys before the rename, save, undo")
        << u"loaded"_s << QStringList{u"keys:QQ "_s, u"rename"_s, u"save"_s, u"undo"_s};
    QTest::newRow("coming in: keys, rename, save")
        << u"comingIn"_s << QStringList{u"keys:X3 "_s, u"rename"_s, u"save"_s};
    QTest::newRow("coming in: keys, rename, save, keys, undo")
        << u"comingIn"_s << QStringList{u"keys:X3 "_s, u"rename"_s, u"save"_s, u"keys:Y4 "_s, u"undo"_s};
    QTest::newRow("coming in: rename, keys, save, keys")
        << u"comingIn"_s << QStringList{u"rename"_s, u"keys:X3 "_s, u"save"_s, u"keys:Y4 "_s};
    // Undo and redo once the note took the new links: the user's steps, never the links.
    QTest::newRow("loaded: keys, rename, undo, redo")
        << u"loaded"_s << QStringList{u"keys:QQ "_s, u"rename"_s, u"landed"_s, u"undo"_s, u"redo"_s, u"save"_s};
    QTest::newRow("loaded: keys, rename, keys, undo twice, redo twice")
        << u"loaded"_s
        << QStringList{u"keys:QQ "_s, u"rename"_s, u"landed"_s, u"right"_s, u"keys:RR"_s, u"undo"_s,
                       u"undo"_s, u"undo"_s, u"redo"_s, u"redo"_s};
    QTest::newRow("loaded: keys, undo, rename, redo")
        << u"loaded"_s << QStringList{u"keys:QQ "_s, u"right"_s, u"keys:SS"_s, u"undo"_s, u"rename"_s,
                                      u"landed"_s, u"redo"_s, u"undo"_s, u"undo"_s, u"redo"_s};
    QTest::newRow("loaded: keys, save, keys, rename, undo, redo")
        << u"loaded"_s << QStringList{u"rename"_s, u"keys:TYPED2 "_s, u"save"_s, u"keys:AFTER3 "_s, u"undo"_s,
                                      u"landed"_s, u"redo"_s};
    QTest::newRow("coming in: keys, rename, undo, redo")
        << u"comingIn"_s << QStringList{u"keys:X3 "_s, u"rename"_s, u"landed"_s, u"undo"_s, u"redo"_s};
    // A link to the old name typed while the rename's links wait for the text: the rename
    // rewrites it with the others, and undo still takes back what was typed.
    QTest::newRow("coming in: a link to the old name typed, rename, undo")
        << u"comingIn"_s << QStringList{u"keys:[[Target]] "_s, u"rename"_s, u"landed"_s, u"undo"_s};
    QTest::newRow("coming in: a link to the old name typed, rename, undo, redo")
        << u"comingIn"_s << QStringList{u"keys:[[Target]] "_s, u"rename"_s, u"landed"_s, u"undo"_s, u"redo"_s};
}

// A save given while a rename rewrites the links of the note (loaded, or still coming
// into the editor, with keys before and after it and an undo after it) writes the text of
// the moment it was given, with the new links, and so does every save after it: file,
// text and saved state are those of the same steps on the loaded note without the rename,
// with the new links. The rename's record goes.
void TestChangesWhileOpening::saveWhileARenameRewritesTheNoteWritesTheNewLinks()
{
    QFETCH(QString, opening);
    QFETCH(QStringList, steps);
    const QByteArray longText =
        "# Long\n\n" + QByteArray("A line that links to [[Target]] and [[Target|it]] in a piece.\n").repeated(3000);

    struct Outcome {
        QByteArray file;
        QString text;
        bool modified = false;
        QByteArray fileAfterNextSave;
        // The text and whether it is modified after each undo and redo once the rewrite
        // has ended.
        QList<std::pair<QString, bool>> afterMoves;
    };
    const auto run = [&](const QString& mode, bool renamed) -> std::optional<Outcome> {
        const QString folder = m_dir.filePath(u"renamed-vault-%1"_s.arg(++m_notes));
        if (!QDir().mkpath(folder))
            return std::nullopt;
        const QString start = folder + u"/Start.md"_s;
        const QString longPath = folder + u"/Long.md"_s;
        if (!write(start, "# Start\n") || !write(folder + u"/Target.md"_s, "# Target\n") || !write(longPath, longText))
            return std::nullopt;
        OpeningWindow w(start);
        QWindow* keyboard = w.show();
        if (!QTest::qWaitFor([&] { return w.showsFile(start); }))
            return std::nullopt;
        w.model()->openVault(folder, VaultEnumerationMode::indexedVault);
        if (!QTest::qWaitFor([&] {
                return w.model()->vaultNotes().size() == 3 && !w.model()->indexBuildProgress().has_value();
            }))
            return std::nullopt;
        const auto noteNamed = [&](const QString& name) -> std::optional<VaultNoteRef> {
            for (const VaultNoteRef& note : w.model()->vaultNotes())
                if (note.relativePath == name)
                    return note;
            return std::nullopt;
        };
        // The rewrite of the long note waits until every step was given.
        auto letRewriteGo = std::make_shared<QSemaphore>();
        VaultFileOperations::setNoteReadHookForTesting([letRewriteGo](const QString& path) {
            if (QFileInfo(path).fileName() == u"Long.md"_s)
                letRewriteGo->tryAcquire(1, 20000);
        });
        const auto unhook = qScopeGuard([letRewriteGo] {
            letRewriteGo->release(100);
            VaultFileOperations::setNoteReadHookForTesting({});
        });
        if (mode == u"comingIn")
            w.view()->setPiecewiseLoadLengths(1000, 256, 4);
        w.model()->openNote(*noteNamed(u"Long.md"_s), true);
        if (mode == u"comingIn") {
            if (!QTest::qWaitFor([&] {
                    return w.model()->document()->fileURL() == std::optional<QString>(longPath)
                        && w.view()->isLoadingText();
                }))
                return std::nullopt;
        } else if (!QTest::qWaitFor([&] { return w.showsFile(longPath); })) {
            return std::nullopt;
        }
        w.view()->setFocus();
        bool landed = false;
        QList<std::pair<QString, bool>> afterMoves;
        for (const QString& step : steps) {
            if (step.startsWith(u"keys:")) {
                typeKeys(keyboard, step.sliced(5));
            } else if (step == u"rename" && renamed) {
                w.model()->renameNote(*noteNamed(u"Target.md"_s), u"Renamed"_s);
            } else if (step == u"save") {
                save(w);
            } else if (step == u"right") {
                QTest::keyClick(keyboard, Qt::Key_Right);
            } else if (step == u"landed") {
                letRewriteGo->release(100);
                // The rewrite has ended, and the editor took the new links (into its history
                // too, which may take it a few turns).
                if (!QTest::qWaitFor(
                        [&] {
                            return !w.model()->vaultFileOperations().isRewritingLinks() && !w.view()->editsUnderWay();
                        },
                        20000))
                    return std::nullopt;
                landed = true;
            } else if (step == u"undo" || step == u"redo") {
                QTest::keyClick(keyboard, Qt::Key_Z,
                                step == u"undo" ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
                if (landed && !w.view()->isLoadingText()) {
                    QCoreApplication::processEvents();
                    afterMoves.append({w.model()->document()->content(), w.model()->document()->isModified()});
                }
            }
        }
        if (mode == u"comingIn" && !w.view()->isLoadingText())
            return std::nullopt;
        letRewriteGo->release(100);
        // The rewrite ends while the text still comes in, its change waiting behind the
        // keys and the save.
        QDeadlineTimer deadline(20000);
        while (w.model()->vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (renamed && mode == u"comingIn" && !w.view()->isLoadingText())
            return std::nullopt;
        // The text comes in a piece per turn of the event loop: turns without waits.
        const QDeadlineTimer landing(20000);
        const auto allIn = [&] {
            return w.showsFile(longPath) && !HeldInput::holds(w.model()->document().get())
                && !w.view()->holdsWaitingInput() && !w.view()->editsUnderWay() && !w.model()->isSaving()
                && !w.model()->vaultFileOperations().isRewritingLinks();
        };
        while (!allIn() && !landing.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        }
        if (!allIn())
            return std::nullopt;
        QCoreApplication::processEvents();
        if (w.view()->documentText() != w.model()->document()->content())
            return std::nullopt;
        if (renamed && !RenameJournal::entries(folder).isEmpty())
            return std::nullopt;
        Outcome outcome{readAll(longPath), w.model()->document()->content(), w.model()->document()->isModified(), {},
                        afterMoves};
        // The next save writes the text as it stands, new links and all.
        save(w);
        if (!QTest::qWaitFor([&] { return !w.model()->isSaving() && !w.model()->document()->isModified(); }))
            return std::nullopt;
        outcome.fileAfterNextSave = readAll(longPath);
        return outcome;
    };
    const std::optional<Outcome> reference = run(u"loaded"_s, false);
    QVERIFY(reference);
    const std::optional<Outcome> renamed = run(opening, true);
    QVERIFY(renamed);
    const auto newLinks = [](QByteArray text) { return text.replace("[[Target", "[[Renamed"); };
    QCOMPARE(renamed->file.left(80), newLinks(reference->file).left(80));
    QVERIFY(renamed->file == newLinks(reference->file));
    QCOMPARE(renamed->text.left(80), QString::fromUtf8(newLinks(reference->text.toUtf8())).left(80));
    QVERIFY(renamed->text.toUtf8() == newLinks(reference->text.toUtf8()));
    QCOMPARE(renamed->modified, reference->modified);
    QVERIFY(renamed->fileAfterNextSave == newLinks(reference->fileAfterNextSave));
    // Each undo and redo on the loaded note (on a note coming in they wait for its text).
    if (opening != u"loaded")
        return;
    QCOMPARE(renamed->afterMoves.size(), reference->afterMoves.size());
    for (qsizetype i = 0; i < renamed->afterMoves.size(); ++i) {
        const QByteArray expected = newLinks(reference->afterMoves[i].first.toUtf8());
        QCOMPARE(renamed->afterMoves[i].first.toUtf8().left(80), expected.left(80));
        QVERIFY2(renamed->afterMoves[i].first.toUtf8() == expected, qPrintable(u"after move %1"_s.arg(i + 1)));
        QCOMPARE(renamed->afterMoves[i].second, reference->afterMoves[i].second);
    }
}

QUILLMERE_TEST_MAIN(TestChangesWhileOpening)
} // namespace tst_changeswhileopening
#include "tst_changeswhileopening.moc"
