#include "markdowndocumentfixture.h"
#include "testregistry.h"

namespace tst_markdowndocumentedits {

using namespace markdowndocumentfixture;

// Editing a document's text: cursors, the signals of a change, edits of ranges, the lines
// a change touches and the clean state.
class TestMarkdownDocumentEdits : public MarkdownDocumentTest {
    Q_OBJECT
private slots:
    void initTestCase() { MarkdownDocumentTest::initTestCase(); }
    void typedSignalsOnRealChangesOnly();
    void cursorPacking();
    void cursorPackingHeldAtLimits();
    void willChangeComesBeforeTheStore();
    void updateContentWithSameText();
    void updateContentOfARange();
    void roomMadeAwayKeepsEveryEdit_data();
    void roomMadeAwayKeepsEveryEdit();
    void rangeEditsReadLaterEqualEditsOneByOne_data();
    void rangeEditsReadLaterEqualEditsOneByOne();
    void lineDifferencesAreTheChangedLines_data();
    void lineDifferencesAreTheChangedLines();
    void cleanStateFollowsTextAndBinding_data();
    void cleanStateFollowsTextAndBinding();
};

void TestMarkdownDocumentEdits::cursorPacking()
{
    const auto d = sampleDocument();
    // What the views see when each change is announced: the value before the store.
    QList<std::tuple<qint64, qint64, qint64>> seen;
    connect(d.get(), &MarkdownDocument::objectWillChange, this, [&] {
        seen.append({d->cursorPosition(), d->cursorRow(), d->cursorColumn()});
    });
    QSignalSpy changed(d.get(), &MarkdownDocument::changed);

    d->updateCursorPosition(3, 7);
    QCOMPARE(d->cursorPosition(), 30007);
    QCOMPARE(d->cursorRow(), 3);
    QCOMPARE(d->cursorColumn(), 7);
    const QList<std::tuple<qint64, qint64, qint64>> expected{{0, 1, 1}, {30007, 1, 1}, {30007, 3, 1}};
    QCOMPARE(seen, expected);
    QCOMPARE(changed.count(), 3);
}

void TestMarkdownDocumentEdits::cursorPackingHeldAtLimits()
{
    const auto d = sampleDocument();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    d->updateCursorPosition(max / 1000, 5);
    QCOMPARE(d->cursorPosition(), max);
    QCOMPARE(d->cursorRow(), max / 1000);
    d->updateCursorPosition(max / 10000, max);
    QCOMPARE(d->cursorPosition(), max);
    d->updateCursorPosition(-(max / 1000), 5);
    QCOMPARE(d->cursorPosition(), std::numeric_limits<qint64>::min());
}

void TestMarkdownDocumentEdits::willChangeComesBeforeTheStore()
{
    const auto d = sampleDocument();
    QStringList before;
    QStringList after;
    connect(d.get(), &MarkdownDocument::objectWillChange, this, [&] { before.append(d->title()); });
    connect(d.get(), &MarkdownDocument::changed, this, [&] { after.append(d->title()); });
    d->setTitle(u"Renamed"_qs);
    d->setTitle(u"Renamed"_qs); // the same value is announced as well
    QCOMPARE(before, (QStringList{u"Plan"_qs, u"Renamed"_qs}));
    QCOMPARE(after, (QStringList{u"Renamed"_qs, u"Renamed"_qs}));

    // Every published field announces its change.
    QSignalSpy willChange(d.get(), &MarkdownDocument::objectWillChange);
    d->setContent(u"x"_qs);
    d->setLastModified(sampleDate);
    d->setTemplateMetadata(std::nullopt);
    d->setWorkspaceBinding(std::nullopt);
    d->setFileURL(std::nullopt);
    d->setMode(DocumentMode::json);
    d->setCursorPosition(1);
    d->setCursorRow(1);
    d->setCursorColumn(1);
    d->setLastKnownDiskChecksum(std::nullopt);
    d->setIsModified(true);
    QCOMPARE(willChange.count(), 11);
    // The caches are not published.
    fillCaches(*d);
    QCOMPARE(willChange.count(), 11);
}

void TestMarkdownDocumentEdits::updateContentWithSameText()
{
    for (const bool modified : {false, true}) {
        const auto d = sampleDocument();
        d->setIsModified(modified);
        fillCaches(*d);
        const Timestamp before = Timestamp::now();
        d->updateContent(d->content());
        QCOMPARE(d->content(), u"# Plan\n"_qs);
        QVERIFY(d->lastModified() >= before);
        QVERIFY(d->lastModified() <= Timestamp::now());
        QVERIFY(templateCachesEmpty(*d));
        QVERIFY(statsCacheEmpty(*d));
        QCOMPARE(d->isModified(), modified);
    }
}

void TestMarkdownDocumentEdits::updateContentOfARange()
{
    const auto d = sampleDocument();
    fillCaches(*d);
    QSignalSpy willChange(d.get(), &MarkdownDocument::objectWillChange);
    QSignalSpy changed(d.get(), &MarkdownDocument::changed);
    QStringList seen;
    connect(d.get(), &MarkdownDocument::changed, this, [&] { seen.append(d->content()); });
    const quint64 revision = d->contentRevision();
    const Timestamp before = Timestamp::now();

    d->updateContent(2, 4, u"Work\r\nplan"_qs);
    QCOMPARE(d->content(), u"# Work\r\nplan\n"_qs);
    QCOMPARE(d->contentRevision(), revision + 1);
    QVERIFY(d->lastModified() >= before);
    QVERIFY(templateCachesEmpty(*d));
    QVERIFY(statsCacheEmpty(*d));
    // As updateContent: the content, then the date, each announced.
    QCOMPARE(willChange.count(), 2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(seen.first(), u"# Work\r\nplan\n"_qs);

    // Clamped to the content; a text taken from the content itself is read first.
    d->updateContent(-3, 0, u">"_qs);
    QCOMPARE(d->content(), u"># Work\r\nplan\n"_qs);
    d->updateContent(99, 5, u"end"_qs);
    QCOMPARE(d->content(), u"># Work\r\nplan\nend"_qs);
    const QString content = d->content();
    d->updateContent(0, 1, QStringView(d->content()).sliced(3, 4));
    QCOMPARE(d->content(), u"Work# Work\r\nplan\nend"_qs);
    QCOMPARE(content, u"># Work\r\nplan\nend"_qs);
    QCOMPARE(d->contentRevision(), revision + 4);

    d->setContent(u"x"_qs);
    QCOMPARE(d->contentRevision(), revision + 5);
}

// A long content is given its room for edits on a pool thread. Edits at its front made
// before the room is made, while it is made and after it is taken leave the text the same
// edits make of a plain copy, and the room is taken only while the content is the text
// it was made for.
void TestMarkdownDocumentEdits::roomMadeAwayKeepsEveryEdit_data()
{
    QTest::addColumn<bool>("editWhileMade");
    QTest::newRow("no edit while the room is made") << false;
    QTest::newRow("an edit while the room is made") << true;
}

void TestMarkdownDocumentEdits::roomMadeAwayKeepsEveryEdit()
{
    QFETCH(bool, editWhileMade);
    QString expected(MarkdownDocument::roomAwayLength + 5, u'a');
    for (qsizetype i = 0; i < expected.size(); i += 97)
        expected[i] = u'\n';
    MarkdownDocument d(u"Long"_qs, expected, Timestamp::now());
    d.updateContent(0, 0, u"X3 "_qs); // noted, laid on the content by the next read
    expected.insert(0, u"X3 "_qs);
    d.makeRoomForContentEdits();
    QCOMPARE(d.content(), expected);
    if (editWhileMade) {
        d.updateContent(1, 1, u"\u00e9\U0001F600"_qs);
        expected.replace(1, 1, u"\u00e9\U0001F600"_qs);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(d.content(), expected);
    d.updateContent(0, 2, u"Y"_qs);
    expected.replace(0, 2, u"Y"_qs);
    d.updateContent(d.content().size() - 1, 1, QString());
    expected.chop(1);
    QCOMPARE(d.content(), expected);
    // Made again on a content that has its room already: nothing changes.
    d.makeRoomForContentEdits();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(d.content(), expected);
}

void TestMarkdownDocumentEdits::rangeEditsReadLaterEqualEditsOneByOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("readEvery"); // 0: read only at the end
    QTest::addColumn<bool>("holdCopy");
    const QString lines = u"# Title\r\nfirst line\nsecond \u00e9 line\r\n\n- item\n"_qs.repeated(50);
    QTest::newRow("few") << lines << 2 << 0 << false;
    QTest::newRow("many, read at the end") << lines << 700 << 0 << false;
    QTest::newRow("many, read now and then") << lines << 700 << 37 << false;
    QTest::newRow("read after each") << lines << 60 << 1 << false;
    QTest::newRow("a copy held elsewhere") << lines << 40 << 0 << true;
    QTest::newRow("empty text") << QString() << 300 << 0 << false;
}

// Edits noted and laid onto the content when it is read leave exactly the text that
// the same edits applied one by one leave.
void TestMarkdownDocumentEdits::rangeEditsReadLaterEqualEditsOneByOne()
{
    QFETCH(QString, text);
    QFETCH(int, edits);
    QFETCH(int, readEvery);
    QFETCH(bool, holdCopy);
    const auto d = std::make_shared<MarkdownDocument>(u"t"_qs, text, Timestamp::now());
    const QString held = holdCopy ? d->content() : QString();
    QString expected = text;
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return bound == 0 ? 0u : (seed >> 8) % bound;
    };
    qsizetype caret = expected.size() / 2;
    for (int i = 0; i < edits; ++i) {
        qsizetype position = caret;
        qsizetype removed = 0;
        QString added;
        switch (next(6)) {
        case 0: // typing on
        case 1: added = QString(QChar(u'a' + next(26))); break;
        case 2: // backspace
            position = std::max<qsizetype>(caret - 1, 0);
            removed = caret - position;
            break;
        case 3: // a jump, then typing
            position = next(quint32(expected.size() + 1));
            added = u"\r\n"_qs;
            break;
        case 4: // a selection replaced
            position = next(quint32(expected.size() + 1));
            removed = next(20);
            added = u"\u00fc\U0001F600"_qs;
            break;
        default: // out of range, clamped
            position = expected.size() + 3;
            removed = 2;
            added = u"."_qs;
            break;
        }
        d->updateContent(position, removed, added);
        const qsizetype start = std::clamp<qsizetype>(position, 0, expected.size());
        const qsizetype length = std::clamp<qsizetype>(removed, 0, expected.size() - start);
        expected.replace(start, length, added);
        caret = start + added.size();
        QCOMPARE(d->contentLength(), expected.size());
        if (readEvery > 0 && i % readEvery == 0)
            QCOMPARE(d->content(), expected);
    }
    QCOMPARE(d->content(), expected);
    if (holdCopy)
        QCOMPARE(held, text);
}

void TestMarkdownDocumentEdits::typedSignalsOnRealChangesOnly()
{
    MarkdownDocument document(u"Title"_qs, u"abc"_qs, Timestamp::now());
    QSignalSpy general(&document, &MarkdownDocument::changed);
    QSignalSpy content(&document, &MarkdownDocument::contentChanged);
    QSignalSpy title(&document, &MarkdownDocument::titleChanged);
    QSignalSpy file(&document, &MarkdownDocument::fileURLChanged);
    QSignalSpy modified(&document, &MarkdownDocument::isModifiedChanged);

    // The same values again: the general announcement only.
    document.setContent(u"abc"_qs);
    document.updateContent(1, 1, u"b");
    document.updateContent(3, 0, u"");
    document.setTitle(u"Title"_qs);
    document.setFileURL(std::nullopt);
    document.setIsModified(false);
    QCOMPARE(general.count(), 8); // each updateContent also stamps lastModified
    QCOMPARE(content.count() + title.count() + file.count() + modified.count(), 0);

    document.updateContent(1, 1, u"x");
    QCOMPARE(document.content(), u"axc"_qs);
    document.setContent(u"new"_qs);
    QCOMPARE(content.count(), 2);
    document.setTitle(u"Other"_qs);
    QCOMPARE(title.count(), 1);
    QCOMPARE(title.last().first().toString(), u"Other"_qs);
    document.setFileURL(u"/tmp/a.md"_qs);
    QCOMPARE(file.count(), 1);
    document.setIsModified(true);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.last().first().toBool(), true);
}

