#include "rightinspectorfixture.h"
#include "testregistry.h"

namespace tst_rightinspectorthumbnail {

using namespace rightinspectorfixture;

// The right inspector's thumbnail and metadata: the miniature and its looks, the metadata
// rows, the path and title as they wrap, and the property draft.
class TestRightInspectorThumbnail : public RightInspectorTest {
    Q_OBJECT
private slots:
    void initTestCase() { RightInspectorTest::initTestCase(); }
    void thumbnailFollowsTheDocument();
    void miniatureBoxLooksAsItsStyleSheet_data();
    void miniatureBoxLooksAsItsStyleSheet();
    void miniatureScrollBarStyledOnceLinesCome();
    void metadataRows();
    void pathWrapsBetweenItsNames_data();
    void titleWrapsInItsOwnOrder_data();
    void titleWrapsInItsOwnOrder();
    void pathWrapsBetweenItsNames();
    void propertyDraftStartsEmptyForEachDocument();
};

void TestRightInspectorThumbnail::thumbnailFollowsTheDocument()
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
    QCOMPARE(panel.thumbnailSection()->canvas()->lines().size(), 200);
    QCOMPARE(panel.thumbnailSection()->canvas()->lines().last().text, u"\u2022 item 199"_qs);
}

void TestRightInspectorThumbnail::miniatureBoxLooksAsItsStyleSheet_data()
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
void TestRightInspectorThumbnail::miniatureBoxLooksAsItsStyleSheet()
{
    QFETCH(QString, background);
    QFETCH(QString, text);
    QFETCH(int, contentHeight);
    QFETCH(bool, toTheEnd);
    QFETCH(bool, focused);
    const QColor fill = InspectorStyle::color(background);
    const QColor border = InspectorStyle::color(text, 0.18);
    QImage images[2];
    for (int variant = 0; variant < 2; ++variant) {
        QWidget window;
        window.resize(300, 240);
        QScrollArea* box = nullptr;
        if (variant == 0) {
            box = new QScrollArea(&window);
            box->setObjectName(u"miniature"_qs);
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
        if (variant == 1)
            inner->setAutoFillBackground(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (focused) {
            box->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
        }
        if (toTheEnd)
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(box->verticalScrollBar()->isVisible(), contentHeight > ThumbnailSection::boxHeight);
        images[variant] = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    QCOMPARE(images[1], images[0]);
}

// The scroll bar takes its look with the first text of lines, which a blank text never
// needs; a section made for such a text has it from the start.
void TestRightInspectorThumbnail::miniatureScrollBarStyledOnceLinesCome()
{
    ThumbnailSection section(inputs().colors);
    section.setContent(u"  \n\t"_qs);
    QVERIFY(!section.box()->scrollBarStyled());
    QVERIFY(section.showsEmptyDocumentLine());
    section.setContent(u"# Title\n"_qs.repeated(80));
    QVERIFY(section.box()->scrollBarStyled());
    QVERIFY(!section.box()->verticalScrollBar()->styleSheet().isEmpty());
    section.setContent(QString());
    QVERIFY(section.box()->scrollBarStyled());

    RightInspectorPanel panel;
    panel.setDocument(document(u"one\ntwo"_qs));
    QVERIFY(panel.thumbnailSection()->box()->scrollBarStyled());
}

void TestRightInspectorThumbnail::metadataRows()
{
    RightInspectorPanel panel;
    InspectorPanelInputs in = inputs();
    in.settingsAuthor = u"Settings Author"_qs;
    panel.setInputs(in);
    auto doc = document(u"---\nauthor:\n---\none two\nthree"_qs);
    panel.setDocument(doc);
    MetadataSection* section = panel.metadataSection();
    using Row = MetadataSection::Row;
    // The title isolated in the interface's direction (LRI ... PDI), so that a name in a
    // right-to-left script keeps its parts in order.
    QCOMPARE(section->rowValue(Row::title), u"\u2066\u2068Note\u2069\u2069"_qs);
    QCOMPARE(section->rowValue(Row::path), L10n::f(u"views.inspector.unsaved"_qs));
    QCOMPARE(section->rowValue(Row::author), u"Settings Author"_qs);
    const QString id = section->rowValue(Row::id);
    QCOMPARE(id.size(), 9);
    QCOMPARE(id.right(1), u"\u2026"_qs);
    QCOMPARE(id.left(8), doc->id().toString(QUuid::WithoutBraces).toUpper().left(8));
    QCOMPARE(section->badgeValue(1), QString::number(doc->documentStatsCore().lines));
    // The front matter's author, in any letter case and with CR LF, wins over the
    // settings' one; with neither, a dash.
    auto ada = document(u"---\r\nAuthor: Ada\r\n---"_qs);
    panel.setDocument(ada);
    QTRY_COMPARE(section->rowValue(Row::author), u"Ada"_qs);
    in.settingsAuthor.clear();
    panel.setInputs(in);
    auto plain = document(u"x"_qs);
    panel.setDocument(plain);
    QTRY_COMPARE(section->rowValue(Row::author), u"\u2014"_qs);
}

void TestRightInspectorThumbnail::pathWrapsBetweenItsNames_data()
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
void TestRightInspectorThumbnail::pathWrapsBetweenItsNames()
{
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QStringList, lines);
    RightInspectorPanel panel;
    panel.setInputs(inputs());
    panel.setDocument(std::make_shared<MarkdownDocument>(u"Note"_qs, u"text"_qs, Timestamp::now(), path));
    auto* label = qobject_cast<WrappedLabel*>(panel.metadataSection()->valueLabel(MetadataSection::Row::path));
    QVERIFY(label);
    QCOMPARE(VisualOrder::withoutMarks(label->text()), path);
    const int width = label->fontMetrics().horizontalAdvance(room) + 2;
    const QStringList shown = label->shownLines(width);
    QStringList plain;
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
    if (lines.first().contains(folder)) {
        QCOMPARE(VisualOrder::of(shown[0], {u"v"_qs, u"ar"_qs, folder}, Qt::LayoutDirectionAuto, label->font()),
                 (QStringList{u"v"_qs, u"ar"_qs, folder}));
        QCOMPARE(
            VisualOrder::of(shown[1], {u"العروض"_qs, u"التحرير"_qs, u".md"_qs}, Qt::LayoutDirectionAuto, label->font()),
            (QStringList{u"التحرير"_qs, u"العروض"_qs, u".md"_qs}));
    } else if (path.contains(note)) {
        QCOMPARE(VisualOrder::of(shown[0], {u"v"_qs, u"العروض"_qs, u"ووضع"_qs}, Qt::LayoutDirectionAuto, label->font()),
                 (QStringList{u"v"_qs, u"ووضع"_qs, u"العروض"_qs}));
        QCOMPARE(VisualOrder::of(shown[1], {u"التحرير"_qs, u".md"_qs}, Qt::LayoutDirectionAuto, label->font()),
                 (QStringList{u"التحرير"_qs, u".md"_qs}));
    } else {
        QCOMPARE(
            VisualOrder::of(shown[1], {u"תוכנית"_qs, u"שנתית"_qs, u".md"_qs}, Qt::LayoutDirectionAuto, label->font()),
            (QStringList{u"שנתית"_qs, u"תוכנית"_qs, u".md"_qs}));
    }
}

void TestRightInspectorThumbnail::titleWrapsInItsOwnOrder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("room"); // the widest line the column has room for
    QTest::addColumn<QStringList>("parts"); // of the second line, in the text's order
    QTest::addColumn<QStringList>("seen"); // the same parts from left to right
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
void TestRightInspectorThumbnail::titleWrapsInItsOwnOrder()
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
    QCOMPARE(shown.size(), 2);
    QString plain;
    for (const QString& line : shown) {
        QVERIFY2(VisualOrder::balanced(line), qPrintable(VisualOrder::withoutMarks(line)));
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= width, qPrintable(VisualOrder::withoutMarks(line)));
        plain += VisualOrder::withoutMarks(line);
    }
    if (plain != title) {
        QVERIFY2(plain.endsWith(QChar(0x2026)), qPrintable(plain));
        QString kept = plain.chopped(1);
        QVERIFY(title.startsWith(kept));
        QVERIFY2(title.at(kept.size()) == u' ', qPrintable(plain));
    }
    QCOMPARE(VisualOrder::of(shown[1], parts, Qt::LayoutDirectionAuto, label->font()), seen);
}

