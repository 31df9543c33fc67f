/*
 * Exercises a skill store and its template renderer through a small helper that owns a temporary
 * folder tree and the runner working inside it. The cases build manifests, install them or plant
 * files next to the store's own, and then compare what the runner answers with what lies in the
 * folder and with what a freshly built runner reads back. Rebuilding the runner separates data
 * kept on disk from data kept in memory, so files meant for a loading case have to be in place
 * before the restart. Rendering is checked directly, on plain text and values, and through whole
 * runs that add inputs, defaults and context.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "automation/skills/skillactions.h"
#include "automation/skills/skillrunner.h"
#include "logcapture.h"
#include "testfiles.h"
#include "testregistry.h"

#include <sys/stat.h>

namespace tst_skillrunner {

using namespace Qt::StringLiterals;

namespace {

// The base that the cases alter. It already carries a prompt template with one placeholder, so a
// case about a skill without a template has to reset that field first. The version 7 set here
// comes back as the text "7" in the metadata of a run.
SkillManifest manifest(const QString& id, const QString& title = u"Skill"_s)
{
    SkillManifest m;
    m.formatVersion = u"1.0"_s;
    m.skill = SkillInfo{id, id + u"-slug"_s, title, std::nullopt, std::nullopt, 7};
    m.manifest.type = SkillType::prompt;
    m.manifest.promptTemplate = u"Hello {{name}}"_s;
    return m;
}

// A store in a folder of its own, inside a parent folder that stands for the rest of
// the user's files.
struct Store {
    // Declaration order matters: folder is built from root's path and runner from folder, and
    // members are initialised from top to bottom. On destruction the runner goes first and the
    // temporary tree is deleted last.
    QTemporaryDir root;
    QString folder = root.path() + u"/data/Quillmere/Skills"_s;
    std::unique_ptr<SkillRunner> runner = std::make_unique<SkillRunner>(folder);

    // Gives a path two levels above the store's folder, still inside the temporary tree, so a file
    // that a path-like id might reach can be watched without touching real data.
    QString outside(const QString& name) const { return root.path() + u"/data/"_s + name; }
    // The new runner knows nothing but the files in the folder, so whatever it answers afterwards
    // was read from disk. It is constructed before the old one is destroyed.
    void restart() { runner = std::make_unique<SkillRunner>(folder); }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would make the
    // exact comparisons fail. Subfolders are not listed.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

// The local skill store and the local run: files written and removed only inside the
// store's folder, and templates rendered in one pass.
class TestSkillRunner : public QObject {
    Q_OBJECT

private slots:
    void installWritesOneFileAndUninstallRemovesIt()
    {
        Store s;
        // The folder has to exist as soon as the runner is constructed, before the first install.
        // Other cases write files straight into it and rely on this.
        QVERIFY(QDir(s.folder).exists());
        QVERIFY(s.runner->installSkill(manifest(u"s1"_s)));
        QCOMPARE(s.files(), QStringList{u"s1.json"_s});
        const QDateTime first = s.runner->getSkill(u"s1"_s)->installedAt;
        // Waits for more than a whole second, so the second install time is strictly later even if
        // times are kept only to the second.
        QTest::qWait(1100);
        QVERIFY(s.runner->installSkill(manifest(u"s1"_s, u"Renamed"_s)));
        // Installing the same id again replaces the record: still one file and one entry, now with
        // the new title and a later time.
        QCOMPARE(s.files(), QStringList{u"s1.json"_s});
        QCOMPARE(s.runner->installedSkills().size(), 1);
        QVERIFY(s.runner->getSkill(u"s1"_s)->installedAt > first);

        s.restart();
        QCOMPARE(s.runner->getSkill(u"s1"_s)->title, u"Renamed"_s);
        // Compares the whole manifest after a round trip through the file, so a field lost in
        // writing or reading shows up here and not only a wrong title.
        QCOMPARE(s.runner->getSkill(u"s1"_s)->manifest, manifest(u"s1"_s, u"Renamed"_s));

        s.runner->uninstallSkill(u"s1"_s);
        QVERIFY(s.files().isEmpty());
        QVERIFY(!s.runner->getSkill(u"s1"_s));
        s.runner->uninstallSkill(u"never-installed"_s); // never fails
    }

    void idsThatAreNoPlainFileNameAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent folder") << u"../victim"_s;
        // From data/Quillmere/Skills two levels up is data, which is where outside() puts the
        // victim. Joined to the store's folder, this id plus ".json" would name exactly that file.
        QTest::newRow("two levels up") << u"../../victim"_s;
        QTest::newRow("subfolder") << u"a/b"_s;
        QTest::newRow("absolute path") << u"/tmp/victim"_s;
        QTest::newRow("dot-dot") << u".."_s;
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("dot-dot inside") << u"a..b"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("backslash") << u"a\\b"_s;
        QTest::newRow("space") << u"a b"_s;
        QTest::newRow("line break") << u"a\nb"_s;
        // One character past the longest accepted id. With ".json" added, 250 characters make a
        // file name of 255, the usual limit on Linux file systems, and 251 would make 256.
        QTest::newRow("too long") << QString(251, u'a');
    }
    void idsThatAreNoPlainFileNameAreRefused()
    {
        QFETCH(QString, id);
        Store s;
        const QString victim = s.outside(u"victim.json"_s);
        QVERIFY(TestFiles::writeFile(victim, "keep me"));

        const auto installed = s.runner->installSkill(manifest(id));
        QVERIFY(!installed);
        // The refusal must carry EINVAL, which tells a bad id apart from a write that failed on
        // disk.
        QCOMPARE(installed.error().code, EINVAL);
        QVERIFY(s.runner->installedSkills().isEmpty());
        QVERIFY(s.files().isEmpty());

        // Uninstalling is tried with the same id, because a removal that built its path without
        // the check could delete a file that install never wrote.
        s.runner->uninstallSkill(id);
        QVERIFY(QFile::exists(victim));
    }

    void plainIdsAreAccepted()
    {
        // The counterpart of the refused ids: letters of both cases, digits, underscore, dot and
        // hyphen pass, and so does the full length of 250. The file name is the id itself plus
        // ".json", with nothing escaped or shortened.
        Store s;
        for (const QString& id :
             {u"a"_s, u"Skill_2.v1-beta"_s, u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, QString(250, u'x')}) {
            QVERIFY2(s.runner->installSkill(manifest(id)), qPrintable(id));
            QVERIFY(QFile::exists(s.folder + u'/' + id + u".json"_s));
        }
    }

    void storedRecordWithAPathIdIsNotTakenIn()
    {
        // A file planted (or left by an older version) whose record names a path: it is
        // not loaded, so uninstalling that id cannot reach the file outside.
        Store s;
        const QString victim = s.outside(u"victim.json"_s);
        QVERIFY(TestFiles::writeFile(victim, "keep me"));
        InstalledSkillArtifact planted =
            InstalledSkillArtifact::fromManifest(manifest(u"../victim"_s), QDateTime::currentDateTimeUtc());
        // The file's own name is plain, so a scan of the folder does find it. What keeps the
        // record out is the id inside it, not the name of the file.
        QVERIFY(TestFiles::writeFile(s.folder + u"/planted.json"_s, planted.encoded()));
        s.restart();
        QVERIFY(!s.runner->getSkill(u"../victim"_s));
        s.runner->uninstallSkill(u"../victim"_s);
        QVERIFY(QFile::exists(victim));
    }

    void manifestOfAnotherSkillIsRefused()
    {
        Store s;
        // The first argument is the id that was asked for and the second is what arrived. If they
        // differ, nothing is stored and the message names the id that came instead.
        const auto refused = s.runner->installDownloadedSkill(u"asked"_s, manifest(u"other"_s));
        QVERIFY(!refused);
        QVERIFY(refused.error().message.contains(u"other"_s));
        QVERIFY(s.files().isEmpty());
        QVERIFY(s.runner->installedSkills().isEmpty());
        QVERIFY(s.runner->installDownloadedSkill(u"asked"_s, manifest(u"asked"_s)));
        QVERIFY(s.runner->getSkill(u"asked"_s));
    }

    void loadingKeysByRecordAndSkipsWhatDoesNotRead()
    {
        Store s;
        // The id in the record and the name of the file differ on purpose. After the restart the
        // key must be "real-id", so code that derives an id from a file name would disagree with
        // the store.
        const QByteArray record =
            InstalledSkillArtifact::fromManifest(manifest(u"real-id"_s), QDateTime::currentDateTimeUtc()).encoded();
        QVERIFY(TestFiles::writeFile(s.folder + u"/file-name.json"_s, record));
        QVERIFY(TestFiles::writeFile(s.folder + u"/broken.json"_s, "{\"id\": 1}"));
        QVERIFY(TestFiles::writeFile(s.folder + u"/other.txt"_s, record));
        QVERIFY(TestFiles::writeFile(s.folder + u"/upper.JSON"_s, record));
        // A pipe is never opened: reading it would wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(s.folder + u"/pipe.json"_s).constData(), 0600), 0);
        // The runner reads the folder when it is built, so the planted files and the pipe have to
        // exist by now.
        s.restart();
        QCOMPARE(s.runner->installedSkills().keys(), QStringList{u"real-id"_s});
    }

    // Skill files that would take all memory or block are passed over, each with a log
    // line, and the others are still taken in.
    void filesPastTheLimitOrNotRegularAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("too large") << "large";
        QTest::newRow("link to a device") << "device";
        QTest::newRow("link to a file that never ends") << "endless";
        QTest::newRow("folder") << "folder";
    }
    void filesPastTheLimitOrNotRegularAreSkipped()
    {
        QFETCH(QString, kind);
        Store s;
        const QString bad = s.folder + u"/bad.json"_s;
        if (kind == u"large") {
            // A valid record padded past the limit.
            QByteArray record =
                InstalledSkillArtifact::fromManifest(manifest(u"bad"_s), QDateTime::currentDateTimeUtc()).encoded();
            // Puts one more member before the closing brace, so the file stays well-formed JSON.
            // The padding alone is maxManifestBytes long, which takes the file past the limit
            // however short the record itself is.
            record.insert(record.lastIndexOf('}'), ",\"padding\":\"" + QByteArray(SkillRunner::maxManifestBytes, 'x') + "\"");
            QVERIFY(TestFiles::writeFile(bad, record));
        } else if (kind == u"device") {
            // A character device reports a size of 0 and yet delivers bytes without end, so
            // looking at the size alone would let it through.
            QVERIFY(QFile::link(u"/dev/zero"_s, bad));
        } else if (kind == u"endless") {
            // Files under /proc report a size of 0 as well, but they count as regular files, so
            // neither the size nor the file type gives this one away. Only a bound on the bytes
            // actually read stops it. Where the file cannot be read the row is skipped, not
            // failed.
            if (!QFileInfo(u"/proc/self/pagemap"_s).isReadable())
                QSKIP("/proc/self/pagemap is not there to read");
            QVERIFY(QFile::link(u"/proc/self/pagemap"_s, bad));
        } else {
            QVERIFY(QDir().mkpath(bad));
        }
        QVERIFY(TestFiles::writeFile(
            s.folder + u"/good.json"_s,
            InstalledSkillArtifact::fromManifest(manifest(u"good"_s), QDateTime::currentDateTimeUtc()).encoded()));
        // Must exist before the restart, because the lines to be checked are written while the new
        // runner loads. Asking for installedSkills() waits for that load, so the lines are
        // complete when they are read.
        LogCapture log;
        s.restart();
        QCOMPARE(s.runner->installedSkills().keys(), QStringList{u"good"_s});
        // The folder row asks only that the good skill is loaded and makes no demand on the log.
        if (kind != u"folder") {
            const QStringList lines = log.messages("quillmere.automation");
            QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(bad); }),
                     qPrintable(lines.join('\n')));
        }
    }

    // The store is read off the main thread; the first question waits for it.
    void storeIsReadInTheBackground()
    {
        Store s;
        QVERIFY(s.runner->installSkill(manifest(u"s1"_s)));
        s.restart();
        // The spy is attached after the constructor has returned, so a count of 1 holds only if
        // the load announces itself later than this line. No skill is asked for in between, since
        // that would wait for the load and hide its being in the background.
        QSignalSpy loaded(s.runner.get(), &SkillRunner::installedSkillsChanged);
        QTRY_VERIFY(s.runner->isLoaded());
        QCOMPARE(loaded.count(), 1);
        QVERIFY(s.runner->getSkill(u"s1"_s));
    }

    // A template whose placeholders would make a text past the limit fails before the
    // text is built, with the runner's rendering error.
    void outputPastTheLimitFails_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("valueLength");
        QTest::addColumn<bool>("fits");
        QTest::newRow("small") << 3 << 10 << true;
        QTest::newRow("exactly the limit") << 1 << int(SkillRunner::maxOutputLength) << true;
        QTest::newRow("one past") << 1 << int(SkillRunner::maxOutputLength) + 1 << false;
        // 1000 times 1,048,576 characters is 1,048,576,000, which still fits a 32-bit int.
        QTest::newRow("one placeholder a thousand times") << 1000 << 1024 * 1024 << false;
        // 5000 times 1,048,576 is 5,242,880,000, beyond 32 bits. A length summed in an int would
        // wrap round and could look small enough, so the sum needs a 64-bit type.
        QTest::newRow("five thousand times") << 5000 << 1024 * 1024 << false;
    }
    void outputPastTheLimitFails()
    {
        QFETCH(int, repeats);
        QFETCH(int, valueLength);
        QFETCH(bool, fits);
        Store s;
        SkillManifest m = manifest(u"big"_s);
        // The template holds placeholders and nothing else, so the output length is exactly
        // repeats times valueLength, for example 3 times 10 is 30.
        m.manifest.promptTemplate = u"{{name}}"_s.repeated(repeats);
        QVERIFY(s.runner->installSkill(m));
        const auto run = s.runner->runSkill(u"big"_s, {{u"name"_s, QString(valueLength, u'v')}}, {});
        QCOMPARE(bool(run), fits);
        if (fits) {
            QCOMPARE(run->output.size(), qsizetype(repeats) * valueLength);
        } else {
            QVERIFY2(run.error().description().startsWith(u"Template-Rendering fehlgeschlagen: "_s),
                     qPrintable(run.error().description()));
            QVERIFY(run.error().description().contains(QString::number(SkillRunner::maxOutputLength)));
        }
    }

    // A huge title or description costs the palette nothing: it shows a bounded part.
    void paletteShowsBoundedTitles()
    {
        SkillManifest m = manifest(u"huge"_s, QString(5 * 1024 * 1024, u't'));
        m.skill.description = QString(5 * 1024 * 1024, u'd');
        const ScriptAction action =
            SkillActions::action(InstalledSkillArtifact::fromManifest(m, QDateTime::currentDateTimeUtc()));
        // The bound applies to the title and the detail separately, and the shown part is taken
        // from the start of the text. The short title further down has to come through unchanged.
        QVERIFY(action.title.size() <= 200);
        QVERIFY(action.title.startsWith(u"ttt"_s));
        QVERIFY(action.detail.size() <= 200);
        const ScriptAction plain = SkillActions::action(
            InstalledSkillArtifact::fromManifest(manifest(u"plain"_s, u"Plain"_s), QDateTime::currentDateTimeUtc()));
        QCOMPARE(plain.title, u"Plain"_s);
    }

    void installFailureLeavesTheStoreAsItWas()
    {
        Store s;
        // A folder where the file would go: the write fails and is reported.
        QVERIFY(QDir().mkpath(s.folder + u"/blocked.json"_s));
        // Nothing may change when the write fails: no record in memory and no change signal. A
        // runner that updated its list before writing would break both.
        QSignalSpy changed(s.runner.get(), &SkillRunner::installedSkillsChanged);
        const auto failed = s.runner->installSkill(manifest(u"blocked"_s));
        QVERIFY(!failed);
        QVERIFY(!failed.error().message.isEmpty());
        QVERIFY(!s.runner->getSkill(u"blocked"_s));
        QCOMPARE(changed.count(), 0);
    }

    void listIsByTitleInCharacterCodeOrder()
    {
        Store s;
        QVERIFY(s.runner->installSkill(manifest(u"c"_s, u"alpha"_s)));
        QVERIFY(s.runner->installSkill(manifest(u"a"_s, u"Zeta"_s)));
        QVERIFY(s.runner->installSkill(manifest(u"b"_s, u"Beta"_s)));
        QStringList titles;
        for (const auto& record : s.runner->listInstalledSkills())
            titles << record.title;
        // Upper-case letters come before lower-case ones by code: B is 66, Z is 90 and a is 97.
        // The parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(titles, (QStringList{u"Beta"_s, u"Zeta"_s, u"alpha"_s}));
    }

    void renderingIsOnePass_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("variables");
        QTest::addColumn<QString>("rendered");
        // Replacing a and then b over the whole text would turn the inserted {{b}} into B and give
        // "B B". Inserted values must not be scanned again.
        QTest::newRow("value holding a later variable's placeholder")
            << u"{{a}} {{b}}"_s << QVariantMap{{u"a"_s, u"{{b}}"_s}, {u"b"_s, u"B"_s}} << u"{{b}} B"_s;
        QTest::newRow("value holding an earlier variable's placeholder")
            << u"{{b}} {{a}}"_s << QVariantMap{{u"a"_s, u"A"_s}, {u"b"_s, u"{{a}}"_s}} << u"{{a}} A"_s;
        // A renderer that repeats until no placeholder is left would never finish here, since the
        // value brings back two for each one replaced.
        QTest::newRow("value holding its own placeholder")
            << u"{{a}}"_s << QVariantMap{{u"a"_s, u"{{a}}{{a}}"_s}} << u"{{a}}{{a}}"_s;
        QTest::newRow("every occurrence") << u"{{a}}-{{a}}{{a}}"_s << QVariantMap{{u"a"_s, u"x"_s}} << u"x-xx"_s;
        QTest::newRow("unknown placeholder stays")
            << u"{{a}} {{nope}}"_s << QVariantMap{{u"a"_s, u"x"_s}} << u"x {{nope}}"_s;
        // Reading from the first pair of braces would give the name "{a", which no variable has.
        // The match has to begin at the second brace, which leaves one brace on either side.
        QTest::newRow("extra braces around") << u"{{{a}}}"_s << QVariantMap{{u"a"_s, u"x"_s}} << u"{x}"_s;
        QTest::newRow("case-sensitive") << u"{{A}}"_s << QVariantMap{{u"a"_s, u"x"_s}} << u"{{A}}"_s;
        QTest::newRow("names with any characters") << u"{{my var}}"_s << QVariantMap{{u"my var"_s, u"x"_s}} << u"x"_s;
        QTest::newRow("unclosed") << u"{{a"_s << QVariantMap{{u"a"_s, u"x"_s}} << u"{{a"_s;
        QTest::newRow("empty template") << QString() << QVariantMap{{u"a"_s, u"x"_s}} << QString();
        QTest::newRow("no escaping") << u"<{{a}}>"_s << QVariantMap{{u"a"_s, u"&\"$(id)"_s}} << u"<&\"$(id)>"_s;
    }
    void renderingIsOnePass()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, variables);
        QFETCH(QString, rendered);
        // A QHash has no defined order, so a renderer that went through the variables one after
        // another could give different results from run to run.
        QHash<QString, QString> values;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            values.insert(it.key(), it.value().toString());
        QCOMPARE(SkillRunner::renderTemplate(text, values), rendered);
    }

    void runFillsInputsContextAndDefaults()
    {
        Store s;
        SkillManifest m = manifest(u"s1"_s, u"Title"_s);
        // Three kinds of input: text is required although it has a default, tone is optional with
        // a default, and lang is optional without one. The context below also has a lang, to show
        // that the two do not mix.
        m.manifest.inputs = QList<SkillInput>{{u"text"_s, u"string"_s, true, u"unused"_s, std::nullopt},
                                              {u"tone"_s, u"string"_s, false, u"dry"_s, std::nullopt},
                                              {u"lang"_s, u"string"_s, false, std::nullopt, std::nullopt}};
        m.manifest.promptTemplate = u"[{{text}}|{{tone}}|{{lang}}|{{context_lang}}]"_s;
        // The body is set next to the template to show that the template wins, as this text does
        // not appear in the output.
        m.skill.bodyMd = u"body"_s;
        m.manifest.outputs = QList<SkillOutput>{{u"summary"_s, u"text"_s, std::nullopt}};
        QVERIFY(s.runner->installSkill(m));

        // Required with a default still fails when not given.
        const auto missing = s.runner->runSkill(u"s1"_s, {}, {{u"lang"_s, u"de"_s}});
        QVERIFY(!missing);
        QCOMPARE(missing.error().description(), u"Eingabe fehlt: text"_s);

        // An empty string counts as given; context only under its prefixed name.
        const auto run = s.runner->runSkill(u"s1"_s, {{u"text"_s, QString()}}, {{u"lang"_s, u"de"_s}});
        QVERIFY(run);
        // Traced: text is given as an empty string and leaves nothing, tone falls back to dry,
        // lang has neither a value nor a default so its placeholder stays, and the context's lang
        // arrives as context_lang.
        QCOMPARE(run->output, u"[|dry|{{lang}}|de]"_s);
        QCOMPARE(run->format, u"text"_s);
        QCOMPARE(run->metadata,
                 (QMap<QString, QString>{{u"skill_id"_s, u"s1"_s},
                                         {u"skill_title"_s, u"Title"_s},
                                         {u"skill_version"_s, u"7"_s},
                                         {u"runner_version"_s, u"1.0"_s}}));

        // A context entry replaces an input of the same full name.
        const auto replaced = s.runner->runSkill(u"s1"_s, {{u"text"_s, u"t"_s}, {u"context_lang"_s, u"input"_s}},
                                                 {{u"lang"_s, u"ctx"_s}});
        QCOMPARE(replaced->output, u"[t|dry|{{lang}}|ctx]"_s);
    }

    void runWithoutTemplateOrSkill()
    {
        Store s;
        const auto unknown = s.runner->runSkill(u"nope"_s, {}, {});
        QVERIFY(!unknown);
        QCOMPARE(unknown.error().description(), u"Skill nicht gefunden"_s);

        SkillManifest bodyOnly = manifest(u"body"_s);
        bodyOnly.manifest.promptTemplate.reset();
        bodyOnly.skill.bodyMd = u"# {{name}}"_s;
        // With no output declared the format falls back to markdown, while a declared output
        // supplies its own, as in the case before.
        bodyOnly.manifest.outputs = QList<SkillOutput>();
        QVERIFY(s.runner->installSkill(bodyOnly));
        const auto fromBody = s.runner->runSkill(u"body"_s, {{u"name"_s, u"N"_s}}, {});
        QCOMPARE(fromBody->output, u"# N"_s);
        QCOMPARE(fromBody->format, u"markdown"_s);

        SkillManifest none = manifest(u"none"_s);
        none.manifest.promptTemplate.reset();
        QVERIFY(s.runner->installSkill(none));
        const auto failed = s.runner->runSkill(u"none"_s, {}, {});
        QVERIFY(!failed);
        QCOMPARE(failed.error().description(), u"Template-Rendering fehlgeschlagen: Kein Template gefunden"_s);
    }

    void toolAndChainSkillsOnlyRenderText()
    {
        Store s;
        const QString marker = s.outside(u"ran"_s);
        for (const SkillType type : {SkillType::tool, SkillType::chain}) {
            SkillManifest m = manifest(u"t"_s);
            m.manifest.type = type;
            // The shell permission is granted, so the missing marker file shows that running a
            // skill only renders, and not that a permission was lacking.
            m.manifest.permissions = QList<SkillPermission>{SkillPermission::shell};
            m.manifest.promptTemplate = u"touch "_s + marker;
            m.manifest.systemPrompt = u"$(touch "_s + marker + u")"_s;
            m.manifest.variables = QMap<QString, QString>{{u"cmd"_s, u"touch "_s + marker}};
            QVERIFY(s.runner->installSkill(m));
            const auto run = s.runner->runSkill(u"t"_s, {}, {});
            QVERIFY(run);
            QCOMPARE(run->output, u"touch "_s + marker);
            // Gives a process that was started by mistake time to create the marker. Without the
            // wait the check could pass before such a process had run.
            QTest::qWait(50);
            QVERIFY(!QFile::exists(marker));
        }
    }

    void lastUseIsKeptInMemoryOnly()
    {
        Store s;
        QVERIFY(s.runner->installSkill(manifest(u"s1"_s)));
        QSignalSpy changed(s.runner.get(), &SkillRunner::installedSkillsChanged);
        QVERIFY(s.runner->runSkill(u"s1"_s, {}, {}));
        // A run counts as a change to the skill, because it sets the time of last use, and it is
        // announced exactly once.
        QCOMPARE(changed.count(), 1);
        QVERIFY(s.runner->getSkill(u"s1"_s)->lastUsedAt.has_value());
        // The fresh runner finds no time of last use, which shows that a run does not rewrite the
        // skill's file.
        s.restart();
        QVERIFY(!s.runner->getSkill(u"s1"_s)->lastUsedAt.has_value());
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSkillRunner)
} // namespace tst_skillrunner
#include "tst_skillrunner.moc"
