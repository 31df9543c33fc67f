/*
 * Drives a whole inspector panel through its two inlets, setDocument for the note and setInputs
 * for what surrounds it, and reads the result from the list of shown children, the section
 * accessors and the widgets themselves. Clicks leave by a third way, the callbacks in the panel's
 * actions, which the tests fill with lambdas that record each call. The two inlets are used in
 * either order. A section can appear, go or be rebuilt when inputs change, so a pointer to one
 * should not be kept across such a change unless a test shows that it lasts. The later tests
 * measure geometry in columns of fixed width and, where they change the language, restore English
 * through a scope guard.
 */
#include <QTest>

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>

#include "documents/aiagentbriefingtoolsworkflow.h"
#include "documents/bmcblockstatusworkflow.h"
#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "documents/metaendblockreplacer.h"
#include "panels/aiskillsection.h"
#include "panels/clickablerow.h"
#include "panels/elidinglabel.h"
#include "panels/inspectoritemrow.h"
#include "panels/inspectorrowlimit.h"
#include "panels/inspectorstyle.h"
#include "panels/markersection.h"
#include "panels/metablocksection.h"
#include "panels/metadatasection.h"
#include "panels/miniaturebox.h"
#include "panels/platformworkspacesection.h"
#include "panels/rightinspectorpanel.h"
#include "panels/statbadge.h"
#include "panels/templatesidebarview.h"
#include "panels/thumbnailcanvas.h"
#include "panels/thumbnailsection.h"
#include "panels/workflowsection.h"
#include "panels/workspaceinspectorview.h"
#include "panels/wrappedlabel.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "visualorder.h"

namespace tst_rightinspectorpanel {

// The right inspector: which sections it shows in which order, what its rows do when
// clicked, and what it reads of its document.
class TestRightInspectorPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plainDocumentShowsThumbnailAndMetadataOnly();
    void sectionsInOrderWithTheirDividers();
    void unchangedSectionsKeepTheirLayout();
    void firstInputsAfterBuildingInColours_data();
    void firstInputsAfterBuildingInColours();
    void firstInputsShowTheDocumentAsItIsThen_data();
    void firstInputsShowTheDocumentAsItIsThen();
    void sectionsShowWithThePanelAndWhenAddedToAShownPanel();
    void vaultSectionMadeWhenFirstShownTakesTheLatestInputs();
    void markersHideTheWorkflowSection();
    void workflowSectionWhenNoMarkers();
    void skillFollowsTheExplicitBinding();
    void platformSectionNeedsAWorkspaceName();
    void metaRowsAreSortedAndCopyTheirValue();
    void largeListsBuildBoundedRows_data();
    void largeListsBuildBoundedRows();
    void markerClickActions_data();
    void markerClickActions();
    void markerRowsTooltipsAndWarnings();
    void workflowRowClicks();
    void workflowNamesReadInTheInterfaceLanguage_data();
    void workflowNamesReadInTheInterfaceLanguage();
    void absentCallbacksLeaveTheControls();
    void thumbnailFollowsTheDocument();
    void miniatureBoxLooksAsItsStyleSheet_data();
    void miniatureBoxLooksAsItsStyleSheet();
    void miniatureScrollBarStyledOnceLinesCome();
    void metadataRows();
    // The four slots for the path and the title stand interleaved. That does no harm, since Qt
    // Test finds a test's table by its name and not by its place.
    void pathWrapsBetweenItsNames_data();
    void titleWrapsInItsOwnOrder_data();
    void titleWrapsInItsOwnOrder();
    void pathWrapsBetweenItsNames();
    void propertyDraftStartsEmptyForEachDocument();
    void longPropertyValuesStayInsideTheWidth_data();
    void longPropertyValuesStayInsideTheWidth();
    void everyTextFitsTheColumn_data();
    void everyTextFitsTheColumn();
    void countCardsFitTheColumn_data();
    void countCardsFitTheColumn();
    void everySectionFitsTheColumn_data();
    void everySectionFitsTheColumn();

private:
    static std::shared_ptr<MarkdownDocument> document(const QString& content,
                                                      const std::optional<QString>& templateID = std::nullopt);
    static InspectorPanelInputs inputs();
};

// Runs once before the first test and before the _data functions. That order matters, because two
// of them read the sidebar width from the application's settings.
void TestRightInspectorPanel::initTestCase()
{
    TestEnvironment::isolate();
}

// Makes a note titled Note, modified now and without a path, so the panel shows it as unsaved.
// Tests that need a path or another title build their document themselves.
std::shared_ptr<MarkdownDocument> TestRightInspectorPanel::document(const QString& content,
                                                                    const std::optional<QString>& templateID)
{
    // Without a template id the binding stays empty, which leaves it to the document to detect one
    // from its text. With an id it is an explicit binding, and that outranks a detected one, as
    // skillFollowsTheExplicitBinding shows.
    std::optional<DocumentTemplateMetadata> binding;
    if (templateID) {
        binding = DocumentTemplateMetadata{};
        binding->templateID = templateID;
    }
    return std::make_shared<MarkdownDocument>(u"Note"_qs, content, Timestamp::now(), std::nullopt, binding);
}

// Sets four colours and leaves all else at its default: no vault, no workspace name, no template
// snapshot, no markers, no meta fields. A test adds just what it checks, and passing a fresh copy
// to the panel takes those additions away again.
InspectorPanelInputs TestRightInspectorPanel::inputs()
{
    InspectorPanelInputs in;
    in.colors.background = u"#FFFFFF"_qs;
    in.colors.text = u"#202020"_qs;
    in.colors.accent = u"#0066CC"_qs;
    in.colors.codeBackground = u"#F0F0F0"_qs;
    return in;
}

// The baseline for the other tests: two sections remain when nothing asks for more. A divider
// stands between two sections and none comes before the first or after the last.
void TestRightInspectorPanel::plainDocumentShowsThumbnailAndMetadataOnly()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Hello"_qs));
    panel.setInputs(inputs());
    QCOMPARE(panel.shownChildren(), QStringList({u"thumbnail"_qs, u"divider"_qs, u"metadata"_qs}));
}

void TestRightInspectorPanel::sectionsInOrderWithTheirDividers()
{
    RightInspectorPanel panel;
    // The skill section at the end of the expected list comes from this template id, so it depends
    // on the document and not on the inputs.
    panel.setDocument(document(u"Scene"_qs, u"screenplay-starter"_qs));
    InspectorPanelInputs in = inputs();
    in.templateSnapshot = TemplateSidebarSnapshot{u"Screenplay"_qs, {}, {}};
    in.hasVaultContext = true;
    in.activeMirrorWorkspaceName = u"Team"_qs;
    const auto item = WorkflowItem::make(u"INT. ROOM"_qs, std::nullopt, 3, WorkflowItemStatus::neutral);
    // Two of the three groups have no items. They still get a section and a divider, because a
    // group counts by being there.
    in.markerGroups = {{MarkerKind::scene, u"marker.scene"_qs, {item}},
                       {MarkerKind::character, u"marker.character"_qs, {}},
                       {MarkerKind::note, u"marker.note"_qs, {}}};
    // With marker groups present this title brings no workflow section, so the expected list has
    // none.
    in.workflowTitle = u"workflow.screenplay.characters"_qs;
    in.metaEndBlockFields = {{u"status"_qs, u"draft"_qs}};
    panel.setInputs(in);
    const QString d = u"divider"_qs;
    QCOMPARE(panel.shownChildren(),
             QStringList({u"thumbnail"_qs, d, u"metadata"_qs, d, u"template"_qs, d, u"workspaceInspector"_qs, d,
                          u"platformWorkspace"_qs, d, u"marker:scene"_qs, d, u"marker:character"_qs, d,
                          u"marker:note"_qs, d, u"metaBlock"_qs, d, u"aiSkill"_qs}));

    // Taking the inputs away again takes the sections and their dividers with them.
    panel.setInputs(inputs());
    // Both inlets are reset. With only the inputs taken back, the old document's template would
    // still show the skill section.
    panel.setDocument(document(u"plain"_qs));
    QCOMPARE(panel.shownChildren(), QStringList({u"thumbnail"_qs, d, u"metadata"_qs}));
}

// A panel built in its window's colours takes its first inputs without building the
// miniature, metadata and vault sections again when the colours are the same, and ends up
// showing exactly what a panel built without colours shows for the same document and
// inputs (the vault's properties and backlinks included).
void TestRightInspectorPanel::firstInputsAfterBuildingInColours_data()
{
    QTest::addColumn<bool>("sameColours");
    QTest::newRow("the inputs' colours") << true;
    QTest::newRow("other colours") << false;
}

// Compares a panel built with colours to one built without, and also checks whether the first
// panel kept its widgets or made new ones.
void TestRightInspectorPanel::firstInputsAfterBuildingInColours()
{
    QFETCH(bool, sameColours);
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.templateSnapshot = TemplateSidebarSnapshot{u"Screenplay"_qs, {}, {}};
    in.activeMirrorWorkspaceName = u"Team"_qs;
    in.metaEndBlockFields = {{u"status"_qs, u"draft"_qs}};
    in.properties = {DocumentProperty(u"count"_qs, u"1"_qs, DocumentPropertyType::number)};
    BacklinkItem backlink;
    backlink.id = u"a-1"_qs;
    backlink.preview = u"see [[Note]]"_qs;
    in.backlinks = {backlink};
    TemplateColors built = in.colors;
    // One differing colour is enough for the built colours to count as other than those of the
    // inputs.
    if (!sameColours)
        built.background = u"#101010"_qs;

    RightInspectorPanel panel(built, nullptr);
    // A QPointer turns null when its widget is deleted. A plain pointer could not tell a kept
    // section from a new one that happens to get the same address.
    const QPointer<QWidget> thumbnail = panel.thumbnailSection();
    const QPointer<QWidget> metadata = panel.metadataSection();
    const QPointer<QWidget> workspace = panel.workspaceInspector();
    const auto shown = document(u"Scene"_qs, u"screenplay-starter"_qs);
    panel.setDocument(shown);
    panel.setInputs(in);
    // A widget given to deleteLater lives on until its deferred delete is handled, and no event
    // loop runs here. Sending those events now makes the pointers tell the truth before they are
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the same colours the section must be alive and still the panel's own. With others the
    // left side must be false, which holds when the old section is deleted and also when it lives
    // on but was replaced.
    QCOMPARE(panel.thumbnailSection() == thumbnail.data() && !thumbnail.isNull(), sameColours);
    QCOMPARE(panel.metadataSection() == metadata.data() && !metadata.isNull(), sameColours);
    QCOMPARE(panel.workspaceInspector() == workspace.data() && !workspace.isNull(), sameColours);

    RightInspectorPanel reference;
    reference.setDocument(shown);
    reference.setInputs(in);
    QCOMPARE(panel.shownChildren(), reference.shownChildren());
    QCOMPARE(panel.workspaceInspector()->properties(), in.properties);
    QCOMPARE(panel.workspaceInspector()->backlinks(), in.backlinks);
    // Whatever colours the panel was built in, it ends up with those of the inputs.
    QCOMPARE(panel.inputs().colors, in.colors);
}

