#include "rightinspectorfixture.h"
#include "testregistry.h"

namespace tst_rightinspectorwidths {

using namespace rightinspectorfixture;

// The right inspector in its column: long values, every text, the count cards and every
// section fit the column's width.
class TestRightInspectorWidths : public RightInspectorTest {
    Q_OBJECT
private slots:
    void initTestCase() { RightInspectorTest::initTestCase(); }
    void longPropertyValuesStayInsideTheWidth_data();
    void longPropertyValuesStayInsideTheWidth();
    void everyTextFitsTheColumn_data();
    void everyTextFitsTheColumn();
    void countCardsFitTheColumn_data();
    void countCardsFitTheColumn();
    void everySectionFitsTheColumn_data();
    void everySectionFitsTheColumn();
};

void TestRightInspectorWidths::longPropertyValuesStayInsideTheWidth_data()
{
    QTest::addColumn<QString>("frontMatter");
    const QString word = u"Überlang"_qs;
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
void TestRightInspectorWidths::longPropertyValuesStayInsideTheWidth()
{
    QFETCH(QString, frontMatter);
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new RightInspectorPanel(&column);
    layout->addWidget(panel);
    column.setFixedSize(260, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));

    const QString text = u"---\n"_qs + frontMatter + u"\n---\n\nBody\n"_qs;
    panel->setDocument(document(text));
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.properties = Frontmatter::parsedProperties(text);
    panel->setInputs(in);
    QCoreApplication::processEvents();
    QCOMPARE(panel->width(), 260);
    QVERIFY2(panel->widget()->width() <= panel->viewport()->width(),
             qPrintable(QString::number(panel->widget()->width())));
    const QRect inside = panel->viewport()->rect();
    for (QWidget* child : panel->widget()->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(panel->widget()))
            continue;
        const QRect area(child->mapTo(panel->viewport(), QPoint(0, 0)), child->size());
        QVERIFY2(area.right() <= inside.right(),
                 qPrintable(child->objectName() + u' ' + child->metaObject()->className()));
    }
}

void TestRightInspectorWidths::everyTextFitsTheColumn_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("frontMatter");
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
void TestRightInspectorWidths::everyTextFitsTheColumn()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, path);
    QFETCH(QString, frontMatter);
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
        if (!label->isVisibleTo(panel->widget()) || label->text().isEmpty() || label->textFormat() != Qt::PlainText
            || label->property("fitsItself").toBool())
            continue;
        const int room = label->contentsRect().width();
        const QFontMetrics metrics(label->font());
        const QStringList parts = label->wordWrap() ? label->text().split(QRegularExpression(u"\\s+"_qs))
                                                    : label->text().split(u'\n');
        for (const QString& part : parts)
            QVERIFY2(metrics.horizontalAdvance(part) <= room,
                     qPrintable(u"\""_qs + part.left(40) + u"\" of "_qs + label->metaObject()->className()
                                + u" needs "_qs + QString::number(metrics.horizontalAdvance(part)) + u" of "_qs
                                + QString::number(room)));
    }
}

void TestRightInspectorWidths::countCardsFitTheColumn_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("words");
    // The column's default width, and the narrowest a window gives it.
    for (const int width : {int(AppSettings::shared().inspectorSidebarWidth()), 240})
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::ru, AppLanguage::fr}) {
            QTest::addRow("%s, %d, 6-digit counts", qPrintable(rawValue(language)), width)
                << language << width << 20000;
            QTest::addRow("%s, %d, 6-digit counts of every kind", qPrintable(rawValue(language)), width)
                << language << width << 150000;
        }
}

