// A rename's links in the undo history of an open note: real keys typed into the note
// in the program's main window (a vault with the note, another and "Old.md", which the
// note links to), "Old" renamed to "New" from the vault's operations, then Ctrl+Z step
// by step to the start and Ctrl+Shift+Z step by step to the end. Each state the history
// passes through is checked against the states the user would have seen had the note
// always said the new name: the same steps applied by this test's own rules, as plain
// string edits, to the note's text with "New" in it from the start, whatever typed a
// link typing "New" there too.
//
// A long note with unsaved edits has its links read away from the window: keys typed
// while that read waits on a pool thread land with the new links, checked against the
// same steps one at a time (the rename first, then the keys).

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "documents/documenttextjob.h"
#include "workspace/linkrewritesaway.h"

#include "testenvironment.h"
#include "testregistry.h"
#include "walkhost.h"

namespace tst_renamehistory {

namespace {

// The steps, one an entry: "@needle" puts the caret after the first "needle" of the text
// ("@^" at its start after a byte order mark, "@$" at its end); "type:text" types the
// text, "Return" and "Shift+Return" press the key, "backspace:n" presses Backspace n
// times, "undo" presses Ctrl+Z (before the rename); "bind:text" inserts the text at the
// caret with a template's binding, as the template gallery's insertion does; "over"
// selects the character after the caret and types it again, a step that changes nothing
// of the text. "%N" in a text is the linked note's name. Every entry but a caret's place
// and an undo is one step of the history.
struct Reference {
    QString text;
    QString lineBreak;
    qsizetype caret = 0;
    QList<QString> states; // the history's texts
    QList<bool> bound; // whether the note is bound to the template there
    qsizetype at = 0; // the history's point

    void step(const QString& after, bool binds = false)
    {
        states.resize(at + 1);
        bound.resize(at + 1);
        states.append(after);
        bound.append(binds || bound.last());
        ++at;
        text = after;
    }
};

QString named(QString text, const QString& name)
{
    return text.replace(u"%N"_s, name);
}

QString lineBreakOf(const QString& text)
{
    return text.contains(u"\r\n"_s) ? u"\r\n"_s : u"\n"_s;
}

// The steps applied to `content` with the note named `name`, by this test's rules.
Reference referenceOf(const QString& content, const QStringList& steps, const QString& name)
{
    Reference r;
    r.text = named(content, name);
    r.lineBreak = lineBreakOf(r.text);
    r.states = {r.text};
    r.bound = {false};
    const qsizetype start = r.text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    for (const QString& entry : steps) {
        QString after = r.text;
        if (entry == u"@^"_s) {
            r.caret = start;
        } else if (entry == u"@$"_s) {
            r.caret = r.text.size();
        } else if (entry.startsWith(u'@')) {
            const QString needle = named(entry.sliced(1), name);
            r.caret = r.text.indexOf(needle) + needle.size();
        } else if (entry.startsWith(u"type:"_s) || entry.startsWith(u"bind:"_s)) {
            const QString typed = named(entry.sliced(5), name);
            after.insert(r.caret, typed);
            r.caret += typed.size();
            r.step(after, entry.startsWith(u"bind:"_s));
        } else if (entry == u"Return"_s || entry == u"Shift+Return"_s) {
            after.insert(r.caret, r.lineBreak);
            r.caret += r.lineBreak.size();
            r.step(after);
        } else if (entry.startsWith(u"backspace:"_s)) {
            for (int i = entry.sliced(10).toInt(); i > 0; --i) {
                const qsizetype width = r.caret >= 2 && after.sliced(r.caret - 2, 2) == u"\r\n"_s ? 2 : 1;
                after.remove(r.caret - width, width);
                r.caret -= width;
            }
            r.step(after);
        } else if (entry == u"over"_s) {
            r.caret += r.text[r.caret].isHighSurrogate() ? 2 : 1;
            r.step(after);
        } else if (entry == u"undo"_s) {
            --r.at;
            r.text = r.states.at(r.at);
        }
    }
    return r;
}

// Types a text as keys: a key of its own for each character (a code point), with the
// key's name for the ASCII ones.
void typeKeys(QWidget* view, const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.sliced(i, width);
        if (character[0].unicode() < 0x80 && character[0].isPrint())
            QTest::keyClicks(view, character);
        else
            QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, character, Qt::NoModifier);
        i += width;
    }
}

