#include "windowfixture.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "testenvironment.h"
#include "window/inspectorwiring.h"
#include "window/windowtoolbar.h"
#include "window/workflowpanelstate.h"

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
    void backlinkOpensItsNote();
    void tabStripSelectsAndClosesThroughTheGuard();
    void inspectorFollowsTheShownDocument();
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

QTEST_MAIN(TestInspectorWiring)
#include "tst_inspectorwiring.moc"
