/*
 * Pins down the fixed list of script actions and the rules that decide whether each can run. The
 * tests look actions up by id or by group, then pass contexts describing the open document and the
 * vault to the precondition and availability checks. Availability combines two things: whether the
 * action exists on this platform and whether its precondition holds. The expected ids and German
 * texts are written out, so a change to the catalogue has to be repeated here.
 */
#include <QTest>

#include "automation/scriptactioncatalog.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <QSet>

namespace tst_scriptactioncatalog {

class TestScriptActionCatalog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void catalogueOrderAndGroups()
    {
        // The order is compared as well as the contents, so adding, removing or moving an action
        // fails this test.
        QStringList ids;
        for (const ScriptAction& action : ScriptActionCatalog::all())
            ids.append(action.id);
        QCOMPARE(
            ids,
            (QStringList{"daily-note", "meeting-note", "voice-to-note", "mail-to-note", "safari-clipper", "todo-bridge",
                         "frontmatter-validator", "current-pdf", "batch-pdf", "tessaramind-sync", "weekly-stats"}));
        // The group is known, yet the catalogue has no entries for it; asking for it must give an
        // empty list.
        QVERIFY(ScriptActionCatalog::actions(ActionGroup::skills).isEmpty());
        QStringList rausgeben;
        for (const ScriptAction& action : ScriptActionCatalog::actions(ActionGroup::rausgeben))
            rausgeben.append(action.id);
        // A group keeps the catalogue's order: these three ids stand next to each other in the
        // same sequence above.
        QCOMPARE(rausgeben, (QStringList{"current-pdf", "batch-pdf", "tessaramind-sync"}));
        const ScriptAction meeting = *ScriptActionCatalog::find(QStringLiteral("meeting-note"));
        QCOMPARE(meeting.params.size(), 2);
        QCOMPARE(meeting.params.at(1).key, QStringLiteral("attendees"));
        QCOMPARE(meeting.params.at(1).placeholder, QStringLiteral("Komma-getrennt"));
        QVERIFY(ScriptActionCatalog::find(QStringLiteral("todo-bridge"))
                    ->detail.contains(QStringLiteral("`- [ ] @todo …`")));
        // Lookup is case-sensitive, and an unknown id gives an empty result.
        QVERIFY(!ScriptActionCatalog::find(QStringLiteral("Daily-Note")));
    }

    void identity()
    {
        ScriptAction a = ScriptActionCatalog::all().first();
        ScriptAction b = a;
        // Changing the title must not make a different action. Equality and hash have to agree on
        // this, or the set below would keep two entries instead of one.
        b.title = QStringLiteral("other");
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<ScriptAction>({a, b}).size(), 1);
        const ActionParam p{"title", "Titel", "x", ""};
        ActionParam q = p;
        // Parameters behave differently from actions: a changed label alone makes them unequal,
        // although the key is the same.
        q.label = QStringLiteral("Other");
        QVERIFY(!(p == q));
    }

    void groupsFromString_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("exists");
        QTest::newRow("einsteigen") << "einsteigen" << true;
        QTest::newRow("skills") << "skills" << true;
        // Names must match exactly; neither another case nor an empty text falls back to some
        // group.
        QTest::newRow("capital") << "Einsteigen" << false;
        QTest::newRow("empty") << "" << false;
    }
    void groupsFromString()
    {
        QFETCH(QString, value);
        QFETCH(bool, exists);
        const std::optional<ActionGroup> group = ActionGroups::fromString(value);
        QCOMPARE(group.has_value(), exists);
        // A name that was recognised must convert back to the same text, so both directions stay
        // in step.
        if (group)
            QCOMPARE(ActionGroups::stringValue(*group), value);
    }

    void preconditions_data()
    {
        // The enum travels as an int and is cast back in preconditions().
        QTest::addColumn<int>("precondition");
        QTest::addColumn<ActionContext>("context");
        QTest::addColumn<bool>("holds");
        // Each context sets a single field, so a row shows which field its precondition reads. A
        // path without a name satisfies documentHasPath but not documentOpen.
        ActionContext pathOnly;
        pathOnly.frontDocumentPath = QStringLiteral("/tmp/a.md");
        ActionContext emptyVault;
        // Assigning even an empty string marks the vault as present, while a default context has
        // none. The test is for presence, not for a non-empty name.
        emptyVault.activeVaultName = QString();
        ActionContext bound;
        bound.activeVaultMirrorBound = true;
        QTest::newRow("none") << int(ActionPrecondition::none) << ActionContext{} << true;
        QTest::newRow("documentOpen needs a name") << int(ActionPrecondition::documentOpen) << pathOnly << false;
        QTest::newRow("documentHasPath") << int(ActionPrecondition::documentHasPath) << pathOnly << true;
        QTest::newRow("empty vault name counts") << int(ActionPrecondition::vaultActive) << emptyVault << true;
        QTest::newRow("no vault") << int(ActionPrecondition::vaultActive) << ActionContext{} << false;
        QTest::newRow("mirror bound") << int(ActionPrecondition::tessaramindMirrorBound) << bound << true;
        // Being bound to a mirror does not imply being connected, so the same context passes the
        // row above and fails here.
        QTest::newRow("not connected") << int(ActionPrecondition::tessaramindConnected) << bound << false;
    }
    void preconditions()
    {
        QFETCH(int, precondition);
        QFETCH(ActionContext, context);
        QFETCH(bool, holds);
        QCOMPARE(ActionPreconditions::evaluate(ActionPrecondition(precondition), context), holds);
    }

    void availability()
    {
        const ActionContext nothing;
        // Runnable without document or vault.
        QVERIFY(ScriptActionCatalog::availability(*ScriptActionCatalog::find("batch-pdf"), nothing).available);
        const ActionAvailability daily =
            ScriptActionCatalog::availability(*ScriptActionCatalog::find("daily-note"), nothing);
        // The refusal has to carry a reason as well, because it is what explains the disabled
        // action.
        QVERIFY(!daily.available);
        QCOMPARE(daily.reason, QStringLiteral("Kein Vault aktiv"));
        // Mail, Safari and Reminders do not exist here: greyed out with the reason even
        // when the precondition holds.
        ActionContext everything;
        // With both a document and a vault named, a missing precondition can't be the cause of the
        // refusals below.
        everything.frontDocumentName = QStringLiteral("a");
        everything.activeVaultName = QStringLiteral("v");
        for (const char* id : {"mail-to-note", "safari-clipper", "todo-bridge"}) {
            const ActionAvailability state =
                ScriptActionCatalog::availability(*ScriptActionCatalog::find(QString::fromLatin1(id)), everything);
            QVERIFY(!state.available);
            // Only the platform's name is looked for, so each action may word its reason in its
            // own way.
            QVERIFY2(state.reason.contains(QStringLiteral("Linux")), qPrintable(state.reason));
        }
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestScriptActionCatalog)
} // namespace tst_scriptactioncatalog
#include "tst_scriptactioncatalog.moc"