QString visible(const QString& text)
{
    QString out = text;
    return out.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s).replace(QChar(0xFEFF), u"<BOM>"_s);
}

} // namespace

class TestRenameHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void undoAndRedoAfterARenameWalkTheUserStepsWithTheNewLinks_data();
    void undoAndRedoAfterARenameWalkTheUserStepsWithTheNewLinks();
    void keysTypedWhileALongNoteIsReadForItsLinksLandWithTheNewLinks_data();
    void keysTypedWhileALongNoteIsReadForItsLinksLandWithTheNewLinks();
    void renamesInARowReachALongNoteInTheirOrder_data();
    void renamesInARowReachALongNoteInTheirOrder();

private:
    // The steps typed into the note, the renames of the linked note ("Old" to each name in
    // turn), `during` typed while the note's text is read for its links on a pool thread,
    // then the history walked.
    void renameAndWalk(const QString& content, const QStringList& steps, int budget, const QStringList& during = {},
                       const QStringList& names = {u"New"_s});
};

namespace {

// A text past the length from which the links are read away from the window, with links
// all along it (`linked`) or none.
QString longFiller(bool linked)
{
    QString filler;
    for (int i = 0; filler.size() <= LinkRewritesAway::awayLength; ++i)
        filler += linked && i % 7 == 0 ? u"line %1 links [[%N]] and [[%N#Part|shown]]\n"_s.arg(i)
                                       : u"line %1 of prose without a link, long enough\n"_s.arg(i);
    return filler;
}

} // namespace

void TestRenameHistory::undoAndRedoAfterARenameWalkTheUserStepsWithTheNewLinks_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("steps");
    // The edit turn's budget: 0 makes the history again one step a turn.
    QTest::addColumn<int>("budget");
    const QString lf = u"# Title\nsee [[%N]] here\nmiddle line\nand [[%N|alias]] end\n"_s;
    const QString crlf = QString(lf).replace(u"\n"_s, u"\r\n"_s);
    const QString bomCrlf = QChar(0xFEFF) + crlf;
    const QStringList ascii{u"@middle"_s, u"type: one"_s,  u"@^"_s, u"type:start "_s, u"@alias]] end"_s,
                            u"type: tail"_s, u"Return"_s, u"type:[[%N]] typed"_s};
    QTest::newRow("LF note, ASCII typed at four places and a link typed") << lf << ascii << 20;
    QTest::newRow("LF note, the same one step a turn") << lf << ascii << 0;
    const QStringList marks{u"@see "_s, u"type:\U0001F600"_s, u"@middle"_s, u"type:\u200B\u200E"_s,
                            u"@Title"_s, u"type:\u2066x\u2069"_s, u"@$"_s, u"type:\U0001F469\u200D\U0001F4BB"_s};
    QTest::newRow("emoji and format characters") << lf << marks << 20;
    QTest::newRow("emoji and format characters, CR LF note") << crlf << marks << 20;
    const QStringList returns{u"@middle"_s, u"Return"_s, u"@see [[%N]]"_s, u"Shift+Return"_s, u"@Title"_s,
                              u"type:x"_s, u"Shift+Return"_s};
    QTest::newRow("CR LF note, Return and Shift+Return") << crlf << returns << 20;
    QTest::newRow("BOM and CR LF, Shift+Return last before the rename") << bomCrlf << returns << 20;
    QTest::newRow("BOM and CR LF, Shift+Return, one step a turn") << bomCrlf << returns << 0;
    QTest::newRow("BOM and CR LF, a link typed on a line of its own")
        << bomCrlf << QStringList{u"@$"_s, u"Shift+Return"_s, u"type:[[%N]]"_s, u"Shift+Return"_s} << 20;
    // The rename changes nothing of the text shown: its history takes the new links.
    const QString plain = u"# Title\nno link here\nlast line\n"_s;
    QTest::newRow("a link typed, then undone")
        << plain << QStringList{u"@here"_s, u"type: [[%N]]"_s, u"undo"_s} << 20;
    QTest::newRow("a link typed, then undone, one step a turn")
        << plain << QStringList{u"@here"_s, u"type: [[%N]]"_s, u"undo"_s} << 0;
    QTest::newRow("the only link deleted")
        << u"a [[%N]]\nb\n"_s << QStringList{u"@a [[%N]]"_s, u"backspace:7"_s} << 20;
    QTest::newRow("steps undone before the rename")
        << lf << QStringList{u"@middle"_s, u"type: one"_s, u"@^"_s, u"type:[[%N]] "_s, u"@line"_s, u"type: two"_s,
                             u"undo"_s, u"undo"_s}
        << 20;
    // A step that changes nothing of the text stays a step: Ctrl+Z takes it back on its
    // own, and the step before it with the next.
    QTest::newRow("a character typed over itself between two steps")
        << lf << QStringList{u"@middle"_s, u"type: one"_s, u"@see "_s, u"over"_s, u"@line"_s, u"type: two"_s}
        << 20;
    QTest::newRow("a character typed over itself, then undone, one step a turn")
        << lf << QStringList{u"@middle"_s, u"type: one"_s, u"@Tit"_s, u"over"_s, u"@line"_s, u"type: two"_s,
                             u"undo"_s, u"undo"_s}
        << 0;
    QTest::newRow("an emoji typed over itself first, CR LF note")
        << QString(u"# \U0001F600 Title\nsee [[%N]] here\n"_s).replace(u"\n"_s, u"\r\n"_s)
        << QStringList{u"@# "_s, u"over"_s, u"@here"_s, u"type: [[%N]]"_s} << 20;
    QTest::newRow("a character typed over itself last, in the link's line")
        << lf << QStringList{u"@middle"_s, u"type: one"_s, u"@see [[%N]] "_s, u"over"_s} << 20;
    // A step that binds the note to a template undoes and redoes the binding with it.
    QTest::newRow("a template inserted with its binding")
        << lf << QStringList{u"@middle"_s, u"type: one"_s, u"@^"_s, u"bind:## From [[%N]]\n"_s, u"@line"_s,
                             u"type: two"_s}
        << 20;
    QTest::newRow("a template inserted with its binding, undone")
        << lf << QStringList{u"@^"_s, u"bind:## From [[%N]]\n"_s, u"@line"_s, u"type: two"_s, u"undo"_s, u"undo"_s}
        << 0;
}