// Each row names the one thing that changes in the document between setDocument and setInputs. The
// first row changes nothing and shows that the late author is taken in by itself.
void TestRightInspectorPanel::firstInputsShowTheDocumentAsItIsThen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << u"nothing"_qs;
    QTest::newRow("text") << u"text"_qs;
    QTest::newRow("title") << u"title"_qs;
    QTest::newRow("binding") << u"binding"_qs;
}

// A panel built in the theme's colours shows its document before its first inputs come;
// those inputs (the settings' author above all) and whatever changed in the document
// meanwhile are all shown once they have come, as by a panel that got them at once.
void TestRightInspectorPanel::firstInputsShowTheDocumentAsItIsThen()
{
    QFETCH(QString, change);
    InspectorPanelInputs in = inputs();
    in.settingsAuthor = u"Settings Author"_qs;
    const auto shown = document(u"Scene one"_qs);
    RightInspectorPanel panel(in.colors, nullptr);
    panel.setDocument(shown);
    // Neither the note nor the panel has an author yet, so the row shows a dash. This is the state
    // that the first inputs must replace.
    QCOMPARE(panel.metadataSection()->rowValue(MetadataSection::Row::author), u"\u2014"_qs);
    // The change goes to the document and not through the panel. The event loop does not turn
    // before the values are compared, so setInputs itself must bring the panel up to date, and an
    // update merely queued by the change would come too late.
    if (change == u"text")
        shown->setContent(u"# Heading\n\none two three\nfour"_qs);
    else if (change == u"title")
        shown->setTitle(u"Renamed"_qs);
    else if (change == u"binding")
    {
        DocumentTemplateMetadata binding;
        binding.templateID = u"screenplay-starter"_qs;
        shown->setTemplateMetadata(binding);
    }
    panel.setInputs(in);

    RightInspectorPanel reference;
    reference.setDocument(shown);
    reference.setInputs(in);
    using Row = MetadataSection::Row;
    // Both panels show the same document object, so even the id and the time of modification must
    // agree.
    for (const Row row : {Row::title, Row::path, Row::modified, Row::author, Row::id})
        QCOMPARE(panel.metadataSection()->rowValue(row), reference.metadataSection()->rowValue(row));
    QCOMPARE(panel.metadataSection()->rowValue(Row::author), u"Settings Author"_qs);
    for (int index = 0; index < 3; ++index)
        QCOMPARE(panel.metadataSection()->badgeValue(index), reference.metadataSection()->badgeValue(index));
    QCOMPARE(panel.thumbnailSection()->canvas()->lines(), reference.thumbnailSection()->canvas()->lines());
    QCOMPARE(panel.thumbnailSection()->showsEmptyDocumentLine(), reference.thumbnailSection()->showsEmptyDocumentLine());
    QCOMPARE(panel.shownChildren(), reference.shownChildren());
    // Only the binding names a template that has a skill. New text or a new title must not bring
    // the section.
    QCOMPARE(panel.shownChildren().contains(u"aiSkill"_qs), change == u"binding");
}

// The sections of a panel built before its window shows are shown with it; those that
// come later into a shown panel are shown as they come.
void TestRightInspectorPanel::sectionsShowWithThePanelAndWhenAddedToAShownPanel()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Scene"_qs));
    panel.setInputs(inputs());
    panel.resize(300, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.thumbnailSection()->isVisible());
    QVERIFY(panel.metadataSection()->isVisible());

    // Qt does not show a child that is added to a parent already on screen until it is told to.
    // These two sections arrive after the panel was shown, so the panel has to show them itself.
    InspectorPanelInputs in = inputs();
    in.templateSnapshot = TemplateSidebarSnapshot{u"Screenplay"_qs, {}, {}};
    in.hasVaultContext = true;
    panel.setInputs(in);
    QCOMPARE(panel.shownChildren(), QStringList({u"thumbnail"_qs, u"divider"_qs, u"metadata"_qs, u"divider"_qs,
                                                 u"template"_qs, u"divider"_qs, u"workspaceInspector"_qs}));
    for (QWidget* section : {static_cast<QWidget*>(panel.templateSidebar()),
                             static_cast<QWidget*>(panel.workspaceInspector())})
        QVERIFY(section->isVisible());
    // Only direct children of the content are asked for, which are the column's own dividers;
    // widgets of that name deeper inside a section would be left out.
    for (QWidget* divider : panel.widget()->findChildren<QWidget*>(u"divider"_qs, Qt::FindDirectChildrenOnly))
        QVERIFY(divider->isVisible());

    // The vault goes and comes back. The section was hidden in between and must be shown again,
    // not merely put back into the layout.
    in.hasVaultContext = false;
    panel.setInputs(in);
    in.hasVaultContext = true;
    panel.setInputs(in);
    QVERIFY(panel.workspaceInspector()->isVisible());
}

// Without a vault the panel never makes its vault section; made when a vault comes, it
// shows the properties and backlinks of that time, not those of the panel's start.
void TestRightInspectorPanel::vaultSectionMadeWhenFirstShownTakesTheLatestInputs()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Scene"_qs, u"screenplay-starter"_qs));
    InspectorPanelInputs in = inputs();
    in.properties = {DocumentProperty(u"count"_qs, u"1"_qs, DocumentPropertyType::number)};
    panel.setInputs(in);
    // Asked in this way because workspaceInspector hands out a section even to a panel without a
    // vault; propertyDraftStartsEmptyForEachDocument uses it so.
    QVERIFY(!panel.hasWorkspaceInspector());
    QVERIFY(!panel.shownChildren().contains(u"workspaceInspector"_qs));

    in.properties = {DocumentProperty(u"status"_qs, u"draft"_qs, DocumentPropertyType::text)};
    BacklinkItem backlink;
    backlink.id = u"a-1"_qs;
    backlink.preview = u"see [[Scene]]"_qs;
    in.backlinks = {backlink};
    // The properties and backlinks change while no section exists to hold them. The panel has to
    // keep the latest inputs and pass them on when it makes the section.
    panel.setInputs(in);
    QVERIFY(!panel.hasWorkspaceInspector());

    in.hasVaultContext = true;
    panel.setInputs(in);
    QVERIFY(panel.hasWorkspaceInspector());
    QVERIFY(panel.shownChildren().contains(u"workspaceInspector"_qs));
    // The panel itself is not shown in this test, so isVisible would be false for all its
    // children. isHidden tells whether the section was hidden by itself.
    QVERIFY(!panel.workspaceInspector()->isHidden());
    QCOMPARE(panel.workspaceInspector()->properties(), in.properties);
    QCOMPARE(panel.workspaceInspector()->backlinks(), in.backlinks);

    // Gone with the vault, and back as it was left.
    in.hasVaultContext = false;
    panel.setInputs(in);
    // Once made, the section is hidden when the vault goes, and it holds the same backlinks when
    // the vault returns.
    QVERIFY(panel.workspaceInspector()->isHidden());
    in.hasVaultContext = true;
    panel.setInputs(in);
    QVERIFY(!panel.workspaceInspector()->isHidden());
    QCOMPARE(panel.workspaceInspector()->backlinks(), in.backlinks);
}

// Inputs that change after each pause in typing but leave the same sections keep the
// layout and its dividers (taking them apart repainted the whole column); a section that
// comes or goes lays the column out again.
void TestRightInspectorPanel::unchangedSectionsKeepTheirLayout()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Scene"_qs));
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    panel.setInputs(in);
    // Held as QPointers, so that a divider that was deleted and made anew shows up as null, even
    // though the list of shown names would look the same.
    QList<QPointer<QWidget>> dividers;
    for (QWidget* child : panel.widget()->findChildren<QWidget*>(u"divider"_qs, Qt::FindDirectChildrenOnly))
        dividers.append(child);
    // Without any divider the loop further down would check nothing and pass.
    QVERIFY(!dividers.isEmpty());
    const QStringList shown = panel.shownChildren();

    // The author affects what the metadata section says but not which sections there are, so it
    // stands for the inputs that may change without touching the layout.
    in.settingsAuthor = u"Someone else"_qs;
    panel.setInputs(in);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(panel.shownChildren(), shown);
    for (const QPointer<QWidget>& divider : std::as_const(dividers))
        QVERIFY(divider);

    // The first meta field brings a new section. The note has no template and so no skill section,
    // which puts the meta block last.
    in.metaEndBlockFields = {{u"status"_qs, u"draft"_qs}};
    panel.setInputs(in);
    QCOMPARE(panel.shownChildren(), shown + QStringList({u"divider"_qs, u"metaBlock"_qs}));
}

// Gives the panel everything for a workflow section and a marker group besides, and checks which
// of the two wins.
void TestRightInspectorPanel::markersHideTheWorkflowSection()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.recipe.ingredients"_qs;
    in.workflowItems = {WorkflowItem::make(u"Flour"_qs, u"200 g"_qs, 2, WorkflowItemStatus::success)};
    // The group is empty while the workflow has an item, and still the group wins: the choice
    // depends on whether there are groups, not on what they hold.
    in.markerGroups = {{MarkerKind::task, u"marker.task"_qs, {}}};
    panel.setInputs(in);
    QVERIFY(!panel.workflowSection());
    QVERIFY(panel.shownChildren().contains(u"marker:task"_qs));
    // A group without items keeps its header, its empty line and its divider.
    QVERIFY(panel.markerSections()[0]->findChild<QLabel*>(u"emptyState"_qs));
}

