/*
 * Drives a RightInspectorPanel through setDocument() and setInputs() and checks which sections
 * come out, in what order, and whether their widgets are reused, hidden or made anew. The document
 * and the inputs each bring sections of their own, so the tests vary them separately and read the
 * column back as names through shownChildren(). Where a result should not depend on how the panel
 * was built or fed, a second panel given the final state at once serves as the reference. Widgets
 * that may be replaced are held in QPointers, and deferred deletions are flushed before those are
 * read.
 */
#include "rightinspectorfixture.h"
#include "testregistry.h"

namespace tst_rightinspectorsections {

using namespace rightinspectorfixture;

// The right inspector's sections: which it shows and in which order, when each is built,
// and what a section needs before it shows.
class TestRightInspectorSections : public RightInspectorTest {
    Q_OBJECT
private slots:
    // Qt Test finds this slot by its name and runs it once before the first test function; the
    // setup itself stays in the fixture.
    void initTestCase() { RightInspectorTest::initTestCase(); }
    void plainDocumentShowsThumbnailAndMetadataOnly();
    void sectionsInOrderWithTheirDividers();
    void unchangedSectionsKeepTheirLayout();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs
    // that one once for each row.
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
};

void TestRightInspectorSections::plainDocumentShowsThumbnailAndMetadataOnly()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Hello"_qs));
    panel.setInputs(inputs());
    // A divider stands only between two sections, so two sections give one divider, with none
    // before the first or after the last.
    QCOMPARE(panel.shownChildren(), QStringList({u"thumbnail"_qs, u"divider"_qs, u"metadata"_qs}));
}

void TestRightInspectorSections::sectionsInOrderWithTheirDividers()
{
    RightInspectorPanel panel;
    // The template id travels with the document, not with the inputs, and is what brings the
    // aiSkill section at the end of the expected list.
    panel.setDocument(document(u"Scene"_qs, u"screenplay-starter"_qs));
    InspectorPanelInputs in = inputs();
    in.templateSnapshot = TemplateSidebarSnapshot{u"Screenplay"_qs, {}, {}};
    in.hasVaultContext = true;
    in.activeMirrorWorkspaceName = u"Team"_qs;
    const auto item = WorkflowItem::make(u"INT. ROOM"_qs, std::nullopt, 3, WorkflowItemStatus::neutral);
    // Only the first group has an item; the two empty ones must still get their sections, in the
    // order given here.
    in.markerGroups = {{MarkerKind::scene, u"marker.scene"_qs, {item}},
                       {MarkerKind::character, u"marker.character"_qs, {}},
                       {MarkerKind::note, u"marker.note"_qs, {}}};
    // Set although marker groups are present, so the list below also shows that no workflow
    // section joins them.
    in.workflowTitle = u"workflow.screenplay.characters"_qs;
    in.metaEndBlockFields = {{u"status"_qs, u"draft"_qs}};
    panel.setInputs(in);
    const QString d = u"divider"_qs;
    // Ten sections with nine dividers between them: nineteen names in all.
    QCOMPARE(panel.shownChildren(),
             QStringList({u"thumbnail"_qs, d, u"metadata"_qs, d, u"template"_qs, d, u"workspaceInspector"_qs, d,
                          u"platformWorkspace"_qs, d, u"marker:scene"_qs, d, u"marker:character"_qs, d,
                          u"marker:note"_qs, d, u"metaBlock"_qs, d, u"aiSkill"_qs}));

    // Taking the inputs away again takes the sections and their dividers with them.
    panel.setInputs(inputs());
    // Fresh inputs alone would leave the skill section, since it hangs on the document's template
    // binding; the document has to change as well.
    panel.setDocument(document(u"plain"_qs));
    QCOMPARE(panel.shownChildren(), QStringList({u"thumbnail"_qs, d, u"metadata"_qs}));
}

