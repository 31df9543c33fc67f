#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "settings/appsettings.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_unlistedlinktargets {

using namespace Qt::StringLiterals;
using TestFiles::drain;
using TestFiles::writeFile;

namespace {

// The files below root, relative, with their bytes.
QMap<QString, QByteArray> files(const QString& root)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        found.insert(QDir(root).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return found;
}

std::optional<QString> activeNotePath(const WorkspaceViewModel& model)
{
    const std::optional<WorkspaceTab> tab = model.activeTab();
    if (!tab || !tab->noteRef())
        return std::nullopt;
    return tab->noteRef()->relativePath;
}

// A vault whose notes lie in folders a lazy tree has not listed, and which an index
// lists only once its build has run.
struct Vault {
    QTemporaryDir dir;
    QString root;

    Vault()
    {
        root = QFileInfo(dir.path()).canonicalFilePath() + u"/vault"_s;
        QDir().mkpath(root);
        writeFile(at(u"Existing.md"_s), "# Existing\nat the root\n");
        writeFile(at(u"Projects/Deep/Plan.md"_s), "# Plan\n## Budget\nnumbers\n");
        writeFile(at(u"Journal/2026/titled.md"_s), "---\ntitle: Fancy Title\n---\ntext\n");
        writeFile(at(u"Team/Sibling.md"_s), "# Sibling in Team\n");
        writeFile(at(u"Sibling.md"_s), "# Sibling at the root\n");
        writeFile(at(u"Team/Links.md"_s), "[[Sibling]] [[Plan]]\n");
        // Where no scan looks: a note of that name there must not count.
        writeFile(at(u".hidden/Secret.md"_s), "hidden\n");
        writeFile(at(u"node_modules/Module.md"_s), "skipped\n");
    }
    QString at(const QString& relativePath) const { return root + u'/' + relativePath; }
};

} // namespace