void TestRenameHistory::undoAndRedoAfterARenameWalkTheUserStepsWithTheNewLinks()
{
    QFETCH(QString, content);
    QFETCH(QStringList, steps);
    QFETCH(int, budget);
    renameAndWalk(content, steps, budget);
}

void TestRenameHistory::keysTypedWhileALongNoteIsReadForItsLinksLandWithTheNewLinks_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("during");
    const QString lf = u"# Title\nsee [[%N]] here\nmiddle line\n"_s + longFiller(true) + u"and [[%N|alias]] end\n"_s;
    QTest::newRow("ASCII typed before, a word typed during")
        << lf << QStringList{u"@middle"_s, u"type: one"_s} << QStringList{u"@Title"_s, u"type: typed"_s};
    QTest::newRow("emoji and format characters typed during, at two places")
        << lf << QStringList{u"@middle"_s, u"type: one"_s}
        << QStringList{u"@see "_s, u"type:\U0001F600\u200B"_s, u"@alias]] end"_s, u"type: \u2066x\u2069"_s};
    // A link to the old name typed while the note's links are read: the rename rewrites
    // it with the others, and undo takes it back as the user's step.
    QTest::newRow("a link to the old name typed during")
        << lf << QStringList{u"@middle"_s, u"type: one"_s}
        << QStringList{u"@Title"_s, u"type: [[%N]] and [[%N|\U0001F600]]"_s};
    QTest::newRow("CR LF note, Return typed during")
        << QString(lf).replace(u"\n"_s, u"\r\n"_s) << QStringList{u"@^"_s, u"type:start "_s}
        << QStringList{u"@middle"_s, u"Return"_s, u"type:after"_s};
}

void TestRenameHistory::keysTypedWhileALongNoteIsReadForItsLinksLandWithTheNewLinks()
{
    QFETCH(QString, content);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, during);
    renameAndWalk(content, steps, EditorTextView::defaultEditTurnBudgetMs, during);
}

