/*
 * Checks which marks a note's editor and sync states give, where they are placed and what is
 * painted. The table crosses the five sync states used here with modified or not, ten rows in all.
 * The geometry and paint tests take their marks from the same NoteStatusDots::marks call, so a
 * change to that mapping can show up in them too.
 */
#include <QTest>

#include <QPainter>

#include "panels/notestatusdots.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_notestatusdots {

using Mark = NoteStatusDots::Mark;
using Sync = VaultNoteStatus::SyncState;

// The marks at the end of a note row: the editor mark, then the sync mark.
class TestNoteStatusDots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void matrix_data()
    {
        QTest::addColumn<bool>("isModified");
        QTest::addColumn<Sync>("sync");
        QTest::addColumn<QList<Mark>>("expected");

        const Mark editor{Mark::Shape::filled, Mark::Colour::accent, 1.0, u"workspace.tree.status.modified"_qs};
        const Mark committed{Mark::Shape::filled, Mark::Colour::grey, 0.7, u"workspace.tree.status.committed"_qs};
        const Mark pushed{Mark::Shape::filled, Mark::Colour::green, 1.0, u"workspace.tree.status.pushed"_qs};
        const Mark ignored{Mark::Shape::ring, Mark::Colour::grey, 0.5, u"workspace.tree.status.ignored"_qs};

        QTest::newRow("clean, no push record") << false << Sync::unknown << QList<Mark>{};
        QTest::newRow("modified, no push record") << true << Sync::unknown << QList<Mark>{editor};
        // The accent mark also stands for changes since the last push, so this note gets it
        // although isModified is false.
        QTest::newRow("clean, changed since push") << false << Sync::modified << QList<Mark>{editor};
        // One accent mark, not two.
        QTest::newRow("modified, changed since push") << true << Sync::modified << QList<Mark>{editor};
        QTest::newRow("clean, pushed") << false << Sync::pushed << QList<Mark>{pushed};
        QTest::newRow("modified, pushed") << true << Sync::pushed << QList<Mark>{editor, pushed};
        QTest::newRow("clean, committed") << false << Sync::committed << QList<Mark>{committed};
        QTest::newRow("modified, committed") << true << Sync::committed << QList<Mark>{editor, committed};
        QTest::newRow("clean, ignored") << false << Sync::ignored << QList<Mark>{ignored};
        QTest::newRow("modified, ignored") << true << Sync::ignored << QList<Mark>{editor, ignored};
    }
    void matrix()
    {
        QFETCH(bool, isModified);
        QFETCH(Sync, sync);
        QFETCH(QList<Mark>, expected);
        // The editor mark follows isModified alone, not the status's own flag.
        for (const bool inEditor : {false, true}) {
            const QList<Mark> marks = NoteStatusDots::marks({inEditor, sync}, isModified);
            QCOMPARE(marks, expected);
        }
    }

    void geometryKeepsMarksAtTheTrailingEnd()
    {
        const QRect area(0, 0, 100, 20);
        QCOMPARE(NoteStatusDots::width({}), 0);
        const QList<Mark> two = NoteStatusDots::marks({false, Sync::pushed}, true);
        // Two marks of 6 pixels with a gap of 3 between them make 15; no margin is added outside.
        QCOMPARE(NoteStatusDots::width(two), 6 + 3 + 6);
        const QList<QRect> rects = NoteStatusDots::markRects(area, two);
        QCOMPARE(rects.size(), 2);
        // QRect::right() is left + width - 1, here 99. The second mark covers x 94 to 99 and the
        // first 85 to 90, hence the - 1 in the gap below: 94 - 90 - 1 = 3.
        QCOMPARE(rects[1].right(), area.right());
        QCOMPARE(rects[1].left() - rects[0].right() - 1, 3);
        QCOMPARE(rects[0].size(), QSize(6, 6));
        // Centres are rounded down to whole pixels: the area's rows 0 to 19 give 9, and so do the
        // mark's rows 7 to 12.
        QCOMPARE(rects[0].center().y(), area.center().y());
    }

    void ringIsStrokedInsideItsBounds()
    {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QList<Mark> ring = NoteStatusDots::marks({false, Sync::ignored}, false);
        NoteStatusDots::paint(painter, QRect(0, 7, 20, 6), ring);
        painter.end();
        // Nothing outside the 6 x 6 frame at the trailing end, and the centre is empty.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (!QRect(14, 7, 6, 6).contains(x, y))
                    QCOMPARE(qAlpha(image.pixel(x, y)), 0);
        // Pixel (16, 9) is one of the four in the middle of the frame, which spans x 14 to 19 and
        // y 7 to 12. The bound of 60 leaves room for smoothed edges, while a filled mark at
        // opacity 0.5 would reach about 128.
        QCOMPARE(qAlpha(image.pixel(16, 9)) < 60, true);
    }
};

QUILLMERE_TEST_MAIN(TestNoteStatusDots)
} // namespace tst_notestatusdots
#include "tst_notestatusdots.moc"