// Following a wikilink to a note that exists, but that the window's list of notes does
// not hold (a lazy tree lists folders only when they are opened; an index may not be
// built yet or not show a file written since), opens that note: it never creates a
// second one beside it. A link to a note that does not exist still creates it.
class TestUnlistedLinkTargets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void existingNoteIsOpened_data()
    {
        QTest::addColumn<VaultEnumerationMode>("mode");
        QTest::addColumn<QString>("linking"); // the note the link is written in; empty: none
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        const auto lazy = VaultEnumerationMode::lazyTree;
        QTest::newRow("lazy: a note at the root") << lazy << QString() << u"Existing"_s << u"Existing.md"_s;
        QTest::newRow("lazy: the root note, other letter case")
            << lazy << QString() << u"existing"_s << u"Existing.md"_s;
        QTest::newRow("lazy: written with its extension") << lazy << QString() << u"Existing.md"_s << u"Existing.md"_s;
        QTest::newRow("lazy: in a folder not listed yet")
            << lazy << QString() << u"Plan"_s << u"Projects/Deep/Plan.md"_s;
        QTest::newRow("lazy: with a heading") << lazy << QString() << u"Plan#Budget"_s << u"Projects/Deep/Plan.md"_s;
        QTest::newRow("lazy: as a path") << lazy << QString() << u"Projects/Deep/Plan"_s << u"Projects/Deep/Plan.md"_s;
        QTest::newRow("lazy: the end of its path") << lazy << QString() << u"Deep/Plan"_s << u"Projects/Deep/Plan.md"_s;
        QTest::newRow("lazy: by its frontmatter title")
            << lazy << QString() << u"Fancy Title"_s << u"Journal/2026/titled.md"_s;
        QTest::newRow("lazy: beside the linking note")
            << lazy << u"Team/Links.md"_s << u"Sibling"_s << u"Team/Sibling.md"_s;
        QTest::newRow("lazy: from a linking note, further away")
            << lazy << u"Team/Links.md"_s << u"Plan"_s << u"Projects/Deep/Plan.md"_s;
        // An indexed vault before its build has listed anything.
        QTest::newRow("index not built: in a folder")
            << VaultEnumerationMode::indexedVault << QString() << u"Plan"_s << u"Projects/Deep/Plan.md"_s;
    }
    void existingNoteIsOpened()
    {
        QFETCH(VaultEnumerationMode, mode);
        QFETCH(QString, linking);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        Vault vault;
        WorkspaceViewModel model;
        model.openVault(vault.root, mode);
        QVERIFY(model.activeVault());
        if (mode == VaultEnumerationMode::indexedVault) {
            // Its list as the build under way has it: nothing yet.
            QVERIFY(model.vaultNotes().isEmpty());
        } else {
            drain(); // the root is listed; its folders are not
        }
        const QMap<QString, QByteArray> before = files(vault.root);

        model.openWikilink(target, linking.isEmpty() ? std::nullopt : std::optional(vault.at(linking)));
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(activeNotePath(model), std::optional(expected));
        QCOMPARE(model.document()->content(), QString::fromUtf8(before.value(expected)));
        // Nothing was created or changed.
        QCOMPARE(files(vault.root), before);
    }

    // The same in an indexed vault whose list was made before the note was written.
    void noteWrittenAfterTheIndexIsOpened()
    {
        Vault vault;
        WorkspaceViewModel model;
        model.openVault(vault.root, VaultEnumerationMode::indexedVault);
        drain();
        QVERIFY(!model.vaultNotes().isEmpty());
        QVERIFY(writeFile(vault.at(u"Later.md"_s), "# Later\n"));
        const QMap<QString, QByteArray> before = files(vault.root);
        model.openWikilink(u"Later"_s);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(activeNotePath(model), std::optional(u"Later.md"_s));
        drain();
        QCOMPARE(files(vault.root), before);
    }

    void missingNoteIsCreated_data()
    {
        QTest::addColumn<VaultEnumerationMode>("mode");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("created");
        for (const auto mode : {VaultEnumerationMode::lazyTree, VaultEnumerationMode::indexedVault}) {
            const char* name = mode == VaultEnumerationMode::lazyTree ? "lazy" : "indexed";
            QTest::addRow("%s: a new name", name) << mode << u"Brand New"_s << u"Brand New.md"_s;
            QTest::addRow("%s: a new path", name) << mode << u"Clipper/Neu"_s << u"Clipper/Neu.md"_s;
            // Notes where no scan looks name nothing: the link's note is made.
            QTest::addRow("%s: only in a hidden folder", name) << mode << u"Secret"_s << u"Secret.md"_s;
            QTest::addRow("%s: only in a skipped folder", name) << mode << u"Module"_s << u"Module.md"_s;
        }
    }
    void missingNoteIsCreated()
    {
        QFETCH(VaultEnumerationMode, mode);
        QFETCH(QString, target);
        QFETCH(QString, created);
        Vault vault;
        WorkspaceViewModel model;
        model.openVault(vault.root, mode);
        drain();
        QMap<QString, QByteArray> expected = files(vault.root);
        model.openWikilink(target);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(activeNotePath(model), std::optional(created));
        const QMap<QString, QByteArray> after = files(vault.root);
        QVERIFY(after.contains(created));
        expected.insert(created, after.value(created));
        QCOMPARE(after, expected);
    }

    // A path out of the vault finds nothing there and is refused as before.
    void pathOutOfTheVaultIsRefused()
    {
        Vault vault;
        QVERIFY(writeFile(vault.dir.path() + u"/outside.md"_s, "outside\n"));
        WorkspaceViewModel model;
        model.openVault(vault.root, VaultEnumerationMode::lazyTree);
        drain();
        const QMap<QString, QByteArray> before = files(vault.dir.path());
        model.openWikilink(u"Projects/../../outside"_s);
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(u"Failed to create note: "_s), qPrintable(*model.errorMessage()));
        QVERIFY(!activeNotePath(model));
        QCOMPARE(files(vault.dir.path()), before);
    }

    // A link followed while the look for an earlier one runs wins; a look that ends
    // after the window opened another vault creates nothing in either.
    void onlyTheLatestLookActs()
    {
        Vault vault;
        Vault other;
        WorkspaceViewModel model;
        model.openVault(vault.root, VaultEnumerationMode::lazyTree);
        drain();
        const QMap<QString, QByteArray> before = files(vault.root);
        model.openWikilink(u"Nowhere"_s);
        model.openWikilink(u"Plan"_s);
        drain();
        QCOMPARE(activeNotePath(model), std::optional(u"Projects/Deep/Plan.md"_s));
        QCOMPARE(files(vault.root), before);

        const QMap<QString, QByteArray> otherBefore = files(other.root);
        model.openWikilink(u"Nowhere"_s);
        model.openVault(other.root, VaultEnumerationMode::lazyTree);
        drain();
        QCOMPARE(files(vault.root), before);
        QCOMPARE(files(other.root), otherBefore);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestUnlistedLinkTargets)
} // namespace tst_unlistedlinktargets
#include "tst_unlistedlinktargets.moc"