// A panel built in its window's colours takes its first inputs without building the
// miniature, metadata and vault sections again when the colours are the same, and ends up
// showing exactly what a panel built without colours shows for the same document and
// inputs (the vault's properties and backlinks included).
void TestRightInspectorSections::firstInputsAfterBuildingInColours_data()
{
    // Also the expected outcome: true means the three early sections must survive the first
    // inputs, false that they must be replaced.
    QTest::addColumn<bool>("sameColours");
    QTest::newRow("the inputs' colours") << true;
    QTest::newRow("other colours") << false;
}

void TestRightInspectorSections::firstInputsAfterBuildingInColours()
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
    // Starts as a copy of the inputs' colours, so that in the second row the background alone
    // differs and that one difference has to count as other colours.
    TemplateColors built = in.colors;
    if (!sameColours)
        built.background = u"#101010"_qs;

    RightInspectorPanel panel(built, nullptr);
    // A QPointer turns null when its widget is deleted. A plain pointer could mislead, as a
    // rebuilt section may be given the address of the old one.
    const QPointer<QWidget> thumbnail = panel.thumbnailSection();
    const QPointer<QWidget> metadata = panel.metadataSection();
    // No input has named a vault yet, but the accessor must already give a section here: the check
    // below wants a live one when the colours match.
    const QPointer<QWidget> workspace = panel.workspaceInspector();
    const auto shown = document(u"Scene"_qs, u"screenplay-starter"_qs);
    panel.setDocument(shown);
    panel.setInputs(in);
    // deleteLater() only posts an event, and no event loop runs here. Without this flush a
    // replaced section would still be alive and its QPointer not yet null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both halves are needed: the same address, and a widget still alive. With other colours the
    // whole expression has to be false.
    QCOMPARE(panel.thumbnailSection() == thumbnail.data() && !thumbnail.isNull(), sameColours);
    QCOMPARE(panel.metadataSection() == metadata.data() && !metadata.isNull(), sameColours);
    QCOMPARE(panel.workspaceInspector() == workspace.data() && !workspace.isNull(), sameColours);

    RightInspectorPanel reference;
    reference.setDocument(shown);
    reference.setInputs(in);
    QCOMPARE(panel.shownChildren(), reference.shownChildren());
    // A reused section could keep its old content while the section names still agree, so the
    // vault's data is compared with the inputs directly.
    QCOMPARE(panel.workspaceInspector()->properties(), in.properties);
    QCOMPARE(panel.workspaceInspector()->backlinks(), in.backlinks);
    QCOMPARE(panel.inputs().colors, in.colors);
}

void TestRightInspectorSections::firstInputsShowTheDocumentAsItIsThen_data()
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
void TestRightInspectorSections::firstInputsShowTheDocumentAsItIsThen()
{
    QFETCH(QString, change);
    InspectorPanelInputs in = inputs();
    in.settingsAuthor = u"Settings Author"_qs;
    const auto shown = document(u"Scene one"_qs);
    RightInspectorPanel panel(in.colors, nullptr);
    panel.setDocument(shown);
    // The document names no author and no settings have come yet, so the row shows an em dash; it
    // has to give way to the settings' author below.
    QCOMPARE(panel.metadataSection()->rowValue(MetadataSection::Row::author), u"\u2014"_qs);
    // The test runs no event loop between this change and the comparisons, so a redraw left for
    // the next turn would come too late: setInputs() itself has to bring the panel up to date.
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

    // Made after the change, so it never saw the document's earlier state and can hold nothing
    // stale.
    RightInspectorPanel reference;
    reference.setDocument(shown);
    reference.setInputs(in);
    using Row = MetadataSection::Row;
    for (const Row row : {Row::title, Row::path, Row::modified, Row::author, Row::id})
        QCOMPARE(panel.metadataSection()->rowValue(row), reference.metadataSection()->rowValue(row));
    // Agreement with the reference would also hold if both panels missed the author, so the value
    // is named outright.
    QCOMPARE(panel.metadataSection()->rowValue(Row::author), u"Settings Author"_qs);
    // The badges count the text, the one at index 1 its lines, so the "text" row would show a
    // stale count here.
    for (int index = 0; index < 3; ++index)
        QCOMPARE(panel.metadataSection()->badgeValue(index), reference.metadataSection()->badgeValue(index));
    QCOMPARE(panel.thumbnailSection()->canvas()->lines(), reference.thumbnailSection()->canvas()->lines());
    QCOMPARE(panel.thumbnailSection()->showsEmptyDocumentLine(), reference.thumbnailSection()->showsEmptyDocumentLine());
    QCOMPARE(panel.shownChildren(), reference.shownChildren());
    // Checked in each row: the skill section is there after the binding came, and absent after the
    // other changes.
    QCOMPARE(panel.shownChildren().contains(u"aiSkill"_qs), change == u"binding");
}

