// Rows of the walks' table of fixed sequences: keys and steps that once crashed the
// editor or left other bytes than the user typed, each with the text worked out by hand.

#pragma once

#include <QTest>

#include <QClipboard>
#include <QGuiApplication>

#include "walkhost.h"
#include "walkmodel.h"

namespace {

void addReportedSequences()
{
    const WalkSetup narrow{false, true, 900};
    const WalkSetup wide{false, true, 1400};
    const WalkSetup inWindow{true, true, 900};
    const QList<std::pair<const char*, WalkSetup>> wrapped{{"900", narrow}, {"1400", wide}};

    // A paragraph of 1,000 characters whose line break is not the note's common one,
    // joined to the next line with Backspace at that line's start (reached with
    // Ctrl+End, Up, Up, Home), or with Delete at the paragraph's end.
    struct Odd {
        const char* name;
        QString common;
        QString odd;
    };
    const QList<Odd> odds{
        {"CR LF note, paragraph ending in LF", u"\r\n"_s, u"\n"_s},
        {"LF note, paragraph ending in CR", u"\n"_s, u"\r"_s},
        {"CR LF note, paragraph ending in CR", u"\r\n"_s, u"\r"_s},
    };
    const QString thousand = paragraph(1000, 11);
    for (const Odd& kind : odds) {
        const QString head = u"# H"_s + kind.common;
        const QString content = head + thousand + kind.odd + u"short"_s + kind.common + u"end"_s + kind.common;
        const QString joined = head + thousand + u"short"_s + kind.common + u"end"_s + kind.common;
        const qsizetype paragraphEnd = head.size() + thousand.size();
        for (const auto& [width, setup] : wrapped) {
            QTest::addRow("%s: Ctrl+End, Up, Up, Home, Backspace (%s)", kind.name, width)
                << content
                << QList<Step>{key(Op::ctrlEnd), key(Op::up),        key(Op::up),
                               key(Op::home),    key(Op::backspace), key(Op::save)}
                << joined << setup;
            QTest::addRow("%s: Delete at its end (%s)", kind.name, width)
                << content << QList<Step>{at(Op::select, paragraphEnd, paragraphEnd), key(Op::del), key(Op::save)}
                << joined << setup;
            QTest::addRow("%s: Delete at its end, undo, redo (%s)", kind.name, width)
                << content
                << QList<Step>{at(Op::select, paragraphEnd, paragraphEnd), key(Op::del), key(Op::undo), key(Op::redo)}
                << joined << setup;
        }
        // In the program's window, whose side panels leave the text less room.
        QTest::addRow("%s: Ctrl+End, Up, Up, Home, Backspace (main window)", kind.name)
            << content
            << QList<Step>{key(Op::ctrlEnd), key(Op::up), key(Op::up), key(Op::home), key(Op::backspace), key(Op::save)}
            << joined << inWindow;
        QTest::addRow("%s: Delete at its end (main window)", kind.name)
            << content << QList<Step>{at(Op::select, paragraphEnd, paragraphEnd), key(Op::del), key(Op::save)}
            << joined << inWindow;
    }

    // A line of 4,097 (4,098) characters ending in LF in a CR LF note: Return and
    // Backspace at its cut; the same at the second cut of a line of 8,193; Delete at the
    // end of a line of 4,096 ending in LF.
    const QString head = u"# H\r\n"_s;
    const QString tail = u"\nC\r\nD\r\n"_s;
    const QList<std::pair<qsizetype, qsizetype>> cutLines{{4097, 4096}, {4098, 4096}, {8193, 8192}};
    for (const auto& [length, cut] : cutLines) {
        const QString content = head + longLine(length) + tail;
        const qsizetype cutAt = head.size() + cut;
        for (const auto& [width, setup] : wrapped) {
            QTest::addRow("a line of %lld ending in LF, the caret at its cut, Return, Backspace (%s)",
                          static_cast<long long>(length), width)
                << content << QList<Step>{at(Op::select, cutAt, cutAt), key(Op::enter), key(Op::backspace), key(Op::save)}
                << content << setup;
            QTest::addRow("a line of %lld ending in LF, Left to its cut, Return, Backspace (%s)",
                          static_cast<long long>(length), width)
                << content
                << QList<Step>{at(Op::arrowTo, cutAt, 0, 1), key(Op::enter), key(Op::backspace), key(Op::save)}
                << content << setup;
        }
    }
    {
        const QString line = longLine(4096);
        const QString content = head + line + tail;
        const qsizetype end = head.size() + line.size();
        for (const auto& [width, setup] : wrapped)
            QTest::addRow("a line of 4096 ending in LF in a CR LF note, Delete at its end (%s)", width)
                << content << QList<Step>{at(Op::select, end, end), key(Op::del), key(Op::save)}
                << head + line + u"C\r\nD\r\n"_s << setup;
    }

    // Shift+Return puts in the note's line break, as Return does.
    QTest::newRow("Shift+Return in a CR LF note")
        << u"alpha beta\r\ngamma\r\n"_s << QList<Step>{at(Op::select, 5, 5), key(Op::shiftEnter), key(Op::save)}
        << u"alpha\r\n beta\r\ngamma\r\n"_s << narrow;
    QTest::newRow("Shift+Return in an LF note, undo")
        << u"alpha beta\ngamma\n"_s
        << QList<Step>{at(Op::select, 5, 5), key(Op::shiftEnter), key(Op::undo), key(Op::save)}
        << u"alpha beta\ngamma\n"_s << narrow;

    // Ctrl+Backspace and Ctrl+Delete at a cut delete the word part before or after it,
    // as on a short line, in one undo step.
    {
        const QString before = longLine(4093) + u" ab"_s; // the cut falls between "ab" and "cd"
        const QString after = u"cd efg "_s + longLine(800, 3);
        const QString lineHead = u"# H\n"_s;
        const QString content = lineHead + before + after + u"\nend\n"_s;
        const qsizetype cut = lineHead.size() + before.size();
        const QString lessBefore = lineHead + before.chopped(2) + after + u"\nend\n"_s;
        const QString lessAfter = lineHead + before + after.sliced(3) + u"\nend\n"_s;
        QTest::newRow("Ctrl+Backspace at a cut")
            << content << QList<Step>{at(Op::select, cut, cut), key(Op::wordBack), key(Op::save)} << lessBefore
            << narrow;
        QTest::newRow("Ctrl+Backspace at a cut, undo, redo")
            << content << QList<Step>{at(Op::select, cut, cut), key(Op::wordBack), key(Op::undo), key(Op::redo)}
            << lessBefore << narrow;
        QTest::newRow("Ctrl+Delete at a cut")
            << content << QList<Step>{at(Op::select, cut, cut), key(Op::wordForward), key(Op::save)} << lessAfter
            << narrow;
        QTest::newRow("Ctrl+Delete at a cut, reached by Left, undo, redo")
            << content
            << QList<Step>{at(Op::arrowTo, cut, 0, 1), key(Op::wordForward), key(Op::undo), key(Op::redo)}
            << lessAfter << narrow;
        QTest::newRow("Ctrl+Delete just before a cut")
            << content << QList<Step>{at(Op::place, cut, cut, -1, -1), key(Op::wordForward), key(Op::save)}
            << lessAfter << narrow;
        QTest::newRow("Ctrl+Backspace just after a cut")
            << content << QList<Step>{at(Op::place, cut, cut, 1, 1), key(Op::wordBack), key(Op::save)} << lessBefore
            << narrow;
        // The same words on a short line.
        const QString shortLine = u"# H\nxx ab"_s + u"cd efg yy\nend\n"_s;
        QTest::newRow("Ctrl+Backspace and Ctrl+Delete on a short line")
            << shortLine
            << QList<Step>{at(Op::select, 9, 9), key(Op::wordBack), key(Op::wordForward), key(Op::save)}
            << u"# H\nxx efg yy\nend\n"_s << narrow;
    }

    // 4,200 characters typed at a cut are undone with one Ctrl+Z, as typing anywhere.
    {
        const QString lineHead = u"# H\n"_s;
        const QString content = lineHead + longLine(4596) + u"\nend\n"_s;
        const qsizetype cut = lineHead.size() + cutWidth;
        QString typed;
        for (int i = 0; i < 4200; ++i)
            typed += QChar(u'a' + i % 7);
        QTest::newRow("4200 characters typed before a cut, undo")
            << content
            << QList<Step>{at(Op::place, cut, cut, -1, -1), withText(Op::type, typed), key(Op::undo), key(Op::save)}
            << content << narrow;
        // The same sooner: 4,000 characters pasted before the cut, then 200 typed.
        const QString pasted = longLine(4000, 5);
        const QString typedOn = typed.first(200);
        const QString withPasted = QString(content).insert(cut, pasted);
        for (const int side : {-1, 1}) {
            QTest::addRow("4000 characters pasted %s a cut, 200 typed, undo, redo", side < 0 ? "before" : "after")
                << content
                << QList<Step>{withText(Op::clip, pasted), at(Op::place, cut, cut, side, side), key(Op::paste),
                               withText(Op::type, typedOn), key(Op::undo), key(Op::save), key(Op::redo)}
                << QString(withPasted).insert(cut + pasted.size(), typedOn) << narrow;
        }
    }

    // A note shown again after another note whose caret stood on an empty line after a
    // line break of another kind: Ctrl+A, Tab keeps every line break.
    for (const bool byTab : {false, true}) {
        QTest::addRow("x y z, the other note (a CR LF b c d) and back by %s, Ctrl+A, Tab, save, undo, save",
                      byTab ? "tab" : "File > Open")
            << u"x\ny\nz\n"_s
            << QList<Step>{switchNotes(byTab), key(Op::selectAll), key(Op::tab), key(Op::save), key(Op::undo),
                           key(Op::save)}
            << u"x\ny\nz\n"_s << inWindow;
    }
    QTest::newRow("x y z, the other note and back, Ctrl+A, Tab")
        << u"x\ny\nz\n"_s << QList<Step>{switchNotes(false), key(Op::selectAll), key(Op::tab), key(Op::save)}
        << u"  x\n  y\n  z\n"_s << inWindow;
    // A note whose edits took out every line break, saved, then opened again with File >
    // Open or its tab: Return and Shift+Return still put in its own line break.
    for (const bool byTab : {false, true}) {
        QTest::addRow("CR note, every break deleted, save, the other note and back by %s, Return, Shift+Return",
                      byTab ? "tab" : "File > Open")
            << u"a\rb\rc\r"_s
            << QList<Step>{at(Op::select, 1, 6), key(Op::del), key(Op::save), switchNotes(byTab),
                           at(Op::select, 1, 1), key(Op::enter), key(Op::shiftEnter), key(Op::save)}
            << u"a\r\r"_s << inWindow;
    }
    // The same with a text another program wrote, loaded while the caret stood there.
    QTest::newRow("the caret after a CR LF on an empty line, a change on disk loaded, Ctrl+A, Tab")
        << u"a\r\n\r\nb\nc\n"_s
        << QList<Step>{at(Op::select, 3, 3), withText(Op::reload, u"x\ny\nz\n"_s), key(Op::selectAll), key(Op::tab),
                       key(Op::save)}
        << u"  x\n  y\n  z\n"_s << inWindow;

    // Text the view's typing rule does not take, typed at the start of an empty line
    // after a lone CR: one Ctrl+Z takes it back, and redo stays available.
    const QList<std::pair<const char*, Step>> texts{
        {"an emoji", keyText(u"\U0001F600"_s)},
        {"U+200C", keyText(u"\u200C"_s)},
        {"Alt+x", keyText(u"x"_s, Qt::AltModifier)},
        {"Ctrl+Alt+E (the euro sign)", keyText(u"\u20AC"_s, Qt::ControlModifier | Qt::AltModifier)},
    };
    for (const auto& [name, typing] : texts) {
        QTest::addRow("%s after a lone CR, three Ctrl+Z", name)
            << u"aa\r\rcc\ndd\nee\n"_s
            << QList<Step>{at(Op::select, 3, 3), typing, key(Op::undo), key(Op::undo), key(Op::undo), key(Op::save)}
            << u"aa\r\rcc\ndd\nee\n"_s << narrow;
        QTest::addRow("%s after a lone CR, save", name)
            << u"aa\r\rcc\ndd\nee\n"_s << QList<Step>{at(Op::select, 3, 3), typing, key(Op::save)}
            << u"aa\r"_s + typing.text + u"\rcc\ndd\nee\n"_s << narrow;
    }

    // A rename rewrites the links of the open note in the form they were written and
    // keeps what the user typed undoable; no undo takes the new links back.
    {
        const QString content = u"see [[Old]]\r\nand [[Old]]\r\nc\nd\ne\n"_s;
        const qsizetype end = content.size();
        QTest::newRow("a letter typed, Old renamed to New")
            << content << QList<Step>{at(Op::select, end, end), withText(Op::type, u"q"_s), rename(u"Old"_s, u"New"_s),
                                      key(Op::save)}
            << u"see [[New]]\r\nand [[New]]\r\nc\nd\ne\nq"_s << inWindow;
        QTest::newRow("a letter typed, Old renamed to New, undo, undo")
            << content
            << QList<Step>{at(Op::select, end, end), withText(Op::type, u"q"_s), rename(u"Old"_s, u"New"_s),
                           key(Op::undo), key(Op::undo)}
            << u"see [[New]]\r\nand [[New]]\r\nc\nd\ne\n"_s << inWindow;
        // A note with a byte order mark and CR LF lines, Shift+Return the last step before
        // the rename: its history is made again over the new links, step for step.
        const QString marked = u"\uFEFFsee [[Old]]\r\nand [[Old]]\r\nc\r\n"_s;
        const qsizetype markedEnd = marked.size();
        QTest::newRow("BOM and CR LF, Shift+Return, Old renamed to New, undo, undo, redo, redo")
            << marked
            << QList<Step>{at(Op::select, markedEnd, markedEnd), withText(Op::type, u"q"_s), key(Op::shiftEnter),
                           rename(u"Old"_s, u"New"_s), key(Op::undo), key(Op::undo), key(Op::redo), key(Op::redo),
                           key(Op::save)}
            << u"\uFEFFsee [[New]]\r\nand [[New]]\r\nc\r\nq\r\n"_s << inWindow;
        QTest::newRow("a link typed, undone, Old renamed to New, redo")
            << content
            << QList<Step>{at(Op::select, end, end), withText(Op::type, u"[[Old]]"_s), key(Op::undo),
                           rename(u"Old"_s, u"New"_s), key(Op::redo), key(Op::save)}
            << u"see [[New]]\r\nand [[New]]\r\nc\nd\ne\n[[New]]"_s << inWindow;
        QTest::newRow("a letter typed, undone, Old renamed to New, redo")
            << content
            << QList<Step>{at(Op::select, end, end), withText(Op::type, u"q"_s), key(Op::undo),
                           rename(u"Old"_s, u"New"_s), key(Op::redo)}
            << u"see [[New]]\r\nand [[New]]\r\nc\nd\ne\nq"_s << inWindow;
    }

    // A paste from an empty clipboard puts nothing in, with any of its keys and with
    // word wrap on or off, and the typing before it stays; lines of another line break
    // go in as the note's.
    const WalkSetup unwrapped{false, false, 900};
    const QList<std::pair<const char*, Op>> pastes{
        {"Ctrl+V", Op::paste}, {"Shift+Insert", Op::shiftInsert}, {"a middle-click", Op::middleClick}};
    for (const auto& [name, paste] : pastes) {
        for (const auto& [wrapping, setup] : {std::pair{"wrapped", narrow}, std::pair{"unwrapped", unwrapped}}) {
            QTest::addRow("ab, Ctrl+End, typing, the clipboard emptied, %s, save (%s)", name, wrapping)
                << u"ab\n"_s
                << QList<Step>{key(Op::ctrlEnd), withText(Op::type, u"unsaved"_s), withText(Op::clip, {}), key(paste),
                               key(Op::save), key(Op::undo), key(Op::save)}
                << u"ab\n"_s << setup;
        }
        QTest::addRow("lines of CR LF and CR pasted into an LF note by %s, undo, redo", name)
            << u"ab\ncd\n"_s
            << QList<Step>{withText(Op::clip, u"x\r\ny\rz"_s), at(Op::select, 1, 1), key(paste), key(Op::undo),
                           key(Op::redo), key(Op::save)}
            << (paste == Op::middleClick && !QGuiApplication::clipboard()->supportsSelection() ? u"ab\ncd\n"_s
                                                                                               : u"ax\ny\nzb\ncd\n"_s)
            << narrow;
    }

    // An input method's commits: over a selection with a replacement, ending in a line
    // break after a composition (nothing composed stays drawn), and lines into a CR LF
    // note.
    QTest::newRow("input method: Q over a selection, replacing one before it")
        << u"hello world\n"_s << QList<Step>{at(Op::select, 6, 11), commit(u"Q"_s, -1, 1), key(Op::save)}
        << u"helloQ\n"_s << narrow;
    QTest::newRow("input method: composed, a commit ending in a line break, typing, undo")
        << u"ab\ncd\n"_s
        << QList<Step>{at(Op::select, 2, 2), withText(Op::compose, u"xyz"_s), commit(u"X\n"_s), withText(Op::type, u"k"_s),
                       key(Op::undo), key(Op::save)}
        << u"ab\ncd\n"_s << narrow;
    QTest::newRow("input method: lines into a CR LF note, composing on, ended")
        << u"a\r\nb\r\n"_s
        << QList<Step>{at(Op::select, 1, 1), commit(u"x\ny"_s, 0, 0, u"k"_s), withText(Op::compose, {}), key(Op::save)}
        << u"ax\r\ny\r\nb\r\n"_s << narrow;

    // Composing over a selection across the cut of a long line takes the selection out
    // and shows the composed text at the caret; the commit goes in there.
    {
        const QString content = u"# H\n"_s + longLine(5000) + u"\nend\n"_s;
        const qsizetype cut = 4 + cutWidth;
        for (const auto& [wrapping, setup] : {std::pair{"wrapped", narrow}, std::pair{"unwrapped", unwrapped}}) {
            QTest::addRow("input method: composing over a selection across a cut, a commit, undo, undo (%s)", wrapping)
                << content
                << QList<Step>{at(Op::select, cut - 45, cut + 45), withText(Op::compose, u"\u304B"_s),
                               commit(u"\u65E5\u672C"_s), key(Op::save), key(Op::undo), key(Op::undo)}
                << content << setup;
        }
    }

    // Undo of Bold leaves the caret at the change, in sight.
    {
        QString content;
        for (int i = 1; i <= 80; ++i)
            content += u"line %1 of the note\n"_s.arg(i);
        const qsizetype from = content.indexOf(u"line 70 "_s) + 5;
        const qsizetype to = from + 2;
        QTest::newRow("Bold on a word far down, undo")
            << content
            << QList<Step>{at(Op::select, from, to), withText(Op::command, u"applyBold"_s), key(Op::undo),
                           at(Op::caretIn, from, to)}
            << content << narrow;
        QTest::newRow("Bold on a word far down, undo, redo")
            << content
            << QList<Step>{at(Op::select, from, to), withText(Op::command, u"applyBold"_s), key(Op::undo),
                           key(Op::redo), at(Op::caretIn, from, to + 4)}
            << QString(content).insert(to, u"**"_s).insert(from, u"**"_s) << narrow;
    }
}

} // namespace
