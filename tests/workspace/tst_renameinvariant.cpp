#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "documents/wikilinks.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/searchindex.h"
#include "workspace/linkresolver.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_renameinvariant {

// After a note is renamed, every link (and link to a heading) that named it names it
// under its new name, and every other link names the note it named before: over a
// generated vault with the same names in several folders, and over real notes.
namespace {

using TestFiles::drain;
using TestFiles::writeFile;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> decoded(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
}

// Per note (relative path), the note each of its links names, in text order ("" for
// none), whether each is written as a path, and the lines that hold a link naming the
// note at named.
struct Links {
    QMap<QString, QStringList> names;
    QMap<QString, QStringList> targets; // as written
    QMap<QString, QList<bool>> writtenAsPath;
    QMap<QString, QSet<qsizetype>> linesNaming;
    qsizetype pathLinks = 0; // links written as a path that name a note
    qsizetype fragmentLinks = 0; // links to a heading or block that name a note
};

Links linksOf(const WorkspaceViewModel& model, const QString& named = QString())
{
    Links links;
    const LinkResolver resolver(model.vaultNotes());
    for (const VaultNoteRef& note : model.vaultNotes()) {
        const std::optional<QString> text = decoded(readFile(note.absolutePath));
        if (!text)
            continue;
        QStringList& list = links.names[note.relativePath];
        QList<bool>& forms = links.writtenAsPath[note.relativePath];
        Wikilinks::forEachNoteReference(*text, [&](const Wikilinks::NoteReference& reference) {
            const std::optional<qsizetype> index = resolver.resolve(reference.target, note.relativePath);
            const QString path = index ? resolver.notes()[*index].relativePath : QString();
            list.append(path);
            links.targets[note.relativePath].append(reference.target.toString());
            forms.append(LinkResolver::isPathTarget(reference.target));
            if (index) {
                links.pathLinks += forms.last() ? 1 : 0;
                links.fragmentLinks += reference.toHeading ? 1 : 0;
            }
            if (!named.isEmpty() && path == named)
                links.linesNaming[note.relativePath].insert(QStringView(*text).first(reference.location).count(u'\n'));
        });
    }
    return links;
}

bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.vaultNotes().isEmpty();
}

std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

// Renames the note and checks the invariant; the new relative path is given back.
QString renameAndCheck(WorkspaceViewModel& model, const QString& from, const QString& newName)
{
    const Links before = linksOf(model, from);
    const auto note = noteAt(model, from);
    if (!note) {
        QTest::qFail(qPrintable(u"no note "_qs + from), __FILE__, __LINE__);
        return {};
    }
    QMap<QString, QByteArray> filesBefore;
    for (const VaultNoteRef& each : model.vaultNotes())
        filesBefore.insert(each.relativePath, readFile(each.absolutePath));

    model.renameNote(*note, newName);
    QDeadlineTimer deadline(60000);
    while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    drain();
    if (model.errorMessage())
        QTest::qFail(qPrintable(*model.errorMessage()), __FILE__, __LINE__);
    // The renamed note: the one note the index did not show before (the vault service
    // may have chosen a free name beside the one asked for).
    QString to;
    for (const VaultNoteRef& each : model.vaultNotes()) {
        if (!filesBefore.contains(each.relativePath))
            to = each.relativePath;
    }
    const qsizetype slash = from.lastIndexOf(u'/');
    if (!to.startsWith(from.left(slash + 1) + newName) || noteAt(model, from)) {
        QTest::qFail(qPrintable(u"the index does not show the renamed note: "_qs + to), __FILE__, __LINE__);
        return {};
    }

    const Links after = linksOf(model);
    // A line may change where it held a link that named the renamed note, or one that
    // would name it after the rename without a change (and is written so that it names
    // its own note still).
    QMap<QString, QSet<qsizetype>> changeable = before.linesNaming;
    const LinkResolver resolverAfter(model.vaultNotes());
    for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
        const std::optional<QString> text = decoded(it.value());
        if (!text)
            continue;
        const QString source = it.key() == from ? to : it.key();
        Wikilinks::forEachNoteReference(*text, [&](const Wikilinks::NoteReference& reference) {
            const std::optional<qsizetype> index = resolverAfter.resolve(reference.target, source);
            if (index && resolverAfter.notes()[*index].relativePath == to)
                changeable[it.key()].insert(QStringView(*text).first(reference.location).count(u'\n'));
        });
    }
    for (auto it = before.names.cbegin(); it != before.names.cend(); ++it) {
        const QString path = it.key() == from ? to : it.key();
        const QStringList& was = it.value();
        const QStringList now = after.names.value(path);
        if (was.size() != now.size()) {
            QTest::qFail(qPrintable(path + u": the number of links changed"_qs), __FILE__, __LINE__);
            return {};
        }
        for (qsizetype i = 0; i < was.size(); ++i) {
            // A link that named no note may name the renamed one now; every other link
            // names what it named.
            const QString expected = was[i] == from ? to : was[i];
            if (now[i] != expected && !(was[i].isEmpty() && now[i] == to)) {
                QTest::qFail(qPrintable(u"%1: link %2 named %3, now %4"_qs.arg(path).arg(i).arg(was[i], now[i])),
                             __FILE__, __LINE__);
                return {};
            }
            // A path that named the renamed note names it as a path still.
            if (was[i] == from && before.writtenAsPath.value(it.key()).value(i)
                && !after.writtenAsPath.value(path).value(i)) {
                QTest::qFail(qPrintable(u"%1: link %2 is no path any more"_qs.arg(path).arg(i)), __FILE__, __LINE__);
                return {};
            }
        }
        // Only lines that held a link to the renamed note changed.
        const QList<QByteArray> oldLines = filesBefore.value(it.key()).split('\n');
        const auto renamedNote = noteAt(model, path);
        const QList<QByteArray> newLines = renamedNote ? readFile(renamedNote->absolutePath).split('\n') : QList<QByteArray>();
        if (oldLines.size() != newLines.size()) {
            QTest::qFail(qPrintable(path + u": the number of lines changed"_qs), __FILE__, __LINE__);
            return {};
        }
        for (qsizetype line = 0; line < oldLines.size(); ++line) {
            if (oldLines[line] != newLines[line] && !changeable.value(it.key()).contains(line)) {
                QTest::qFail(qPrintable(u"%1: line %2 changed: %3"_qs.arg(path).arg(line + 1).arg(
                                 QString::fromUtf8(newLines[line]))),
                             __FILE__, __LINE__);
                return {};
            }
        }
    }
    return to;
}

