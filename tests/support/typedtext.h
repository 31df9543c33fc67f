#pragma once

// Typing into a widget as a keyboard does. Header only: the tests that use it link the
// widgets.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QWidget>

// Types the text one key press per character; those no key of the test's keyboard names
// (letters with accents, emoji) come with the text a layout gives them.
inline void typeText(QWidget* widget, const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString piece = text.mid(start, end - start);
        start = end;
        if (piece.size() == 1 && piece[0].unicode() < 0x80) {
            QTest::keyClicks(widget, piece);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, piece);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, piece);
        QApplication::sendEvent(widget, &release);
    }
}
