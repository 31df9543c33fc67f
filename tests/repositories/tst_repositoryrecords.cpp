/*
 * Checks two small value types: a repository status must compare unequal when a single field
 * differs, and the idle connection check must read in the interface language. The language is set
 * before any text is read and returned to English at the end.
 */
#include <QTest>

#include "repositories/externalrepositorystatus.h"
#include "repositories/repositoryconnectioncheck.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_repositoryrecords {

class TestRepositoryRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statusEquality();
    void idleCheckFollowsTheLanguage();
};

void TestRepositoryRecords::initTestCase()
{
    TestEnvironment::isolate();
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestRepositoryRecords::statusEquality()
{
    ExternalRepositoryStatus a{u"main"_qs, true, 3, std::nullopt};
    ExternalRepositoryStatus b = a;
    QCOMPARE(a, b);
    // Only this field changes, from nothing to a text, so the inequality rests on it alone.
    b.lastOutput = u" M a.md"_qs;
    QVERIFY(!(a == b));
}

void TestRepositoryRecords::idleCheckFollowsTheLanguage()
{
    L10n::setOverrideLanguage(AppLanguage::en);
    const RepositoryConnectionCheck idle = RepositoryConnectionCheck::idle();
    QCOMPARE(idle.status, RepositoryConnectionCheckStatus::idle);
    QCOMPARE(idle.title(), L10n::f(u"services.repository.not_checked_yet"_qs));
    QCOMPARE(idle.detail(), L10n::f(u"services.repository.not_checked_yet_detail"_qs));
    QCOMPARE(idle.checkedAt, std::nullopt);
    // Kept while English is active, to show at the end that switching back restores it.
    const QString english = idle.title();

    // A provider not checked yet reads in the language chosen since.
    L10n::setOverrideLanguage(AppLanguage::de);
    // idle() is called anew after each switch, so these checks do not cover an object made
    // earlier.
    QCOMPARE(RepositoryConnectionCheck::idle().title(), u"Noch nicht geprüft"_qs);
    L10n::setOverrideLanguage(AppLanguage::ru);
    QCOMPARE(RepositoryConnectionCheck::idle().title(), u"Ещё не проверено"_qs);
    L10n::setOverrideLanguage(AppLanguage::en);
    QCOMPARE(RepositoryConnectionCheck::idle().title(), english);
}

QUILLMERE_TEST_GUILESS_MAIN(TestRepositoryRecords)
} // namespace tst_repositoryrecords
#include "tst_repositoryrecords.moc"
