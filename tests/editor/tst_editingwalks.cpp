// Seeded random walks of real keys, commands and Replace All over notes with long lines
// and long paragraphs, the caret often right before, at and right after a cut of such a
// line and next to line breaks of another kind than the note's common one, in the
// program's main window with word wrap on and off at two widths: besides keys, the walks
// switch notes and tabs, load a text another program wrote, and rename a note the walk's
// note links to (see WalkHost).
//
// The walk keeps its own model of the note: the file's text as a plain string and the
// caret and selection in it (file offsets), and applies each key and command to that
// string by its own rules. The checks, none computed by the editor:
// - after every step other than an undo or a redo, what a save writes is the model's
//   text, byte for byte; the text on screen is the file's (its rows, laid end to end
//   without their separators, are the file's characters without its line breaks); and
//   the selection is where the steps leave it;
// - after every undo and redo, a save writes the text the walk recorded one action
//   before (or after) the point of the history the document stood at: one Ctrl+Z takes
//   back one action, whole. (QTextDocument's count of undo steps tells a new step from
//   typing that joined the last one; it counts edits, not actions, so the points of the
//   history are told apart by their texts.)
// - after every undo that changed the text, redo brings back the recorded next point
//   and undo this one again, and no undo or redo changes how many steps there are to
//   undo and redo (none makes a step of its own);
// - a rewrite of the note's links is one step on top of the user's history.
// The named sequences below are the same steps in a fixed order.
//
// Each walk runs in a child process (walkchild.h), so that a key that crashes the editor
// fails its own row or seed and the rest still run.
//
// QUILLMERE_WALK_SEEDS (seeds per note and setup, default 1), QUILLMERE_WALK_STEPS
// (steps per seed, default 120) make a longer soak; QUILLMERE_WALK_SEED runs that one
// seed alone, QUILLMERE_WALK_ALL_SETUPS walks every note in all four setups (each long-line
// note is walked in one by default), QUILLMERE_WALK_TRACE prints every step as it is
// checked, QUILLMERE_WALK_WITHOUT leaves kinds of step out (see walkchild.h) and
// QUILLMERE_WALK_IN_PROCESS runs the walks without a child process (for a debugger).

#include <QTest>

#include "testenvironment.h"
#include "testregistry.h"
#include "walkcases.h"
#include "walker.h"

namespace tst_editingwalks {

class TestEditingWalks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomWalks_data();
    void randomWalks();
    void namedSequences_data();
    void namedSequences();
};

void TestEditingWalks::initTestCase()
{
    TestEnvironment::isolate();
    // The redo key of this platform's key bindings is the one the walks press.
    QVERIFY(QKeySequence::keyBindings(QKeySequence::Redo).contains(QKeySequence(u"Ctrl+Shift+Z"_s)));
}

void TestEditingWalks::randomWalks_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<WalkSetup>("setup");
    QTest::addColumn<quint32>("firstSeed");
    const bool all = qEnvironmentVariableIsSet("QUILLMERE_WALK_ALL_SETUPS");
    quint32 base = 1000;
    const auto add = [&](const QList<Form>& forms, const QList<WalkSetup>& setups) {
        for (const Form& form : forms) {
            for (const WalkSetup& setup : setups) {
                QTest::addRow("%s (%s)", form.name, qPrintable(describe(setup))) << form.content << setup << base;
                base += 1000;
            }
        }
    };
    add(paragraphForms(), walkSetups(true));
    // The notes of long lines (where wrapping gives way to the overlong line) in one setup
    // each, in turns, unless all are asked for.
    const QList<Form> longLines = walkForms();
    for (qsizetype i = 0; i < longLines.size(); ++i)
        add({longLines.at(i)}, all ? walkSetups(true) : QList<WalkSetup>{walkSetups(false).at(i % 2)});
}

// Walks over each note: after every step a save writes the model's bytes, and every undo
// and redo lands on a recorded point of the history.
void TestEditingWalks::randomWalks()
{
    QFETCH(QString, content);
    QFETCH(WalkSetup, setup);
    QFETCH(quint32, firstSeed);
    const int seeds = environmentNumber("QUILLMERE_WALK_SEEDS", 1);
    const int stepsPerWalk = environmentNumber("QUILLMERE_WALK_STEPS", 120);
    const int only = environmentNumber("QUILLMERE_WALK_SEED", 0);
    QStringList failures;
    int walked = 0;
    for (quint32 seed = firstSeed + 1; seed <= firstSeed + quint32(seeds); ++seed) {
        if (only && quint32(only) != seed)
            continue;
        const QString failure = runWalkInChild([&] {
            Walk walk(content, seed, setup);
            Walker walker(walk, seed);
            for (int step = 0; step < stepsPerWalk && walk.failure().isEmpty(); ++step)
                if (!walker.step())
                    break;
            return walk.failure();
        });
        if (!failure.isEmpty()) {
            failures.append(u"seed %1: "_s.arg(seed) + failure.section(u'\n', 0, 0));
            qWarning().noquote() << "seed" << seed << failure;
        }
        ++walked;
    }
    if (only && !walked)
        QSKIP("the seed asked for is not one of this note's");
    QVERIFY2(failures.isEmpty(),
             qPrintable(u"%1 of %2 walks failed:\n"_s.arg(failures.size()).arg(walked) + failures.join(u'\n')));
}

