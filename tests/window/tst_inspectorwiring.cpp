#include "testregistry.h"
#include "windowfixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include "documents/documenttextjob.h"
#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "panels/backlinklist.h"
#include "panels/metadatasection.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "window/inspectorwiring.h"
#include "window/toolbariconbutton.h"
#include "window/windowtoolbar.h"
#include "templates/workflowpanelstate.h"

namespace tst_inspectorwiring {

// The inspector and the tab strip in a window: what they are fed, and what their
// gestures do to the window's workspace.
class TestInspectorWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void placedInTheWindow();
    void addingAPropertyMarksTheDocumentModified();
    void unsafePropertiesAreRefusedOrFlattened();
    void removingAProperty();
    void propertyEditsAreOneUndoStep_data();
    void propertyEditsAreOneUndoStep();
    void backlinkOpensItsNote();
    void aWidelyLinkedNoteKeepsTheWindowAnswering_data();
    void aWidelyLinkedNoteKeepsTheWindowAnswering();
    void tabStripSelectsAndClosesThroughTheGuard();
    void inspectorFollowsTheShownDocument();
    void longFileShowsItsTabBeforeItsTextIsWorkedThrough();
    void editsWhileALongFrontMatterIsReadStay_data();
    void editsWhileALongFrontMatterIsReadStay();
};

void TestInspectorWiring::initTestCase()
{
    TestEnvironment::isolate();
}

void TestInspectorWiring::placedInTheWindow()
{
    Window w;
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    QVERIFY(wiring);
    QCOMPARE(wiring->panel()->parentWidget(), w.content()->inspectorSlot());
    // The tab strip is hosted by the toolbar.
    QVERIFY(w.content()->toolbar()->isAncestorOf(wiring->tabStrip()));
    QTRY_COMPARE(wiring->tabStrip()->tabViews().size(), w.model()->openTabs().size());
    QCOMPARE(wiring->panel()->document(), w.model()->document());
}

void TestInspectorWiring::addingAPropertyMarksTheDocumentModified()
{
    Window w;
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    w.model()->updateContent(u"---\r\ntitle: Plan\r\n---\r\nBody\r\n"_qs);
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    WorkspaceInspectorView* view = wiring->panel()->workspaceInspector();
    view->draftKeyField()->setText(u"  status "_qs);
    view->draftValueField()->setText(u"draft"_qs);
    view->addButton()->click();
    QCOMPARE(w.text(), u"---\r\ntitle: Plan\r\nstatus: draft\r\n---\r\nBody\r\n"_qs);
    QVERIFY(w.model()->document()->isModified());
    QVERIFY(w.model()->isDirty());
    // The derived state is fresh, and the inspector's row follows.
    QCOMPARE(w.model()->documentProperties().size(), 2);
    QTRY_VERIFY(view->valueField(u"status"_qs));
    QCOMPARE(view->valueField(u"status"_qs)->text(), u"draft"_qs);
}

void TestInspectorWiring::unsafePropertiesAreRefusedOrFlattened()
{
    Window w;
    w.model()->updateContent(u"---\ntitle: Plan\n---\nBody\n"_qs);
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    const QString before = w.text();
    for (const QString& key : {u"---"_qs, u"a:b"_qs, u"two\nlines"_qs})
        QVERIFY(
            !InspectorWiring::updateProperty(*w.model(), DocumentProperty(key, u"x"_qs, DocumentPropertyType::text)));
    QCOMPARE(w.text(), before);
    QVERIFY(!w.model()->document()->isModified());
    QVERIFY(!w.model()->isDirty());

    // A value with line breaks stays on its line: nothing of it can close the block.
    QVERIFY(InspectorWiring::updateProperty(
        *w.model(), DocumentProperty(u"note"_qs, u"one\n---\ntwo"_qs, DocumentPropertyType::text)));
    QCOMPARE(Frontmatter::parseFrontmatter(w.text()).value(u"title"_qs), u"Plan"_qs);
    QVERIFY(w.text().endsWith(u"---\nBody\n"_qs));
    QCOMPARE(w.text().count(u"---"_qs), 3);
    QVERIFY(!w.text().contains(u"one\n"_qs));
}

void TestInspectorWiring::removingAProperty()
{
    Window w;
    w.model()->updateContent(u"---\ntitle: Plan\nstatus: draft\n---\nBody\n"_qs);
    w.model()->document()->setIsModified(false);
    w.model()->setIsDirty(false);
    InspectorWiring::removeProperty(*w.model(), u"missing"_qs);
    QVERIFY(!w.model()->isDirty());
    QCOMPARE(w.text(), u"---\ntitle: Plan\nstatus: draft\n---\nBody\n"_qs);

    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    QPushButton* remove = wiring->panel()->workspaceInspector()->removeButton(u"status"_qs);
    QVERIFY(remove);
    remove->click();
    QCOMPARE(w.text(), u"---\ntitle: Plan\n---\nBody\n"_qs);
    QVERIFY(w.model()->isDirty());
    QVERIFY(w.model()->document()->isModified());
}