void TestMarkdownDocumentEdits::lineDifferencesAreTheChangedLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The stretches of `before` the edits replace, written out.
    QTest::addColumn<QStringList>("replaced");
    QTest::newRow("equal") << u"a\nb\n"_qs << u"a\nb\n"_qs << QStringList{};
    QTest::newRow("one word") << u"---\ntitle: A\n---\nBody\n"_qs << u"---\ntitle: AB\n---\nBody\n"_qs
                              << QStringList{u""_qs};
    QTest::newRow("two lines apart, CR LF")
        << u"---\r\nINGR: 2 eggs\r\nServes 2\r\nINGR: 1 l milk\r\n---\r\n"_qs
        << u"---\r\nINGR: 4 eggs\r\nServes 2\r\nINGR: 2 l milk\r\n---\r\n"_qs << QStringList{u"2"_qs, u"1"_qs};
    QTest::newRow("a line added and one removed")
        << u"a: 1\nb: 2\nc: 3\nd: 4\n"_qs << u"a: 1\nx: 9\nb: 2\nc: 3\n"_qs
        << QStringList{u""_qs, u"d: 4\n"_qs};
    QTest::newRow("a block put at the top") << u"Body\nmore\n"_qs << u"---\ntag: v1\n---\n\nBody\nmore\n"_qs
                                            << QStringList{u""_qs};
    QTest::newRow("emoji changed") << u"x: 😀\ny\nz: 😀\n"_qs << u"x: 😁\ny\nz: 😁\n"_qs
                                   << QStringList{u"😀"_qs, u"😀"_qs};
}