// Renames the folder and checks that every link names the note it named before (a note
// of the folder at its new place), that a link written as a path is one still, and that
// a link written by name is written as before. The number of links rewritten is given
// back.
qsizetype renameFolderAndCheck(WorkspaceViewModel& model, const QString& folder, const QString& newName)
{
    const Links before = linksOf(model);
    const QString renamed = folder.left(folder.lastIndexOf(u'/') + 1) + newName;
    const auto moved = [&](const QString& path) {
        return path.startsWith(folder + u'/') ? renamed + path.mid(folder.size()) : path;
    };
    model.renameFolder(folder, newName);
    QDeadlineTimer deadline(60000);
    while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    drain();
    if (model.errorMessage()) {
        QTest::qFail(qPrintable(*model.errorMessage()), __FILE__, __LINE__);
        return -1;
    }
    const Links after = linksOf(model);
    qsizetype rewritten = 0;
    for (auto it = before.names.cbegin(); it != before.names.cend(); ++it) {
        const QString path = moved(it.key());
        const QStringList now = after.names.value(path);
        const QStringList& targetsBefore = before.targets.value(it.key());
        const QStringList targetsNow = after.targets.value(path);
        if (now.size() != it.value().size() || targetsNow.size() != targetsBefore.size()) {
            QTest::qFail(qPrintable(path + u": the number of links changed"_qs), __FILE__, __LINE__);
            return -1;
        }
        for (qsizetype i = 0; i < now.size(); ++i) {
            const QString expected = it.value()[i].isEmpty() ? QString() : moved(it.value()[i]);
            const bool wasPath = before.writtenAsPath.value(it.key()).value(i);
            if (now[i] != expected || wasPath != after.writtenAsPath.value(path).value(i)
                || (!wasPath && targetsNow[i] != targetsBefore[i])) {
                QTest::qFail(qPrintable(u"%1: link %2 (%3) named %4, now %5 (%6)"_qs.arg(path).arg(i).arg(
                                 targetsBefore[i], it.value()[i], now[i], targetsNow[i])),
                             __FILE__, __LINE__);
                return -1;
            }
            rewritten += targetsNow[i] != targetsBefore[i] ? 1 : 0;
        }
    }
    return rewritten;
}