// The counterpart of markersHideTheWorkflowSection: without marker groups the workflow's title
// alone is enough to bring its section.
void TestRightInspectorPanel::workflowSectionWhenNoMarkers()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.recipe.ingredients"_qs;
    panel.setInputs(in);
    QVERIFY(panel.workflowSection());
    // There is a title but no item, so the section shows its line for an empty list.
    QVERIFY(panel.workflowSection()->findChild<QLabel*>(u"emptyState"_qs));
    // Skips the thumbnail, its divider and the metadata, the three entries a plain panel has as
    // well.
    QCOMPARE(panel.shownChildren().mid(3), QStringList({u"divider"_qs, u"workflow"_qs}));
}

// First checks the choice of the skill without a panel, by the static skillFor, and then follows a
// click on the panel's skill button to the callback.
void TestRightInspectorPanel::skillFollowsTheExplicitBinding()
{
    // The detected binding names a template with a skill...
    const QString screenplay = u"---\ntemplate_id: screenplay-starter\n---\nINT. ROOM\n"_qs;
    // The helper gets no id here, so the document has no explicit binding and the template comes
    // from the front matter.
    auto detected = document(screenplay);
    QCOMPARE(RightInspectorPanel::skillFor(*detected)->slug, u"screenplay-logline"_qs);
    // ...but an explicit binding without a template id offers none.
    auto explicitBinding = std::make_shared<MarkdownDocument>(u"Note"_qs, screenplay, Timestamp::now(), std::nullopt,
                                                              DocumentTemplateMetadata{});
    // The same text as before, but now with a binding that is present and has no id. That it is
    // present decides, so the template named in the front matter no longer counts.
    QVERIFY(!RightInspectorPanel::skillFor(*explicitBinding));

    RightInspectorPanel panel;
    // The inputs come before the document here, and the section must appear all the same.
    panel.setInputs(inputs());
    panel.setDocument(document(u"x"_qs, u"research-paper-de"_qs));
    QVERIFY(panel.aiSkillSection());
    QCOMPARE(panel.aiSkillSection()->titleLabel()->text(), L10n::f(u"inspector.skill.abstract"_qs));
    QStringList runs;
    // The callback is set after the section was built, so the panel has to look it up at the click
    // and not when it makes the button. QCOMPARE returns only from the function it stands in, here
    // the lambda: on a mismatch the failure is recorded, the run is not added, and the test goes
    // on.
    panel.actions.onRunAISkill = [&](const std::shared_ptr<MarkdownDocument>& doc, const QString& slug) {
        QCOMPARE(doc, panel.document());
        runs << slug;
    };
    panel.aiSkillSection()->button()->click();
    QCOMPARE(runs, QStringList{u"research-abstract"_qs});
}

// Walks one panel through three states: a failure without a workspace name, a running sync with
// one, and a failure after it.
void TestRightInspectorPanel::platformSectionNeedsAWorkspaceName()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    // A failed sync and its message show nothing by themselves. Only a workspace name brings the
    // section.
    in.syncState = MirrorSyncState::failure;
    in.syncErrorDetail = u"boom"_qs;
    panel.setInputs(in);
    QVERIFY(!panel.platformSection());

    in.activeMirrorWorkspaceName = u"Team"_qs;
    in.syncState = MirrorSyncState::syncing;
    in.lastMirrorSyncDescription = u"Last sync: 5 min. ago"_qs;
    panel.setInputs(in);
    // While a sync runs, a second one cannot be started, but unbinding stays possible. The status
    // line speaks of the running sync, although a description of the last one is set.
    PlatformWorkspaceSection* section = panel.platformSection();
    QVERIFY(section);
    QVERIFY(!section->syncButton()->isEnabled());
    QVERIFY(section->showsProgress());
    QVERIFY(section->unbindButton()->isEnabled());
    QCOMPARE(section->statusLine()->text(), L10n::f(u"inspector.workspace.syncing"_qs));

    in.syncState = MirrorSyncState::failure;
    in.syncErrorDetail = u""_qs;
    panel.setInputs(in);
    // Asked for again, since the new inputs may have rebuilt the section and the earlier pointer
    // need not be valid any more.
    section = panel.platformSection();
    // A failed sync frees the button for another try, and the status line goes back to the
    // description of the last sync.
    QVERIFY(section->syncButton()->isEnabled());
    QVERIFY(!section->errorLine());
    QCOMPARE(section->statusLine()->text(), u"Last sync: 5 min. ago"_qs);
    int syncs = 0, unbinds = 0;
    panel.actions.onSyncNow = [&] { ++syncs; };
    panel.actions.onUnbindWorkspace = [&] { ++unbinds; };
    section->syncButton()->click();
    section->unbindButton()->click();
    QCOMPARE(syncs, 1);
    QCOMPARE(unbinds, 1);
}

void TestRightInspectorPanel::metaRowsAreSortedAndCopyTheirValue()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    // The keys are given out of order. The expected order goes by character code, which puts the
    // capital S of Status before a; an order that ignores case would start with a.
    in.metaEndBlockFields = {{u"template"_qs, u"recipe"_qs},
                             {u"last_updated"_qs, u"2024-05-01"_qs},
                             {u"Status"_qs, u""_qs},
                             {u"a"_qs, u"first"_qs}};
    panel.setInputs(in);
    panel.resize(320, 800);
    // The clicks below are aimed by the rows' widths, which are settled only once the panel is
    // laid out and on screen.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    MetaBlockSection* section = panel.metaBlockSection();
    QVERIFY(section);
    QCOMPARE(section->keys(), QStringList({u"Status"_qs, u"a"_qs, u"last_updated"_qs, u"template"_qs}));
    QCOMPARE(section->rows()[0]->toolTip(), L10n::f(u"Klicken zum Kopieren"_qs));

    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text is put there first, so that a click that copies nothing does not go unnoticed.
    clipboard->setText(u"before"_qs);
    // After sorting, index 3 is the template row, so recipe is expected. The click lands two
    // pixels from the right edge and the next one near the left edge: the row takes clicks over
    // its whole width.
    QTest::mouseClick(section->rows()[3], Qt::LeftButton, {}, QPoint(section->rows()[3]->width() - 2, 4));
    QCOMPARE(clipboard->text(), u"recipe"_qs);
    // An empty value replaces what was there.
    QTest::mouseClick(section->rows()[0], Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(clipboard->text(), u""_qs);
}

// In each row either the meta fields or the properties are zero, so each run exercises one half of
// the test. The two rows of exactly maxRows are the edge at which no extra row may appear yet.
void TestRightInspectorPanel::largeListsBuildBoundedRows_data()
{
    QTest::addColumn<int>("metaFields");
    QTest::addColumn<int>("valueLength");
    QTest::addColumn<int>("properties");
    QTest::newRow("a meta block of 20,000 fields") << 20000 << 8 << 0;
    QTest::newRow("a meta block of 100,000 fields") << 100000 << 4 << 0;
    QTest::newRow("one meta value of 5 MB") << 1 << 5 * 1024 * 1024 << 0;
    QTest::newRow("as many fields as rows") << int(InspectorRowLimit::maxRows) << 4 << 0;
    QTest::newRow("5,000 properties") << 0 << 0 << 5000;
    QTest::newRow("as many properties as rows") << 0 << 0 << int(InspectorRowLimit::maxRows);
}

