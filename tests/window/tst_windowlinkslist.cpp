#include "testregistry.h"
#include "windowfilesfixture.h"

namespace tst_windowlinkslist {

using namespace windowfilesfixture;

// The links list and jump to line: the link a row selects, rows that follow the text and
// show their target, and the caret a jump moves.
class TestWindowLinksList : public WindowFilesTest {
    Q_OBJECT
private slots:
    void initTestCase() { WindowFilesTest::initTestCase(); }
    void init() { WindowFilesTest::init(); }
    void cleanup() { WindowFilesTest::cleanup(); }

    void linksListSelectsTheLink_data();
    void linksListSelectsTheLink();
    void linksListFollowsTheText();
    void linksListRowsShowTheTargetWhenItDiffers_data();
    void linksListRowsShowTheTargetWhenItDiffers();
    void jumpToLineMovesTheCaret();
};

void TestWindowLinksList::linksListSelectsTheLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byKeys");
    // Where the link starts in UTF-16 units, and the link as written.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("link");
    const QString three = u"see [a](b) and [[Note|Alias]] or https://example.org"_qs;
    QTest::newRow("clicked") << three << 3 << 1 << false << 15 << u"[[Note|Alias]]"_qs;
    QTest::newRow("by keys") << three << 3 << 2 << true << 33 << u"https://example.org"_qs;
    QTest::newRow("the first by keys") << three << 3 << 0 << true << 4 << u"[a](b)"_qs;
    // Each emoji outside the Basic Multilingual Plane takes two units.
    const QString emoji =
        u"\U0001F44D\U0001F3FD [x](y) \U0001F600 [[Z]] \U0001F600\U0001F600 www.example.org"_qs;
    QTest::newRow("after emoji, clicked") << emoji << 3 << 1 << false << 15 << u"[[Z]]"_qs;
    QTest::newRow("after emoji, by keys") << emoji << 3 << 2 << true << 26 << u"www.example.org"_qs;
    QTest::newRow("after emoji, the first by keys") << emoji << 3 << 0 << true << 5 << u"[x](y)"_qs;
}

void TestWindowLinksList::linksListSelectsTheLink()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(bool, byKeys);
    QFETCH(int, start);
    QFETCH(QString, link);
    Window w;
    w.model()->updateContent(text);
    bool up = false;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        up = true;
        chooseLinkRow(dialog, rows, row, byKeys);
    });
    // The links are found away from the window; the sheet comes up once they are.
    w.content()->showLinksList();
    QTRY_VERIFY(up);
    QVERIFY(!w.content()->presentedSheet());
    EditorTextView* view = w.content()->editor()->textView();
    QCOMPARE(view->textCursor().selectedText(), link);
    QCOMPARE(view->textCursor().selectionStart(), start);
    QCOMPARE(view->textCursor().selectionEnd(), start + int(link.size()));
    QTRY_COMPARE(w.content()->statusStrip()->linksButton()->text(), QString::number(rows));
}

// The sheet opened again on the same note after its text changed: many links, then none,
// then a few. Each time it lists what the text holds now, and the last row, reached with
// End, selects the last link.
void TestWindowLinksList::linksListFollowsTheText()
{
    Window w;
    EditorTextView* view = w.content()->editor()->textView();
    for (const int count : {3, 5000, 0, 2}) {
        QString text = u"# Links\n\n"_qs;
        QString last;
        int lastStart = -1;
        for (int i = 0; i < count; ++i) {
            text += u"item %1: "_qs.arg(i);
            lastStart = int(text.size());
            last = u"[label %1](target-%1.md)"_qs.arg(i);
            text += last + u" and more\n"_qs;
        }
        w.model()->updateContent(text);
        int listed = -1;
        QString title;
        bool emptyShown = false;
        whenSheetIsUp(w.content(), [&](QDialog* dialog) {
            auto* sheet = qobject_cast<LinksListSheet*>(dialog);
            if (!sheet)
                return dialog->reject();
            title = sheet->windowTitle();
            emptyShown = sheet->emptyLine() && !sheet->emptyLine()->isHidden();
            if (!sheet->listView()) {
                listed = 0;
                QTest::keyClick(sheet, Qt::Key_Escape);
                return;
            }
            listed = sheet->listView()->model()->rowCount();
            if (sheet->focusWidget() != sheet->listView())
                return dialog->reject();
            QTest::keyClick(sheet->listView(), Qt::Key_End);
            // The last row is in sight.
            if (!sheet->listView()->viewport()->rect().contains(sheet->rowRect(count - 1)))
                return dialog->reject();
            QTest::keyClick(sheet->listView(), Qt::Key_Return);
        });
        view->setTextCursor(QTextCursor(view->document()));
        w.content()->showLinksList();
        QTRY_VERIFY(listed >= 0);
        QVERIFY(!w.content()->presentedSheet());
        QCOMPARE(listed, count);
        QCOMPARE(title, L10n::f(u"views.contentview.links_in_document"_qs, {QString::number(count)}));
        QCOMPARE(emptyShown, count == 0);
        QCOMPARE(view->textCursor().selectedText(), last);
        if (count > 0)
            QCOMPARE(view->textCursor().selectionStart(), lastStart);
    }

    // Typed into while the links are found: the sheet lists those of the text as it is
    // when it comes up.
    w.model()->updateContent(u"[a](b) [c](d)"_qs);
    QStringList labels;
    whenSheetIsUp(w.content(), [&](QDialog* dialog) {
        if (auto* sheet = qobject_cast<LinksListSheet*>(dialog))
            for (const DocumentLinkItem& item : sheet->links())
                labels << item.label;
        dialog->reject();
    });
    w.content()->showLinksList();
    w.model()->updateContent(u"[e](f) then [[g]]"_qs);
    QTRY_VERIFY(!labels.isEmpty());
    QTRY_VERIFY(!w.content()->presentedSheet());
    QCOMPARE(labels, (QStringList{u"e"_qs, u"g"_qs}));
}

