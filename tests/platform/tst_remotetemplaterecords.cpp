/*
 * Pins down what counts as equal for the template records, by copying a record, changing one field
 * and comparing the copy with the original.
 */
#include <QTest>

#include "platform/remotetemplaterecords.h"
#include "testregistry.h"

namespace tst_remotetemplaterecords {

class TestRemoteTemplateRecords : public QObject {
    Q_OBJECT
private slots:
    void recordEquality();
};

void TestRemoteTemplateRecords::recordEquality()
{
    InstalledTemplateArtifact a{u"1"_qs, u"screenplay"_qs, u"Screenplay"_qs,
                                QUrl::fromLocalFile(u"/home/me/Templates/screenplay.md"_qs),
                                Timestamp::fromSecondsSinceReference(1000)};
    InstalledTemplateArtifact sameFile = a;
    // "./drafts/.." cancels out, so both URLs lead to the same file and compare equal without
    // matching as text.
    sameFile.fileURL = QUrl::fromLocalFile(u"/home/me/Templates/./drafts/../screenplay.md"_qs);
    QCOMPARE(sameFile, a);
    InstalledTemplateArtifact later = a;
    // Half a second is enough to make two records differ.
    later.installedAt = Timestamp::fromSecondsSinceReference(1000.5);
    QVERIFY(!(later == a));
    InstalledTemplateArtifact elsewhere = a;
    // Only the case of the "S" differs, and that makes it another file.
    elsewhere.fileURL = QUrl::fromLocalFile(u"/home/me/Templates/Screenplay.md"_qs);
    QVERIFY(!(elsewhere == a));

    RemoteTemplateCatalogItem item;
    item.id = u"t1"_qs;
    item.title = u"Caf\u00e9 notes"_qs;
    RemoteTemplateCatalogItem decomposed = item;
    // "e" followed by U+0301 is canonically equivalent to the single character U+00E9, so the
    // titles count as equal.
    decomposed.title = u"Cafe\u0301 notes"_qs;
    QCOMPARE(decomposed, item);
    decomposed.author = QString(); // present but empty differs from absent
    QVERIFY(!(decomposed == item));

    RemoteTemplatePreview preview{u"t1"_qs, u"T"_qs, u"S"_qs, u"# T"_qs, {}, u"en"_qs, {}, {}, {}};
    RemoteTemplatePreview otherLanguage = preview;
    otherLanguage.language = u"de"_qs;
    QVERIFY(!(otherLanguage == preview));
}

QUILLMERE_TEST_GUILESS_MAIN(TestRemoteTemplateRecords)
} // namespace tst_remotetemplaterecords
#include "tst_remotetemplaterecords.moc"