// The sections of a panel built before its window shows are shown with it; those that
// come later into a shown panel are shown as they come.
void TestRightInspectorSections::sectionsShowWithThePanelAndWhenAddedToAShownPanel()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Scene"_qs));
    panel.setInputs(inputs());
    panel.resize(300, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // isVisible() is true only when the widget and its ancestors up to the window are shown, so it
    // can be asked only after show().
    QVERIFY(panel.thumbnailSection()->isVisible());
    QVERIFY(panel.metadataSection()->isVisible());

    InspectorPanelInputs in = inputs();
    in.templateSnapshot = TemplateSidebarSnapshot{u"Screenplay"_qs, {}, {}};
    in.hasVaultContext = true;
    panel.setInputs(in);
    QCOMPARE(panel.shownChildren(), QStringList({u"thumbnail"_qs, u"divider"_qs, u"metadata"_qs, u"divider"_qs,
                                                 u"template"_qs, u"divider"_qs, u"workspaceInspector"_qs}));
    // Qt leaves a child added to a parent already on screen hidden until something shows it. No
    // events are processed after setInputs(), so the panel must have shown these itself.
    for (QWidget* section : {static_cast<QWidget*>(panel.templateSidebar()),
                             static_cast<QWidget*>(panel.workspaceInspector())})
        QVERIFY(section->isVisible());
    // Direct children only, so that a widget of the same name inside a section is not taken for
    // one of the column's dividers.
    for (QWidget* divider : panel.widget()->findChildren<QWidget*>(u"divider"_qs, Qt::FindDirectChildrenOnly))
        QVERIFY(divider->isVisible());

    // The section now exists and gets hidden; a widget hidden explicitly stays so until shown
    // again, which the return of the vault has to do.
    in.hasVaultContext = false;
    panel.setInputs(in);
    in.hasVaultContext = true;
    panel.setInputs(in);
    QVERIFY(panel.workspaceInspector()->isVisible());
}

// Without a vault the panel never makes its vault section; made when a vault comes, it
// shows the properties and backlinks of that time, not those of the panel's start.
void TestRightInspectorSections::vaultSectionMadeWhenFirstShownTakesTheLatestInputs()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Scene"_qs, u"screenplay-starter"_qs));
    InspectorPanelInputs in = inputs();
    // These are the values that must not turn up later: the next inputs replace "count" with
    // "status", so a section filled from the first set fails the comparison.
    in.properties = {DocumentProperty(u"count"_qs, u"1"_qs, DocumentPropertyType::number)};
    panel.setInputs(in);
    // Asked this way because workspaceInspector() gives a section even to a panel without a vault,
    // which would spoil the check.
    QVERIFY(!panel.hasWorkspaceInspector());
    QVERIFY(!panel.shownChildren().contains(u"workspaceInspector"_qs));

    in.properties = {DocumentProperty(u"status"_qs, u"draft"_qs, DocumentPropertyType::text)};
    BacklinkItem backlink;
    backlink.id = u"a-1"_qs;
    backlink.preview = u"see [[Scene]]"_qs;
    in.backlinks = {backlink};
    panel.setInputs(in);
    QVERIFY(!panel.hasWorkspaceInspector());

    in.hasVaultContext = true;
    panel.setInputs(in);
    QVERIFY(panel.hasWorkspaceInspector());
    QVERIFY(panel.shownChildren().contains(u"workspaceInspector"_qs));
    // This panel is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the section itself was hidden.
    QVERIFY(!panel.workspaceInspector()->isHidden());
    QCOMPARE(panel.workspaceInspector()->properties(), in.properties);
    QCOMPARE(panel.workspaceInspector()->backlinks(), in.backlinks);

    // Gone with the vault, and back as it was left.
    in.hasVaultContext = false;
    panel.setInputs(in);
    // The section is hidden rather than absent: the accessor still gives a widget that can be
    // asked.
    QVERIFY(panel.workspaceInspector()->isHidden());
    in.hasVaultContext = true;
    panel.setInputs(in);
    QVERIFY(!panel.workspaceInspector()->isHidden());
    QCOMPARE(panel.workspaceInspector()->backlinks(), in.backlinks);
}