// With counts of six digits, in a vault (so the column scrolls), each of the three count
// cards lies inside the part of the column that shows, beside the scroll bar and not
// under it. At the default width each shows its count and label whole in its own font;
// at the narrowest the count may be drawn smaller, but whole.
void TestRightInspectorWidths::countCardsFitTheColumn()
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
    QTRY_VERIFY(panel->metadataSection()->badgeValue(2).size() >= 6);
    QTRY_VERIFY(panel->verticalScrollBar()->isVisible());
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
            if (width < AppSettings::shared().inspectorSidebarWidth())
                font.setPointSizeF(7.0); // the smallest the card draws its texts in
            const int need = QFontMetrics(font).horizontalAdvance(label->text());
            QVERIFY2(need <= label->contentsRect().width(),
                     qPrintable(u"\""_qs + label->text() + u"\" needs "_qs + QString::number(need) + u" of "_qs
                                + QString::number(label->contentsRect().width())));
        }
    }
}

void TestRightInspectorWidths::everySectionFitsTheColumn_data()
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
void TestRightInspectorWidths::everySectionFitsTheColumn()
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

    const QString word = u"Zusammenarbeitsvereinbarung"_qs;
    const QString longWord = word.repeated(6);
    const QString longWords = (word + u' ').repeated(8).trimmed();
    const QString folders = u"/home/schreiberin/Dokumente/"_qs + u"Unterordner_ohne_Leerzeichen/"_qs.repeated(5);
    const QString text = u"---\ntitle: "_qs + longWords + u"\nquelle: https://example.org/"_qs + longWord + u"\n"_qs
        + longWord + u": x\naliases: ["_qs + longWord + u"]\n---\n\n# "_qs + longWords + u"\n"_qs;
    DocumentTemplateMetadata binding;
    binding.templateID = u"screenplay-starter"_qs;
    auto doc =
        std::make_shared<MarkdownDocument>(longWord, text, Timestamp::now(), folders + longWord + u".md"_qs, binding);
    panel->setDocument(doc);
    InspectorPanelInputs in = inputs();
    in.hasVaultContext = true;
    in.properties = Frontmatter::parsedProperties(text);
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
    in.syncState = MirrorSyncState::failure;
    in.syncErrorDetail = longWord + u' ' + longWords;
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
    QTRY_VERIFY(panel->aiSkillSection());
    // The layouts settle: the content takes its width once its rows are laid out.
    QTest::qWait(100);
    QCOMPARE(panel->width(), width);

    QWidget* shown = panel->viewport();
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
        for (QWidget* up = child->parentWidget(); up && up != panel->widget(); up = up->parentWidget())
            insideBox = insideBox || qobject_cast<QAbstractScrollArea*>(up);
        if (insideBox)
            continue;
        ++checked;
        const QRect area(child->mapTo(shown, QPoint(0, 0)), child->size());
        // The widgets that hold no others name the cause; those holding them follow it.
        const bool leaf = std::none_of(child->children().cbegin(), child->children().cend(), [](QObject* o) {
            return o->isWidgetType() && !static_cast<QWidget*>(o)->isHidden();
        });
        if (area.left() >= 0 && area.right() <= shown->width() - 1 && area.width() > 0)
            continue;
        if (!leaf) {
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
    QVERIFY(checked > 80);

    // An item's label and detail share the row: a short detail shows whole beside any
    // label, and a label keeps room beside any detail.
    const QList<InspectorItemRow*> rows = panel->widget()->findChildren<InspectorItemRow*>();
    QCOMPARE(rows.size(), markers ? 8 : 4);
    for (const InspectorItemRow* row : rows) {
        const auto* detail = qobject_cast<const ElidingLabel*>(row->detail());
        QVERIFY(detail);
        if (detail->text().size() <= 3)
            QCOMPARE(detail->shownText(), detail->text());
        QVERIFY2(row->label()->width() >= std::min(row->label()->sizeHint().width(), row->width() / 3),
                 qPrintable(u"%1 of %2"_qs.arg(row->label()->width()).arg(row->width())));
    }
}

QUILLMERE_TEST_MAIN(TestRightInspectorWidths)
} // namespace tst_rightinspectorwidths
#include "tst_rightinspectorwidths.moc"
