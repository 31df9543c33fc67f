#include "testregistry.h"
#include "windowfixture.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDir>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>

#include "panels/backlinklist.h"
#include "panels/elidinglineedit.h"
#include "panels/metadatasection.h"
#include "panels/rightinspectorpanel.h"
#include "panels/selectabletextblock.h"
#include "panels/statbadge.h"
#include "panels/templatesidebarview.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "panels/wrappedlabel.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "window/inspectorwiring.h"

namespace tst_windowwidths {

using namespace Qt::StringLiterals;

namespace {

// Where a widget lies in the column, or why it does not: empty when it is shown and lies
// wholly inside the column's width.
QString outside(const QWidget* widget, const QWidget* column, const QString& name)
{
    if (!widget)
        return name + u" is missing"_s;
    if (!widget->isVisible())
        return name + u" is not shown"_s;
    const QRect rect(widget->mapTo(column, QPoint(0, 0)), widget->size());
    if (rect.left() < 0 || rect.right() > column->width() - 1 || rect.width() <= 0)
        return u"%1 spans %2..%3 of a column 0..%4"_s.arg(name)
            .arg(rect.left())
            .arg(rect.right())
            .arg(column->width() - 1);
    return {};
}

} // namespace

// What the window shows at the widths it allows: the inspector's cards and the vault
// note's values inside their column, long values cut with an ellipsis, and every tab of
// a long strip within reach.
class TestWindowWidths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void inspectorCardsFitTheirColumn_data();
    void inspectorCardsFitTheirColumn();
    void inspectorOfALinkedNoteFitsItsColumn_data();
    void inspectorOfALinkedNoteFitsItsColumn();
    void everyTabIsWithinReach_data();
    void everyTabIsWithinReach();

private:
    QTemporaryDir m_vault;
    QString m_notePath;
    // A note deep in its vault, linked from notes of long names, with long values in its
    // front matter, its marker lines and its meta block.
    QTemporaryDir m_linkedVault;
    QString m_linkedPath;
    QStringList m_linkingTitles;
};

