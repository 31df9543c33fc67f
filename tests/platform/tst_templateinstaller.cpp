/*
 * Drives the template installer against a scripted local HTTP server and checks the files it
 * leaves on disk. Fixture joins the server, a catalog and an installer with a temporary home; a
 * test scripts its replies first and then calls install(), which waits for the result. The
 * end-to-end cases follow one path: a POST acknowledgement, a GET of the definition, a file in the
 * storage folder and a scan that lists it. The cases for naming, acknowledgement decoding, bulk
 * writing and scanning call static functions and need no server. Scans are published by signal, so
 * tests that read the installer's list wait for that signal first.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/templatecatalog.h"
#include "platform/templateinstaller.h"
#include "platform/tessaramindservice.h"
#include "platformtestkit.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"

namespace tst_templateinstaller {

using namespace Qt::StringLiterals;

namespace {
// Used with value_or when an error carries no platform error, so that the comparison fails with a
// readable value instead of reading an empty optional.
const TessaramindError kNone = TessaramindError::unknown(u"(not a platform error)"_s);

// A file that cannot be opened yields a marker text, so a missing file never compares equal to an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The time can only be set on an open file. ReadWrite is used because WriteOnly alone would
// truncate the file.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Hidden and system entries are included so that a leftover temporary file or a dangling link
// would show up. Sorting by name lets callers compare against a fixed list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

// Installing platform templates as files in the storage folder, and the scan that lists
// them.
class TestTemplateInstaller : public QObject {
    Q_OBJECT

    struct Fixture : PlatformServerKit {
        // Declared before the installer that is built from it: members are destroyed in reverse
        // order, so the installer goes first.
        std::unique_ptr<TemplateCatalog> catalog;
        std::unique_ptr<TemplateInstaller> installer;
        QTemporaryDir home;
        // Only a path at first. Neither the folder nor its parent is created here, so a test can
        // tell from its existence how far an install got. A test may point it elsewhere before it
        // calls install().
        QString storage;
        Fixture()
        {
            catalog = std::make_unique<TemplateCatalog>(*service);
            installer = std::make_unique<TemplateInstaller>(*service, *catalog);
            storage = home.path() + u"/Templates/Plattform"_s;
        }
        // Scripts the install acknowledgement and the definition of one template.
        void script(const QByteArray& id, const QByteArray& definition, int installStatus = 201,
                    const QByteArray& ack = R"({"data":{"install_id":"i1","installed":true}})")
        {
            // The id goes into the path as given, so callers pass it already percent-encoded:
            // template t/1 is scripted as t%2F1.
            server.setReply("POST", "/scrivlet/v1/templates/" + id + "/install",
                            LocalHttpServer::Reply::json(installStatus, ack));
            // The definition is scripted with 200 even when the acknowledgement is a failure. A
            // GET that should not happen would then succeed and leave both a request and a file
            // behind.
            server.setReply("GET", "/scrivlet/v1/templates/" + id, LocalHttpServer::Reply::json(200, definition));
        }
        PlatformResult<InstalledTemplateArtifact> install(const QString& id)
        {
            auto future = installer->installTemplate(id, storage);
            // On a timeout the process ends here, because result() on an unfinished future would
            // block without limit.
            if (!waitFor(future))
                qFatal("install did not finish");
            return future.result();
        }
    };

private slots:
    void initTestCase() { TestEnvironment::isolate(); }
    // The client's own failure texts are read in English.
    void init() { L10n::setOverrideLanguage(AppLanguage::en); }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        // The slash, the space and the exclamation mark each become one underscore. The marker
        // brings its own, which makes two before TMPLT.
        QTest::newRow("slash and mark") << u"Über/Plan 2024!"_s << u"Über_Plan_2024__TMPLT.md"_s;
        // A marker that is already there is recognised in any case and kept as typed, so only the
        // extension is added.
        QTest::newRow("already marked") << u"notes_tmplt"_s << u"notes_tmplt.md"_s;
        // The title is trimmed first; when nothing remains, the base name falls back to
        // "template".
        QTest::newRow("only spaces") << u"   "_s << u"template_TMPLT.md"_s;
        QTest::newRow("empty") << QString() << u"template_TMPLT.md"_s;
        // Each dot and slash is replaced singly: the six characters of "../../" give six
        // underscores, and no path separator survives.
        QTest::newRow("parent path") << u"../../etc/passwd"_s << u"______etc_passwd_TMPLT.md"_s;
        // Two dots give two underscores and the marker adds the third, so the name can no longer
        // mean the parent folder.
        QTest::newRow("dot name") << u".."_s << u"___TMPLT.md"_s;
        QTest::newRow("hidden") << u".profile"_s << u"_profile_TMPLT.md"_s;
        // The outer spaces are trimmed away, while the tab and line break inside become
        // underscores.
        QTest::newRow("line breaks and tabs") << u" a\tb\nc "_s << u"a_b_c_TMPLT.md"_s;
        QTest::newRow("backslash and NUL") << u"a\\b"_s + QChar(0) + u"c"_s << u"a_b_c_TMPLT.md"_s;
        QTest::newRow("letters of other scripts") << u"Рецепт café 東京 ٣"_s << u"Рецепт_café_東京_٣_TMPLT.md"_s;
        // The emoji takes two UTF-16 units but gives a single underscore, so replacement goes by
        // character. The three underscores come from the space, the emoji and the marker.
        QTest::newRow("emoji") << u"Plan 🚀"_s << u"Plan___TMPLT.md"_s;
        // The name is not normalised: the decomposed and the precomposed é both stay as they were
        // typed.
        QTest::newRow("combining mark") << u"e\u0301t\u00e9"_s << u"e\u0301t\u00e9_TMPLT.md"_s;
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        // The two steps are checked as a pair: the first turns the title into a base name, the
        // second adds the marker, if it is lacking, and the extension.
        QCOMPARE(TemplateInstaller::installedFileName(TemplateInstaller::sanitizeTemplateFileName(title)), fileName);
    }

    // A long title still gives one name the file system takes, cut between characters.
    void longTitlesFitOneName()
    {
        // The units take one, two, three and four bytes in UTF-8, so 400 copies make 400 to 1600
        // bytes. The last one also needs two UTF-16 units, which a cut could separate.
        for (const QString& unit : {u"a"_s, u"ü"_s, u"東"_s, u"𝔸"_s}) {
            const QString name =
                TemplateInstaller::installedFileName(TemplateInstaller::sanitizeTemplateFileName(unit.repeated(400)));
            // Measured in UTF-8 bytes, not characters, because common file systems limit a name to
            // 255 bytes. The result may take 250 at most, marker and extension included.
            QVERIFY(name.toUtf8().size() <= 255 - 5);
            QVERIFY(name.endsWith(u"_TMPLT.md"_s));
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no split surrogate pair
            QTemporaryDir folder;
            QVERIFY(TestFiles::writeFile(folder.path() + u'/' + name, "x"));
        }
    }

    void installWritesTheDefinition()
    {
        Fixture f;
        f.script(
            "t%2F1",
            "{\"data\":{\"template_id\":\"t/1\",\"title\":\"Über/Plan 2024!\",\"content\":\"# Plan\\n\\nBody \\n\"}}");
        const Timestamp before = Timestamp::now();
        // Connected before the install starts, so that a scan published while the install is still
        // being awaited is counted too.
        QSignalSpy scanned(f.installer.get(), &TemplateInstaller::installedTemplatesChanged);
        const auto installed = f.install(u"t/1"_s);
        QVERIFY2(installed, qPrintable(installed ? QString() : installed.error().message()));

        const QString path = f.storage + u"/Über_Plan_2024__TMPLT.md"_s;
        QCOMPARE(installed->fileURL, QUrl::fromLocalFile(path));
        // The space and line break at the end of the content survive, so the text is tested for
        // blankness but not written trimmed.
        QCOMPARE(readAll(path), QByteArray("# Plan\n\nBody \n"));
        QCOMPARE(installed->id, u"t/1"_s);
        QCOMPARE(installed->templateID, u"t/1"_s);
        QCOMPARE(installed->title, u"Über/Plan 2024!"_s);
        // The time is taken during the install, so it must lie between the moment noted beforehand
        // and now.
        QVERIFY(installed->installedAt >= before && installed->installedAt <= Timestamp::now());
        // Nothing else is left in the folder: the write went through a temporary file.
        QCOMPARE(entries(f.storage), QStringList{u"Über_Plan_2024__TMPLT.md"_s});

        const auto requests = f.server.requests();
        // Exactly two requests, in this order: the install is acknowledged before the definition
        // is fetched. The size check also protects the at() calls, since a failed QCOMPARE leaves
        // the function.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        // The slash of the id is sent encoded, so that it stays inside one path segment.
        QCOMPARE(requests.at(0).path, QByteArray("/scrivlet/v1/templates/t%2F1/install"));
        QCOMPARE(requests.at(0).body, QByteArray(R"({"source":"catalog"})"));
        QCOMPARE(requests.at(1).path, QByteArray("/scrivlet/v1/templates/t%2F1"));

        // The scan that follows lists the file by its path and name.
        QVERIFY(scanned.count() > 0 || scanned.wait(5000));
        const auto listed = f.installer->installedTemplates();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().id, path);
        QCOMPARE(listed.first().templateID, u"Über_Plan_2024__TMPLT"_s);
        QCOMPARE(listed.first().title, u"Über_Plan_2024_"_s);
        QCOMPARE(listed.first().fileURL, installed->fileURL);
        // For a scanned file the install time is its modification time, not the moment install()
        // reported.
        QCOMPARE(listed.first().installedAt, Timestamp::fromDateTime(QFileInfo(path).lastModified().toUTC()));
    }

    void contentChoices_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QByteArray>("written"); // empty: "Template content is empty."
        // With both keys present, preview_markdown wins over content.
        QTest::newRow("preview markdown first")
            << QByteArray(R"({"title":"A","preview_markdown":"P","content":"C"})") << QByteArray("P");
        QTest::newRow("markdown key") << QByteArray(R"({"title":"A","markdown":"M"})") << QByteArray("M");
        // With no markdown key at all, a text is built from the title as a heading, a blank line
        // and the summary.
        QTest::newRow("no markdown: generated preview")
            << QByteArray(R"({"title":"A","summary":"S"})") << QByteArray("# A\n\nS");
        QTest::newRow("only white space") << QByteArray(R"({"title":"A","preview_markdown":"  \n"})") << QByteArray();
        // A content key that is present but empty is an error. It does not fall back to the
        // generated preview, although the title would be enough for a heading.
        QTest::newRow("empty content") << QByteArray(R"({"title":"A","content":""})") << QByteArray();
    }
    void contentChoices()
    {
        QFETCH(QByteArray, definition);
        QFETCH(QByteArray, written);
        Fixture f;
        f.script("a", definition);
        const auto installed = f.install(u"a"_s);
        // An empty expected text selects the failure branch, which returns early because there is
        // no file to read.
        if (written.isEmpty()) {
            QCOMPARE(installed.error().platformError().value_or(kNone),
                     TessaramindError::unknown(u"Template content is empty."_s));
            QVERIFY(QFileInfo(f.storage).isDir()); // the folder stays
            QVERIFY(entries(f.storage).isEmpty());
            return;
        }
        QVERIFY(installed);
        QCOMPARE(readAll(f.storage + u"/A_TMPLT.md"_s), written);
    }

    // The same template again replaces its file; another template of the same name, or a
    // file the user changed, is never replaced.
    void neverOverwritesAnotherTemplate()
    {
        Fixture f;
        f.script("one", R"({"title":"Weekly","content":"first"})");
        f.script("two", R"({"title":"Weekly","content":"second"})");
        const QString first = f.storage + u"/Weekly_TMPLT.md"_s;
        QCOMPARE(f.install(u"one"_s)->fileURL.toLocalFile(), first);
        // A repeated install with unchanged content gets the same path back, so no numbered copy
        // appears.
        QCOMPARE(f.install(u"one"_s)->fileURL.toLocalFile(), first);
        QCOMPARE(entries(f.storage), QStringList{u"Weekly_TMPLT.md"_s});

        const auto second = f.install(u"two"_s);
        // The number goes between the marker and the extension and starts at 2 for the first
        // clash.
        QCOMPARE(second->fileURL.toLocalFile(), f.storage + u"/Weekly_TMPLT_2.md"_s);
        QCOMPARE(readAll(first), QByteArray("first"));
        QCOMPARE(readAll(second->fileURL.toLocalFile()), QByteArray("second"));

        // A user's edit of the first file is kept as well.
        QVERIFY(TestFiles::writeFile(first, "first, edited"));
        // The first name now holds the user's text and the second name the other template, so this
        // install moves on to number 3.
        QCOMPARE(f.install(u"one"_s)->fileURL.toLocalFile(), f.storage + u"/Weekly_TMPLT_3.md"_s);
        QCOMPARE(readAll(first), QByteArray("first, edited"));
        QCOMPARE(entries(f.storage),
                 (QStringList{u"Weekly_TMPLT.md"_s, u"Weekly_TMPLT_2.md"_s, u"Weekly_TMPLT_3.md"_s}));
    }

    // A symbolic link or folder of the file's name is never followed or replaced.
    void linksAndFoldersKeepTheirName()
    {
        Fixture f;
        QTemporaryDir outside;
        const QString victim = outside.path() + u"/victim.md"_s;
        QVERIFY(TestFiles::writeFile(victim, "keep"));
        // The folder occupies the first candidate name and the link below the second, which leaves
        // number 3 for the install.
        QVERIFY(QDir().mkpath(f.storage + u"/Note_TMPLT.md"_s));
        QVERIFY(QFile::link(victim, f.storage + u"/Note_TMPLT_2.md"_s));
        // The content equals the text behind the link. An installer that compared through the link
        // would take it for its own earlier file and return that path.
        f.script("n", R"({"title":"Note","content":"keep"})");
        const auto installed = f.install(u"n"_s);
        QVERIFY(installed);
        QCOMPARE(installed->fileURL.toLocalFile(), f.storage + u"/Note_TMPLT_3.md"_s);
        QCOMPARE(readAll(victim), QByteArray("keep"));
        QVERIFY(QFileInfo(f.storage + u"/Note_TMPLT_2.md"_s).isSymLink());
    }

    void storageThroughALink()
    {
        // Links are refused as the file itself, but the storage folder may be one: the file
        // arrives in the folder the link points to.
        Fixture f;
        QTemporaryDir real;
        const QString linked = f.home.path() + u"/linked storage"_s;
        QVERIFY(QFile::link(real.path(), linked));
        f.storage = linked;
        f.script("a", R"({"title":"Linked","content":"L"})");
        QVERIFY(f.install(u"a"_s));
        QCOMPARE(readAll(real.path() + u"/Linked_TMPLT.md"_s), QByteArray("L"));
    }

    void installFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("ack");
        QTest::addColumn<TessaramindError>("error");
        // Shared by the rows in which the status is accepted but the body is not a usable
        // acknowledgement.
        const auto undecodable = TessaramindError::unknown(u"Template install response could not be decoded."_s);
        QTest::newRow("201 empty body") << 201 << QByteArray() << undecodable;
        // A string where a boolean belongs fails the whole decoding instead of counting as absent.
        QTest::newRow("200 wrong type") << 200 << QByteArray(R"({"installed":"yes"})") << undecodable;
        // The version is a string here; the same field as a number is accepted in the enveloped
        // acknowledgement below.
        QTest::newRow("200 bad reference") << 200 << QByteArray(R"({"template":{"version":"2"}})") << undecodable;
        QTest::newRow("404") << 404 << QByteArray() << TessaramindError::documentNotFound();
        QTest::newRow("403 body not read")
            << 403 << QByteArray(R"({"message":"no"})") << TessaramindError::featureNotAvailable();
        QTest::newRow("500") << 500 << QByteArray() << TessaramindError::serverError();
        // HTTP counts 204 as success, yet here it is reported as a server error and not as an
        // undecodable body.
        QTest::newRow("204") << 204 << QByteArray() << TessaramindError::serverError();
    }
    void installFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, ack);
        QFETCH(TessaramindError, error);
        Fixture f;
        f.script("a", R"({"title":"A","content":"C"})", status, ack);
        QCOMPARE(f.install(u"a"_s).error().platformError().value_or(kNone), error);
        // Nothing is fetched or written after a failed acknowledgement.
        QVERIFY(f.server.requests("GET", "/scrivlet/v1/templates/a").isEmpty());
        // The storage folder does not exist either, so an install must not create it before the
        // acknowledgement has been accepted.
        QVERIFY(!QFileInfo::exists(f.storage));
    }

    void acknowledgements_data()
    {
        QTest::addColumn<QByteArray>("ack");
        // The keys mix camel case and snake case, and the object comes without a data envelope.
        QTest::newRow("bare") << QByteArray(R"({"installId":"i","runtime_enabled":false})");
        QTest::newRow("enveloped") << QByteArray(
            R"({"data":{"template":{"id":"a","slug":"s","title":"t","version":2}}})");
        QTest::newRow("empty object") << QByteArray("{}");
        // A null envelope or field is tolerated, unlike a field of the wrong type.
        QTest::newRow("nulls") << QByteArray(R"({"data":null,"installed":null})");
    }
    void acknowledgements()
    {
        QFETCH(QByteArray, ack);
        // Only the success of the decoding is checked. No field is required, as the empty object
        // shows.
        QVERIFY(TemplateInstaller::decodeTemplateInstallAck(ack));
    }

    void definitionFailurePassesThrough()
    {
        Fixture f;
        f.server.setReply("POST", "/scrivlet/v1/templates/a/install", LocalHttpServer::Reply::json(200, "{}"));
        f.server.setReply("GET", "/scrivlet/v1/templates/a", LocalHttpServer::Reply::make(404));
        QCOMPARE(f.install(u"a"_s).error().platformError().value_or(kNone), TessaramindError::documentNotFound());
        // The acknowledgement was accepted but the definition was not found, so the folder is
        // still missing. It is created only after the definition has arrived, though before its
        // content is checked for blankness.
        QVERIFY(!QFileInfo::exists(f.storage));
    }

    // Real notes as template texts: every one is written byte for byte under its own
    // name, whatever its title; a byte-order mark and CR LF line ends stay.
    void realNotesAreWrittenUnchanged()
    {
        QTemporaryDir storage;
        // Looked up relative to the source tree first, then at a fixed path. Without any notes the
        // test is skipped, not failed.
        QDir corpus(QStringLiteral(QUILLMERE_SOURCE_DIR "/../shared/corpora/dendron-vault"));
        if (!corpus.exists())
            corpus.setPath(u"/work/shared/corpora/dendron-vault"_s);
        QStringList notes = corpus.entryList({u"*.md"_s}, QDir::Files, QDir::Name);
        if (notes.isEmpty())
            QSKIP("no corpus of notes on this machine");
        QList<QPair<QString, QByteArray>> samples;
        // The list is sorted and cut to 300, so repeated runs take the same notes and the time
        // stays bounded. completeBaseName() drops only the last suffix, so dots inside a note's
        // name remain in its title.
        for (const QString& name : notes.mid(0, 300))
            samples.append({QFileInfo(name).completeBaseName(), readAll(corpus.filePath(name))});
        samples.append({u"BOM und CRLF"_s, QByteArray("\xEF\xBB\xBF# Titel\r\n\r\nZeile\r\n")});
        // This title and the next become the same base name but carry different texts, so they
        // need two separate files.
        samples.append({u"community.events"_s, QByteArray("same sanitised name, other text")});
        samples.append({u"community_events"_s, QByteArray("and a third")});
        QSet<QString> written;
        for (const auto& [title, bytes] : samples) {
            // Blank notes are left out because a template with blank content is refused.
            if (QString::fromUtf8(bytes).trimmed().isEmpty())
                continue;
            // QString::fromUtf8() drops a leading byte-order mark, so the mark is put back by hand
            // when the content is set; otherwise the bytes compared below would differ.
            TemplateInstallPayload payload;
            payload.title = title;
            // The title is passed on without being sanitised first.
            payload.fileName = title;
            // As a reply's JSON text carries it: a byte-order mark is a character of the text.
            payload.content =
                (bytes.startsWith("\xEF\xBB\xBF") ? QString(QChar(0xFEFF)) : QString()) + QString::fromUtf8(bytes);
            const auto path = TemplateInstaller::writeInstalledTemplate(payload, u"id"_s, storage.path());
            QVERIFY2(path, qPrintable(title));
            // The file must lie directly in the storage folder, whatever characters its title has.
            QCOMPARE(QFileInfo(*path).absolutePath(), QFileInfo(storage.path()).absoluteFilePath());
            // A path returned twice would mean that one note had replaced another.
            QVERIFY2(!written.contains(*path), qPrintable(*path));
            written.insert(*path);
            QCOMPARE(readAll(*path), bytes);
        }
        // The scan must find as many files as were written. That includes numbered names such as
        // the one the colliding titles lead to, so the marker need not stand right before the
        // extension.
        QCOMPARE(TemplateInstaller::scanInstalledTemplates(storage.path()).size(), written.size());
    }

    void scanListsInstalledTemplatesNewestFirst()
    {
        QTemporaryDir folder;
        // Three days back, so that the offsets of a few hours below all stay in the past.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-3);
        // Only a, B and Ümlaut qualify. The others lack the marker, are hidden or have another
        // extension, and they carry the newest times, so a wrong match would show at the head of
        // the list.
        const QList<QPair<QString, int>> files{{u"a_TMPLT.md"_s, 1},      {u"B_tmplt.MD"_s, 3},
                                               {u"readme.md"_s, 4},       {u".hidden_TMPLT.md"_s, 5},
                                               {u"x_TMPLT.txt"_s, 6},     {u"Ümlaut_TMPLT_TMPLT.md"_s, 2},
                                               {u"old_TMPLT.md.bak"_s, 7}};
        for (const auto& [name, day] : files) {
            QVERIFY(TestFiles::writeFile(folder.path() + u'/' + name, "x"));
            // The number counts hours, not days. Times are set explicitly because files written in
            // quick succession could share one.
            QVERIFY(setModified(folder.path() + u'/' + name, base.addSecs(day * 3600)));
        }
        QVERIFY(QDir().mkpath(folder.path() + u"/folder_TMPLT.md"_s));
        // Lies one level down, so it shows that the scan does not descend. It also makes the sub
        // folder that the path below passes through.
        QVERIFY(TestFiles::writeFile(folder.path() + u"/sub/deep_TMPLT.md"_s, "x"));

        const auto listed = TemplateInstaller::scanInstalledTemplates(folder.path() + u"/sub/.."_s);
        QStringList names;
        for (const auto& artifact : listed)
            names << artifact.templateID + u':' + artifact.title;
        // Newest first: hours 3, 2 and 1. The title loses a repeated marker entirely, but only in
        // upper case, so B_tmplt stays whole although the file is recognised.
        QCOMPARE(names, (QStringList{u"B_tmplt:B_tmplt"_s, u"Ümlaut_TMPLT_TMPLT:Ümlaut"_s, u"a_TMPLT:a"_s}));
        // The scan was given a path with "/sub/.." in it, yet the id is the cleaned path, so one
        // file keeps one id however its folder is written.
        QCOMPARE(listed.first().id, folder.path() + u"/B_tmplt.MD"_s);
        QCOMPARE(listed.first().installedAt, Timestamp::fromDateTime(base.addSecs(3 * 3600)));

        QVERIFY(TemplateInstaller::scanInstalledTemplates(folder.path() + u"/missing"_s).isEmpty());
    }

    // Only regular files inside the folder are installed templates: a link named like
    // one (to a system file, or to another template) is not listed.
    void scanListsRegularFilesOnly()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QVERIFY(TestFiles::writeFile(folder.path() + u"/real_TMPLT.md"_s, "x"));
        QVERIFY(TestFiles::writeFile(elsewhere.path() + u"/outside.md"_s, "secret"));
        QVERIFY(QFile::link(elsewhere.path() + u"/outside.md"_s, folder.path() + u"/outside_TMPLT.md"_s));
        QVERIFY(QFile::link(u"/etc/passwd"_s, folder.path() + u"/system_TMPLT.md"_s));
        // This link points to a template in the same folder; following it would list that template
        // twice.
        QVERIFY(QFile::link(folder.path() + u"/real_TMPLT.md"_s, folder.path() + u"/again_TMPLT.md"_s));

        const auto listed = TemplateInstaller::scanInstalledTemplates(folder.path());
        QStringList names;
        for (const auto& artifact : listed)
            names << artifact.templateID;
        QCOMPARE(names, QStringList{u"real_TMPLT"_s});
    }

    void refreshPublishesTheScan()
    {
        Fixture f;
        QVERIFY(TestFiles::writeFile(f.storage + u"/a_TMPLT.md"_s, "x"));
        QSignalSpy changed(f.installer.get(), &TemplateInstaller::installedTemplatesChanged);
        f.installer->refreshInstalledTemplates(f.storage);
        // wait() notices only signals emitted after it has begun, so this relies on the refresh
        // publishing later, through the event loop, and not inside the call.
        QVERIFY(changed.wait(5000));
        QCOMPARE(f.installer->installedTemplates().size(), 1);
        // A folder that cannot be listed empties the list.
        f.installer->refreshInstalledTemplates(f.storage + u"/missing"_s);
        QVERIFY(changed.wait(5000));
        QVERIFY(f.installer->installedTemplates().isEmpty());
        // An installer that is gone receives nothing.
        f.installer->refreshInstalledTemplates(f.storage);
        // The installer is destroyed right after a refresh has been started. Nothing is compared
        // afterwards; the test passes if the pending work ends without reaching the destroyed
        // object.
        f.installer.reset();
        TestFiles::drain();
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestTemplateInstaller)
} // namespace tst_templateinstaller
#include "tst_templateinstaller.moc"
