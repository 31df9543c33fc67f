/*
 * Checks that comparing two sidebar snapshots takes in the order of the sections and the level of
 * each, and that a copy equals its source.
 */
#include <QTest>

#include "documents/templatesidebarsnapshot.h"
#include "testregistry.h"

namespace tst_templatesidebarsnapshot {

class TestTemplateSidebarSnapshot : public QObject {
    Q_OBJECT
private slots:
    void equality();
};

void TestTemplateSidebarSnapshot::equality()
{
    TemplateSidebarSnapshot snapshot{u"Template"_qs,
                                     {{u"author"_qs, u"Author"_qs, u"Jane"_qs}},
                                     {{u"s1"_qs, u"Act One"_qs, 1}, {u"s2"_qs, u"Scene"_qs, 2}}};
    TemplateSidebarSnapshot reordered = snapshot;
    // Both snapshots still hold the same two sections, so only a comparison by position tells them
    // apart.
    std::swap(reordered.sections[0], reordered.sections[1]);
    QVERIFY(!(reordered == snapshot));
    TemplateSidebarSnapshot deeper = snapshot;
    // The level alone changes, from 2 to 3.
    deeper.sections[1].level = 3;
    QVERIFY(!(deeper == snapshot));
    QCOMPARE(TemplateSidebarSnapshot(snapshot), snapshot);
}

QUILLMERE_TEST_GUILESS_MAIN(TestTemplateSidebarSnapshot)
} // namespace tst_templatesidebarsnapshot
#include "tst_templatesidebarsnapshot.moc"