void TestWindowWidths::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_vault.isValid());
    const QString folder =
        u"projects/a-rather-long-folder-name-for-the-quarterly-planning-documents/subfolder-with-more-words"_s;
    QVERIFY(QDir(m_vault.path()).mkpath(folder));
    m_notePath = m_vault.filePath(folder + u"/long-properties-note-with-an-unusually-long-file-name.md"_s);
    QVERIFY(
        write(m_notePath,
              "---\n"
              "template_id: meeting-notes\n"
              "template_source: https://example.org/templates/gallery/meeting-notes-with-agenda-and-actions-"
              "and-decisions-and-a-very-long-name-indeed.md\n"
              "category: Meetings and planning sessions of the quarterly review board with its many members\n"
              "summary: This summary is a very long property value that goes on and on so that it cannot "
              "possibly fit into the inspector column of any window at all, however wide the window is made, "
              "not even on the widest of screens that anyone would use for writing notes\n"
              "source: https://example.org/some/really/long/path/to/a/resource/that/never/ends/"
              "with-a-very-long-slug-name-here-and-then-some-more-of-it-to-be-sure.html\n"
              "author: Firstname Middlename Lastname-Doublebarrelled of the Very Long Author Name Society\n"
              "a_very_long_property_key_that_goes_on_and_on_and_on: short\n"
              "tags: [alpha, averyveryverylongunbrokenlistitemaveryveryverylongunbrokenlistitem]\n"
              "---\n\n# Long properties\n\n## Decisionsandactionsandfollowupsandeverythingelsewithoutanybreakatall\n\n"
              "Body text.\n"));

    QVERIFY(m_linkedVault.isValid());
    const QString deep = u"areas/client-work/an-unusually-long-folder-name-for-the-onboarding-programme-of-2024/"_s
                         u"subfolder_without_any_spaces_in_it_at_all_so_that_it_cannot_wrap_anywhere/drafts"_s;
    QVERIFY(QDir(m_linkedVault.path()).mkpath(deep));
    const QString target = u"Onboarding-plan-for-the-enterprise-customer-with-a-remarkably-long-name"_s;
    m_linkedPath = m_linkedVault.filePath(deep + u'/' + target + u".md"_s);
    QVERIFY(write(m_linkedPath,
                  "---\n"
                  "template_id: customer-onboarding-agenda\n"
                  "owner: Firstname Middlename Lastname-Doublebarrelled of the Very Long Author Name Society\n"
                  "website: https://example.org/customers/enterprise/onboarding/plans/2024/the-plan-with-a-long-"
                  "slug-that-has-no-spaces-in-it.html\n"
                  "an_unusually_long_property_key_that_goes_on_without_any_break: value\n"
                  "aliases: [Enterprise-onboarding-plan-with-its-own-very-long-alias-name-that-never-breaks]\n"
                  "---\n\n# Onboarding plan\n\n"
                  "TODO: Send-the-welcome-package-with-the-credentials-and-the-handbook-to-every-new-member\n"
                  "NOTE: The customer asked for a second training session for the team leads in the spring\n"
                  "DONE: Kick-off\n\n"
                  "Body text with a long line of words that is longer than any inspector column is wide.\n\n"
                  "<!-- quillmere::meta\n"
                  "template: customer-onboarding-agenda\n"
                  "a_meta_block_key_of_unusual_length: https://example.org/a/meta/value/without/any/space/in/it\n"
                  "-->\n"));
    // Names of every shape: words, one long word, a name with digits.
    m_linkingTitles = {
        u"Meeting minutes of the quarterly review board with every single member of the board present"_s,
        u"Weekly-status-report-of-the-customer-success-team-for-the-enterprise-accounts-2024-03-15"_s,
        u"Retrospective_of_the_onboarding_programme_and_everything_we_learned_from_it"_s,
        u"Short"_s,
        u"Project log"_s,
    };
    for (qsizetype i = 0; i < m_linkingTitles.size(); ++i) {
        const QString folder = i % 2 ? deep : u"journal"_s;
        QVERIFY(QDir(m_linkedVault.path()).mkpath(folder));
        QVERIFY(write(m_linkedVault.filePath(folder + u'/' + m_linkingTitles[i] + u".md"_s),
                      "# Links\n\nThe plan https://example.org/a/very/long/address/without/any/space/that/goes/"
                      "on-and-on-and-on-and-on.html is in [["
                          + target.toUtf8() + "]] and in the shared drive as well, together with the rest.\n"));
    }
}

void TestWindowWidths::init()
{
    AppSettings& settings = AppSettings::shared();
    settings.setIsSidebarVisible(true);
    settings.setIsInspectorVisible(true);
    settings.setVaultSidebarWidth(260);
}

void TestWindowWidths::inspectorCardsFitTheirColumn_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("inspectorWidth");
    const std::pair<const char*, int> widths[] = {
        {"the minimum", ContentView::minimumContentWidth}, {"760", 760}, {"900", 900}, {"1590", 1590}, {"2400", 2400}};
    for (const auto& [name, width] : widths)
        for (int inspector : {240, 300, 520})
            QTest::addRow("%s, inspector %d", name, inspector) << width << inspector;
}