void TestRightInspectorPanel::largeListsBuildBoundedRows()
{
    // Rows for the first fields or properties only; one more row counts the rest and
    // leads to them in the text. A value of megabytes is shown cut, copied whole.
    QFETCH(int, metaFields);
    QFETCH(int, valueLength);
    QFETCH(int, properties);
    QString text;
    if (properties > 0) {
        text += u"---\n"_qs;
        // The numbers are padded to six digits, so that sorting by text and by number gives the
        // same order: p000002 comes before p000010, while p2 would come after p10.
        for (int i = 0; i < properties; ++i)
            text += u"p%1: v\n"_qs.arg(i, 6, 10, QChar(u'0'));
        text += u"---\n"_qs;
    }
    text += u"# Note\n\nBody\n\n"_qs;
    const int blockLine = int(text.count(u'\n')) + 1;
    const QString longValue(valueLength, u'x');
    if (metaFields > 0) {
        text += u"<!-- quillmere::meta\n"_qs;
        for (int i = 0; i < metaFields; ++i)
            text += u"k%1: "_qs.arg(i, 6, 10, QChar(u'0')) + longValue + u'\n';
        text += u"-->\n"_qs;
    }
    RightInspectorPanel panel;
    const auto doc = document(text);
    panel.setDocument(doc);
    QList<int> jumps;
    panel.actions.onJumpToWorkflowLine = [&](const InspectorPanelActions::Document& shown, int line) {
        QCOMPARE(shown, doc);
        jumps << line;
    };
    InspectorPanelInputs in = inputs();
    // The fields and properties come from the parsers that read the text, and their number is
    // checked at once. A parser that dropped some would otherwise look like the panel's limit at
    // work.
    in.metaEndBlockFields = MetaEndBlockReplacer::parseAllFields(text);
    QCOMPARE(in.metaEndBlockFields.size(), metaFields);
    // The properties are shown in the vault section, so the rows that have some need a vault.
    in.hasVaultContext = properties > 0;
    in.properties = Frontmatter::parsedProperties(text);
    QCOMPARE(in.properties.size(), properties);
    panel.setInputs(in);
    panel.resize(320, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    const qsizetype limit = InspectorRowLimit::maxRows;
    // The larger of the two counts is the one that is not zero; 5000 properties leave 5000 minus
    // the limit to announce. For a list within the limit the number is zero or negative, and the
    // text is not used.
    const QString more = L10n::f(u"inspector.more_rows"_qs, {qint64(std::max(metaFields, properties) - limit)});
    const auto moreText = [](ClickableRow* row) { return row->findChild<QLabel*>()->text(); };
    if (metaFields > 0) {
        MetaBlockSection* section = panel.metaBlockSection();
        QVERIFY(section);
        QCOMPARE(section->rows().size(), std::min<qsizetype>(metaFields, limit));
        QCOMPARE(section->keys().first(), u"k000000"_qs);
        // The last key shows that the rows are the first fields without a gap: with n rows it must
        // be number n - 1, as counting starts at 0.
        QCOMPARE(section->keys().last(), u"k%1"_qs.arg(section->rows().size() - 1, 6, 10, QChar(u'0')));
        if (metaFields > limit) {
            QVERIFY(section->moreRow());
            QCOMPARE(moreText(section->moreRow()), more);
            section->moreRow()->click();
            // The row for the rest leads to the start of the meta block, since the fields it
            // stands for can only be read in the text.
            QCOMPARE(jumps, QList<int>{blockLine});
        } else {
            QVERIFY(!section->moreRow());
        }
        const QList<ElidingLabel*> values = section->rows().first()->findChildren<ElidingLabel*>(u"value"_qs);
        QCOMPARE(values.size(), 1);
        // Checks the text that the label holds and not just what it paints, so megabytes must not
        // reach the label at all.
        QVERIFY(values.first()->text().size() <= InspectorRowLimit::maxShownCharacters + 1);
        QClipboard* clipboard = QGuiApplication::clipboard();
        section->rows().first()->click();
        // The click must copy the full value although the label holds only its beginning. The
        // length is enough to tell the two apart.
        QCOMPARE(clipboard->text().size(), valueLength);
    }
    if (properties > 0) {
        WorkspaceInspectorView* view = panel.workspaceInspector();
        QCOMPARE(view->propertyRowCount(), std::min<qsizetype>(properties, limit));
        QVERIFY(view->valueField(u"p000000"_qs));
        // Counting starts at 0, so the property with the number of the limit is the first that
        // gets no row.
        QVERIFY(!view->valueField(u"p%1"_qs.arg(limit, 6, 10, QChar(u'0'))));
        if (properties > limit) {
            QVERIFY(view->morePropertiesRow());
            QCOMPARE(moreText(view->morePropertiesRow()), more);
            view->morePropertiesRow()->click();
            QCOMPARE(jumps, QList<int>{1});
        } else {
            QVERIFY(!view->morePropertiesRow());
        }
        // The same properties again change no row.
        view->setProperties(in.properties);
        QCOMPARE(view->propertyRowCount(), std::min<qsizetype>(properties, limit));
    }
}

// Builds one row for each marker kind. Jumping is the usual action, and the switch lists the kinds
// that do something else.
void TestRightInspectorPanel::markerClickActions_data()
{
    QTest::addColumn<MarkerKind>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("hint");
    // The hint does not follow from the action: scene and tool are in this set although a click on
    // them only jumps.
    const QSet<MarkerKind> hinted{MarkerKind::scene,   MarkerKind::character, MarkerKind::ingredient, MarkerKind::tier,
                                  MarkerKind::task,    MarkerKind::taskDone,  MarkerKind::tool,       MarkerKind::host,
                                  MarkerKind::speaker, MarkerKind::party};
    // Pins the number of kinds. A kind added later stops the test here, where it would otherwise
    // be taken for one that jumps and has no hint.
    QCOMPARE(allCases<MarkerKind>().size(), 37);
    for (const MarkerKind kind : allCases<MarkerKind>()) {
        QString action = u"jump"_qs;
        switch (kind) {
        case MarkerKind::character:
        case MarkerKind::host:
        case MarkerKind::speaker:
        case MarkerKind::party: action = u"rename"_qs; break;
        case MarkerKind::task:
        case MarkerKind::taskDone: action = u"toggle"_qs; break;
        case MarkerKind::tier: action = u"pricing"_qs; break;
        case MarkerKind::ingredient: action = u"scale"_qs; break;
        default: break;
        }
        QTest::newRow(qPrintable(rawValue(kind))) << kind << action << hinted.contains(kind);
    }
}

// Clicks one item with a line and one without for the kind at hand, and compares the complete list
// of calls, so that a call too many fails as well as one too few.
void TestRightInspectorPanel::markerClickActions()
{
    QFETCH(bool, hint);
    QFETCH(MarkerKind, kind);
    QFETCH(QString, action);
    RightInspectorPanel panel;
    auto doc = document(u"x"_qs);
    panel.setDocument(doc);
    InspectorPanelInputs in = inputs();
    in.markerGroups = {
        {kind,
         MarkerKinds::displayName(kind),
         {WorkflowItem::make(u"BOB"_qs, std::nullopt, 7, WorkflowItemStatus::neutral, kind),
          WorkflowItem::make(u"ANN"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::neutral, kind)}}};
    panel.setInputs(in);
    panel.resize(320, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList calls;
    const auto same = [&](const std::shared_ptr<MarkdownDocument>& d) { QCOMPARE(d, doc); };
    panel.actions.onJumpToWorkflowLine = [&](const auto& d, int line) {
        same(d);
        calls << QStringLiteral("jump %1").arg(line);
    };
    panel.actions.onBulkRename = [&](const auto& d, MarkerKind k, const QString& label) {
        same(d);
        QCOMPARE(k, kind);
        calls << u"rename "_qs + label;
    };
    panel.actions.onToggleMarker = [&](const auto& d, MarkerKind k, int line) {
        same(d);
        QCOMPARE(k, kind);
        calls << QStringLiteral("toggle %1").arg(line);
    };
    panel.actions.onOpenPricingBuilder = [&](const auto& d) {
        same(d);
        calls << u"pricing"_qs;
    };
    panel.actions.onScaleIngredients = [&](const auto& d) {
        same(d);
        calls << u"scale"_qs;
    };
    // For an empty list value gives a null pointer, which the next check reports. Indexing an
    // empty list would end the whole run.
    MarkerSection* section = panel.markerSections().value(0);
    QVERIFY(section);
    QCOMPARE(section->showsActionHint(), hint);
    // What the section says about its hint must agree with whether the label is really there.
    QCOMPARE(bool(section->findChild<QLabel*>(u"hint"_qs)), section->showsActionHint());
    for (InspectorItemRow* row : section->rows())
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, 3));
    // Jump and toggle need a line, so only BOB's click calls them. Rename goes by the label and
    // works for both items. Pricing and scaling concern the whole document and are called for each
    // click, with or without a line.
    QStringList expected;
    if (action == u"jump")
        expected = {u"jump 7"_qs};
    else if (action == u"toggle")
        expected = {u"toggle 7"_qs};
    else if (action == u"rename")
        expected = {u"rename BOB"_qs, u"rename ANN"_qs};
    else
        expected = {action, action};
    QCOMPARE(calls, expected);
}

// Checks the details in which marker rows differ from workflow rows, the tooltip and the warning
// sign, by giving a warning item first to the one and then to the other.
void TestRightInspectorPanel::markerRowsTooltipsAndWarnings()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.markerGroups = {{MarkerKind::risk,
                        u"marker.risk"_qs,
                        {WorkflowItem::make(u"Fire"_qs, u"high"_qs, 12, WorkflowItemStatus::warning),
                         WorkflowItem::make(u"Flood"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::error)}}};
    // Set from the start, but hidden as long as there are marker groups. Clearing them below is
    // what brings the workflow section out.
    in.workflowTitle = u"workflow.saas.completeness"_qs;
    panel.setInputs(in);
    const QList<InspectorItemRow*> rows = panel.markerSections()[0]->rows();
    QCOMPARE(rows[0]->toolTip(), L10n::f(u"Springen zu Zeile %lld"_qs, {qint64(12)}));
    // Holds in any language whose text ends with the number, and catches a placeholder that was
    // left unfilled, which comparing two texts made in the same way would not.
    QVERIFY(rows[0]->toolTip().endsWith(u" 12"_qs));
    QVERIFY(rows[0]->showsWarningSign());
    QCOMPARE(rows[0]->detail()->text(), u"high"_qs);
    QCOMPARE(rows[1]->toolTip(), QString());
    // The sign belongs to the warning status alone; an item with the status error does not get it.
    // Without a line there is no tooltip either, as there is nowhere to jump.
    QVERIFY(!rows[1]->showsWarningSign());
    QVERIFY(!rows[1]->detail());

    // Workflow rows never show the sign and have no tooltip.
    in.markerGroups.clear();
    in.workflowItems = {WorkflowItem::make(u"Pricing"_qs, std::nullopt, 4, WorkflowItemStatus::warning)};
    panel.setInputs(in);
    QVERIFY(!panel.workflowSection()->rows()[0]->showsWarningSign());
    QCOMPARE(panel.workflowSection()->rows()[0]->toolTip(), QString());
}

// A workflow row offers one action, the jump, and only where its item has a line.
void TestRightInspectorPanel::workflowRowClicks()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.recipe.ingredients"_qs;
    in.workflowItems = {WorkflowItem::make(u"Flour"_qs, u"200 g"_qs, 5, WorkflowItemStatus::success),
                        WorkflowItem::make(u"Total"_qs, std::nullopt, std::nullopt, WorkflowItemStatus::neutral)};
    panel.setInputs(in);
    QList<int> lines;
    panel.actions.onJumpToWorkflowLine = [&](const auto&, int line) { lines << line; };
    for (InspectorItemRow* row : panel.workflowSection()->rows())
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 1, 2));
    // Two rows were clicked and one line is recorded: Total has no line, so its click does
    // nothing.
    QCOMPARE(lines, QList<int>{5});
}

// The three expected texts belong to rows 0, 2 and 8 of the canvas. The count after the bar is the
// same in all languages, while the names and the word for empty change.
void TestRightInspectorPanel::workflowNamesReadInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QStringList>("rows"); // "label | detail" of the canvas's first, third and last rows
    QTest::addColumn<QString>("toolDetail"); // the detail of a bullet under "## Tools"
    QTest::newRow("en") << AppLanguage::en
                        << QStringList{u"Customer Segments | 3"_qs, u"Channels | 1"_qs, u"Cost Structure | empty"_qs}
                        << u"Tools"_qs;
    QTest::newRow("de, the canvas's own words") << AppLanguage::de
                        << QStringList{u"Kundensegmente | 3"_qs, u"Kanäle | 1"_qs, u"Kostenstruktur | leer"_qs}
                        << u"Werkzeuge"_qs;
    QTest::newRow("ru") << AppLanguage::ru
                        << QStringList{u"Сегменты клиентов | 3"_qs, u"Каналы | 1"_qs, u"Структура издержек | пусто"_qs}
                        << u"Инструменты"_qs;
    QTest::newRow("fr") << AppLanguage::fr
                        << QStringList{u"Segments de clientèle | 3"_qs, u"Canaux | 1"_qs, u"Structure de coûts | vide"_qs}
                        << u"Outils"_qs;
}

