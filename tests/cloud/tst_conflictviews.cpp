#include <QtTest>

#include <QLabel>

#include "cloud/conflictresolutionview.h"
#include "cloud/syncconflictsheet.h"
#include "testenvironment.h"

using namespace Qt::StringLiterals;

// The two conflict views on their own, without a window.
class TestConflictViews : public QObject {
    Q_OBJECT

    const CloudDocument serverVersion{u"remote-1"_s, u"Plan"_s, u"server text\n"_s, u"2026-03-01T10:00:00Z"_s,
                                      u"0123456789abcdef"_s};

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    // Versions show at most 8 characters after the "v"; the server's last-modified text
    // shows as the platform sent it unless it is a date-time with fractional seconds.
    void sheetTexts()
    {
        QCOMPARE(SyncConflictSheet::versionLabel(u"0123456789abcdef"_s), u"v01234567"_s);
        QCOMPARE(SyncConflictSheet::versionLabel(u"abc"_s), u"vabc"_s);
        QCOMPARE(SyncConflictSheet::versionLabel(QString()), u"v"_s);
        ConflictResolutionView plain(u"Plan"_s, serverVersion);
        QCOMPARE(plain.findChild<QLabel*>(u"modified"_s)->text(), u"Server version modified: 2026-03-01T10:00:00Z"_s);
        CloudDocument fractional = serverVersion;
        fractional.lastModified = u"2026-03-01T10:00:00.250Z"_s;
        ConflictResolutionView formatted(u"Plan"_s, fractional);
        QVERIFY(!formatted.findChild<QLabel*>(u"modified"_s)->text().contains(fractional.lastModified));
    }
};

QTEST_MAIN(TestConflictViews)
#include "tst_conflictviews.moc"