void TestWindowWidths::inspectorCardsFitTheirColumn()
{
    QFETCH(int, width);
    QFETCH(int, inspectorWidth);
    AppSettings::shared().setInspectorSidebarWidth(inspectorWidth);
    Window w;
    QCOMPARE(w.window->minimumWidth(), ContentView::minimumContentWidth);
    w.model()->openVault(m_vault.path(), VaultEnumerationMode::lazyTree);
    QVERIFY(w.model()->activeVault());
    w.model()->loadDocumentInNewTab(m_notePath);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    wiring->refreshNow();
    RightInspectorPanel* panel = wiring->panel();
    panel->refreshDocumentNow();
    WorkspaceInspectorView* properties = panel->workspaceInspector();
    QTRY_VERIFY(properties->valueField(u"summary"_s));
    w.window->resize(width, 900);
    QTRY_COMPARE(w.window->width(), width);
    QApplication::processEvents();

    // The inspector stays at every width the window allows.
    QTRY_VERIFY(w.content()->inspectorSlot()->isVisible());
    QWidget* column = panel->viewport();
    QVERIFY(column->width() >= 200);
    // The content is laid out to the column's width, not to what its values would like.
    QTRY_COMPARE(panel->widget()->width(), column->width());

    MetadataSection* metadata = panel->metadataSection();
    const QList<StatBadge*> badges = metadata->findChildren<StatBadge*>();
    QCOMPARE(badges.size(), 3);
    QStringList faults;
    for (int i = 0; i < badges.size(); ++i)
        faults << outside(badges[i], column, u"count card %1"_s.arg(i + 1));
    using Row = MetadataSection::Row;
    for (Row row : {Row::title, Row::path, Row::modified, Row::author, Row::id})
        faults << outside(metadata->valueLabel(row), column, u"metadata row %1"_s.arg(int(row)));
    for (const QString& key :
         {u"summary"_s, u"source"_s, u"author"_s, u"a_very_long_property_key_that_goes_on_and_on_and_on"_s}) {
        faults << outside(properties->valueField(key), column, key + u" field"_s);
        faults << outside(properties->removeButton(key), column, key + u" remove button"_s);
    }
    faults << outside(properties->itemsField(u"tags"_s), column, u"tags box"_s);
    // The template's cards and every value in them.
    TemplateSidebarView* templateView = panel->templateSidebar();
    QVERIFY(templateView);
    for (const char* card : {"metadataBox", "sectionsBox"})
        faults << outside(templateView->findChild<QWidget*>(QLatin1String(card)), column, QLatin1String(card));
    const QList<SelectableTextBlock*> templateValues =
        templateView->findChildren<SelectableTextBlock*>(u"metadataValue"_s);
    QCOMPARE(templateValues.size(), 4);
    for (const SelectableTextBlock* value : templateValues)
        faults << outside(value, column, u"template value "_s + value->toPlainText().left(20));
    const QList<WrappedLabel*> headings = templateView->findChildren<WrappedLabel*>(u"sectionTitle"_s);
    QCOMPARE(headings.size(), 2);
    for (const WrappedLabel* heading : headings)
        faults << outside(heading, column, u"heading "_s + heading->text().left(20));
    faults << outside(properties->addButton(), column, u"add button"_s);
    faults.removeAll(QString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));

    // Values too long for their field are cut with an ellipsis, and what is drawn fits.
    for (const QString& key : {u"summary"_s, u"source"_s}) {
        ElidingLineEdit* field = properties->valueField(key);
        QVERIFY2(!field->hasFocus(), qPrintable(key));
        const QString shown = field->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(key + u": "_s + shown));
        QVERIFY2(shown.size() > 1, qPrintable(key));
        QVERIFY(field->text().startsWith(shown.chopped(1)));
        QVERIFY(field->fontMetrics().horizontalAdvance(shown) < field->width());
        // The field still holds the whole value.
        QString value;
        for (const DocumentProperty& property : w.model()->documentProperties())
            if (property.key() == key)
                value = property.value();
        QCOMPARE(field->text(), value);
    }
    QCOMPARE(properties->valueField(u"a_very_long_property_key_that_goes_on_and_on_and_on"_s)->shownText(), u"short"_s);
    // The template's values wrap whole inside their card, the address of no spaces too.
    for (const SelectableTextBlock* value : templateValues) {
        QVERIFY2(value->document()->idealWidth() <= value->viewport()->width(),
                 qPrintable(value->toPlainText().left(20)));
        // As high as its lines: nothing of it is hidden below.
        QVERIFY(value->viewport()->height() >= qFloor(value->document()->size().height()));
    }
    const auto address =
        std::find_if(templateValues.cbegin(), templateValues.cend(),
                     [](const SelectableTextBlock* value) { return value->toPlainText().startsWith(u"https://"_s); });
    QVERIFY(address != templateValues.cend());
    QVERIFY((*address)->shownLineCount() > 1);
    // Selected and copied, it is the whole value.
    (*address)->selectAll();
    (*address)->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"https://example.org/templates/gallery/meeting-notes-with-agenda-and-actions-and-decisions-and-a-very-"
             u"long-name-indeed.md"_s);
    // The wheel over a value is left to the column (to scroll it), as over any other text.
    QWidget* under = (*address)->viewport();
    const QPointF at(under->rect().center());
    QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    QVERIFY(!wheel.isAccepted());
    // The path, longer than two lines of the column, ends in an ellipsis on its last line.
    auto* path = qobject_cast<WrappedLabel*>(metadata->valueLabel(Row::path));
    QVERIFY(path);
    const QStringList pathLines = path->shownLines(path->contentsRect().width());
    QVERIFY(!pathLines.isEmpty());
    // Its folders are isolated from one another by invisible marks, which may follow the
    // ellipsis.
    QString lastLine = pathLines.last();
    lastLine.remove(QRegularExpression(u"[\u2066-\u2069]"_s));
    QVERIFY2(lastLine.endsWith(QChar(0x2026)), qPrintable(pathLines.join(u" / "_s)));
}

