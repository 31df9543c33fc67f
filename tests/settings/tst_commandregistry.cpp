/*
 * Exercises the process-wide command registry: registering under an id that is already taken,
 * filtering by a search text, and asking an empty registry. The tests share one registry object,
 * so it is emptied before each of them, and every test or data row registers what it needs.
 */
#include <QTest>

#include "settings/commandregistry.h"
#include "testregistry.h"

namespace tst_commandregistry {

class TestCommandRegistry : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test and data row; without it, commands from an earlier row
    // would still be registered.
    void init() { CommandRegistry::shared().removeAll(); }
    void sameIdReplacesInPlace();
    void filter_data();
    void filter();
    void emptyRegistryGivesNothing();
};

namespace {
AppCommand command(const QString& id, const QString& title, std::optional<QString> category = {},
                   std::optional<QString> shortcut = {})
{
    return AppCommand{id, title, std::move(category), std::move(shortcut), [] {}};
}

// Keeps the order of the list, so comparing ids checks order as well as content.
QStringList ids(const QList<AppCommand>& commands)
{
    QStringList out;
    for (const AppCommand& c : commands)
        out.append(c.id);
    return out;
}
} // namespace

void TestCommandRegistry::sameIdReplacesInPlace()
{
    CommandRegistry& r = CommandRegistry::shared();
    int ran = 0;
    r.registerCommand(command(u"a"_qs, u"First"_qs));
    r.registerCommand(command(u"b"_qs, u"Second"_qs));
    AppCommand replacement = command(u"a"_qs, u"Replaced"_qs, u"Vault"_qs);
    replacement.run = [&ran] { ++ran; };
    r.registerCommand(replacement);
    // The replacement takes the first place again; appending it would give b, a.
    QCOMPARE(ids(r.commands()), (QStringList{u"a"_qs, u"b"_qs}));
    QCOMPARE(r.commands().first().title, u"Replaced"_qs);
    r.commands().first().run();
    QCOMPARE(ran, 1);
}

void TestCommandRegistry::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Spaces and line breaks are trimmed first, so this query is blank and matches all commands in
    // registration order.
    QTest::newRow("blank gives all in order")
        << u"  \n"_qs << QStringList{"workspace.open_vault", "workspace.new_note", "workspace.search"};
    QTest::newRow("title, any case, trimmed") << u"  NOTE "_qs << QStringList{"workspace.new_note"};
    QTest::newRow("id") << u"open_vault"_qs << QStringList{"workspace.open_vault"};
    QTest::newRow("category") << u"search"_qs << QStringList{"workspace.search"};
    // This is the search command's own shortcut, yet it finds nothing.
    QTest::newRow("shortcut alone never matches") << u"ctrl+shift+f"_qs << QStringList{};
    QTest::newRow("common word") << u"workspace"_qs
                                 << QStringList{"workspace.open_vault", "workspace.new_note", "workspace.search"};
}

void TestCommandRegistry::filter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    CommandRegistry& r = CommandRegistry::shared();
    r.registerCommand(command(u"workspace.open_vault"_qs, u"Open Folder as Vault"_qs, u"Vault"_qs, u"Ctrl+Shift+O"_qs));
    r.registerCommand(command(u"workspace.new_note"_qs, u"New Note"_qs));
    r.registerCommand(command(u"workspace.search"_qs, u"Find in Vault"_qs, u"Search"_qs, u"Ctrl+Shift+F"_qs));
    QCOMPARE(ids(r.filter(query)), expected);
}

void TestCommandRegistry::emptyRegistryGivesNothing()
{
    // Relies on init() having emptied the registry.
    QVERIFY(CommandRegistry::shared().filter(QString()).isEmpty());
}

QUILLMERE_TEST_GUILESS_MAIN(TestCommandRegistry)
} // namespace tst_commandregistry
#include "tst_commandregistry.moc"
