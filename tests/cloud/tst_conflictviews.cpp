/*
 * Checks the texts the two conflict views show, first as built and then after the interface
 * language changes while they are open. Neither view needs a server here: one is built from a
 * title and a CloudDocument, the other from a SyncConflictViewModel over a hand-filled conflict.
 * Widgets are looked up by object name, so those names are part of what the tests depend on.
 * Expected words come from the L10n tables, so the language test shows that the views re-read
 * them, not that a translation is right.
 */
#include <QTest>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "cloud/conflictresolutionview.h"
#include "cloud/syncconflictsheet.h"
#include "cloud/syncconflictviewmodel.h"
#include "interfacelanguage.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_conflictviews {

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
        // Text shorter than 8 characters is not padded, and an empty one leaves the bare prefix.
        QCOMPARE(SyncConflictSheet::versionLabel(u"abc"_s), u"vabc"_s);
        QCOMPARE(SyncConflictSheet::versionLabel(QString()), u"v"_s);
        ConflictResolutionView plain(u"Plan"_s, serverVersion);
        // The expected sentence is English, so the interface must be in English when this runs.
        QCOMPARE(plain.findChild<QLabel*>(u"modified"_s)->text(), u"Server version modified: 2026-03-01T10:00:00Z"_s);
        CloudDocument fractional = serverVersion;
        fractional.lastModified = u"2026-03-01T10:00:00.250Z"_s;
        ConflictResolutionView formatted(u"Plan"_s, fractional);
        // Only the absence of the raw text is checked, which keeps the result independent of
        // locale and time zone.
        QVERIFY(!formatted.findChild<QLabel*>(u"modified"_s)->text().contains(fractional.lastModified));
    }

    void textsFollowALanguageSwitch_data()
    {
        QTest::addColumn<AppLanguage>("language");
        // A language without a bundle code gets no row, so the test can dereference
        // bundleCode(language) unchecked.
        for (AppLanguage language : allCases<AppLanguage>())
            if (const std::optional<QString> code = AppLanguages::bundleCode(language))
                QTest::newRow(qPrintable(*code)) << language;
    }

    // Both conflict views, open, read in the newly chosen language at once; the merge
    // text stays.
    void textsFollowALanguageSwitch()
    {
        QFETCH(AppLanguage, language);
        // The starting language has to differ from the target, or the switch would change nothing:
        // German starts from Russian, every other language from German.
        const InterfaceLanguage before(language == AppLanguage::de ? AppLanguage::ru : AppLanguage::de);
        ConflictResolutionView small(u"Plan"_s, serverVersion);
        PendingSyncConflict conflict;
        conflict.documentTitle = u"Plan"_s;
        conflict.myContent = u"mine\n"_s;
        conflict.myVersion = u"0123456789"_s;
        conflict.serverContent = u"theirs\n"_s;
        conflict.serverVersion = u"abcdef"_s;
        SyncConflictViewModel model(conflict);
        SyncConflictSheet sheet(&model);
        model.setMerging(true);
        // This text differs from both versions, so a refresh that refilled the editor would show
        // up below.
        sheet.findChild<QPlainTextEdit*>(u"mergeEditor"_s)->setPlainText(u"merged"_s);

        // No event loop runs between this call and the checks, so an update posted for later would
        // come too late.
        L10n::setOverrideLanguage(language);
        const QHash<QString, QString>& table = *L10n::table(*AppLanguages::bundleCode(language));
        const auto word = [&](const QString& key) { return table.value(key); };
        QCOMPARE(small.windowTitle(), word(u"views.sync_conflict.title"_s));
        QCOMPARE(small.findChild<QLabel*>(u"title"_s)->text(), word(u"views.sync_conflict.title"_s));
        // The placeholder is filled in on screen, so only the template's text before its first %@
        // can be compared.
        QVERIFY2(small.findChild<QLabel*>(u"message"_s)
                     ->text()
                     .contains(word(u"views.sync_conflict.message"_s).section(u"%@"_s, 0, 0).trimmed()),
                 qPrintable(small.findChild<QLabel*>(u"message"_s)->text()));
        QVERIFY(small.findChild<QLabel*>(u"modified"_s)
                    ->text()
                    .startsWith(word(u"views.sync_conflict.server_modified"_s).section(u"%@"_s, 0, 0)));
        for (const auto& [name, key] : {std::pair{"keepLocal", "keep_local"}, std::pair{"keepServer", "keep_server"},
                                        std::pair{"mergeLater", "merge_later"}})
            QCOMPARE(small.findChild<QPushButton*>(QLatin1String(name))->text(),
                     word(u"views.sync_conflict."_s + QLatin1String(key)));

        const QString base = u"views.syncconflictsheet."_s;
        QCOMPARE(sheet.windowTitle(), word(base + u"sync_conflict"_s));
        QCOMPARE(sheet.findChild<QToolButton*>(u"dismiss"_s)->toolTip(), word(base + u"dismiss"_s));
        QStringList labels;
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            labels << label->text();
        // The labels are matched by text, so their order and any additional labels do not matter.
        for (const char* key : {"sync_conflict", "mine", "server", "edit_the_text_below_to_finalize_the_merge"})
            QVERIFY2(labels.contains(word(base + QLatin1String(key))), qPrintable(labels.join(u" | "_s)));
        // findChild also finds hidden widgets, so all six buttons are checked whichever of them
        // the merge mode shows.
        for (const auto& [name, key] :
             {std::pair{"keepMine", "keep_mine"}, std::pair{"keepServer", "keep_server"},
              std::pair{"manualMerge", "manual_merge"}, std::pair{"cancel", "cancel"}, std::pair{"back", "back"},
              std::pair{"applyMerge", "apply_merge"}})
            QCOMPARE(sheet.findChild<QPushButton*>(QLatin1String(name))->text(), word(base + QLatin1String(key)));
        QCOMPARE(sheet.findChild<QPlainTextEdit*>(u"mergeEditor"_s)->toPlainText(), u"merged"_s);
        QVERIFY(model.isMerging());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file.
QUILLMERE_TEST_MAIN(TestConflictViews)
} // namespace tst_conflictviews
#include "tst_conflictviews.moc"