void TestWindowWidths::inspectorOfALinkedNoteFitsItsColumn_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("inspectorWidth");
    QTest::addColumn<bool>("sidebar");
    const std::pair<const char*, int> widths[] = {{"the minimum", ContentView::minimumContentWidth},
                                                  {"760", 760},
                                                  {"900", 900},
                                                  {"1280", 1280},
                                                  {"1500", 1500},
                                                  {"2400", 2400}};
    for (const auto& [name, width] : widths)
        for (int inspector : {240, 300, 520})
            for (bool sidebar : {true, false})
                QTest::addRow("%s, inspector %d%s", name, inspector, sidebar ? "" : ", no sidebar")
                    << width << inspector << sidebar;
}

// A note with backlinks, long values, marker lines and a meta block, deep in its vault:
// at every width the window allows, every widget the inspector shows lies within the
// part of the column that shows, the column's content is as wide as the column, and the
// count cards show their counts and names whole.
void TestWindowWidths::inspectorOfALinkedNoteFitsItsColumn()
{
    QFETCH(int, width);
    QFETCH(int, inspectorWidth);
    QFETCH(bool, sidebar);
    AppSettings::shared().setInspectorSidebarWidth(inspectorWidth);
    AppSettings::shared().setIsSidebarVisible(sidebar);
    Window w;
    w.model()->openVault(m_linkedVault.path(), VaultEnumerationMode::indexedVault);
    QVERIFY(w.model()->activeVault());
    w.model()->loadDocumentInNewTab(m_linkedPath);
    QTRY_COMPARE(w.model()->backlinks().size(), m_linkingTitles.size());
    w.window->resize(width, 700);
    QTRY_COMPARE(w.window->width(), width);
    InspectorWiring* wiring = InspectorWiring::of(*w.content());
    RightInspectorPanel* panel = wiring->panel();
    // Every section the note gives is there: the markers and the meta block come after
    // the text has rested.
    QTRY_VERIFY(panel->markerSections().size() >= 2 && panel->metaBlockSection());
    wiring->refreshNow();
    panel->refreshDocumentNow();
    WorkspaceInspectorView* vault = panel->workspaceInspector();
    QTRY_COMPARE(vault->backlinkList()->count(), m_linkingTitles.size());
    QTRY_VERIFY(vault->valueField(u"website"_s));
    QTRY_VERIFY(w.content()->inspectorSlot()->isVisible());
    // The layouts settle: the panel's content takes its width once its rows are laid out.
    QTest::qWait(100);

    QWidget* column = panel->viewport();
    QVERIFY(column->width() >= 200);
    QStringList faults;
    if (panel->widget()->width() != column->width())
        faults << u"the content is %1 wide in a column of %2"_s.arg(panel->widget()->width()).arg(column->width());
    int checked = 0;
    for (QWidget* child : panel->widget()->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        // What scrolls inside a box of its own (the miniature, a value's text) is clipped
        // by that box, which is checked itself.
        bool insideBox = false;
        for (QWidget* up = child->parentWidget(); up && up != panel->widget(); up = up->parentWidget())
            insideBox = insideBox || qobject_cast<QAbstractScrollArea*>(up);
        if (insideBox)
            continue;
        ++checked;
        const QString name = QString::fromLatin1(child->metaObject()->className()) + u' ' + child->objectName();
        faults << outside(child, column, name);
    }
    faults.removeAll(QString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    QVERIFY(checked > 50);

    // The controls a user works with have room to show.
    for (const QString& key :
         {u"owner"_s, u"website"_s, u"an_unusually_long_property_key_that_goes_on_without_any_break"_s}) {
        QVERIFY2(vault->removeButton(key) && vault->valueField(key), qPrintable(key));
        QVERIFY2(vault->removeButton(key)->width() >= vault->removeButton(key)->minimumSizeHint().width(),
                 qPrintable(key));
        QVERIFY2(vault->valueField(key)->width() >= 40, qPrintable(key));
    }
    // The alias, wrapped onto several lines, shows whole in its box.
    QVERIFY(vault->itemsField(u"aliases"_s));
    QTRY_COMPARE(vault->itemsField(u"aliases"_s)->verticalScrollBar()->maximum(), 0);
    // The backlinks' cards take the column's width, and their lines keep inside it (the
    // blank a line breaks at takes no room).
    BacklinkList* backlinks = vault->backlinkList();
    QVERIFY(backlinks->width() >= 40);
    const auto inside = [&](const QStringList& lines, const QFont& font) {
        for (QString line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
            if (QFontMetrics(font).horizontalAdvance(line) > backlinks->width())
                return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < backlinks->count(); ++i) {
        QCOMPARE(backlinks->cardRect(i).width(), backlinks->width());
        QVERIFY2(inside(backlinks->titleLinesOf(i), backlinks->titleFont()),
                 qPrintable(backlinks->titleLinesOf(i).join(u'|')));
        QVERIFY2(inside(backlinks->previewLinesOf(i), backlinks->previewFont()),
                 qPrintable(backlinks->previewLinesOf(i).join(u'|')));
    }
    // The count cards show their counts and names whole, in their font or down to 7
    // points.
    const QList<StatBadge*> badges = panel->metadataSection()->findChildren<StatBadge*>();
    QCOMPARE(badges.size(), 3);
    for (StatBadge* badge : badges)
        for (QLabel* label : badge->findChildren<QLabel*>()) {
            QFont font = label->font();
            font.setPointSizeF(7.0);
            const int need = QFontMetrics(font).horizontalAdvance(label->text());
            QVERIFY2(need <= label->contentsRect().width(),
                     qPrintable(u"\""_s + label->text() + u"\" needs "_s + QString::number(need) + u" of "_s
                                + QString::number(label->contentsRect().width())));
        }
}

void TestWindowWidths::everyTabIsWithinReach_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("the minimum") << ContentView::minimumContentWidth;
    QTest::newRow("900") << 900;
    QTest::newRow("1590") << 1590;
}

void TestWindowWidths::everyTabIsWithinReach()
{
    QFETCH(int, width);
    Window w;
    w.window->resize(width, 800);
    QTRY_COMPARE(w.window->width(), width);
    for (int i = 1; i < 12; ++i)
        w.model()->createNewDocument();
    const QList<WorkspaceTab> tabs = w.model()->openTabs();
    QCOMPARE(tabs.size(), 12);
    WorkspaceTabsView* strip = InspectorWiring::of(*w.content())->tabStrip();
    InspectorWiring::of(*w.content())->refreshNow();
    QTRY_COMPARE(strip->tabViews().size(), 12);
    // Twelve tabs do not fit: the arrows show, inside the window.
    QTRY_VERIFY(strip->scrollRightButton()->isVisible());
    QVERIFY(strip->scrollLeftButton()->isVisible());
    for (QWidget* part : {static_cast<QWidget*>(strip), static_cast<QWidget*>(strip->scrollLeftButton()),
                          static_cast<QWidget*>(strip->scrollRightButton())})
        QVERIFY2(outside(part, w.content(), QString::fromLatin1(part->metaObject()->className())).isEmpty(),
                 qPrintable(outside(part, w.content(), QString::fromLatin1(part->metaObject()->className()))));
    // Whichever tab the user activates shows whole in the strip.
    QWidget* row = strip->viewport();
    for (const WorkspaceTab& tab : tabs) {
        w.model()->selectTab(tab);
        InspectorWiring::of(*w.content())->refreshNow();
        QTRY_VERIFY(strip->activeTabView() && strip->activeTabView()->tab().id() == tab.id());
        QTRY_VERIFY2(outside(strip->activeTabView(), row, u"active tab"_s).isEmpty(),
                     qPrintable(outside(strip->activeTabView(), row, u"active tab"_s)));
    }
}

QUILLMERE_TEST_MAIN(TestWindowWidths)
} // namespace tst_windowwidths
#include "tst_windowwidths.moc"
