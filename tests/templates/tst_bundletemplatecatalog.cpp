/*
 * Checks the catalogue of built-in templates: its table of rows, the files behind the rows, the
 * front matter parser and the text a new document starts from. The first tests read the shipped
 * files, row by row, and run the result through the marker and workflow extractors. The later ones
 * write small files into temporary folders, make those the catalogue's search roots and look them
 * up through made-up rows. The search roots are static state, so cleanup() empties the list after
 * a test function or data row, and a test that needs its own folders sets them first.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "documents/markerextractorregistry.h"
#include "documents/templateworkflowextractor.h"
#include "documents/templateworkflowregistry.h"
#include "documents/workflowitem.h"
#include "templates/bundletemplatecatalog.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_bundletemplatecatalog {

class BundleTemplateCatalogTest : public QObject {
    Q_OBJECT

private:
    // Serve as the main bundle and the package bundle in lookupOrder(). They live as long as the
    // test object, so a file written by one test is still there in the next; distinct file names
    // keep the tests apart.
    QTemporaryDir m_main;
    QTemporaryDir m_package;

    // A failed QVERIFY here returns from put() alone: the test is marked as failed, but the caller
    // runs on to its next line.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // A row whose file name is the given name, for the lookup fixtures.
    static BundleTemplate fixtureRow(const QString& name) { return {name, name, name, QStringLiteral("en"), name}; }

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // Runs after each data row too. shippedTemplates() comes after such a reset and still expects
    // the shipped files, so an empty list has to leave those reachable.
    void cleanup() { BundleTemplateCatalog::setSearchRoots({}); }

    void catalogueRows()
    {
        const auto& rows = BundleTemplateCatalog::templates();
        QCOMPARE(rows.size(), 26);
        QSet<QString> ids;
        // Rows alternate between English and German: index 0 is English, index 1 German, which
        // makes 13 of each among the 26. A new template has to be added as such a pair.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            ids.insert(rows.at(i).id);
            QCOMPARE(rows.at(i).language, i % 2 == 0 ? QStringLiteral("en") : QStringLiteral("de"));
        }
        QCOMPARE(ids.size(), 26);
        // The English contract belongs to the German contract family.
        const auto contract = BundleTemplateCatalog::byID(QStringLiteral("legal-contract"));
        QVERIFY(contract);
        QCOMPARE(contract->templateID, QStringLiteral("legal-contract-de"));
        QCOMPARE(contract->runtimeID, QStringLiteral("legal-contract-de"));
        QCOMPARE(contract->fileName, QStringLiteral("legal-contract"));
        // Here the link runs the other way: the German row points at the English runtime id.
        QCOMPARE(BundleTemplateCatalog::byID(QStringLiteral("recipe-starter-de"))->runtimeID,
                 QStringLiteral("recipe-starter"));
    }

    // Every shipped file: readable, with the front matter the gallery shows, in the
    // row's language, and a document made from it feeds its workflow and markers.
    void shippedTemplates_data()
    {
        QTest::addColumn<QString>("id");
        // Naming the data row by its id makes a failure name the template.
        for (const BundleTemplate& row : BundleTemplateCatalog::templates())
            QTest::newRow(row.id.toUtf8().constData()) << row.id;
    }
    void shippedTemplates()
    {
        QFETCH(QString, id);
        const BundleTemplate row = *BundleTemplateCatalog::byID(id);
        const auto text = BundleTemplateCatalog::load(row);
        QVERIFY2(text, "the template file is not shipped");
        const auto fm = BundleTemplateCatalog::parseFrontMatter(*text);
        for (const char* key : {"title", "description", "category", "recommended_theme"})
            QVERIFY2(!fm.value(QString::fromLatin1(key)).isEmpty(), key);
        QCOMPARE(fm.value(QStringLiteral("language")), row.language);
        QCOMPARE(fm.value(QStringLiteral("type")), QStringLiteral("template"));

        // The content is parsed again to show that the type entry is gone and the title has
        // survived.
        const auto content = BundleTemplateCatalog::makeDocumentContent(row);
        QVERIFY(content);
        QVERIFY(!BundleTemplateCatalog::parseFrontMatter(*content).contains(QStringLiteral("type")));
        QCOMPARE(BundleTemplateCatalog::parseFrontMatter(*content).value(QStringLiteral("title")),
                 fm.value(QStringLiteral("title")));

        // The markers of the template the document is bound to.
        const QList<MarkerGroup> groups = MarkerExtractorRegistry::extractAll(*content, row.templateID);
        // Looked up by templateID, not id: a document from legal-contract uses the markers of
        // legal-contract-de.
        const auto* markers = MarkerExtractorRegistry::markers(row.templateID);
        QVERIFY(markers);
        // Every marker word of the template is used.
        QCOMPARE(groups.size(), markers->size());

        // A template with no workflow gives null and is done after the marker check.
        if (const TemplateWorkflowExtractor* workflow = TemplateWorkflowRegistry::extractor(row.templateID)) {
            const QList<WorkflowItem> items = workflow->extract(*content);
            QVERIFY2(!items.isEmpty(), "the workflow finds nothing in the template");
            // Fixed-row workflows (canvas blocks, concept sections): every row filled.
            for (const WorkflowItem& item : items)
                QVERIFY2(item.status() != WorkflowItemStatus::error, qPrintable(item.label()));
        }
    }

    void workflowTemplatesAreCovered()
    {
        // Each template that has a workflow ships in both languages.
        for (const QString& templateID : TemplateWorkflowRegistry::extractors().keys()) {
            // A workflow key doubles as the id of the English row, and the German row's id adds
            // -de to it.
            QVERIFY(BundleTemplateCatalog::byID(templateID));
            QVERIFY(BundleTemplateCatalog::byID(templateID + QStringLiteral("-de")));
        }
    }

    void lookupOrder()
    {
        const QString main = m_main.path();
        const QString package = m_package.path();
        BundleTemplateCatalog::setSearchRoots({main, package});

        // Main bundle wins over the package bundle.
        put(main + QStringLiteral("/Templates/both.md"), "main");
        put(package + QStringLiteral("/Templates/both.md"), "package");
        QCOMPARE(BundleTemplateCatalog::load(fixtureRow(QStringLiteral("both"))), QStringLiteral("main"));

        // Found at a root when not under "Templates".
        put(package + QStringLiteral("/rootonly.md"), "at the root");
        QCOMPARE(BundleTemplateCatalog::load(fixtureRow(QStringLiteral("rootonly"))), QStringLiteral("at the root"));

        // Not valid UTF-8 under "Templates": the same name at the root is read instead.
        put(main + QStringLiteral("/Templates/broken.md"), QByteArray("caf\xC3", 4));
        // The file under Templates ends in 0xC3, which opens a two-byte UTF-8 sequence, and
        // nothing follows it, so decoding fails and the search goes on.
        put(main + QStringLiteral("/broken.md"), "fine");
        QCOMPARE(BundleTemplateCatalog::load(fixtureRow(QStringLiteral("broken"))), QStringLiteral("fine"));

        // A folder of the name, or a link out of the folder, is no template file.
        QDir().mkpath(main + QStringLiteral("/Templates/folder.md"));
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), main + QStringLiteral("/Templates/linked.md")));
        // No root holds another file of either name, so the lookup ends empty instead of falling
        // back as it did for broken.md.
        QCOMPARE(BundleTemplateCatalog::load(fixtureRow(QStringLiteral("folder"))), std::nullopt);
        QCOMPARE(BundleTemplateCatalog::load(fixtureRow(QStringLiteral("linked"))), std::nullopt);

        QCOMPARE(BundleTemplateCatalog::load(fixtureRow(QStringLiteral("missing"))), std::nullopt);
        // The absence is passed on, so a caller can tell a missing file from an empty document.
        QCOMPARE(BundleTemplateCatalog::makeDocumentContent(fixtureRow(QStringLiteral("missing"))), std::nullopt);
    }

    void frontMatter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // "<absent>" for no entry

        QTest::newRow("mixed-case key") << "---\nTiTle: A\n---"
                                        << "title"
                                        << "A";
        // The line is split at its first colon and the value trimmed, so the two later colons stay
        // and the outer blanks go.
        QTest::newRow("colons stay in the value") << "---\nsource:  https://x.example/a:b \n---"
                                                  << "source"
                                                  << "https://x.example/a:b";
        QTest::newRow("quotes kept") << "---\ntitle: \"Q\"\n---"
                                     << "title"
                                     << "\"Q\"";
        QTest::newRow("empty value ignored") << "---\ntitle:   \n---"
                                             << "title"
                                             << "<absent>";
        QTest::newRow("empty key ignored") << "---\n: v\n---"
                                           << ""
                                           << "<absent>";
        QTest::newRow("no colon ignored") << "---\ntitle A\n---"
                                          << "title a"
                                          << "<absent>";
        QTest::newRow("later key replaces") << "---\ntitle: A\nTITLE: B\n---"
                                            << "title"
                                            << "B";
        QTest::newRow("blank first line: none") << "\n---\ntitle: A\n---"
                                                << "title"
                                                << "<absent>";
        QTest::newRow("after the closing fence") << "---\na: 1\n---\ntitle: A"
                                                 << "title"
                                                 << "<absent>";
        QTest::newRow("crlf") << "---\r\ntitle: A\r\n---\r\nbody"
                              << "title"
                              << "A";
        QString longBlock = QStringLiteral("---\n");
        // Line k1 is the first after the opening fence, so k40 is the fortieth and the last one
        // read. The closing fence comes after k44, beyond that limit, and the keys before the
        // limit still count.
        for (int i = 1; i <= 44; ++i)
            longBlock += QStringLiteral("k%1: v%1\n").arg(i);
        longBlock += QStringLiteral("---\n");
        QTest::newRow("line 40 read") << longBlock << "k40"
                                      << "v40";
        QTest::newRow("line 41 never looked at") << longBlock << "k41"
                                                 << "<absent>";
    }
    void frontMatter()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto fm = BundleTemplateCatalog::parseFrontMatter(text);
        // value() gives an empty string for an absent key as well, so absence is checked with
        // contains().
        if (value == u"<absent>")
            QVERIFY(!fm.contains(key));
        else
            QCOMPARE(fm.value(key), value);
    }

    void documentContent_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");

        QTest::newRow("type line of the front matter dropped")
            << QByteArray("---\ntype: template\ntitle: T\n---\n# Body") << "---\ntitle: T\n---\n# Body";
        // The key is trimmed and compared without regard to case before the line is dropped.
        QTest::newRow("key case and blanks")
            << QByteArray("---\n  TYPE : template\ntitle: T\n---\nx") << "---\ntitle: T\n---\nx";
        // The whole key has to match: here the keys are types, - type and subtype.
        QTest::newRow("similar keys kept") << QByteArray("---\ntypes: a\n- type: b\nsubtype: c\n---\n")
                                           << "---\ntypes: a\n- type: b\nsubtype: c\n---\n";
        // The body is the user's text: a "Type:" line there stays.
        QTest::newRow("body type line kept")
            << QByteArray("---\ntype: template\n---\nType: Roadster\ntype") << "---\n---\nType: Roadster\ntype";
        QTest::newRow("no front matter: nothing dropped") << QByteArray("type: a\nb") << "type: a\nb";
        // A CR LF pair is one line break: no empty line appears between lines.
        QTest::newRow("crlf") << QByteArray("---\r\ntype: template\r\ntitle: T\r\n---\r\nA\r\nB\r\n")
                              << "---\ntitle: T\n---\nA\nB\n";
        // A lone CR becomes LF, while the two LFs in a row keep their empty line.
        QTest::newRow("lone cr and lf") << QByteArray("A\rB\n\nC") << "A\nB\n\nC";
    }
    void documentContent()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // Set again for each row, since cleanup() has emptied the list.
        BundleTemplateCatalog::setSearchRoots({m_main.path()});
        // Every row overwrites the same file, so the catalogue must read it afresh and not keep an
        // earlier row's text.
        put(m_main.path() + QStringLiteral("/Templates/content.md"), file);
        QCOMPARE(BundleTemplateCatalog::makeDocumentContent(fixtureRow(QStringLiteral("content"))), expected);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(BundleTemplateCatalogTest)
} // namespace tst_bundletemplatecatalog
#include "tst_bundletemplatecatalog.moc"