// Inputs that change after each pause in typing but leave the same sections keep the
// layout and its dividers (taking them apart repainted the whole column); a section that
// comes or goes lays the column out again.
void TestRightInspectorSections::unchangedSectionsKeepTheirLayout()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"Scene"_qs));
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    panel.setInputs(in);
    QList<QPointer<QWidget>> dividers;
    for (QWidget* child : panel.widget()->findChildren<QWidget*>(u"divider"_qs, Qt::FindDirectChildrenOnly))
        dividers.append(child);
    // The loop over the dividers below would pass on an empty list without checking a thing.
    QVERIFY(!dividers.isEmpty());
    const QStringList shown = panel.shownChildren();

    // Changes only a value in the metadata section, not the set of sections.
    in.settingsAuthor = u"Someone else"_qs;
    panel.setInputs(in);
    // Dividers taken out with deleteLater() would otherwise still be alive when their QPointers
    // are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(panel.shownChildren(), shown);
    for (const QPointer<QWidget>& divider : std::as_const(dividers))
        QVERIFY(divider);

    in.metaEndBlockFields = {{u"status"_qs, u"draft"_qs}};
    panel.setInputs(in);
    QCOMPARE(panel.shownChildren(), shown + QStringList({u"divider"_qs, u"metaBlock"_qs}));
}

void TestRightInspectorSections::markersHideTheWorkflowSection()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.recipe.ingredients"_qs;
    in.workflowItems = {WorkflowItem::make(u"Flour"_qs, u"200 g"_qs, 2, WorkflowItemStatus::success)};
    // One group is enough to displace the workflow section, even a group without items against a
    // workflow that has both a title and an item.
    in.markerGroups = {{MarkerKind::task, u"marker.task"_qs, {}}};
    panel.setInputs(in);
    QVERIFY(!panel.workflowSection());
    QVERIFY(panel.shownChildren().contains(u"marker:task"_qs));
    // A group without items keeps its header, its empty line and its divider.
    QVERIFY(panel.markerSections()[0]->findChild<QLabel*>(u"emptyState"_qs));
}

void TestRightInspectorSections::workflowSectionWhenNoMarkers()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    in.workflowTitle = u"workflow.recipe.ingredients"_qs;
    // A title without items is enough for the section, which then shows its empty line.
    panel.setInputs(in);
    QVERIFY(panel.workflowSection());
    QVERIFY(panel.workflowSection()->findChild<QLabel*>(u"emptyState"_qs));
    // Skips the three names at the start (thumbnail, divider, metadata) to compare only what
    // follows them.
    QCOMPARE(panel.shownChildren().mid(3), QStringList({u"divider"_qs, u"workflow"_qs}));
}