void TestInspectorWiring::propertyEditsAreOneUndoStep_data()
{
    QTest::addColumn<QString>("edit"); // "value", "list item" or "remove"
    QTest::addColumn<QString>("undo"); // "keys" (Ctrl+Z in the editor) or "toolbar"
    QTest::addColumn<QString>("edited");

    const QString head = u"\uFEFF---\r\n"_qs;
    const QString tail = u"author:\r\n  name: Ada\r\n  mail: a@b\r\n---\r\n\r\nBody\r\n"_qs;
    const QString aliases = u"aliases:\r\n  - A\r\n  - B\r\n"_qs;
    for (const QString& undo : {u"keys"_qs, u"toolbar"_qs}) {
        QTest::newRow(qPrintable(u"value, undone by "_qs + undo))
            << u"value"_qs << undo << head + aliases + u"title: Plans\r\n"_qs + tail;
        QTest::newRow(qPrintable(u"list item, undone by "_qs + undo))
            << u"list item"_qs << undo
            << head + u"aliases:\r\n  - A\r\n  - B\r\n  - C\r\n"_qs + u"title: Plan\r\n"_qs + tail;
        QTest::newRow(qPrintable(u"remove, undone by "_qs + undo)) << u"remove"_qs << undo << head + aliases + tail;
    }
}

// A property written from the inspector is one step of the editor's undo history; the
// list and the nested map it did not touch stay byte for byte, line breaks and byte
// order mark included.
void TestInspectorWiring::propertyEditsAreOneUndoStep()
{
    QFETCH(QString, edit);
    QFETCH(QString, undo);
    QFETCH(QString, edited);

    const QString original = u"\uFEFF---\r\naliases:\r\n  - A\r\n  - B\r\ntitle: Plan\r\nauthor:\r\n  name: Ada\r\n"
                             u"  mail: a@b\r\n---\r\n\r\nBody\r\n"_qs;
    Window w;
    w.model()->updateContent(original);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    WorkspaceInspectorView* view = wiring->panel()->workspaceInspector();
    QVERIFY(view->nestedLines(u"author"_qs));
    QVERIFY(!view->removeButton(u"author"_qs));
    EditorTextView* editor = w.content()->editor()->textView();
    QCOMPARE(editor->documentText(), original);

    if (edit == u"value") {
        QLineEdit* title = view->valueField(u"title"_qs);
        QVERIFY(title);
        title->setFocus();
        title->end(false);
        QTest::keyClick(title, Qt::Key_S);
    } else if (edit == u"list item") {
        QPlainTextEdit* items = view->itemsField(u"aliases"_qs);
        QVERIFY(items);
        items->setFocus();
        items->moveCursor(QTextCursor::End);
        QTest::keyClick(items, Qt::Key_Return);
        QTest::keyClicks(items, u"C"_qs);
    } else {
        view->removeButton(u"title"_qs)->click();
    }
    QCOMPARE(w.text(), edited);
    QCOMPARE(editor->documentText(), edited);
    QVERIFY(w.model()->isDirty());

    if (undo == u"keys") {
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    } else {
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(w.content()->toolbar()->undoButton()->isEnabled());
        w.content()->toolbar()->undoButton()->click();
    }
    QCOMPARE(editor->documentText(), original);
    QCOMPARE(w.text(), original);
    // The inspector follows the text undo brought back.
    QTRY_COMPARE(w.model()->documentProperties(), Frontmatter::parsedProperties(original));
}

void TestInspectorWiring::backlinkOpensItsNote()
{
    QTemporaryDir vault;
    QVERIFY(write(vault.filePath(u"Target.md"_qs), "# Target\n"));
    QVERIFY(write(vault.filePath(u"Source.md"_qs), "See [[Target]] here.\n"));
    Window w;
    w.model()->openVault(vault.path(), VaultEnumerationMode::lazyTree);
    QVERIFY(w.model()->activeVault());
    const VaultNoteRef source{u"path:Source.md"_qs, u"Source"_qs, u"Source.md"_qs, vault.filePath(u"Source.md"_qs)};
    const BacklinkItem item{u"path:Source.md-1"_qs, source, u"See [[Target]] here."_qs, {}};
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    QVERIFY(!wiring->panel()->workspaceInspector()->isHidden());
    wiring->panel()->actions.onOpenBacklink(item);
    QCOMPARE(w.model()->document()->title(), u"Source"_qs);
    QCOMPARE(w.text(), u"See [[Target]] here.\n"_qs);
}