// The fixed names of a template's workflow rows (its blocks and sections, "empty") read
// in the interface's language, and follow it when it changes; what the rows take from
// the note (a bullet, a count) stays as written.
void TestRightInspectorPanel::workflowNamesReadInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QStringList, rows);
    QFETCH(QString, toolDetail);
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    // The headings are German whatever language the row tests. Kundensegmente has three bullets
    // and Kanäle one; the cost structure does not occur and so counts as empty.
    const QString canvas = u"## Kundensegmente\n- a\n- b\n- c\n## Kanäle\n- d\n"_qs;
    const QList<WorkflowItem> items = BMCBlockStatusWorkflow().extract(canvas);
    // The extractor makes a row for each of the nine blocks, also for those that the note leaves
    // out, so the indices used below are fixed.
    QCOMPARE(items.size(), 9);
    QCOMPARE(items[8].detail(), std::optional<QString>(u"leer"_qs)); // the row as the extractor makes it

    RightInspectorPanel panel;
    panel.setDocument(document(canvas, u"business-model-canvas"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.bmc.blocks"_qs;
    in.workflowItems = items;
    panel.setInputs(in);
    // Looks the section up at each call, so it stays right when the panel rebuilds its rows after
    // a switch or new inputs.
    const auto shown = [&panel](qsizetype row) {
        InspectorItemRow* item = panel.workflowSection()->rows().at(row);
        return item->label()->text() + u" | "_qs + (item->detail() ? item->detail()->text() : QString());
    };
    // The items carry the extractor's German words and already read in English here, so the
    // translation happens when the rows are shown and not when they are extracted.
    QCOMPARE(shown(0), u"Customer Segments | 3"_qs);
    // No inputs are set after this, so the rows that are already there must follow the new
    // language by themselves.
    L10n::setOverrideLanguage(language);
    QCOMPARE((QStringList{shown(0), shown(2), shown(8)}), rows);

    const QString briefing = u"## Tools\n- Search the web\n"_qs;
    in.workflowTitle = u"workflow.aiagent.tools"_qs;
    in.workflowItems = AIAgentBriefingToolsWorkflow().extract(briefing);
    // The other way round from above: here the language is already chosen when the items arrive.
    // The bullet's own text stays in English, and only its detail is translated.
    panel.setInputs(in);
    QCOMPARE(shown(0), u"Search the web | "_qs + toolDetail);
}

// The template, the tier marker and the workspace name bring one control of each sort that calls
// out of the panel, and none of the callbacks is set.
void TestRightInspectorPanel::absentCallbacksLeaveTheControls()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs, u"podcast-episode"_qs));
    InspectorPanelInputs in = inputs();
    in.markerGroups = {{MarkerKind::tier,
                        u"marker.tier"_qs,
                        {WorkflowItem::make(u"Pro"_qs, std::nullopt, 3, WorkflowItemStatus::neutral)}}};
    in.activeMirrorWorkspaceName = u"Team"_qs;
    panel.setInputs(in);
    // The panel is not on screen, so the check asks whether the button would show along with the
    // panel.
    QVERIFY(panel.aiSkillSection()->button()->isVisibleTo(&panel));
    // Each click has to find that there is no callback before it calls one. Nothing is compared
    // afterwards; getting through the clicks is the check.
    panel.aiSkillSection()->button()->click();
    panel.markerSections()[0]->rows()[0]->click();
    panel.platformSection()->syncButton()->click();
    panel.platformSection()->unbindButton()->click();
}

// Starts from a note of nothing but white space, which counts as empty, and changes its text while
// the panel shows it.
void TestRightInspectorPanel::thumbnailFollowsTheDocument()
{
    RightInspectorPanel panel;
    panel.setInputs(inputs());
    auto doc = document(u"  \n\n "_qs);
    panel.setDocument(doc);
    QVERIFY(panel.thumbnailSection()->showsEmptyDocumentLine());
    QStringList lines;
    for (int i = 0; i < 250; ++i)
        lines << QStringLiteral("- item %1").arg(i);
    doc->updateContent(lines.join(u'\n'));
    // Redrawn after the change, on the next turn of the event loop.
    QTRY_VERIFY(!panel.thumbnailSection()->showsEmptyDocumentLine());
    // The note has 250 lines and the miniature takes the first 200. Counting starts at 0, so the
    // last one is item 199, its list dash turned into a bullet.
    QCOMPARE(panel.thumbnailSection()->canvas()->lines().size(), 200);
    QCOMPARE(panel.thumbnailSection()->canvas()->lines().last().text, u"\u2022 item 199"_qs);
}

// The content is either low enough to fit the box or, with 900 and 3000 pixels, high enough to
// scroll; the test checks this by the scroll bar. Focus and the end position are varied as well,
// since both can change what is painted.
void TestRightInspectorPanel::miniatureBoxLooksAsItsStyleSheet_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("contentHeight");
    QTest::addColumn<bool>("toTheEnd");
    QTest::addColumn<bool>("focused");
    QTest::newRow("light, short") << u"#FFFFFF"_qs << u"#202020"_qs << 0 << false << false;
    QTest::newRow("dark, short, focused") << u"#1E1E1E"_qs << u"#E0E0E0"_qs << 0 << false << true;
    QTest::newRow("light, scrolling") << u"#FFFFFF"_qs << u"#202020"_qs << 900 << false << false;
    QTest::newRow("sepia, scrolled to the end") << u"#F4ECD8"_qs << u"#5B4636"_qs << 3000 << true << false;
    QTest::newRow("dark, scrolling, focused") << u"#1E1E1E"_qs << u"#E0E0E0"_qs << 900 << false << true;
}