// A vault with the same names in several folders, names beyond ASCII, CR LF line
// breaks and a byte order mark, every kind of link to them.
void writeGeneratedVault(const QString& root)
{
    const QStringList folders{u"de"_qs,  u"en"_qs,         u"fr/sub"_qs,    u"\u00e9t\u00e9"_qs,
                              QString(), u"de/Clipper"_qs, u"en/Clipper"_qs};
    const QStringList names{u"Settings"_qs, u"\u00dcbersicht"_qs, u"Index"_qs, u"MyNote"_qs};
    int n = 0;
    for (const QString& folder : folders) {
        const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
        for (const QString& name : names) {
            QString text = u"# %1\n\n"_qs.arg(name);
            // Links to the same names, to those of other folders by path, to headings.
            for (const QString& other : names)
                text += u"[[%1]] [[%2|alias]] [[%1#Part]] [[ %2 #x|y]]\n"_qs.arg(other, other.toUpper());
            for (const QString& otherFolder : folders) {
                if (!otherFolder.isEmpty())
                    text += u"[[%1/%2]] [[%1/%2.md|p]]\n"_qs.arg(otherFolder, names[n % names.size()]);
            }
            // Paths below a language folder, written from inside one; blocks; the note's
            // own headings.
            for (const QString& other : names)
                text +=
                    u"[[Clipper/%1]] [[clipper/%2.md|c]] [[Clipper/%1#Part|h]] [[sub/%1#^blk]] [[%1#^blk]]\n"_qs.arg(
                        other, other.toLower());
            text += u"[[#Part]] [[my note]] [[Missing]] [[Renamed One]] [[Clipper/Missing]] plain text\n"_qs;
            QByteArray bytes = text.toUtf8();
            if (n % 3 == 1)
                bytes.replace("\n", "\r\n");
            if (n % 4 == 2)
                bytes.prepend("\xEF\xBB\xBF");
            writeFile(root + u'/' + prefix + name + u".md"_qs, bytes);
            ++n;
        }
    }
}

QDir corpusFolder()
{
    QDir corpus(QStringLiteral(QUILLMERE_SOURCE_DIR "/../shared/corpora/dendron-vault"));
    if (!corpus.exists())
        corpus.setPath(u"/work/shared/corpora/dendron-vault"_qs);
    return corpus;
}

} // namespace