void TestInspectorWiring::aWidelyLinkedNoteKeepsTheWindowAnswering_data()
{
    QTest::addColumn<int>("linking");
    QTest::newRow("3 linking notes") << 3;
    QTest::newRow("300 linking notes") << 300;
}

// A note that hundreds of notes link to, in an indexed vault: the inspector lists every
// one; the window's event loop answers while their cards are laid out; showing the
// note's tab again lays each card out once more at most, and asking the heights again
// lays out nothing; a click on the last card opens its note.
void TestInspectorWiring::aWidelyLinkedNoteKeepsTheWindowAnswering()
{
    QFETCH(int, linking);
    AppSettings::shared().setIsInspectorVisible(true);
    QTemporaryDir vault;
    const QString topic = vault.filePath(u"Topic.md"_qs);
    const QString elsewhere = vault.filePath(u"Elsewhere.md"_qs);
    QVERIFY(write(topic, "# Topic\n"));
    QVERIFY(write(elsewhere, "# Elsewhere\n"));
    for (int i = 0; i < linking; ++i)
        QVERIFY(write(vault.filePath(u"Note %1.md"_qs.arg(i, 3, 10, QChar(u'0'))),
                      "# Note\n\nWe talked about [[Topic]] and the plan " + QByteArray::number(i)
                          + ".\n\nSee [[Topic|the topic]] again.\n"));
    Window w;
    w.model()->openVault(vault.path(), VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), linking + 2);
    w.model()->loadDocumentInNewTab(elsewhere);
    QTRY_COMPARE(w.model()->document()->fileURL(), std::optional<QString>(elsewhere));
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    const auto list = [wiring] { return wiring->panel()->workspaceInspector()->backlinkList(); };
    QTRY_VERIFY(list()->isVisibleTo(wiring->panel()) || list()->count() == 0);

    // A timer of no delay ticks throughout: it notes how many cards were laid out then.
    QList<qsizetype> ticks;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (list()->count() == linking)
            ticks << list()->laidOutCount();
    });
    ticker.start();
    w.model()->loadDocumentInNewTab(topic);
    QTRY_COMPARE(list()->count(), qsizetype(linking));
    QTRY_VERIFY(list()->isVisible());
    QTRY_COMPARE(list()->laidOutCount(), qsizetype(linking));
    ticker.stop();
    if (linking > 2 * BacklinkList::batchSize)
        QVERIFY2(std::ranges::any_of(ticks, [&](qsizetype laidOut) { return laidOut < linking; }),
                 "the window did not answer until every card was laid out");

    // Asked again at the width they are laid out at, the cards lay nothing out.
    QTest::qWait(50);
    qsizetype layouts = list()->textLayoutCount();
    wiring->refreshNow();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list()->heightForWidth(list()->width()), list()->height());
        list()->updateGeometry();
        QCoreApplication::processEvents();
        list()->repaint();
    }
    QCOMPARE(list()->textLayoutCount(), layouts);

    // Shown again: each card laid out once, or twice where the width changed on the way.
    const std::optional<WorkspaceTab> topicTab = w.model()->activeTab();
    QVERIFY(topicTab);
    for (const WorkspaceTab& tab : w.model()->openTabs())
        if (tab.document()->fileURL() == elsewhere)
            w.model()->selectTab(tab);
    QTRY_COMPARE(list()->count(), 0);
    layouts = list()->textLayoutCount();
    w.model()->selectTab(*topicTab);
    QTRY_COMPARE(list()->count(), qsizetype(linking));
    QTRY_COMPARE(list()->laidOutCount(), qsizetype(linking));
    QVERIFY(list()->textLayoutCount() - layouts <= 2 * linking + 4 * BacklinkList::batchSize);

    // The last card, scrolled into sight, opens its note.
    BacklinkList* cards = list();
    // Once the column is laid out anew for its new height.
    QTRY_COMPARE(cards->height(), cards->heightForWidth(cards->width()));
    const BacklinkItem last = cards->backlinks().last();
    const QRect card = cards->cardRect(linking - 1);
    const QPoint at = cards->mapTo(wiring->panel()->widget(), card.center());
    wiring->panel()->ensureVisible(at.x(), at.y(), 0, card.height());
    QTRY_VERIFY(!cards->visibleRegion().intersected(card).isEmpty());
    QTest::mouseClick(cards, Qt::LeftButton, {}, card.center());
    QTRY_COMPARE(w.model()->document()->title(), last.source.title);
    QCOMPARE(w.model()->document()->fileURL(), std::optional<QString>(last.source.absolutePath));
}