void TestRightInspectorThumbnail::propertyDraftStartsEmptyForEachDocument()
{
    RightInspectorPanel panel;
    panel.setInputs(inputs());
    QList<DocumentProperty> added;
    panel.actions.onUpdateProperty = [&](const DocumentProperty& property) { added << property; };
    const auto first = document(u"---\ntitle: A\n---\n"_qs);
    panel.setDocument(first);
    WorkspaceInspectorView* view = panel.workspaceInspector();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Half typed, and a key the form refuses with its error line.
    QTest::keyClicks(view->draftKeyField(), u"sta:tus"_qs);
    QTest::keyClicks(view->draftValueField(), u"draft"_qs);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    QVERIFY(view->keyErrorLine()->isVisibleTo(view));
    QVERIFY(added.isEmpty());
    // The same document again (a refresh) keeps what is typed.
    panel.setDocument(first);
    QCOMPARE(view->draftKeyField()->text(), u"sta:tus"_qs);
    // The next note starts with an empty form.
    panel.setDocument(document(u"---\ntitle: B\n---\n"_qs));
    QCOMPARE(panel.workspaceInspector(), view);
    QCOMPARE(view->draftKeyField()->text(), QString());
    QCOMPARE(view->draftValueField()->text(), QString());
    QVERIFY(!view->keyErrorLine()->isVisibleTo(view));
    // And what is typed for it is added to it alone.
    QTest::keyClicks(view->draftKeyField(), u"status"_qs);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().key(), u"status"_qs);
    QCOMPARE(added.first().value(), QString());
}

QUILLMERE_TEST_MAIN(TestRightInspectorThumbnail)
} // namespace tst_rightinspectorthumbnail
#include "tst_rightinspectorthumbnail.moc"