void TestRightInspectorSections::skillFollowsTheExplicitBinding()
{
    // The detected binding names a template with a skill...
    const QString screenplay = u"---\ntemplate_id: screenplay-starter\n---\nINT. ROOM\n"_qs;
    auto detected = document(screenplay);
    QCOMPARE(RightInspectorPanel::skillFor(*detected)->slug, u"screenplay-logline"_qs);
    // ...but an explicit binding without a template id offers none.
    auto explicitBinding = std::make_shared<MarkdownDocument>(u"Note"_qs, screenplay, Timestamp::now(), std::nullopt,
                                                              DocumentTemplateMetadata{});
    // The text still names screenplay-starter, so falling back to the detected binding would give
    // a skill here. An explicit binding wins even when it is blank.
    QVERIFY(!RightInspectorPanel::skillFor(*explicitBinding));

    RightInspectorPanel panel;
    panel.setInputs(inputs());
    // Here the document comes after the inputs, so setDocument() alone has to bring the section.
    // The text has no front matter; the skill can come only from the template id.
    panel.setDocument(document(u"x"_qs, u"research-paper-de"_qs));
    QVERIFY(panel.aiSkillSection());
    QCOMPARE(panel.aiSkillSection()->titleLabel()->text(), L10n::f(u"inspector.skill.abstract"_qs));
    QStringList runs;
    // Assigned after the section was built, so its button has to look the action up when clicked,
    // not when made.
    panel.actions.onRunAISkill = [&](const std::shared_ptr<MarkdownDocument>& doc, const QString& slug) {
        QCOMPARE(doc, panel.document());
        runs << slug;
    };
    panel.aiSkillSection()->button()->click();
    // The whole list is compared, so a click that ran the skill twice would fail too.
    QCOMPARE(runs, QStringList{u"research-abstract"_qs});
}

void TestRightInspectorSections::platformSectionNeedsAWorkspaceName()
{
    RightInspectorPanel panel;
    panel.setDocument(document(u"x"_qs));
    InspectorPanelInputs in = inputs();
    // A sync state and an error detail do not bring the section by themselves; the workspace name
    // does.
    in.syncState = MirrorSyncState::failure;
    in.syncErrorDetail = u"boom"_qs;
    panel.setInputs(in);
    QVERIFY(!panel.platformSection());

    in.activeMirrorWorkspaceName = u"Team"_qs;
    in.syncState = MirrorSyncState::syncing;
    // Given together with the syncing state, which must take the status line; this description
    // shows only once the sync is over.
    in.lastMirrorSyncDescription = u"Last sync: 5 min. ago"_qs;
    panel.setInputs(in);
    PlatformWorkspaceSection* section = panel.platformSection();
    QVERIFY(section);
    // A running sync blocks starting another but not unbinding the workspace.
    QVERIFY(!section->syncButton()->isEnabled());
    QVERIFY(section->showsProgress());
    QVERIFY(section->unbindButton()->isEnabled());
    QCOMPARE(section->statusLine()->text(), L10n::f(u"inspector.workspace.syncing"_qs));

    in.syncState = MirrorSyncState::failure;
    in.syncErrorDetail = u""_qs;
    panel.setInputs(in);
    // Fetched again, since new inputs may have replaced the section and left the old pointer
    // dangling.
    section = panel.platformSection();
    QVERIFY(section->syncButton()->isEnabled());
    QVERIFY(!section->errorLine());
    QCOMPARE(section->statusLine()->text(), u"Last sync: 5 min. ago"_qs);
    int syncs = 0, unbinds = 0;
    panel.actions.onSyncNow = [&] { ++syncs; };
    panel.actions.onUnbindWorkspace = [&] { ++unbinds; };
    // click() does nothing on a disabled button, so the counts below also confirm that both
    // buttons can be used after a failed sync.
    section->syncButton()->click();
    section->unbindButton()->click();
    QCOMPARE(syncs, 1);
    QCOMPARE(unbinds, 1);
}

QUILLMERE_TEST_MAIN(TestRightInspectorSections)
} // namespace tst_rightinspectorsections
#include "tst_rightinspectorsections.moc"