// The miniature's box draws itself as the style sheet it stands for drew it: the fill,
// the rounded translucent border, the content's place and the scroll bar's look, to the
// pixel.
void TestRightInspectorPanel::miniatureBoxLooksAsItsStyleSheet()
{
    QFETCH(QString, background);
    QFETCH(QString, text);
    QFETCH(int, contentHeight);
    QFETCH(bool, toTheEnd);
    QFETCH(bool, focused);
    const QColor fill = InspectorStyle::color(background);
    const QColor border = InspectorStyle::color(text, 0.18);
    // Image 0 comes from a scroll area with the style sheet, image 1 from the box that paints
    // itself. What follows the branch is the same for both but for one setting, so a difference in
    // the pixels points to the box.
    QImage images[2];
    for (int variant = 0; variant < 2; ++variant) {
        QWidget window;
        window.resize(300, 240);
        QScrollArea* box = nullptr;
        if (variant == 0) {
            box = new QScrollArea(&window);
            box->setObjectName(u"miniature"_qs);
            // The style sheet brings a border of its own, so the frame that a scroll area has by
            // default must go.
            box->setFrameShape(QFrame::NoFrame);
            box->setStyleSheet(u"QScrollArea#miniature { background: %1; border: 1px solid %2; border-radius: 6px; } "
                               u"QScrollArea#miniature > QWidget > QWidget { background: transparent; }"_qs
                                   .arg(fill.name(QColor::HexRgb),
                                        u"rgba(%1, %2, %3, %4)"_qs.arg(border.red())
                                            .arg(border.green())
                                            .arg(border.blue())
                                            .arg(border.alpha())));
        } else {
            auto* miniature = new MiniatureBox(fill, border, &window);
            // Called by hand because a box made on its own has no styled scroll bar yet. In the
            // inspector the thumbnail section takes care of this when the first lines come.
            miniature->styleScrollBar();
            box = miniature;
        }
        box->setWidgetResizable(true);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setGeometry(10, 20, 276, ThumbnailSection::boxHeight);
        auto* inner = new QWidget(box);
        auto* layout = new QVBoxLayout(inner);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tall = new QWidget(inner);
        tall->setFixedHeight(contentHeight);
        layout->addWidget(tall);
        layout->addWidget(new QLabel(u"Empty document"_qs, inner));
        layout->addStretch(1);
        box->setWidget(inner);
        // QScrollArea turns on background filling for the widget it is given, so this has to come
        // after setWidget. Left on, the content would cover the fill that the box paints; in the
        // other variant the style sheet's transparent rule does this work.
        if (variant == 1)
            inner->setAutoFillBackground(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (focused) {
            // The focus has to arrive before the picture is taken, so the events are handled right
            // away.
            box->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
        }
        if (toTheEnd)
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // Makes sure that the row is in the state its name promises. Two pictures without a scroll
        // bar would also be equal, but would say nothing about its look.
        QCOMPARE(box->verticalScrollBar()->isVisible(), contentHeight > ThumbnailSection::boxHeight);
        // Both pictures are brought to one format, because comparing two QImages takes their
        // format into account and not only their colours.
        images[variant] = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    QCOMPARE(images[1], images[0]);
}

// The scroll bar takes its look with the first text of lines, which a blank text never
// needs; a section made for such a text has it from the start.
void TestRightInspectorPanel::miniatureScrollBarStyledOnceLinesCome()
{
    // The section is used without a panel here, so no document or inputs can set its text in
    // between.
    ThumbnailSection section(inputs().colors);
    section.setContent(u"  \n\t"_qs);
    QVERIFY(!section.box()->scrollBarStyled());
    QVERIFY(section.showsEmptyDocumentLine());
    section.setContent(u"# Title\n"_qs.repeated(80));
    QVERIFY(section.box()->scrollBarStyled());
    QVERIFY(!section.box()->verticalScrollBar()->styleSheet().isEmpty());
    // The styling is not taken back: once lines have come, the scroll bar keeps its look even when
    // the text is gone again.
    section.setContent(QString());
    QVERIFY(section.box()->scrollBarStyled());

    RightInspectorPanel panel;
    panel.setDocument(document(u"one\ntwo"_qs));
    QVERIFY(panel.thumbnailSection()->box()->scrollBarStyled());
}

// Reads the metadata rows of one panel as its documents and its settings' author change. The
// section pointer is kept throughout, as new documents and an unchanged set of colours leave the
// section in place.
void TestRightInspectorPanel::metadataRows()
{
    RightInspectorPanel panel;
    InspectorPanelInputs in = inputs();
    in.settingsAuthor = u"Settings Author"_qs;
    panel.setInputs(in);
    // The front matter names an author but gives no value, which counts as having none, so the
    // settings' author is expected.
    auto doc = document(u"---\nauthor:\n---\none two\nthree"_qs);
    panel.setDocument(doc);
    MetadataSection* section = panel.metadataSection();
    using Row = MetadataSection::Row;
    // The title isolated in the interface's direction (LRI ... PDI), so that a name in a
    // right-to-left script keeps its parts in order.
    QCOMPARE(section->rowValue(Row::title), u"\u2066\u2068Note\u2069\u2069"_qs);
    QCOMPARE(section->rowValue(Row::path), L10n::f(u"views.inspector.unsaved"_qs));
    QCOMPARE(section->rowValue(Row::author), u"Settings Author"_qs);
    // The id is cut to its first eight characters, in capitals, with an ellipsis after them, which
    // makes nine characters in all.
    const QString id = section->rowValue(Row::id);
    QCOMPARE(id.size(), 9);
    QCOMPARE(id.right(1), u"\u2026"_qs);
    QCOMPARE(id.left(8), doc->id().toString(QUuid::WithoutBraces).toUpper().left(8));
    QCOMPARE(section->badgeValue(1), QString::number(doc->documentStatsCore().lines));
    // The front matter's author, in any letter case and with CR LF, wins over the
    // settings' one; with neither, a dash.
    auto ada = document(u"---\r\nAuthor: Ada\r\n---"_qs);
    panel.setDocument(ada);
    // The row may take its new value only after a turn of the event loop, so the check is repeated
    // until it holds or the time runs out.
    QTRY_COMPARE(section->rowValue(Row::author), u"Ada"_qs);
    // With the settings' author gone as well, only the note could supply one, and the next note
    // has none.
    in.settingsAuthor.clear();
    panel.setInputs(in);
    auto plain = document(u"x"_qs);
    panel.setDocument(plain);
    QTRY_COMPARE(section->rowValue(Row::author), u"\u2014"_qs);
}

// The room is given as a text and not in pixels, so that the rows hold for whatever font the test
// runs with. Each path is wider than its room and has to take two lines.
void TestRightInspectorPanel::pathWrapsBetweenItsNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("room"); // the widest line the column has room for
    QTest::addColumn<QStringList>("lines"); // as they show, without their marks
    const QString path = u"/v/ar/التحرير والتنسيق/العروض ووضع التحرير.md"_qs;
    QTest::newRow("a line for the folders, one for the note")
        << path << u"العروض ووضع التحرير.md"_qs
        << QStringList{u"/v/ar/التحرير والتنسيق/"_qs, u"العروض ووضع التحرير.md"_qs};
    QTest::newRow("Hebrew folders") << u"/v/פרויקטים/תוכנית שנתית.md"_qs << u"תוכנית שנתית.md"_qs
                                    << QStringList{u"/v/פרויקטים/"_qs, u"תוכנית שנתית.md"_qs};
    // Wider than a line, the note's name breaks at its space, and the line after it
    // still reads in order.
    QTest::newRow("a name wider than the column") << u"/v/العروض ووضع التحرير.md"_qs << u"/v/العروض ووضع "_qs
                                                  << QStringList{u"/v/العروض ووضع "_qs, u"التحرير.md"_qs};
}

// The inspector's Path, in a column narrower than it: it wraps between its folders and
// its note where they fit, and each line shows its parts in order, the note's extension
// after its words.
void TestRightInspectorPanel::pathWrapsBetweenItsNames()
{
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QStringList, lines);
    RightInspectorPanel panel;
    panel.setInputs(inputs());
    panel.setDocument(std::make_shared<MarkdownDocument>(u"Note"_qs, u"text"_qs, Timestamp::now(), path));
    // The cast gives null if the label is of another class, and the next check reports it. The
    // lines are asked from this class for a given width, without laying out a window.
    auto* label = qobject_cast<WrappedLabel*>(panel.metadataSection()->valueLabel(MetadataSection::Row::path));
    QVERIFY(label);
    QCOMPARE(VisualOrder::withoutMarks(label->text()), path);
    // Measured in the label's own font, with two pixels to spare over the text that has to fit.
    const int width = label->fontMetrics().horizontalAdvance(room) + 2;
    const QStringList shown = label->shownLines(width);
    QStringList plain;
    // Each line is checked by itself, since it is laid out by itself: marks opened on one line and
    // closed on the next would not balance on either.
    for (const QString& line : shown) {
        plain << VisualOrder::withoutMarks(line);
        QVERIFY2(VisualOrder::balanced(line), qPrintable(plain.last()));
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= width, qPrintable(plain.last()));
    }
    QCOMPARE(plain, lines);
    // Each line read back as laid out: folders from left to right, a name's words in
    // their own direction, its extension last.
    const QString folder = u"التحرير والتنسيق"_qs;
    const QString note = u"العروض ووضع التحرير"_qs;
    // The first path holds both the folder and the note's name, so the folder has to be asked for
    // first. The second branch is for the name that is broken in two, the last one for the Hebrew
    // path.
    if (lines.first().contains(folder)) {
        QCOMPARE(VisualOrder::of(shown[0], {u"v"_qs, u"ar"_qs, folder}, Qt::LayoutDirectionAuto, label->font()),
                 (QStringList{u"v"_qs, u"ar"_qs, folder}));
        QCOMPARE(
            VisualOrder::of(shown[1], {u"العروض"_qs, u"التحرير"_qs, u".md"_qs}, Qt::LayoutDirectionAuto, label->font()),
            (QStringList{u"التحرير"_qs, u"العروض"_qs, u".md"_qs}));
    } else if (path.contains(note)) {
        // The Latin folder stays leftmost, while the two Arabic words after it read from right to
        // left, so the later word stands to the left of the earlier one.
        QCOMPARE(VisualOrder::of(shown[0], {u"v"_qs, u"العروض"_qs, u"ووضع"_qs}, Qt::LayoutDirectionAuto, label->font()),
                 (QStringList{u"v"_qs, u"ووضع"_qs, u"العروض"_qs}));
        // The rest of the name has its line to itself, and the extension still has to follow it on
        // the right, although the line begins with Arabic.
        QCOMPARE(VisualOrder::of(shown[1], {u"التحرير"_qs, u".md"_qs}, Qt::LayoutDirectionAuto, label->font()),
                 (QStringList{u"التحرير"_qs, u".md"_qs}));
    } else {
        QCOMPARE(
            VisualOrder::of(shown[1], {u"תוכנית"_qs, u"שנתית"_qs, u".md"_qs}, Qt::LayoutDirectionAuto, label->font()),
            (QStringList{u"שנתית"_qs, u"תוכנית"_qs, u".md"_qs}));
    }
}

// The lists describe the second line only. That is where the direction is easily lost, because a
// line taken alone is judged by its own first letter and not by that of the title.
void TestRightInspectorPanel::titleWrapsInItsOwnOrder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("room"); // the widest line the column has room for
    QTest::addColumn<QStringList>("parts"); // of the second line, in the text's order
    QTest::addColumn<QStringList>("seen"); // the same parts from left to right
    // The second line begins with a Hebrew word, which by itself would turn the line to right to
    // left. The title starts in Latin letters, so the parts must still read from left to right.
    QTest::newRow("a Latin name with a Hebrew second line")
        << u"Notes about العربية and עברית mixed 2024"_qs << u"Notes about العربية and "_qs
        << QStringList{u"עברית"_qs, u"mixed"_qs, u"2024"_qs} << QStringList{u"עברית"_qs, u"mixed"_qs, u"2024"_qs};
    // Too long for two lines: the second is cut after a whole word.
    QTest::newRow("an Arabic name cut on its second line")
        << u"دليل الانتقال من الأدوات القديمة إلى الخزنة المشتركة بين كل الفرق والأقسام"_qs
        << u"دليل الانتقال من الأدوات "_qs << QStringList{u"القديمة"_qs, u"إلى"_qs}
        << QStringList{u"إلى"_qs, u"القديمة"_qs};
}

// The inspector's Title, in a column narrower than it: its second line reads in the
// name's own direction, and a cut comes between two words, with an ellipsis.
void TestRightInspectorPanel::titleWrapsInItsOwnOrder()
{
    QFETCH(QString, title);
    QFETCH(QString, room);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, seen);
    RightInspectorPanel panel;
    panel.setInputs(inputs());
    panel.setDocument(std::make_shared<MarkdownDocument>(title, u"text"_qs, Timestamp::now(), std::nullopt));
    auto* label = qobject_cast<WrappedLabel*>(panel.metadataSection()->valueLabel(MetadataSection::Row::title));
    QVERIFY(label);
    QCOMPARE(VisualOrder::withoutMarks(label->text()), title);
    const int width = label->fontMetrics().horizontalAdvance(room) + 2;
    const QStringList shown = label->shownLines(width);
    // Both titles need two lines, and two is the most that is shown; what does not fit is cut.
    QCOMPARE(shown.size(), 2);
    QString plain;
    for (const QString& line : shown) {
        QVERIFY2(VisualOrder::balanced(line), qPrintable(VisualOrder::withoutMarks(line)));
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= width, qPrintable(VisualOrder::withoutMarks(line)));
        plain += VisualOrder::withoutMarks(line);
    }
    // If the two lines joined do not give the title, it was cut. The joined text must then end in
    // an ellipsis, and what stands before that must be the beginning of the title.
    if (plain != title) {
        QVERIFY2(plain.endsWith(QChar(0x2026)), qPrintable(plain));
        QString kept = plain.chopped(1);
        QVERIFY(title.startsWith(kept));
        // The first character left out has to be a space. A letter in its place would mean that
        // the cut went through a word.
        QVERIFY2(title.at(kept.size()) == u' ', qPrintable(plain));
    }
    QCOMPARE(VisualOrder::of(shown[1], parts, Qt::LayoutDirectionAuto, label->font()), seen);
}