class TestRenameInvariant : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }
    void cleanup()
    {
        drain();
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    void generatedVault_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("vault folder") << false;
        QTest::newRow("vault reached through a link") << true;
    }
    void generatedVault()
    {
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        const QString real = base + u"/data/Notes"_qs;
        QVERIFY(QDir().mkpath(real));
        writeGeneratedVault(real);
        QString opened = real;
        if (throughLink) {
            opened = base + u"/Notes"_qs;
            QVERIFY(QFile::link(real, opened));
        }
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, opened));
        const Links links = linksOf(model);
        QVERIFY(links.pathLinks > 0);
        QVERIFY(links.fragmentLinks > 0);

        // A name shared with other folders; one beyond ASCII; a rename to a name that
        // notes of other folders carry (the links it would take keep their notes); the
        // name of a link that named nothing; a root note.
        QString path = renameAndCheck(model, u"de/Settings.md"_qs, u"Einstellungen"_qs);
        QVERIFY(!path.isEmpty());
        QVERIFY(!renameAndCheck(model, u"\u00e9t\u00e9/\u00dcbersicht.md"_qs, u"Aper\u00e7u"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"fr/sub/Index.md"_qs, u"Settings"_qs).isEmpty()); // "Settings 2"
        QVERIFY(!renameAndCheck(model, u"de/Index.md"_qs, u"Settings"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"en/MyNote.md"_qs, u"Renamed One"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"Index.md"_qs, u"\u00dcbersicht 2"_qs).isEmpty());
        // Notes that links below the language folders name by path.
        QVERIFY(!renameAndCheck(model, u"de/Clipper/Settings.md"_qs, u"Vorlagen"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"en/Clipper/MyNote.md"_qs, u"Settings"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"fr/sub/Settings.md"_qs, u"R\u00e9glages"_qs).isEmpty());
        // Back again.
        QVERIFY(!renameAndCheck(model, path, u"Settings"_qs).isEmpty());
    }

    void realNotes()
    {
        const QDir corpus = corpusFolder();
        const QStringList names = corpus.entryList({u"*.md"_qs}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            QSKIP("no corpus of notes on this machine");
        // The notes in several folders, as a vault of translated pages holds them: two
        // languages keep their pages one folder down, and every other link of their pages
        // names its note by path below the language folder ("site/name").
        QTemporaryDir dir;
        const QStringList folders{u"de/site"_qs, u"en/site"_qs, u"fr"_qs};
        static const QRegularExpression plainLink(u"\\[\\[([^\\]|#/:\\s][^\\]|#/:]*)"_qs);
        for (const QString& folder : folders) {
            QVERIFY(QDir().mkpath(dir.filePath(folder)));
            for (const QString& name : names) {
                QByteArray bytes = readFile(corpus.filePath(name));
                if (folder.contains(u'/')) {
                    if (const std::optional<QString> text = decoded(bytes)) {
                        QString written;
                        qsizetype copied = 0;
                        int n = 0;
                        for (auto it = plainLink.globalMatch(*text); it.hasNext();) {
                            const QRegularExpressionMatch match = it.next();
                            if (n++ % 2)
                                continue;
                            written += QStringView(*text).sliced(copied, match.capturedStart(1) - copied);
                            written += u"site/"_qs;
                            copied = match.capturedStart(1);
                        }
                        written += QStringView(*text).sliced(copied);
                        bytes = written.toUtf8();
                    }
                }
                QVERIFY(writeFile(dir.filePath(folder + u'/' + name), bytes));
            }
        }
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, dir.path()));

        // The note of one folder that the most links name, and one that is named by a
        // link to a heading.
        const Links links = linksOf(model);
        QVERIFY(links.pathLinks > 100);
        QVERIFY(links.fragmentLinks > 10);
        QMap<QString, int> named;
        for (const QStringList& list : links.names) {
            for (const QString& path : list) {
                if (path.startsWith(u"de/site/"_qs))
                    ++named[path];
            }
        }
        QVERIFY(!named.isEmpty());
        QString most = named.firstKey();
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            if (it.value() > named.value(most))
                most = it.key();
        }
        QVERIFY2(named.value(most) > 5, qPrintable(most));
        QVERIFY(!renameAndCheck(model, most, u"renamed-note"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"de/site/dendron.md"_qs, u"dendron-home"_qs).isEmpty());
        QVERIFY(!renameAndCheck(model, u"fr/dendron.md"_qs, u"dendron-fr"_qs).isEmpty());
    }

    // A folder of real notes renamed: the links written as a path through it (from its
    // own notes, "site/name", and from the notes of another folder, "de/site/name" with
    // headings and aliases) name the same notes at their new place; links by name stay.
    void realNotesInARenamedFolder()
    {
        const QDir corpus = corpusFolder();
        const QStringList names = corpus.entryList({u"*.md"_qs}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            QSKIP("no corpus of notes on this machine");
        QTemporaryDir dir;
        const QList<std::pair<QString, QString>> folders{{u"de/site"_qs, u"site/"_qs}, {u"en/site"_qs, u"site/"_qs},
                                                         {u"fr"_qs, u"de/site/"_qs}};
        static const QRegularExpression plainLink(u"\\[\\[([^\\]|#/:\\s][^\\]|#/:]*)"_qs);
        for (const auto& [folder, prefix] : folders) {
            QVERIFY(QDir().mkpath(dir.filePath(folder)));
            for (const QString& name : names) {
                QByteArray bytes = readFile(corpus.filePath(name));
                if (const std::optional<QString> text = decoded(bytes)) {
                    // Every other plain link becomes a path.
                    QString written;
                    qsizetype copied = 0;
                    int n = 0;
                    for (auto it = plainLink.globalMatch(*text); it.hasNext();) {
                        const QRegularExpressionMatch match = it.next();
                        if (n++ % 2)
                            continue;
                        written += QStringView(*text).sliced(copied, match.capturedStart(1) - copied);
                        written += prefix;
                        copied = match.capturedStart(1);
                    }
                    written += QStringView(*text).sliced(copied);
                    bytes = written.toUtf8();
                }
                QVERIFY(writeFile(dir.filePath(folder + u'/' + name), bytes));
            }
        }
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, dir.path()));
        const Links links = linksOf(model);
        qsizetype throughTheFolder = 0;
        for (auto it = links.names.cbegin(); it != links.names.cend(); ++it) {
            for (qsizetype i = 0; i < it.value().size(); ++i)
                throughTheFolder += it.value()[i].startsWith(u"de/site/"_qs) && links.writtenAsPath[it.key()][i] ? 1 : 0;
        }
        QVERIFY2(throughTheFolder > 100, qPrintable(QString::number(throughTheFolder)));

        const qsizetype rewritten = renameFolderAndCheck(model, u"de/site"_qs, u"seiten"_qs);
        // Nearly every one of them is rewritten: a title with a "/" in it reads as a path
        // that names its note by title, wherever the note is.
        QVERIFY2(rewritten > throughTheFolder * 9 / 10, qPrintable(QString::number(rewritten)));
        QVERIFY(QFileInfo::exists(dir.filePath(u"de/seiten/dendron.md"_qs)));
        // And back, through a name beyond ASCII.
        QVERIFY(renameFolderAndCheck(model, u"de/seiten"_qs, u"S\u00e9it\u00e9n"_qs) > 0);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestRenameInvariant)
} // namespace tst_renameinvariant
#include "tst_renameinvariant.moc"