void TestEditingWalks::namedSequences_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("expected"); // the file's text at the end, worked out by hand
    QTest::addColumn<WalkSetup>("setup");
    addReportedSequences();
    // The editor's pane alone, word wrap on, 900 pixels wide.
    const WalkSetup paneSetup{false, true, 900};

    const QString twenty = longLine(20'000, {{4 * cutWidth, u"QQP4"_s}});
    const QString line4596 = longLine(4596);

    // A note "x", "QQa line", a line of 20,000 characters, "b line", "c"; a selection from
    // "QQa line" over the long line into "b line".
    struct Breaks {
        const char* name;
        QStringList breaks; // after each of the five lines
    };
    const QList<Breaks> kinds{
        {"LF", {u"\n"_s, u"\n"_s, u"\n"_s, u"\n"_s, u"\n"_s}},
        {"CR LF", {u"\r\n"_s, u"\r\n"_s, u"\r\n"_s, u"\r\n"_s, u"\r\n"_s}},
        {"mixed", {u"\r\n"_s, u"\n"_s, u"\r\n"_s, u"\n"_s, u"\r\n"_s}},
    };
    for (const Breaks& kind : kinds) {
        const auto note = [&](const QString& indent) {
            const QStringList lines{u"x"_s, indent + u"QQa line"_s, indent + twenty, indent + u"b line"_s, u"c"_s};
            QString text;
            for (qsizetype i = 0; i < lines.size(); ++i)
                text += lines.at(i) + kind.breaks.at(i);
            return text;
        };
        const QString plain = note({});
        const qsizetype from = plain.indexOf(u"QQa line"_s);
        const qsizetype to = plain.indexOf(u"b line"_s) + 3;
        const qsizetype cut = plain.indexOf(twenty) + cutWidth;
        QTest::addRow("Tab over a long line, undo (%s)", kind.name)
            << plain << QList<Step>{at(Op::select, from, to), key(Op::tab), key(Op::undo)} << plain << paneSetup;
        const QString indented = note(u"  "_s);
        const qsizetype indentedTo = indented.indexOf(u"b line"_s) + 3;
        QTest::addRow("Shift+Tab over a long line, undo (%s)", kind.name)
            << indented << QList<Step>{at(Op::select, from, indentedTo), key(Op::backtab), key(Op::undo)} << indented << paneSetup;
        QTest::addRow("Tab, Shift+Tab, undo, undo (%s)", kind.name)
            << plain
            << QList<Step>{at(Op::select, from, to), key(Op::tab), key(Op::backtab), key(Op::undo), key(Op::undo)}
            << plain << paneSetup;
        QTest::addRow("typing over a selection across a cut, undo (%s)", kind.name)
            << plain << QList<Step>{at(Op::select, cut - 45, cut + 45), withText(Op::type, u"x"_s), key(Op::undo)}
            << plain << paneSetup;
        QTest::addRow("pasting over a selection across a cut, undo (%s)", kind.name)
            << plain
            << QList<Step>{withText(Op::clip, u"pasted"_s), at(Op::select, cut - 45, cut + 45), key(Op::paste),
                           key(Op::undo)}
            << plain << paneSetup;
        QTest::addRow("pasting lines over a selection across a cut, undo (%s)", kind.name)
            << plain
            << QList<Step>{withText(Op::clip, u"p\nq"_s), at(Op::select, cut - 45, cut + 45), key(Op::paste),
                           key(Op::undo)}
            << plain << paneSetup;
    }

    // A line of 4,596 characters, cut at 4,096: Return at the cut, then Backspace (or a
    // selection over the new break and Backspace or a letter), then Ctrl+Z: the text has
    // the Return's break.
    const QList<std::pair<const char*, QString>> lineBreaks{{"LF", u"\n"_s}, {"CR LF", u"\r\n"_s}};
    for (const auto& [name, lineBreak] : lineBreaks) {
        const QString head = u"# Title"_s + lineBreak;
        const QString content = head + line4596 + lineBreak + u"end"_s + lineBreak;
        const qsizetype cut = head.size() + cutWidth;
        const QString broken = QString(content).insert(cut, lineBreak);
        const QString over = u"%1 to %2"_s;
        const QList<std::pair<QString, Step>> carets{
            {u"just after the cut, by Left"_s, at(Op::arrowTo, cut, 0, 1)},
            {u"just before the cut, by Right"_s, at(Op::arrowTo, cut, 0, -1)},
            {u"just after the cut, by a click"_s, at(Op::place, cut, cut, 1, 1)},
            {u"set at the cut"_s, at(Op::select, cut, cut)},
        };
        for (const auto& [where, caret] : carets) {
            QTest::addRow("Return %s, Backspace, undo (%s)", qPrintable(where), name)
                << content << QList<Step>{caret, key(Op::enter), key(Op::backspace), key(Op::undo), key(Op::save)}
                << broken << paneSetup;
        }
        const Step overBreak = at(Op::select, cut - 1, cut + lineBreak.size() + 1);
        QTest::addRow("Return at the cut, Backspace over the new break, undo (%s)", name)
            << content << QList<Step>{carets.first().second, key(Op::enter), overBreak,
                                      key(Op::backspace),    key(Op::undo),  key(Op::save)}
            << broken << paneSetup;
        QTest::addRow("Return at the cut, a letter over the new break, undo (%s)", name)
            << content << QList<Step>{carets.first().second,      key(Op::enter), overBreak,
                                      withText(Op::type, u"y"_s), key(Op::undo),  key(Op::save)}
            << broken << paneSetup;
        QTest::addRow("Return at the cut, Shift+Left over the new break, Backspace, undo (%s)", name)
            << content << QList<Step>{carets.first().second, key(Op::enter), key(Op::shiftLeft),
                                      key(Op::backspace),    key(Op::undo),  key(Op::save)}
            << broken << paneSetup;
        QTest::addRow("Return at the cut, Shift+Left over the new break, a letter, undo (%s)", name)
            << content << QList<Step>{carets.first().second,      key(Op::enter), key(Op::shiftLeft),
                                      withText(Op::type, u"y"_s), key(Op::undo),  key(Op::save)}
            << broken << paneSetup;
        QTest::addRow("Return at the cut in a note of one line, Backspace, undo (%s)", name)
            << line4596 + lineBreak
            << QList<Step>{at(Op::arrowTo, cutWidth, 0, 1), key(Op::enter), key(Op::backspace), key(Op::undo)}
            << QString(line4596 + lineBreak).insert(cutWidth, lineBreak) << paneSetup;
    }

    // "# Title", a line of 20,000 characters, "next line", "last": the long line's last
    // row (from character 16,384) and its line break taken out, then undone.
    const QList<std::pair<const char*, QString>> heads{
        {"LF", u"\n"_s}, {"CR LF", u"\r\n"_s}, {"byte order mark, CR LF", u"\r\n"_s}};
    for (const auto& [name, lineBreak] : heads) {
        const QString head = (QByteArray(name).startsWith("byte") ? u"\uFEFF"_s : QString()) + u"# Title"_s + lineBreak;
        const QString content = head + twenty + lineBreak + u"next line"_s + lineBreak + u"last"_s + lineBreak;
        const qsizetype from = head.size() + 4 * cutWidth;
        const qsizetype to = head.size() + twenty.size() + lineBreak.size();
        const Step row = at(Op::place, from, to, 1, 0);
        const QList<std::pair<const char*, QList<Step>>> edits{
            {"Delete", {row, key(Op::del)}},
            {"Delete, selected by setSelectedRange", {at(Op::select, from, to), key(Op::del)}},
            {"a typed letter", {row, withText(Op::type, u"z"_s)}},
            {"Horizontal Rule", {row, withText(Op::command, u"applyHorizontalRule"_s)}},
            {"regular-expression Replace All", {replaceAll(u"QQP4[^\\n]*\\n"_s, {}, true)}},
        };
        for (const auto& [edit, steps] : edits) {
            QList<Step> all = steps;
            all << key(Op::save) << key(Op::undo) << key(Op::save);
            QTest::addRow("the long line's last row and its break: %s, undo (%s)", edit, name)
                << content << all << content << paneSetup;
        }
    }

    // Mixed line breaks: CR LF lines, the long line ending in LF. Tab keeps that LF;
    // Shift+Tab gives the note back.
    {
        const QString content = u"# Title\r\n"_s + twenty + u"\nnext\r\nlast\r\n"_s;
        const qsizetype from = 9 + 100;
        const qsizetype to = content.indexOf(u"next"_s) + 2;
        const QString tabbed = u"# Title\r\n  "_s + twenty + u"\n  next\r\nlast\r\n"_s;
        QTest::newRow("mixed: Tab over a long line ending in LF")
            << content << QList<Step>{at(Op::select, from, to), key(Op::tab)} << tabbed << paneSetup;
        QTest::newRow("mixed: Tab, Shift+Tab")
            << content << QList<Step>{at(Op::select, from, to), key(Op::tab), key(Op::backtab)} << content << paneSetup;
        QTest::newRow("mixed: Tab, Shift+Tab, undo, undo, redo") << content << QList<Step>{at(Op::select, from, to),
                                                                                           key(Op::tab),
                                                                                           key(Op::backtab),
                                                                                           key(Op::undo),
                                                                                           key(Op::undo),
                                                                                           key(Op::redo)}
                                                                 << tabbed << paneSetup;
    }

    // A lone CR that an edit brings right before an LF would read back as one CR LF, one
    // line break where the screen shows two: that LF is written as CR LF.
    QTest::newRow("a lone CR met by an LF: the text between taken out")
        << u"x\rQQ\ny\r\nz\r\n"_s + longLine(5000) + u"\r\n"_s
        << QList<Step>{at(Op::select, 2, 4), key(Op::backspace), key(Op::undo)}
        << u"x\rQQ\ny\r\nz\r\n"_s + longLine(5000) + u"\r\n"_s << paneSetup;
    QTest::newRow("a lone CR met by an LF: the text between taken out, no undo")
        << u"x\rQQ\ny\r\nz\r\n"_s + longLine(5000) + u"\r\n"_s << QList<Step>{at(Op::select, 2, 4), key(Op::backspace)}
        << u"x\r\r\ny\r\nz\r\n"_s + longLine(5000) + u"\r\n"_s << paneSetup;
    QTest::newRow("a lone CR met by an LF: Return right after it")
        << u"x\rQQ\ny\nz\n"_s + longLine(5000) + u"\n"_s << QList<Step>{at(Op::select, 2, 2), key(Op::enter)}
        << u"x\r\r\nQQ\ny\nz\n"_s + longLine(5000) + u"\n"_s << paneSetup;

    // A regular-expression Replace All whose one match starts at a cut and runs through
    // a line break, with an earlier match: no line break where the cut was.
    for (const auto& [name, lineBreak] : lineBreaks) {
        const QString line = longLine(5000, {{cutWidth, u"QQ"_s}});
        const QString first = u"QQ1 start"_s + lineBreak;
        const QString content = first + line + lineBreak + u"end"_s + lineBreak;
        const QString replaced = u"X"_s + line.first(cutWidth) + u"X"_s + u"end"_s + lineBreak;
        const Step all = replaceAll(u"QQ[^\\n]*\\n"_s, u"X"_s, true);
        QTest::addRow("regex Replace All from a cut through a line break (%s)", name)
            << content << QList<Step>{all} << replaced << paneSetup;
        QTest::addRow("regex Replace All from a cut through a line break, undo, redo (%s)", name)
            << content << QList<Step>{all, key(Op::undo), key(Op::redo)} << replaced << paneSetup;
        QTest::addRow("regex Replace All from a cut through a line break, the caret at the cut (%s)", name)
            << content << QList<Step>{at(Op::place, first.size() + cutWidth, first.size() + cutWidth, 1, 1), all}
            << replaced << paneSetup;
    }
}

// Fixed sequences over cuts and line breaks, step by step with the same checks as the
// walks, and at the end the text worked out by hand.
void TestEditingWalks::namedSequences()
{
    QFETCH(QString, content);
    QFETCH(QList<Step>, steps);
    QFETCH(QString, expected);
    QFETCH(WalkSetup, setup);
    const QString failure = runWalkInChild([&] {
        Walk walk(content, 0, setup);
        for (const Step& step : std::as_const(steps))
            if (!walk.perform(step))
                return walk.failure();
        // The model agrees with the hand (and the file with the model, checked at each
        // step).
        if (walk.model().text != expected)
            return u"the steps leave the text\n"_s + diffAround(walk.model().text.toUtf8(), expected.toUtf8());
        return QString();
    });
    QVERIFY2(failure.isEmpty(), qPrintable(u"(%1) "_s.arg(describe(setup)) + failure));
}

QUILLMERE_TEST_MAIN(TestEditingWalks)
} // namespace tst_editingwalks
#include "tst_editingwalks.moc"