// Follows one form through a refused entry, a refresh and a change of note, and checks at the end
// what has reached the callback.
void TestRightInspectorPanel::propertyDraftStartsEmptyForEachDocument()
{
    RightInspectorPanel panel;
    panel.setInputs(inputs());
    QList<DocumentProperty> added;
    panel.actions.onUpdateProperty = [&](const DocumentProperty& property) { added << property; };
    const auto first = document(u"---\ntitle: A\n---\n"_qs);
    panel.setDocument(first);
    // There is no vault in these inputs; the accessor still gives the section, and its form works
    // without one.
    WorkspaceInspectorView* view = panel.workspaceInspector();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Half typed, and a key the form refuses with its error line.
    QTest::keyClicks(view->draftKeyField(), u"sta:tus"_qs);
    QTest::keyClicks(view->draftValueField(), u"draft"_qs);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    QVERIFY(view->keyErrorLine()->isVisibleTo(view));
    // A refused key stops the entry before the callback, with its value still in the form.
    QVERIFY(added.isEmpty());
    // The same document again (a refresh) keeps what is typed.
    panel.setDocument(first);
    QCOMPARE(view->draftKeyField()->text(), u"sta:tus"_qs);
    // The next note starts with an empty form.
    panel.setDocument(document(u"---\ntitle: B\n---\n"_qs));
    // The same widget serves the next note. The fields are therefore empty because the form was
    // cleared, not because a new one took its place.
    QCOMPARE(panel.workspaceInspector(), view);
    QCOMPARE(view->draftKeyField()->text(), QString());
    QCOMPARE(view->draftValueField()->text(), QString());
    QVERIFY(!view->keyErrorLine()->isVisibleTo(view));
    // And what is typed for it is added to it alone.
    QTest::keyClicks(view->draftKeyField(), u"status"_qs);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    // All calls since the start are counted, so a single one also shows that the refused entry was
    // not sent later on.
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().key(), u"status"_qs);
    QCOMPARE(added.first().value(), QString());
}

// The long text is put in turn where a value, a key, the author, a list item and a nested value
// are shown, as each of them could widen the column by itself.
void TestRightInspectorPanel::longPropertyValuesStayInsideTheWidth_data()
{
    QTest::addColumn<QString>("frontMatter");
    const QString word = u"Überlang"_qs;
    // Eight letters taken 60 times make 480 without a place to break. The second text has the same
    // words with spaces between them, so it can be wrapped.
    const QString longWord = word.repeated(60);
    const QString longWords = (word + u' ').repeated(60).trimmed();
    QTest::newRow("value without spaces") << u"title: "_qs + longWord;
    QTest::newRow("value with spaces") << u"title: "_qs + longWords;
    QTest::newRow("key") << longWord + u": x"_qs;
    QTest::newRow("author") << u"author: "_qs + longWord;
    QTest::newRow("list item") << u"aliases:\n  - "_qs + longWord;
    QTest::newRow("nested value") << u"author:\n  name: "_qs + longWord;
}

// A long value is elided or wrapped inside the inspector's width: the panel keeps its
// width, and nothing of its content reaches past its right edge.
void TestRightInspectorPanel::longPropertyValuesStayInsideTheWidth()
{
    QFETCH(QString, frontMatter);
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RightInspectorPanel(&column);
    layout->addWidget(panel);
    // The size is fixed, so the window cannot grow to make room. Content that is too wide has to
    // show up as reaching past the edge.
    column.setFixedSize(260, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));

    const QString text = u"---\n"_qs + frontMatter + u"\n---\n\nBody\n"_qs;
    panel->setDocument(document(text));
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.properties = Frontmatter::parsedProperties(text);
    panel->setInputs(in);
    // Layouts do their work through posted events. Without this turn the checks would measure the
    // places from before the new content.
    QCoreApplication::processEvents();
    QCOMPARE(panel->width(), 260);
    QVERIFY2(panel->widget()->width() <= panel->viewport()->width(),
             qPrintable(QString::number(panel->widget()->width())));
    const QRect inside = panel->viewport()->rect();
    for (QWidget* child : panel->widget()->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(panel->widget()))
            continue;
        // A child's position is relative to its own parent, so it is mapped to the viewport before
        // it is compared. QRect::right is the last pixel inside: a viewport 250 wide ends at 249,
        // and so does a child that just fits.
        const QRect area(child->mapTo(panel->viewport(), QPoint(0, 0)), child->size());
        QVERIFY2(area.right() <= inside.right(),
                 qPrintable(child->objectName() + u' ' + child->metaObject()->className()));
    }
}

// Six languages with three cases each make 18 rows. A row puts pressure on either the path or one
// property and keeps the other short.
void TestRightInspectorPanel::everyTextFitsTheColumn_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("frontMatter");
    // There is no space anywhere in this path, so a label that can only break at white space would
    // have one piece far wider than the column.
    const QString folders = u"/home/schreiberin/Dokumente/Tagebuecher/"_qs + u"Unterordner-ohne-Leerzeichen/"_qs.repeated(6);
    for (const AppLanguage language :
         {AppLanguage::de, AppLanguage::en, AppLanguage::fr, AppLanguage::es, AppLanguage::ru, AppLanguage::it}) {
        const QString name = rawValue(language);
        QTest::addRow("%s, long path", qPrintable(name)) << language << folders + u"Notiz.md"_qs << QString();
        QTest::addRow("%s, long property", qPrintable(name))
            << language << u"/n.md"_qs << u"Überschrift: "_qs + u"Wort"_qs.repeated(40);
        QTest::addRow("%s, nested property", qPrintable(name))
            << language << u"/n.md"_qs << u"autor:\n  name: "_qs + u"Wort"_qs.repeated(40);
    }
}

// At the column's width, in every language, with a long path, a long property and
// counts of many digits, no text is cut off at the column's edge: every one-line label
// fits its width and every word of a wrapped label fits its line (the labels that cut
// their own text with an ellipsis or shrink it are left to do so).
void TestRightInspectorPanel::everyTextFitsTheColumn()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, path);
    QFETCH(QString, frontMatter);
    // Set before the panel is made, so its texts are in this language from the start and no switch
    // is involved.
    L10n::setOverrideLanguage(language);
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RightInspectorPanel(&column);
    layout->addWidget(panel);
    column.setFixedSize(260, 900);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));

    // 250,000 words of four letters and a space make 1,250,000 characters, so the counts have six
    // and seven digits.
    const QString text = (frontMatter.isEmpty() ? QString() : u"---\n"_qs + frontMatter + u"\n---\n\n"_qs)
        + u"Wort "_qs.repeated(250000);
    panel->setDocument(std::make_shared<MarkdownDocument>(u"Notiz"_qs, text, Timestamp::now(), path));
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.properties = Frontmatter::parsedProperties(text);
    panel->setInputs(in);
    QCoreApplication::processEvents();
    QCOMPARE(panel->width(), 260);
    for (QLabel* label : panel->widget()->findChildren<QLabel*>()) {
        // Only visible plain text is measured, since the width of a string with markup says
        // nothing about how wide it is drawn. Labels with the property fitsItself deal with narrow
        // room in their own way.
        if (!label->isVisibleTo(panel->widget()) || label->text().isEmpty() || label->textFormat() != Qt::PlainText
            || label->property("fitsItself").toBool())
            continue;
        const int room = label->contentsRect().width();
        const QFontMetrics metrics(label->font());
        // A wrapping label can break at white space, so its longest word decides. A label that
        // does not wrap breaks only at the line breaks in its text.
        const QStringList parts = label->wordWrap() ? label->text().split(QRegularExpression(u"\\s+"_qs))
                                                    : label->text().split(u'\n');
        for (const QString& part : parts)
            QVERIFY2(metrics.horizontalAdvance(part) <= room,
                     qPrintable(u"\""_qs + part.left(40) + u"\" of "_qs + label->metaObject()->className()
                                + u" needs "_qs + QString::number(metrics.horizontalAdvance(part)) + u" of "_qs
                                + QString::number(room)));
    }
}

// Makes 16 rows: two widths, four languages and two sizes of text.
void TestRightInspectorPanel::countCardsFitTheColumn_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("words");
    // The column's default width, and the narrowest a window gives it.
    for (const int width : {int(AppSettings::shared().inspectorSidebarWidth()), 240})
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::ru, AppLanguage::fr}) {
            // 20,000 times the word with its line break is 100,000 characters, so one of the
            // counts reaches six digits while words and lines stay at five.
            QTest::addRow("%s, %d, 6-digit counts", qPrintable(rawValue(language)), width)
                << language << width << 20000;
            // 150,000 words on as many lines make 750,000 characters, so all three cards need six
            // digits side by side.
            QTest::addRow("%s, %d, 6-digit counts of every kind", qPrintable(rawValue(language)), width)
                << language << width << 150000;
        }
}