void TestInspectorWiring::tabStripSelectsAndClosesThroughTheGuard()
{
    Window w;
    w.model()->createNewDocument();
    w.model()->updateContent(u"edited"_qs);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    const QList<WorkspaceTab> tabs = w.model()->openTabs();
    QCOMPARE(tabs.size(), 2);
    wiring->tabStrip()->onSelect(tabs[0]);
    QCOMPARE(w.model()->activeTabID(), tabs[0].id());

    // Cancel keeps the modified tab open; discarding closes it.
    w.asker.answers = {Asker::secondButton};
    wiring->tabStrip()->onClose(tabs[1]);
    QCOMPARE(w.asker.questions.size(), 1);
    QCOMPARE(w.model()->openTabs().size(), 2);
    w.asker.answers = {Asker::thirdButton};
    wiring->tabStrip()->onClose(tabs[1]);
    QCOMPARE(w.model()->openTabs().size(), 1);
    QTRY_COMPARE(wiring->tabStrip()->tabViews().size(), 1);

    QList<QUuid> renamed;
    wiring->onRenameTab = [&](const WorkspaceTab& tab) { renamed << tab.id(); };
    wiring->tabStrip()->onRename(w.model()->openTabs()[0]);
    QCOMPARE(renamed, QList<QUuid>{w.model()->openTabs()[0].id()});
}

void TestInspectorWiring::inspectorFollowsTheShownDocument()
{
    Window w;
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    auto other = std::make_shared<MarkdownDocument>(u"Other"_qs, u"TODO: ship it\n"_qs, Timestamp::now());
    wiring->shownDocument = [other] { return other; };
    wiring->shownDocumentChanged();
    QCOMPARE(wiring->panel()->document(), other);
    // The workflow items come from the shown document, and its actions name it.
    w.content()->workflowPanel()->update();
    wiring->refreshNow();
    std::shared_ptr<MarkdownDocument> acted;
    wiring->onToggleMarker = [&](const InspectorWiring::Document& document, MarkerKind, int) { acted = document; };
    wiring->panel()->markerItemClicked(MarkerKind::task,
                                       WorkflowItem::make(u"ship it"_qs, std::nullopt, 1, WorkflowItemStatus::warning));
    QCOMPARE(acted, other);
    // A jump into a document no editor shows goes nowhere.
    QVERIFY(!wiring->editorShowing(other));
    QVERIFY(wiring->editorShowing(w.model()->document()));
}

namespace {

// Holds every thread of the pool that works through documents' texts (counts,
// template values, miniatures) until released, as a long text holds it for seconds.
class HeldTextJobs {
public:
    HeldTextJobs()
    {
        QThreadPool& pool = DocumentTextJob::pool();
        m_count = pool.maxThreadCount();
        // Shared with the held threads, which may still be inside them when this is gone.
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < m_count; ++i)
            pool.start([gate = m_gate, started] {
                started->release();
                gate->acquire();
            });
        started->acquire(m_count);
    }
    ~HeldTextJobs() { release(); }
    void release() { m_gate->release(std::exchange(m_count, 0)); }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_count = 0;
};

} // namespace