void TestWindowLinksList::linksListRowsShowTheTargetWhenItDiffers_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a Markdown link") << u"a"_qs << u"b"_qs << int(DocumentLinkItem::Kind::markdown)
                                     << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("a Markdown link to its own text")
        << u"notes.md"_qs << u"notes.md"_qs << int(DocumentLinkItem::Kind::markdown) << QStringList{u"notes.md"_qs};
    QTest::newRow("a wikilink with an alias") << u"Alias"_qs << u"Note"_qs << int(DocumentLinkItem::Kind::wikilink)
                                              << QStringList{u"Alias"_qs, u"Note"_qs};
    QTest::newRow("a wikilink") << u"Note"_qs << u"Note"_qs << int(DocumentLinkItem::Kind::wikilink)
                                << QStringList{u"Note"_qs};
    QTest::newRow("a bare address") << u"https://example.org"_qs << u"https://example.org"_qs
                                    << int(DocumentLinkItem::Kind::autolink)
                                    << QStringList{u"https://example.org"_qs};
}

// A row shows its label, and its target below it only when that differs: a one-line row
// is as high as its label and the padding, a two-line row adds the target's line. Rows
// fill the list's width, six points apart, on the link colour at 12 % over the
// background, with the kind's icon in the link colour.
void TestWindowLinksList::linksListRowsShowTheTargetWhenItDiffers()
{
    QFETCH(QString, label);
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(QStringList, lines);
    TemplateColors colors;
    colors.background = u"#FFFFFF"_qs;
    colors.text = u"#202020"_qs;
    colors.link = u"#0000FF"_qs;
    const DocumentLinkItem other{QUuid::createUuid(), u"x"_qs, u"y"_qs, DocumentLinkItem::Kind::markdown, 0, 6};
    const DocumentLinkItem item{QUuid::createUuid(), label, target, DocumentLinkItem::Kind(kind), 10, 20};
    LinksListSheet sheet({other, item, other}, colors);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.rowLines(1), lines);
    QCOMPARE(sheet.rowLines(0), (QStringList{u"x"_qs, u"y"_qs}));

    const int labelHeight = QFontMetrics(sheet.font()).height();
    const int targetHeight = QFontMetrics(InspectorStyle::captionFont()).height();
    const int oneLine = 2 * 6 + std::max(16, labelHeight);
    const int twoLines = 2 * 6 + std::max(16, labelHeight + 2 + targetHeight);
    QTRY_COMPARE(sheet.rowRect(1).height(), lines.size() == 1 ? oneLine : twoLines);
    QCOMPARE(sheet.rowRect(0).height(), twoLines);
    QCOMPARE(sheet.rowRect(0).top(), 0);
    QCOMPARE(sheet.rowRect(1).top(), sheet.rowRect(0).bottom() + 1 + 6);
    QCOMPARE(sheet.rowRect(2).top(), sheet.rowRect(1).bottom() + 1 + 6);
    QCOMPARE(sheet.rowRect(1).width(), sheet.listView()->viewport()->width());

    QImage image(sheet.listView()->viewport()->size(), QImage::Format_ARGB32);
    sheet.listView()->viewport()->render(&image);
    const QRect row = sheet.rowRect(1);
    // The tint where the row holds no text: link blue at 12 % over white.
    const QColor tint = image.pixelColor(row.right() - 12, row.center().y());
    QVERIFY2(std::abs(tint.red() - 224) <= 2 && std::abs(tint.green() - 224) <= 2 && tint.blue() == 255,
             qPrintable(tint.name()));
    // Between the rows, the background.
    QCOMPARE(image.pixelColor(row.right() - 12, row.bottom() + 3), QColor(Qt::white));
    // The icon: 16 points, 10 from the row's left edge, drawn in the link colour.
    bool blue = false;
    for (int y = row.top() + 6; y < row.bottom() - 6 && !blue; ++y)
        for (int x = row.left() + 10; x < row.left() + 26 && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 120 && c.green() < 120;
        }
    QVERIFY(blue);
}

void TestWindowLinksList::jumpToLineMovesTheCaret()
{
    Window w;
    QString text;
    for (int i = 1; i <= 30; ++i)
        text += u"line %1\n"_qs.arg(i);
    w.model()->updateContent(text);
    whenSheetIsUp(w.content(), [](QDialog* dialog) {
        auto* sheet = qobject_cast<JumpToLineSheet*>(dialog);
        // Filled with the caret's line.
        if (!sheet || sheet->input() != u"1"_qs)
            return dialog->reject();
        sheet->field()->setText(u"+12"_qs);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
    });
    CommandBus::shared().post(CommandNames::openJumpToLine);
    QTRY_COMPARE(w.model()->document()->cursorRow(), 12);
    EditorTextView* view = w.content()->editor()->textView();
    QCOMPARE(view->textCursor().blockNumber(), 11);
    QVERIFY(!w.model()->document()->isModified() || w.text() == text);
}

QUILLMERE_TEST_MAIN(TestWindowLinksList)
} // namespace tst_windowlinkslist
#include "tst_windowlinkslist.moc"
