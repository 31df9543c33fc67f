#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"

#include "windowfixture.h"

// Ctrl+click on the links of a note in the window: a path below the note's language
// folder, a heading, a block, a heading of the same note, and a path that names no note.
class TestWikilinkClicks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void ctrlClickFollowsEachKindOfLink_data();
    void ctrlClickFollowsEachKindOfLink();

private:
    QTemporaryDir m_dir;
};

namespace {

const QString linking = u"Siehe [[Clipper/Templates|die Vorlagen]].\n"
                        u"Zu [[Clipper/Templates#erste schritte|den ersten Schritten]].\n"
                        u"Der [[Clipper/Templates#^absatz|Absatz]].\n"
                        u"Unten: [[#Unten]] und [[Clipper/Neue Notiz]]\n\n## Unten\nEnde\n"_qs;

void writeVault(const QString& root)
{
    QDir().mkpath(root + u"/de/Clipper"_qs);
    QDir().mkpath(root + u"/en/Clipper"_qs);
    QDir().mkpath(root + u"/de/Guide"_qs);
    write(root + u"/de/Clipper/Templates.md"_qs,
          "# Vorlagen\n\nEinleitung\n\n## Erste *Schritte*\nText\n\nEin Absatz ^absatz\n");
    write(root + u"/en/Clipper/Templates.md"_qs, "# Templates\n");
    write(root + u"/de/Guide/Intro.md"_qs, linking.toUtf8());
}

// The middle of the character at the document offset, in the viewport.
QPoint pointOfCharacter(EditorTextView* view, qsizetype documentOffset)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(view->toEditorPosition(documentOffset));
    const QRect left = view->cursorRect(cursor);
    cursor.setPosition(cursor.position() + 1);
    const QRect right = view->cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
}

} // namespace

void TestWikilinkClicks::ctrlClickFollowsEachKindOfLink_data()
{
    QTest::addColumn<QString>("clicked"); // text of the link, clicked in its middle
    QTest::addColumn<QString>("expectedNote");
    QTest::addColumn<QString>("caretLine"); // the line the caret stands at the start of; empty: not checked
    QTest::newRow("path below the language folder")
        << u"[[Clipper/Templates|die Vorlagen]]"_qs << u"de/Clipper/Templates.md"_qs << QString();
    QTest::newRow("heading") << u"[[Clipper/Templates#erste schritte|den ersten Schritten]]"_qs
                             << u"de/Clipper/Templates.md"_qs << u"## Erste *Schritte*"_qs;
    QTest::newRow("block") << u"[[Clipper/Templates#^absatz|Absatz]]"_qs << u"de/Clipper/Templates.md"_qs
                           << u"Ein Absatz ^absatz"_qs;
    QTest::newRow("heading of the same note") << u"[[#Unten]]"_qs << u"de/Guide/Intro.md"_qs << u"## Unten"_qs;
    QTest::newRow("path of no note: created from the vault folder")
        << u"[[Clipper/Neue Notiz]]"_qs << u"Clipper/Neue Notiz.md"_qs << QString();
}

void TestWikilinkClicks::ctrlClickFollowsEachKindOfLink()
{
    QFETCH(QString, clicked);
    QFETCH(QString, expectedNote);
    QFETCH(QString, caretLine);
    const QString root = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    writeVault(root);
    Window w;
    w.model()->openVault(root, VaultEnumerationMode::indexedVault);
    QTRY_COMPARE(w.model()->vaultNotes().size(), 3);
    for (const VaultNoteRef& note : w.model()->vaultNotes()) {
        if (note.relativePath == u"de/Guide/Intro.md"_qs)
            w.model()->openNote(note, true);
    }
    QTRY_COMPARE(w.text(), linking);
    EditorTextView* view = w.content()->editor()->textView();
    QTRY_COMPARE(view->documentText(), linking);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pointOfCharacter(view, linking.indexOf(clicked) + clicked.size() / 2));
    QTRY_VERIFY(w.model()->activeTab()->noteRef());
    QTRY_COMPARE(w.model()->activeTab()->noteRef()->relativePath, expectedNote);
    QVERIFY2(w.asker.errors.isEmpty(), qPrintable(w.asker.errors.join(u'\n')));
    QVERIFY(QFileInfo(root + u'/' + expectedNote).isFile());
    if (caretLine.isEmpty())
        return;
    const QString text = w.text();
    const qsizetype expected = text.indexOf(u'\n' + caretLine) + 1;
    QVERIFY(expected > 0);
    QTRY_COMPARE(w.content()->editor()->textView()->selectedRange(), (TextRange{expected, 0}));
}

QTEST_MAIN(TestWikilinkClicks)
#include "tst_wikilinkclicks.moc"