// The edits of a change line by line: laid onto the text they give the new text, they
// are ordered, and each replaces only the stretch of its lines that changed.
void TestMarkdownDocumentEdits::lineDifferencesAreTheChangedLines()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, replaced);
    const QList<TextEdit> edits = TextEdits::lineDifferences(before, after);
    QVERIFY(TextEdits::areOrdered(edits, before.size()));
    QCOMPARE(TextEdits::applied(before, edits), after);
    QStringList stretches;
    for (const TextEdit& edit : edits)
        stretches << before.sliced(edit.position, edit.removed);
    QCOMPARE(stretches, replaced);

    // Made to a document, they are one change of its content.
    MarkdownDocument d(u"Note"_qs, before, sampleDate);
    QSignalSpy changes(&d, &MarkdownDocument::contentChanged);
    const quint64 revision = d.contentRevision();
    QCOMPARE(d.editContent(edits), !edits.isEmpty());
    QCOMPARE(d.content(), after);
    QCOMPARE(changes.count(), edits.isEmpty() ? 0 : 1);
    QCOMPARE(d.contentRevision(), revision + (edits.isEmpty() ? 0 : 1));
    if (!edits.isEmpty())
        QCOMPARE(d.offeredEdit()->edits, edits);
}

void TestMarkdownDocumentEdits::cleanStateFollowsTextAndBinding_data()
{
    QTest::addColumn<QString>("steps"); // ";"-separated: "+text" appends, "-n" takes n units off the end,
        // "bind", "unbind", "clean", "forget", "read" (the content)
    QTest::addColumn<bool>("differs");

    QTest::newRow("as made") << QString() << false;
    QTest::newRow("typed") << u"+x"_qs << true;
    QTest::newRow("typed and taken back") << u"+x;-1"_qs << false;
    QTest::newRow("same length, other text") << u"-1;+?"_qs << true;
    QTest::newRow("bound") << u"bind"_qs << true;
    QTest::newRow("bound and unbound") << u"bind;unbind"_qs << false;
    QTest::newRow("saved with edits") << u"+x;bind;clean"_qs << false;
    QTest::newRow("edits undone after a save") << u"+x;clean;-1"_qs << true;
    QTest::newRow("no clean state") << u"forget"_qs << true;
    QTest::newRow("no clean state, then saved") << u"forget;+x;clean"_qs << false;
    // Saved while edits were still noted: the clean text is kept in its parts.
    QTest::newRow("saved with noted edits, typed and taken back") << u"+xy;-1;clean;+q;-1"_qs << false;
    QTest::newRow("saved with noted edits, same length, other text") << u"+xy;clean;-1;+z"_qs << true;
    QTest::newRow("saved with noted edits, read, typed and taken back") << u"+x;clean;read;+q;-1"_qs << false;
    QTest::newRow("saved with noted edits, read, same length, other text") << u"+x;clean;read;-1;+z"_qs << true;
}

void TestMarkdownDocumentEdits::cleanStateFollowsTextAndBinding()
{
    QFETCH(QString, steps);
    QFETCH(bool, differs);
    MarkdownDocument d(u"Note"_qs, u"Text."_qs, sampleDate);
    DocumentTemplateMetadata binding;
    binding.templateID = u"meeting-notes"_qs;
    for (const QString& step : steps.split(u';', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'+'))
            d.updateContent(d.contentLength(), 0, step.sliced(1));
        else if (step.startsWith(u'-'))
            d.updateContent(d.contentLength() - step.sliced(1).toInt(), step.sliced(1).toInt(), QString());
        else if (step == u"bind")
            d.setTemplateMetadata(binding);
        else if (step == u"unbind")
            d.setTemplateMetadata(std::nullopt);
        else if (step == u"clean")
            d.markClean();
        else if (step == u"forget")
            d.forgetCleanState();
        else if (step == u"read")
            d.content();
    }
    QCOMPARE(d.differsFromCleanState(), differs);
}

QUILLMERE_TEST_GUILESS_MAIN(TestMarkdownDocumentEdits)
} // namespace tst_markdowndocumentedits
#include "tst_markdowndocumentedits.moc"