// A long file opened from the system takes the place of the empty untitled tab: the tab
// strip and the inspector name it at once, while its text is still being worked through,
// and never show the untitled document's title or counts for it.
void TestInspectorWiring::longFileShowsItsTabBeforeItsTextIsWorkedThrough()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Harbour log.md"_qs);
    QByteArray bytes = "---\nauthor: Ada\n---\n";
    bytes += QByteArray("The fog hung low over the water.\n").repeated(8000);
    QVERIFY(bytes.size() > RightInspectorPanel::workAwayFromLength);
    QVERIFY(write(path, bytes));

    Window w;
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    WorkspaceTabsView* strip = wiring->tabStrip();
    MetadataSection* metadata = wiring->panel()->metadataSection();
    w.model()->documentLoads().setBackgroundBytes(0);
    w.content()->editor()->textView()->setPiecewiseLoadLengths(1000, 4096, 64);
    QTRY_VERIFY(strip->activeTabView());
    const QString untitled = strip->activeTabView()->titleLabel()->text();
    QTRY_COMPARE(metadata->badgeValue(1), u"1"_qs);

    auto held = std::make_unique<HeldTextJobs>();
    w.content()->openFiles({path}, false);
    QTRY_COMPARE(w.model()->document()->fileURL(), std::optional<QString>(path));
    QCOMPARE(w.model()->openTabs().size(), 1); // the untitled tab was taken over
    const QString title = w.model()->document()->formattedTitle();
    QVERIFY(title != untitled);
    QTRY_COMPARE(strip->tabViews().size(), 1);
    // Names and paths are shown with directional isolates around their parts.
    const auto plain = [](QString shown) {
        shown.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
        return shown;
    };
    QTRY_COMPARE(plain(strip->activeTabView()->titleLabel()->text()), title);
    QTRY_COMPARE(plain(metadata->rowValue(MetadataSection::Row::path)), path);
    QCOMPARE(plain(metadata->rowValue(MetadataSection::Row::title)), w.model()->document()->title());
    for (int badge = 0; badge < 3; ++badge)
        QCOMPARE(metadata->badgeValue(badge), MetadataSection::pendingValue);
    QCOMPARE(metadata->rowValue(MetadataSection::Row::author), MetadataSection::pendingValue);

    // Once the text is worked through, its own counts and author follow.
    held.reset();
    QTRY_COMPARE(metadata->badgeValue(1), u"8004"_qs);
    QCOMPARE(metadata->rowValue(MetadataSection::Row::author), u"Ada"_qs);
    QCOMPARE(plain(strip->activeTabView()->titleLabel()->text()), title);
    QTRY_VERIFY(!w.content()->editor()->textView()->isLoadingText());
}

// A front matter block too long to be read at once is read on a pool thread. Whatever
// happens to the note meanwhile (a property added in the inspector, one removed, a key
// typed in the block, another tab shown) stays: the reading of the text before never
// stands for the text of now, and no edit is lost when it comes in.
void TestInspectorWiring::editsWhileALongFrontMatterIsReadStay_data()
{
    QTest::addColumn<QString>("meanwhile");
    for (const char* row : {"nothing", "property added", "property removed", "typed in the block", "other tab"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

void TestInspectorWiring::editsWhileALongFrontMatterIsReadStay()
{
    QFETCH(QString, meanwhile);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Long value.md"_qs);
    const QByteArray value(MarkdownDocument::propertiesAtHandLength * 4, 'v');
    QVERIFY(write(path, "---\ntitle: Plan\nsummary: " + value + "\n---\nBody\n"));
    Window w;
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    WorkspaceInspectorView* view = wiring->panel()->workspaceInspector();
    w.model()->updateContent(u"---\nother: 1\n---\n"_qs);
    const WorkspaceTab otherTab = w.model()->openTabs().first();

    auto held = std::make_unique<HeldTextJobs>();
    w.model()->loadDocumentInNewTab(path);
    QTRY_COMPARE(w.model()->document()->fileURL(), std::optional<QString>(path));
    // The other note's properties do not stand for this one's meanwhile.
    QVERIFY(!w.model()->documentProperties().contains(
        DocumentProperty(u"other"_qs, u"1"_qs, DocumentPropertyType::number)));
    if (meanwhile == u"property added") {
        view->draftKeyField()->setText(u"status"_qs);
        view->draftValueField()->setText(u"open"_qs);
        view->addButton()->click();
    } else if (meanwhile == u"property removed") {
        InspectorWiring::removeProperty(*w.model(), u"title"_qs);
    } else if (meanwhile == u"typed in the block") {
        w.model()->updateContent(QString(w.text()).replace(u"title: Plan"_qs, u"title: Plans"_qs));
    } else if (meanwhile == u"other tab") {
        w.model()->selectTab(otherTab);
    }
    const QString text = w.text();
    held.reset();
    const QList<DocumentProperty> expected = Frontmatter::parsedProperties(text);
    QTRY_COMPARE(w.model()->documentProperties(), expected);
    // A reading that comes in late changes nothing.
    DocumentTextJob::pool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(w.model()->documentProperties(), expected);
    QCOMPARE(w.text(), text);
    if (meanwhile == u"other tab")
        return;
    QVERIFY(text.contains(u"\nsummary: "_qs + QString::fromLatin1(value) + u'\n'));
    QCOMPARE(Frontmatter::parseFrontmatter(text).value(u"summary"_qs).size(), value.size());
    if (meanwhile == u"property added") {
        QTRY_VERIFY(view->valueField(u"status"_qs));
        QCOMPARE(view->valueField(u"status"_qs)->text(), u"open"_qs);
    }
    QCOMPARE(bool(Frontmatter::parseFrontmatter(text).contains(u"title"_qs)), meanwhile != u"property removed");
}

QUILLMERE_TEST_MAIN(TestInspectorWiring)
} // namespace tst_inspectorwiring
#include "tst_inspectorwiring.moc"
