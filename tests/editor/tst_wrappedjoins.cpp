// Keys that join or split lines next to a line break of another kind than the note's
// common one, or at a cut of a long line, with word wrap on: the view lays the edited
// lines out again without a crash, and what a save writes is the file with exactly the
// keys' edits, after each key and after each undo and redo.

#include <QTest>

#include <QVBoxLayout>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "editorpane.h"
#include "settings/appsettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_wrappedjoins {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype width = EditorTextMapping::softBreakWidth;

// A paragraph of words, as long as asked: it wraps at word boundaries.
QString paragraph(qsizetype length)
{
    QString text;
    text.reserve(length);
    int word = 0;
    while (text.size() < length) {
        if (!text.isEmpty())
            text += u' ';
        text += u"word%1"_s.arg(word++ % 97);
    }
    text.truncate(length);
    if (text.endsWith(u' '))
        text.back() = u'x';
    return text;
}

// One key of a case: a key with its modifiers.
struct Key {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

QList<Key> keys(std::initializer_list<Key> list)
{
    return QList<Key>(list);
}

} // namespace

class TestWrappedJoins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    void init() { AppSettings::shared().setWordWrap(true); }

    void keysBesideABreakOfAnotherKind_data();
    void keysBesideABreakOfAnotherKind();
};

void TestWrappedJoins::keysBesideABreakOfAnotherKind_data()
{
    QTest::addColumn<QString>("content");
    // The caret's place in the file before the keys; -1: the keys find it themselves.
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QList<Key>>("pressed");
    // The file after each key that changes it, in order.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("windowWidth");

    const Key backspace{Qt::Key_Backspace};
    const Key del{Qt::Key_Delete};
    const Key ret{Qt::Key_Return};
    // Paragraphs that wrap to a few rows and to many, in a wide and a narrow window.
    for (const int length : {1000, 2500, 4000}) {
        const QString words = paragraph(length);
        const QString lf = u"# H\r\n"_s + words + u"\n"_s + u"short\r\nend\r\n"_s;
        const QString cr = u"# H\n"_s + words + u"\r"_s + u"short\nend\n"_s;
        const QString crInCrLf = u"# H\r\n"_s + words + u"\r"_s + u"short\r\nend\r\n"_s;
        for (const int windowWidth : {900, 600}) {
            const QByteArray at = " (" + QByteArray::number(length) + " characters, " + QByteArray::number(windowWidth)
                + " wide)";
            QTest::newRow("LF line in a CR LF note, Backspace at the next line's start" + at)
                << lf << qsizetype(-1)
                << keys({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up}, {Qt::Key_Up}, {Qt::Key_Home}, backspace})
                << QStringList{u"# H\r\n"_s + words + u"short\r\nend\r\n"_s} << windowWidth;
            QTest::newRow("LF line in a CR LF note, Delete at its end" + at)
                << lf << qsizetype(5 + words.size()) << keys({del})
                << QStringList{u"# H\r\n"_s + words + u"short\r\nend\r\n"_s} << windowWidth;
            QTest::newRow("CR line in an LF note, Backspace at the next line's start" + at)
                << cr << qsizetype(4 + words.size() + 1) << keys({backspace})
                << QStringList{u"# H\n"_s + words + u"short\nend\n"_s} << windowWidth;
            QTest::newRow("CR line in a CR LF note, Delete at its end" + at)
                << crInCrLf << qsizetype(5 + words.size()) << keys({del})
                << QStringList{u"# H\r\n"_s + words + u"short\r\nend\r\n"_s} << windowWidth;
            QTest::newRow("CR line in a CR LF note, Return and Backspace in it" + at)
                << crInCrLf << qsizetype(5 + 500) << keys({ret, backspace})
                << QStringList{u"# H\r\n"_s + words.first(500) + u"\r\n"_s + words.sliced(500) + u"\r"_s
                                   + u"short\r\nend\r\n"_s,
                               crInCrLf}
                << windowWidth;
        }
    }

    // At the cut of a line longer than a block: the caret right after the cut.
    const auto cutCase = [&](const char* name, qsizetype length, qsizetype cut, QList<Key> pressed,
                             const QString& lineEnd) {
        const QString line = paragraph(length);
        const QString content = u"# H\r\n"_s + line + lineEnd + u"C\r\nD\r\n"_s;
        QStringList after;
        QString text = content;
        for (const Key& key : pressed) {
            const qsizetype caret = 5 + cut;
            if (key.key == Qt::Key_Return)
                text.insert(caret, u"\r\n"_s);
            else if (key.key == Qt::Key_Backspace)
                text.remove(caret, 2); // the line break Return put in
            after.append(text);
        }
        QTest::newRow(name) << content << qsizetype(5 + cut) << pressed << after << 900;
    };
    cutCase("4,097 characters, Return and Backspace at the cut", 4097, width, keys({ret, backspace}), u"\n"_s);
    cutCase("4,098 characters, Return and Backspace at the cut", 4098, width, keys({ret, backspace}), u"\n"_s);
    cutCase("8,193 characters, Return and Backspace at the second cut", 8193, 2 * width, keys({ret, backspace}),
            u"\n"_s);
    {
        const QString line = paragraph(4096);
        const QString content = u"# H\r\n"_s + line + u"\n"_s + u"C\r\nD\r\n"_s;
        QTest::newRow("4,096-character LF line in a CR LF note, Delete at its end")
            << content << qsizetype(5 + 4096) << keys({del})
            << QStringList{u"# H\r\n"_s + line + u"C\r\nD\r\n"_s} << 900;
    }
}

// The keys go to the view one by one; after each that edits, the saved bytes are the
// expected ones; then each edit is undone and redone, one key at a time.
void TestWrappedJoins::keysBesideABreakOfAnotherKind()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, caret);
    QFETCH(QList<Key>, pressed);
    QFETCH(QStringList, after);
    QFETCH(int, windowWidth);

    Pane pane(content);
    pane.window.resize(windowWidth, 700);
    QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
    EditorTextView* view = pane.view();
    view->setFocus();
    QCOMPARE(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    view->viewport()->repaint();
    if (caret >= 0) {
        view->setSelectedRange(TextRange{caret, 0});
        view->ensureCursorVisible();
    }

    QStringList states{content};
    for (const Key& key : std::as_const(pressed)) {
        const QByteArray before = pane.saved();
        QTest::keyClick(view, Qt::Key(key.key), key.modifiers);
        view->viewport()->repaint();
        if (pane.saved() == before)
            continue;
        QVERIFY2(states.size() <= after.size(), "a key changed the text that should not have");
        QCOMPARE(pane.saved(), after.at(states.size() - 1).toUtf8());
        states.append(after.at(states.size() - 1));
    }
    QCOMPARE(states.size(), after.size() + 1);

    // Each key's edit is one step: undone one by one, redone one by one.
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        view->viewport()->repaint();
        QCOMPARE(pane.saved(), states.at(i).toUtf8());
    }
    QVERIFY(!view->document()->isUndoAvailable());
    for (qsizetype i = 1; i < states.size(); ++i) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        view->viewport()->repaint();
        QCOMPARE(pane.saved(), states.at(i).toUtf8());
    }
    QVERIFY(!view->document()->isRedoAvailable());
}

QUILLMERE_TEST_MAIN(TestWrappedJoins)
} // namespace tst_wrappedjoins
#include "tst_wrappedjoins.moc"