void TestRenameHistory::renamesInARowReachALongNoteInTheirOrder_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("during");
    // "Old" renamed to "Mid", then "Mid" to "New", while the long note's text is read for
    // the first rename's links: the second's are found in the text the first leaves.
    const QString linked = u"# Title\nsee [[%N]] here\nmiddle line\n"_s + longFiller(true) + u"end\n"_s;
    const QString unlinked = u"# Title\nno link here\nmiddle line\n"_s + longFiller(false) + u"end\n"_s;
    QTest::newRow("links in the file and typed")
        << linked << QStringList{u"@middle"_s, u"type: [[%N]] one"_s} << QStringList{};
    // The file holds none: only the unsaved text does.
    QTest::newRow("links only typed")
        << unlinked << QStringList{u"@middle"_s, u"type: [[%N]] one"_s, u"@here"_s, u"type: [[%N|\U0001F600]]"_s}
        << QStringList{};
    QTest::newRow("links only typed, more typed during")
        << unlinked << QStringList{u"@middle"_s, u"type: [[%N]] one"_s}
        << QStringList{u"@Title"_s, u"type: \u200B[[%N]]"_s, u"@$"_s, u"Return"_s};
}

void TestRenameHistory::renamesInARowReachALongNoteInTheirOrder()
{
    QFETCH(QString, content);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, during);
    renameAndWalk(content, steps, EditorTextView::defaultEditTurnBudgetMs, during, {u"Mid"_s, u"New"_s});
}