// With counts of six digits, in a vault (so the column scrolls), each of the three count
// cards lies inside the part of the column that shows, beside the scroll bar and not
// under it. At the default width each shows its count and label whole in its own font;
// at the narrowest the count may be drawn smaller, but whole.
void TestRightInspectorPanel::countCardsFitTheColumn()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, width);
    QFETCH(int, words);
    L10n::setOverrideLanguage(language);
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RightInspectorPanel(&column);
    layout->addWidget(panel);
    // The low window makes the content higher than the column. The scroll bar that this brings
    // takes width from the cards, which is the case under test.
    column.setFixedSize(width, 420);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // One word a line: words, lines and characters all have six digits with 150000.
    const QString text = u"---\ntags: [a, b]\nstatus: draft\n---\n"_qs + u"Wort\n"_qs.repeated(words);
    panel->setDocument(std::make_shared<MarkdownDocument>(u"Notiz"_qs, text, Timestamp::now(), u"/v/n.md"_qs));
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.properties = Frontmatter::parsedProperties(text);
    panel->setInputs(in);
    // The counts may arrive after the inputs. Measured too early, the cards would hold short
    // numbers and fit without trouble.
    QTRY_VERIFY(panel->metadataSection()->badgeValue(2).size() >= 6);
    QTRY_VERIFY(panel->verticalScrollBar()->isVisible());
    // Taken only after the scroll bar shows, because the viewport is narrower from then on.
    const QRect shown = panel->viewport()->rect();
    const QList<StatBadge*> badges = panel->metadataSection()->findChildren<StatBadge*>();
    QCOMPARE(badges.size(), 3);
    for (StatBadge* badge : badges) {
        const QRect area(badge->mapTo(panel->viewport(), QPoint(0, 0)), badge->size());
        QVERIFY2(area.left() >= shown.left() && area.right() <= shown.right(),
                 qPrintable(badge->label() + u" card: "_qs + QString::number(area.left()) + u".."_qs
                            + QString::number(area.right()) + u" in 0.."_qs + QString::number(shown.right())));
        for (QLabel* label : badge->findChildren<QLabel*>()) {
            QFont font = label->font();
            // Changes a copy of the font and not the label. In a column narrower than the default
            // the text is measured at the smallest size, which proves that it can fit whole; at
            // the default width it has to fit in the label's own font.
            if (width < AppSettings::shared().inspectorSidebarWidth())
                font.setPointSizeF(7.0); // the smallest the card draws its texts in
            const int need = QFontMetrics(font).horizontalAdvance(label->text());
            QVERIFY2(need <= label->contentsRect().width(),
                     qPrintable(u"\""_qs + label->text() + u"\" needs "_qs + QString::number(need) + u" of "_qs
                                + QString::number(label->contentsRect().width())));
        }
    }
}

// Six languages, two widths and two variants make 24 rows. The variants are needed because marker
// groups hide the workflow section, so the two can never be seen in one column.
void TestRightInspectorPanel::everySectionFitsTheColumn_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("markers");
    // The narrowest column a window gives, and the default one.
    for (const AppLanguage language :
         {AppLanguage::de, AppLanguage::en, AppLanguage::fr, AppLanguage::es, AppLanguage::ru, AppLanguage::it})
        for (const int width : {240, int(AppSettings::shared().inspectorSidebarWidth())})
            for (const bool markers : {true, false})
                QTest::addRow("%s, %d, %s", qPrintable(rawValue(language)), width, markers ? "markers" : "workflow")
                    << language << width << markers;
}

// Every section at once, each with texts longer than the column in words, in one long
// word and in the interface's own texts of every language: every widget the column
// shows lies within the part of it that shows, and its content is as wide as it is.
void TestRightInspectorPanel::everySectionFitsTheColumn()
{
    QFETCH(AppLanguage, language);
    QFETCH(int, width);
    QFETCH(bool, markers);
    L10n::setOverrideLanguage(language);
    const auto restore = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RightInspectorPanel(&column);
    layout->addWidget(panel);
    column.setFixedSize(width, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));

    // The word has 27 letters. Six of them in a row make 162 without a break, and eight with
    // spaces between them make a text that can wrap, though only at long words.
    const QString word = u"Zusammenarbeitsvereinbarung"_qs;
    const QString longWord = word.repeated(6);
    const QString longWords = (word + u' ').repeated(8).trimmed();
    const QString folders = u"/home/schreiberin/Dokumente/"_qs + u"Unterordner_ohne_Leerzeichen/"_qs.repeated(5);
    // The front matter puts the long texts into a value, a link, a key and a list item, and the
    // heading hands the wrapping one to the miniature too.
    const QString text = u"---\ntitle: "_qs + longWords + u"\nquelle: https://example.org/"_qs + longWord + u"\n"_qs
        + longWord + u": x\naliases: ["_qs + longWord + u"]\n---\n\n# "_qs + longWords + u"\n"_qs;
    DocumentTemplateMetadata binding;
    // Brings the skill section, the only one here that depends on the document's template.
    binding.templateID = u"screenplay-starter"_qs;
    auto doc =
        std::make_shared<MarkdownDocument>(longWord, text, Timestamp::now(), folders + longWord + u".md"_qs, binding);
    panel->setDocument(doc);
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.properties = Frontmatter::parsedProperties(text);
    // Two long titles and a short one, so the backlink rows are tried with names that wrap, names
    // that cannot and names that need no help.
    for (const QString& title : {longWords, longWord, u"Kurz"_qs}) {
        const VaultNoteRef source{title, title, title + u".md"_qs, u"/v/"_qs + title + u".md"_qs};
        in.backlinks.append(BacklinkItem{
            title + u"-1"_qs, source, u"Siehe https://example.org/"_qs + longWord + u" und [[Notiz]] "_qs + longWords,
            std::nullopt});
    }
    in.templateSnapshot = TemplateSidebarSnapshot{
        longWord, {{u"a"_qs, longWord, longWords}}, {{u"s"_qs, longWord, 2}, {u"t"_qs, longWords, 1}}};
    in.activeMirrorWorkspaceName = longWord;
    in.lastMirrorSyncDescription = longWords;
    // A failure with a detail makes the workspace section show its error besides the status, both
    // longer than the column.
    in.syncState = MirrorSyncState::failure;
    in.syncErrorDetail = longWord + u' ' + longWords;
    // The four items pair long and short labels with long and short details. The short ones, 12×
    // and 2×, are those that must still show whole at the end of the test.
    const QList<WorkflowItem> items = {
        WorkflowItem::make(longWord, longWord, 3, WorkflowItemStatus::warning),
        WorkflowItem::make(longWords, longWords, std::nullopt, WorkflowItemStatus::neutral),
        WorkflowItem::make(longWords, u"12\u00D7"_qs, 4, WorkflowItemStatus::success),
        WorkflowItem::make(u"Kurz"_qs, u"2\u00D7"_qs, 5, WorkflowItemStatus::success),
    };
    if (markers) {
        // The kinds whose header carries the action hint.
        in.markerGroups = {{MarkerKind::taskDone, u"marker.taskDone"_qs, items},
                           {MarkerKind::character, u"marker.character"_qs, items},
                           {MarkerKind::ingredient, u"marker.ingredient"_qs, {}}};
    } else {
        in.workflowTitle = u"workflow.screenplay.characters"_qs;
        in.workflowItems = items;
    }
    in.metaEndBlockFields = {{longWord, longWords}, {u"status"_qs, longWord}, {longWords, u"x"_qs}};
    panel->setInputs(in);
    // The skill section is the last in the column, so the wait is for the end of the list of
    // sections.
    QTRY_VERIFY(panel->aiSkillSection());
    // The layouts settle: the content takes its width once its rows are laid out.
    QTest::qWait(100);
    QCOMPARE(panel->width(), width);

    QWidget* shown = panel->viewport();
    // The faults are collected and reported together, so one run names all widgets that reach out
    // of the column and not just the first.
    QStringList faults;
    if (panel->widget()->width() != shown->width())
        faults << u"the content is %1 wide in a column of %2"_qs.arg(panel->widget()->width()).arg(shown->width());
    int checked = 0;
    int holders = 0; // widgets outside that hold others
    for (QWidget* child : panel->widget()->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(panel->widget()))
            continue;
        // What scrolls in a box of its own (the miniature, a value's text) is clipped by
        // that box, which is checked itself.
        bool insideBox = false;
        // The climb ends at the panel's content. One step further it would meet the panel, which
        // is a scroll area itself, and then every widget would count as lying in a box of its own.
        for (QWidget* up = child->parentWidget(); up && up != panel->widget(); up = up->parentWidget())
            insideBox = insideBox || qobject_cast<QAbstractScrollArea*>(up);
        if (insideBox)
            continue;
        ++checked;
        const QRect area(child->mapTo(shown, QPoint(0, 0)), child->size());
        // The widgets that hold no others name the cause; those holding them follow it.
        const bool leaf = std::none_of(child->children().cbegin(), child->children().cend(), [](QObject* o) {
            // Only child widgets that are not hidden make a widget a holder. Layouts and other
            // plain objects are passed over, and so are children that do not show.
            return o->isWidgetType() && !static_cast<QWidget*>(o)->isHidden();
        });
        // Apart from both edges this checks the width: a widget squeezed to nothing lies inside
        // the column but shows nothing.
        if (area.left() >= 0 && area.right() <= shown->width() - 1 && area.width() > 0)
            continue;
        if (!leaf) {
            // A holder often reaches out only because something in it does, so holders are counted
            // and not named. Their number still makes the test fail, in case no inner widget is at
            // fault.
            ++holders;
        } else {
            const auto* label = qobject_cast<QLabel*>(child);
            faults << u"%1 %2 \"%3\" spans %4..%5 of 0..%6"_qs
                          .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName(),
                               label ? label->text().left(24) : QString())
                          .arg(area.left())
                          .arg(area.right())
                          .arg(shown->width() - 1);
        }
    }
    if (holders > 0)
        faults << u"%1 widgets holding others"_qs.arg(holders);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_qs)));
    // If the conditions above passed over nearly everything, there would be no faults and no proof
    // either. This demands that a full column was really looked at.
    QVERIFY(checked > 80);

    // An item's label and detail share the row: a short detail shows whole beside any
    // label, and a label keeps room beside any detail.
    const QList<InspectorItemRow*> rows = panel->widget()->findChildren<InspectorItemRow*>();
    // With markers there are two groups of four items and one without any, which makes 8 rows; the
    // workflow variant has its 4 items once.
    QCOMPARE(rows.size(), markers ? 8 : 4);
    for (const InspectorItemRow* row : rows) {
        const auto* detail = qobject_cast<const ElidingLabel*>(row->detail());
        QVERIFY(detail);
        // In these items only 12× and 2× are this short, with three and two characters, and they
        // must be shown without an ellipsis.
        if (detail->text().size() <= 3)
            QCOMPARE(detail->shownText(), detail->text());
        // The label gets the width it asks for or a third of the row, whichever is less. In a row
        // of 210 pixels a long label must have at least 70, while a short one that asks for 30 is
        // content with 30.
        QVERIFY2(row->label()->width() >= std::min(row->label()->sizeHint().width(), row->width() / 3),
                 qPrintable(u"%1 of %2"_qs.arg(row->label()->width()).arg(row->width())));
    }
}

QUILLMERE_TEST_MAIN(TestRightInspectorPanel)
} // namespace tst_rightinspectorpanel
#include "tst_rightinspectorpanel.moc"