void TestRenameHistory::renameAndWalk(const QString& content, const QStringList& steps, int budget,
                                      const QStringList& during, const QStringList& names)
{
    const Reference before = referenceOf(content, steps, u"Old"_s);
    // The same steps one at a time: the rename lands before the keys typed during it.
    const Reference after = referenceOf(content, steps + during, u"New"_s);

    WindowHost host(named(content, u"Old"_s), WalkSetup{true, true, 900});
    QVERIFY2(host.problem().isEmpty(), qPrintable(host.problem()));
    EditorTextView* view = host.view();
    MarkdownDocument& document = *host.pane()->document();
    qsizetype start = document.content().startsWith(QChar(0xFEFF)) ? 1 : 0;
    QString text = document.content();
    const auto play = [&](const QString& entry) {
        if (entry.startsWith(u'@')) {
            const QString needle = named(entry.sliced(1), u"Old"_s);
            const qsizetype caret = entry == u"@^"_s ? start
                : entry == u"@$"_s                   ? text.size()
                                                     : text.indexOf(needle) + needle.size();
            view->setSelectedRange(TextRange{caret, 0});
        } else if (entry.startsWith(u"type:"_s)) {
            typeKeys(view, named(entry.sliced(5), u"Old"_s));
        } else if (entry == u"Return"_s) {
            QTest::keyClick(view, Qt::Key_Return);
        } else if (entry == u"Shift+Return"_s) {
            QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
        } else if (entry.startsWith(u"backspace:"_s)) {
            for (int i = entry.sliced(10).toInt(); i > 0; --i)
                QTest::keyClick(view, Qt::Key_Backspace);
        } else if (entry == u"undo"_s) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        } else if (entry == u"over"_s) {
            const qsizetype caret = view->selectedRange().location;
            const qsizetype width = text[caret].isHighSurrogate() ? 2 : 1;
            view->setSelectedRange(TextRange{caret, width});
            typeKeys(view, text.sliced(caret, width));
        } else if (entry.startsWith(u"bind:"_s)) {
            // As the template gallery inserts a template: the binding and the text as one
            // edit, which the editor takes as one step with the binding.
            const qsizetype caret = view->selectedRange().location;
            const QString inserted = named(entry.sliced(5), u"Old"_s);
            const std::optional<DocumentTemplateMetadata> unbound = document.templateMetadata();
            DocumentTemplateMetadata binding;
            binding.templateID = u"meeting-notes"_s;
            auto companion = std::make_shared<MarkdownDocument::CompanionChange>();
            companion->undo = [&document, unbound] { document.setTemplateMetadata(unbound); };
            companion->redo = [&document, binding] { document.setTemplateMetadata(binding); };
            document.setTemplateMetadata(binding);
            QVERIFY(document.editContent(QString(document.content()).insert(caret, inserted), companion));
            view->setSelectedRange(TextRange{caret + inserted.size(), 0});
        }
        text = document.content();
    };
    for (const QString& entry : steps) {
        play(entry);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(view->documentText(), text);
    }
    // The keys made the steps the reference made, with the old name.
    QCOMPARE(visible(document.content()), visible(before.states.at(before.at)));

    view->setEditTurnBudget(budget);
    // While keys are typed during the rename, the pool that reads the note's text is
    // held busy until they are in: the read starts on the text from before them.
    QSemaphore hold;
    QList<QFuture<void>> holding;
    if (!during.isEmpty() || names.size() > 1) {
        for (int i = DocumentTextJob::pool().maxThreadCount(); i > 0; --i)
            holding.append(QtConcurrent::run(&DocumentTextJob::pool(), [&hold] { hold.acquire(); }));
    }
    const auto release = qScopeGuard([&] {
        hold.release(int(holding.size()));
        for (QFuture<void>& each : holding)
            each.waitForFinished();
    });
    const auto readingAway = [&] {
        const LinkRewritesAway* away = LinkRewritesAway::find(document);
        return away && away->isBusy();
    };
    QString from = u"Old"_s;
    for (const QString& name : names) {
        // The vault lists the note under the name it has now.
        QVERIFY2(QTest::qWaitFor([&] {
                     for (const VaultNoteRef& note : host.window().model()->vaultNotes())
                         if (note.relativePath == from + u".md"_s)
                             return true;
                     return false;
                 }),
                 qPrintable(u"the vault does not list %1"_s.arg(from)));
        QVERIFY2(host.rename(from, name).isEmpty(), "the rename failed");
        if (!holding.isEmpty()) {
            QVERIFY2(QTest::qWaitFor(readingAway), "the note's links are not read away from the window");
            // Nothing landed yet: the note still links to the first name.
            QVERIFY2(!document.content().contains(u"[["_s + name), "a rename's links landed on the window's thread");
        }
        from = name;
    }
    if (!during.isEmpty()) {
        QVERIFY2(QTest::qWaitFor(readingAway), "the note's links are not read away from the window");
        for (const QString& entry : during)
            play(entry);
        QVERIFY2(readingAway(), "the links landed before the keys");
    }
    hold.release(int(holding.size()));
    QVERIFY2(host.waitFor(after.states.at(after.at)),
             qPrintable(u"the note holds \"%1\", not \"%2\""_s.arg(visible(document.content()),
                                                                 visible(after.states.at(after.at)))));
    QCOMPARE(visible(view->documentText()), visible(after.states.at(after.at)));
    view->setEditTurnBudget(EditorTextView::defaultEditTurnBudgetMs);

    const auto check = [&](qsizetype point, const char* move) {
        const QString expected = after.states.at(point);
        if (view->documentText() != expected || document.content() != expected)
            return u"after %1 to point %2: the editor holds \"%3\", the note \"%4\", not \"%5\""_s.arg(
                QString::fromLatin1(move), QString::number(point), visible(view->documentText()),
                visible(document.content()), visible(expected));
        if (bool(document.templateMetadata() && document.templateMetadata()->templateID) != after.bound.at(point))
            return u"after %1 to point %2: the note is %3 the template"_s.arg(
                QString::fromLatin1(move), QString::number(point),
                after.bound.at(point) ? u"not bound to"_s : u"bound to"_s);
        return QString();
    };
    QString failure = check(after.at, "the rename");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (qsizetype point = after.at - 1; point >= 0; --point) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        failure = check(point, "Ctrl+Z");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    failure = check(0, "one Ctrl+Z more");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (qsizetype point = 1; point < after.states.size(); ++point) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        failure = check(point, "Ctrl+Shift+Z");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    failure = check(after.states.size() - 1, "one Ctrl+Shift+Z more");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // What a save writes is the last state, with the new links (a note bound to a
    // template is written with its binding besides).
    if (!after.bound.last())
        QCOMPARE(host.save(), after.states.last().toUtf8());
    else
        QVERIFY(QString::fromUtf8(host.save()).contains(after.states.last()));
}

QUILLMERE_TEST_MAIN(TestRenameHistory)
} // namespace tst_renamehistory
#include "tst_renamehistory.moc"
