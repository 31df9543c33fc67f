#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "documents/filename.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "interfacelanguage.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "vault/canonicalmatch.h"
#include "vault/searchindex.h"
#include "workspace/linkrewriter.h"
#include "workspace/workspaceviewmodel.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tst_vaultoperations {

namespace {

using TestFiles::writeFile;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool setModificationTime(const QString& path, double unixSeconds)
{
    const qint64 whole = qint64(unixSeconds);
    const long nanoseconds = long((unixSeconds - double(whole)) * 1e9);
    const struct timespec times[2] = {{whole, nanoseconds}, {whole, nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

double modificationTime(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

using TestFiles::drain;

// Everything below root: each entry's kind and bytes (or a link's target).
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            entries.insert(relative, "link:" + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            entries.insert(relative, "folder");
        else
            entries.insert(relative, readFile(path));
    }
    return entries;
}

std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

std::optional<WorkspaceTab> tabOf(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const WorkspaceTab& tab : model.openTabs()) {
        if (tab.noteRef() && tab.noteRef()->relativePath == relativePath)
            return tab;
    }
    return std::nullopt;
}

// A vault folder "vault" beside a folder "outside" that nothing may touch.
struct Sandbox {
    QTemporaryDir root;
    QString vault;
    QString outside;

    Sandbox()
    {
        vault = root.filePath(QStringLiteral("vault"));
        outside = root.filePath(QStringLiteral("outside"));
        QDir().mkpath(vault);
        writeFile(outside + QStringLiteral("/secret.md"), "# Secret\n[[Old]]\n");
    }
    QString inVault(const QString& relativePath) const { return vault + u'/' + relativePath; }
};

// Opens the folder as an indexed vault and waits for its build.
bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.indexBuildProgress() && !model.indexBuildCancelToken();
}

// A note "a.md" and a copy made by hand, which keeps the id of its front matter, in an
// indexed vault; the original is open with unsaved edits.
bool openOriginalBesideItsCopy(const Sandbox& box, WorkspaceViewModel& model)
{
    if (!writeFile(box.inVault(u"a.md"_qs), "---\nid: same\n---\na\n")
        || !writeFile(box.inVault(u"copy.md"_qs), "---\nid: same\n---\ncopy\n") || !openIndexed(model, box.vault))
        return false;
    model.openNote(*noteAt(model, u"a.md"_qs), true);
    model.updateContent(u"unsaved\n"_qs);
    return true;
}

// Whether the original of openOriginalBesideItsCopy still shows its unsaved edits.
bool originalKeepsItsEdits(const WorkspaceViewModel& model)
{
    const std::optional<WorkspaceTab> original = tabOf(model, u"a.md"_qs);
    return original && original->document()->content() == u"unsaved\n"_qs && original->document()->isModified();
}

enum class Operation { createNote, createFolder, renameNote, renameActiveDocument, renameFolder };

// A vault reached through a symbolic link: the folder itself linked ("~/Notes" linking
// to the real folder), or a folder above it ("/home" linking to "/var/home").
struct LinkedVault {
    QTemporaryDir root;
    QString real; // the vault folder, every link resolved
    QString spelled; // the same folder as the user opens it

    explicit LinkedVault(bool linkedParent)
    {
        const QString base = QFileInfo(root.path()).canonicalFilePath();
        if (linkedParent) {
            real = base + QStringLiteral("/var/home/user/Notes");
            QDir().mkpath(real);
            QFile::link(base + QStringLiteral("/var/home"), base + QStringLiteral("/home"));
            spelled = base + QStringLiteral("/home/user/Notes");
        } else {
            real = base + QStringLiteral("/data/Notes");
            QDir().mkpath(real);
            QFile::link(real, base + QStringLiteral("/Notes"));
            spelled = base + QStringLiteral("/Notes");
        }
    }
    bool made() const { return QFileInfo(spelled).canonicalFilePath() == real; }
};

// The notes of a vault after a rename as rewriting every note does it: the renamed file
// moved, and the links of every Markdown file that is UTF-8 (its own included) rewritten
// as links says.
QMap<QString, QByteArray> renamedByFullRead(QMap<QString, QByteArray> files, const QString& from, const QString& to,
                                            const LinkRewriter& links)
{
    files.insert(to, files.take(from));
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!it.key().endsWith(u".md"_qs))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(it.value());
        if (decoder.hasError())
            continue;
        const QString rewritten = links.rewritten(text, it.key() == to ? from : it.key(), it.key());
        if (rewritten != text)
            it.value() = rewritten.toUtf8();
    }
    return files;
}

const QString invalidNameText = QStringLiteral("must not contain");

} // namespace

// How an edited document came to be open in a vault reached through a link.
enum class Opened { fromTheVault, byItsLinkedPath };

class TestVaultOperations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }
    void cleanupTestCase() { L10n::setOverrideLanguage(AppLanguage::system); }
    void cleanup()
    {
        drain();
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }

    // --- Creating

    void createNoteOpensItAsPreview_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QByteArray>("expectedText");
        QTest::newRow("at the root") << "Plan" << QString() << "Plan.md" << QByteArray("# Plan\n");
        QTest::newRow("in a folder") << "Plan"
                                     << "Projects"
                                     << "Projects/Plan.md" << QByteArray("# Plan\n");
        QTest::newRow("name taken") << "Taken" << QString() << "Taken 2.md" << QByteArray("# Taken 2\n");
        QTest::newRow("empty name") << "" << QString() << "Untitled.md" << QByteArray("# Untitled\n");
        QTest::newRow("colon in the name") << "a: b" << QString() << "a- b.md" << QByteArray("# a- b\n");
    }
    void createNoteOpensItAsPreview()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, expectedPath);
        QFETCH(QByteArray, expectedText);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Taken.md"_qs), "# Taken\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));

        model.createNoteInVault(name, parent.isEmpty() ? std::nullopt : std::optional<QString>(parent));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(expectedPath)), expectedText);
        QCOMPARE(readFile(box.inVault(u"Taken.md"_qs)), QByteArray("# Taken\n"));
        const auto tab = model.activeTab();
        QVERIFY(tab && tab->noteRef());
        QCOMPARE(tab->noteRef()->relativePath, expectedPath);
        QVERIFY(!tab->isPinned());
        QCOMPARE(model.document()->content(), QString::fromUtf8(expectedText));
        drain();
        QVERIFY(noteAt(model, expectedPath));
    }

    // Open Recent finds a note where it is after a rename of the note (from the sidebar
    // or its tab) and of a folder holding it, and a vault listed there after a rename of
    // its folder; nothing else in the lists changes.
    void recentListsFollowRenames()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Notes/Plan.md"_qs), "# Plan\n"));
        QVERIFY(writeFile(box.inVault(u"Notes/Inner/Deep.md"_qs), "# Deep\n"));
        QVERIFY(writeFile(box.inVault(u"NotesX/Other.md"_qs), "# Other\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QString root = QFileInfo(box.vault).canonicalFilePath();
        AppSettings& settings = AppSettings::shared();
        settings.setRecentDocuments({});
        settings.setRecentVaults({});
        for (const QString& relative : {u"NotesX/Other.md"_qs, u"Notes/Inner/Deep.md"_qs, u"Notes/Plan.md"_qs})
            settings.addRecentDocument(noteAt(model, relative)->absolutePath, noteAt(model, relative)->title);
        settings.addRecentVault(root + u"/Notes/Inner"_qs, u"Inner"_qs, std::nullopt, VaultEnumerationMode::lazyTree);
        const auto listed = [&] {
            QStringList paths;
            for (const RecentDocument& document : settings.recentDocuments())
                paths << document.path.mid(root.size() + 1) + u'=' + document.title;
            for (const RecentVault& vault : settings.recentVaults())
                paths << vault.path.mid(root.size() + 1) + u'=' + vault.displayName;
            return paths;
        };

        model.renameNote(*noteAt(model, u"Notes/Plan.md"_qs), u"الرئيسية"_qs);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        drain();
        QCOMPARE(listed(), (QStringList{u"Notes/الرئيسية.md=الرئيسية"_qs, u"Notes/Inner/Deep.md=Deep"_qs,
                                        u"NotesX/Other.md=Other"_qs, u"Notes/Inner=Inner"_qs}));

        model.renameFolder(u"Notes"_qs, u"Papers"_qs);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        drain();
        QCOMPARE(listed(), (QStringList{u"Papers/الرئيسية.md=الرئيسية"_qs, u"Papers/Inner/Deep.md=Deep"_qs,
                                        u"NotesX/Other.md=Other"_qs, u"Papers/Inner=Inner"_qs}));

        // The folder of a listed vault, and the note of the active tab.
        model.renameFolder(u"Papers/Inner"_qs, u"Vault"_qs);
        drain();
        model.openNote(*noteAt(model, u"Papers/Vault/Deep.md"_qs), true);
        model.renameActiveDocument(u"Tief"_qs);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        drain();
        QCOMPARE(listed(), (QStringList{u"Papers/الرئيسية.md=الرئيسية"_qs, u"Papers/Vault/Tief.md=Tief"_qs,
                                        u"NotesX/Other.md=Other"_qs, u"Papers/Vault=Vault"_qs}));
        QVERIFY(QFileInfo::exists(root + u"/Papers/Vault/Tief.md"_qs));
    }

    // A failure reads in the interface's language, its prefix and its reason included:
    // the system's own words for a cause ("File exists") never show.
    void failuresReadInTheInterfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        QTest::newRow("ru, a name a link cannot hold")
            << AppLanguage::ru << u"renameNote a/b"_qs << u"Не удалось переименовать заметку: "_qs;
        QTest::newRow("de, a folder name taken")
            << AppLanguage::de << u"renameFolder Projects Archive"_qs
            << u"Ordner konnte nicht umbenannt werden: Eine Datei oder ein Ordner mit diesem Namen existiert bereits."_qs;
        QTest::newRow("ru, a folder name taken")
            << AppLanguage::ru << u"renameFolder Projects Archive"_qs
            << u"Не удалось переименовать папку: Файл или папка с таким именем уже существует."_qs;
        QTest::newRow("en, a folder name taken")
            << AppLanguage::en << u"renameFolder Projects Archive"_qs
            << u"Failed to rename folder: A file or folder of that name already exists."_qs;
        QTest::newRow("fr, a folder that is not there")
            << AppLanguage::fr << u"renameFolder Missing Found"_qs
            << u"Le fichier ou le dossier n’existe pas."_qs;
        QTest::newRow("it, a folder outside the vault")
            << AppLanguage::it << u"deleteFolder ../outside"_qs
            << u"Il percorso esce dalla sua cartella o non è un percorso valido."_qs;
        QTest::newRow("de, a folder outside the vault")
            << AppLanguage::de << u"deleteFolder ../outside"_qs
            << u"Der Pfad führt aus seinem Ordner hinaus oder ist kein gültiger Pfad."_qs;
    }
    void failuresReadInTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, call);
        QFETCH(QString, message);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Plan.md"_qs), "# Plan\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Archive/b.md"_qs), "b\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        const auto english = qScopeGuard([] { L10n::setOverrideLanguage(AppLanguage::en); });
        L10n::setOverrideLanguage(language);
        const QStringList words = call.split(u' ');
        if (words[0] == u"renameNote")
            model.renameNote(*noteAt(model, u"Plan.md"_qs), words[1]);
        else if (words[0] == u"renameFolder")
            model.renameFolder(words[1], words[2]);
        else
            model.deleteFolder(words[1]);
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(message.endsWith(u": "_qs) ? model.errorMessage()->startsWith(message)
                                            : model.errorMessage()->endsWith(message),
                 qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
    }

    void createNoteWithoutVaultOpensUntitledDocument()
    {
        WorkspaceViewModel model;
        model.createNoteInVault(u"Plan"_qs);
        QCOMPARE(model.openTabs().size(), 2);
        QVERIFY(!model.document()->fileURL());
        QCOMPARE(model.document()->title(), u"Untitled"_qs);
    }

    void createFolder()
    {
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.createFolderInVault(u"Projects"_qs);
        model.createFolderInVault(u"Drafts"_qs, u"Projects"_qs);
        QVERIFY(!model.errorMessage());
        QVERIFY(QFileInfo(box.inVault(u"Projects/Drafts"_qs)).isDir());
        drain();
        QCOMPARE(model.vaultFolders(), QStringList({u"Projects"_qs, u"Projects/Drafts"_qs}));
    }

    // --- Names and paths from outside are confined

    void unusableNamesAreRefused_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("reason"); // a part of the message
        const QList<std::pair<Operation, QString>> operations{
            {Operation::createNote, u"Failed to create note: "_qs},
            {Operation::createFolder, u"Failed to create folder: "_qs},
            {Operation::renameNote, u"Failed to rename note: "_qs},
            {Operation::renameActiveDocument, u"Failed to rename note: "_qs},
            {Operation::renameFolder, u"Failed to rename folder: "_qs},
        };
        const QStringList names{u"a/b"_qs,       u"../outside/evil"_qs,           u"/tmp/evil"_qs, u"two\nlines"_qs,
                                u"tab\there"_qs, QString(QChar(u'\0')) + u"x"_qs, u"."_qs,         u".."_qs};
        for (const auto& [operation, prefix] : operations) {
            for (const QString& name : names) {
                QTest::addRow("%d %s", int(operation), qPrintable(QString(name).replace(u'\n', u"\\n"_qs)))
                    << operation << name << prefix << invalidNameText;
            }
            // Names a link cannot hold: "[[Sync regions #2]]" links to a heading of "Sync
            // regions", and the notes that link to the renamed note would lead nowhere.
            for (const QString& name :
                 {u"Sync regions #2"_qs, u"a|b"_qs, u"a[b"_qs, u"a]b"_qs, u"a^b"_qs, u"[[Old]]"_qs}) {
                QTest::addRow("%d %s", int(operation), qPrintable(name))
                    << operation << name << prefix
                    << u"The name “\u2066\u2068%1\u2069\u2069” cannot be used: a link cannot hold “#”, “|”, “[”, “]” or “^”"_qs
                           .arg(name);
            }
        }
        QTest::newRow("empty new note name") << Operation::renameNote << "  "
                                             << "Failed to rename note: " << u"enter a name"_qs;
        QTest::newRow("empty active name") << Operation::renameActiveDocument << ""
                                           << "Failed to rename note: " << u"enter a name"_qs;
        QTest::newRow("empty folder name") << Operation::renameFolder << "\n"
                                           << "Failed to rename folder: " << u"enter a name"_qs;
    }
    void unusableNamesAreRefused()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(QString, reason);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Other.md"_qs), "[[Old]]\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto old = noteAt(model, u"Old.md"_qs);
        QVERIFY(old);
        model.openNote(*old, true);
        const QList<WorkspaceTab> tabsBefore = model.openTabs();
        const QMap<QString, QByteArray> before = snapshot(box.root.path());

        switch (operation) {
        case Operation::createNote: model.createNoteInVault(name); break;
        case Operation::createFolder: model.createFolderInVault(name); break;
        case Operation::renameNote: model.renameNote(*old, name); break;
        case Operation::renameActiveDocument: model.renameActiveDocument(name); break;
        case Operation::renameFolder: model.renameFolder(u"Projects"_qs, name); break;
        }
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(prefix), qPrintable(*model.errorMessage()));
        QVERIFY2(model.errorMessage()->contains(reason), qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
        QCOMPARE(model.openTabs().size(), tabsBefore.size());
        QCOMPARE(model.activeTab()->noteRef()->relativePath, u"Old.md"_qs);
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(old->absolutePath));
    }

    void pathsLeadingOutAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        for (const QString& path : {u"../outside"_qs, u"/tmp"_qs, u"Projects/../../outside"_qs}) {
            QTest::addRow("delete folder %s", qPrintable(path))
                << "deleteFolder" << path << "Failed to delete folder: ";
            QTest::addRow("rename folder %s", qPrintable(path))
                << "renameFolder" << path << "Failed to rename folder: ";
            QTest::addRow("note in %s", qPrintable(path)) << "createNote" << path << "Failed to create note: ";
            QTest::addRow("folder in %s", qPrintable(path)) << "createFolder" << path << "Failed to create folder: ";
        }
        QTest::newRow("delete the vault itself") << "deleteFolder"
                                                 << ""
                                                 << "Failed to delete folder: ";
        QTest::newRow("delete the vault as .") << "deleteFolder"
                                               << "."
                                               << "Failed to delete folder: ";
        QTest::newRow("rename the vault itself") << "renameFolder"
                                                 << ""
                                                 << "Failed to rename folder: ";
        QTest::newRow("folder through a link") << "deleteFolder"
                                               << "escape"
                                               << "Failed to delete folder: ";
        QTest::newRow("note through a link") << "createNote"
                                             << "escape"
                                             << "Failed to create note: ";
    }
    void pathsLeadingOutAreRefused()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(QFile::link(box.outside, box.inVault(u"escape"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());

        if (call == u"deleteFolder")
            model.deleteFolder(path);
        else if (call == u"renameFolder")
            model.renameFolder(path, u"Moved"_qs);
        else if (call == u"createNote")
            model.createNoteInVault(u"Evil"_qs, path);
        else
            model.createFolderInVault(u"Evil"_qs, path);
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(prefix), qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
    }

    void wikilinkTargetsLeadingOutAreRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        const QString outside = u"leads outside the vault"_qs;
        QTest::newRow("parent folder") << u"../outside/secret"_qs << outside;
        QTest::newRow("parent folder further down") << u"Projects/../../outside/secret"_qs << outside;
        QTest::newRow("absolute path") << u"/etc/passwd"_qs << outside;
        QTest::newRow("dot dot") << u".."_qs << invalidNameText;
        QTest::newRow("line break inside") << u"two\nlines"_qs << invalidNameText;
        QTest::newRow("control character") << u"bell\a"_qs << invalidNameText;
        // The folders a link makes are names too: a hidden one keeps its note out of the
        // vault's list, and following the link again would make another note.
        QTest::newRow("hidden folder") << u".obsidian/Neu"_qs << invalidNameText;
        QTest::newRow("hidden folder further down") << u"Projects/.drafts/Neu"_qs << invalidNameText;
        QTest::newRow("line break in a folder") << u"two\nlines/Neu"_qs << invalidNameText;
        QTest::newRow("a folder alone") << u"Projects/"_qs << L10n::f(u"workspace.vault.empty_name"_qs);
        // A note a link makes is named so that the link names it: a "#" begins the link's
        // heading ("Neu#2" makes "Neu"), a "^" stays in the name, which no link could hold.
        const QString linkCannotHold = u"a link cannot hold"_qs;
        QTest::newRow("caret") << u"Neu^2"_qs << linkCannotHold;
        QTest::newRow("caret in a folder") << u"Clipper^2/Neu"_qs << linkCannotHold;
    }
    void wikilinkTargetsLeadingOutAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        const qsizetype tabs = model.openTabs().size();

        model.openWikilink(target);
        drain();
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(u"Failed to create note: "_qs), qPrintable(*model.errorMessage()));
        QVERIFY2(model.errorMessage()->contains(reason), qPrintable(*model.errorMessage()));
        QCOMPARE(snapshot(box.root.path()), before);
        QCOMPARE(model.openTabs().size(), tabs);
    }

    // A link with a folder that names no note creates it at that path below the vault
    // folder, as a link without one creates its note at the root.
    void unresolvedPathLinkCreatesTheNoteAtItsPath_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("new folders") << u"Clipper/Neu"_qs << u"Clipper/Neu.md"_qs;
        QTest::newRow("existing folder, extension") << u"Projects/Plan.md"_qs << u"Projects/Plan.md"_qs;
        QTest::newRow("deeper, blanks around") << u" a/b/c/Note "_qs << u"a/b/c/Note.md"_qs;
        QTest::newRow("with a heading") << u"Clipper/Neu#Oben"_qs << u"Clipper/Neu.md"_qs;
        QTest::newRow("empty folder step") << u"Clipper//Neu"_qs << u"Clipper/Neu.md"_qs;
        QTest::newRow("dot folder step") << u"./Projects/./Plan"_qs << u"Projects/Plan.md"_qs;
        QTest::newRow("written as an address") << u"site://de.site/Neu"_qs << u"site:/de.site/Neu.md"_qs;
        // Scans skip the folder, so the vault's list never holds the note.
        QTest::newRow("in a skipped folder") << u"target/Neu"_qs << u"target/Neu.md"_qs;
    }
    void unresolvedPathLinkCreatesTheNoteAtItsPath()
    {
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        const bool listed = !expectedPath.startsWith(u"target/"_qs);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"de/Guide/Intro.md"_qs), "[[x]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"de/Guide/Intro.md"_qs), true);

        model.openWikilink(target);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
        QVERIFY(QFileInfo(box.inVault(expectedPath)).isFile());
        QCOMPARE(bool(noteAt(model, expectedPath)), listed);
        // Nothing was made below the linking note's folder.
        QVERIFY(!QFileInfo::exists(box.inVault(u"de/Guide/Clipper"_qs)));
        QVERIFY(!QFileInfo::exists(box.inVault(u"de/Clipper"_qs)));

        // Followed again, the link opens the note it made, and makes no other.
        const QMap<QString, QByteArray> made = snapshot(box.root.path());
        model.openNote(*noteAt(model, u"de/Guide/Intro.md"_qs), true);
        model.openWikilink(target);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
        QCOMPARE(snapshot(box.root.path()), made);
    }

    void wikilinkToANoteLinkedOutsideIsNotOpened()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // A note reference whose file is a link out of the vault (the scan never lists
        // one; a list from elsewhere might).
        QVERIFY(QFile::link(box.outside + u"/secret.md"_qs, box.inVault(u"Leak.md"_qs)));
        QList<VaultNoteRef> notes = model.vaultNotes();
        notes.append(VaultNoteRef{u"path:Leak.md"_qs, u"Leak"_qs, u"Leak.md"_qs, box.inVault(u"Leak.md"_qs)});
        model.setVaultNotes(notes);
        const qsizetype tabs = model.openTabs().size();

        model.openWikilink(u"leak"_qs);
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(u"Failed to open note: "_qs), qPrintable(*model.errorMessage()));
        QCOMPARE(model.openTabs().size(), tabs);
        QVERIFY(!model.document()->content().contains(u"Secret"_qs));
    }

    // --- Following wikilinks

    void openWikilink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("title") << "Project Plan"
                               << "Work/Project Plan.md";
        QTest::newRow("title in other case with blanks") << "  project PLAN \n"
                                                         << "Work/Project Plan.md";
        QTest::newRow("relative path") << "Work/Project Plan.md"
                                       << "Work/Project Plan.md";
        QTest::newRow("relative path without extension") << "work/project plan"
                                                         << "Work/Project Plan.md";
        QTest::newRow("note id") << "ID-42"
                                 << "Identified.md";
        QTest::newRow("frontmatter title") << "Shown Title"
                                           << "Identified.md";
        QTest::newRow("missing note is created at the root") << "Brand New"
                                                             << "Brand New.md";
        // Names in scripts without case with a Latin word inside: opened by the whole name
        // or its link key; the Latin word alone, or another name with it, is a new note.
        QTest::newRow("Arabic name with a Latin word, other case") << u"الاستيراد من AIRTABLE"_qs
                                                                   << u"ar/الاستيراد من Airtable.md"_qs;
        QTest::newRow("the Latin word of an Arabic name") << "Airtable"
                                                          << "Airtable.md";
        QTest::newRow("Khmer name by its link key") << u"ការដំឡើង_Obsidian"_qs << u"km/ការដំឡើង Obsidian.md"_qs;
        QTest::newRow("another Khmer name with the Latin word")
            << u"ការកំណត់ Obsidian"_qs << u"ការកំណត់ Obsidian.md"_qs;
        QTest::newRow("Thai name") << u"การติดตั้ง obsidian"_qs << u"th/การติดตั้ง Obsidian.md"_qs;
        QTest::newRow("Chinese name by its link key") << u"安装-Obsidian"_qs << u"zh/安装 Obsidian.md"_qs;
    }
    void openWikilink()
    {
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Work/Project Plan.md"_qs), "# Plan\n"));
        QVERIFY(writeFile(box.inVault(u"Identified.md"_qs), "---\nid: ID-42\ntitle: Shown Title\n---\nbody\n"));
        for (const QString& name : {u"ar/الاستيراد من Airtable.md"_qs, u"km/ការដំឡើង Obsidian.md"_qs,
                                    u"th/การติดตั้ง Obsidian.md"_qs, u"zh/安装 Obsidian.md"_qs})
            QVERIFY(writeFile(box.inVault(name), "body\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));

        model.openWikilink(target);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const auto tab = model.activeTab();
        QVERIFY(tab && tab->noteRef());
        QCOMPARE(tab->noteRef()->relativePath, expectedPath);
        QVERIFY(!tab->isPinned());
        QVERIFY(QFileInfo::exists(box.inVault(expectedPath)));
    }

    // The same name in several folders, as in a vault of translated pages.
    static bool writeTranslatedVault(const Sandbox& box)
    {
        return writeFile(box.inVault(u"ca/Settings.md"_qs), "# Ajustos\n")
            && writeFile(box.inVault(u"de/Settings.md"_qs), "# Einstellungen\n[[Settings#Oben]]\n")
            && writeFile(box.inVault(u"en/Settings.md"_qs), "# Settings\n")
            && writeFile(box.inVault(u"de/Page.md"_qs), "Siehe [[Settings]] und [[settings|hier]].\n")
            && writeFile(box.inVault(u"en/Page.md"_qs), "See [[Settings]] and [[Settings#Top|top]].\n")
            && writeFile(box.inVault(u"fr/Page.md"_qs), "Voir [[de/Settings]] et [[Settings]].\n")
            && writeFile(box.inVault(u"fr/Draft.md"_qs), "# Brouillon\n")
            && writeFile(box.inVault(u"fr/Other.md"_qs), "[[Draft]] [[Draft#Fin]]\n");
    }

    void openWikilinkOpensTheNoteBesideTheLink_data()
    {
        QTest::addColumn<QString>("linking");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("German page") << "de/Page.md"
                                     << "Settings"
                                     << "de/Settings.md";
        QTest::newRow("English page") << "en/Page.md"
                                      << "settings"
                                      << "en/Settings.md";
        QTest::newRow("no page of its own: first in order") << "fr/Page.md"
                                                            << "Settings"
                                                            << "ca/Settings.md";
        QTest::newRow("path") << "fr/Page.md"
                              << "de/Settings"
                              << "de/Settings.md";
    }
    void openWikilinkOpensTheNoteBesideTheLink()
    {
        QFETCH(QString, linking);
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, linking), true);
        model.openWikilink(target);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);

        // A link in another pane names its note from the note that pane shows.
        model.openNote(*noteAt(model, u"Settings.md"_qs.prepend(u"ca/"_qs)), true);
        model.openWikilink(target, box.inVault(linking));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
    }

    void backlinksAreTheLinksThatNameTheNote()
    {
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto sources = [&](const QString& path) {
            model.openNote(*noteAt(model, path), true);
            QStringList list;
            for (const BacklinkItem& item : model.backlinks())
                list << item.source.relativePath + u' ' + item.id.section(u'-', -1).section(u'|', 0, 0);
            return list;
        };
        QCOMPARE(sources(u"de/Settings.md"_qs), QStringList({u"de/Page.md Settings"_qs, u"fr/Page.md de/Settings"_qs}));
        QCOMPARE(sources(u"en/Settings.md"_qs), QStringList({u"en/Page.md Settings"_qs}));
        QCOMPARE(sources(u"ca/Settings.md"_qs), QStringList({u"fr/Page.md Settings"_qs}));
    }

    // A vault with one folder per language, whose notes link to notes below their own
    // language folder by path, to headings and to blocks.
    static bool writeLanguageVault(const Sandbox& box)
    {
        return writeFile(box.inVault(u"de/Clipper/Templates.md"_qs),
                         "# Vorlagen\n\nEinleitung\n\n## Erste *Schritte*\nText\nEin Absatz ^absatz\n")
            && writeFile(box.inVault(u"en/Clipper/Templates.md"_qs), "# Templates\n\n## First steps\n")
            && writeFile(box.inVault(u"de/Guide/Intro.md"_qs),
                         "Siehe [[Clipper/Templates|Vorlagen]].\n[[Clipper/Templates#erste schritte]]\n"
                         "[[Clipper/Templates#^absatz|dort]] [[clipper/templates.md]]\n")
            && writeFile(box.inVault(u"de/Other.md"_qs), "[[Templates]]\n")
            && writeFile(box.inVault(u"de/Heading.md"_qs), "Nur [[Templates#Erste Schritte|hier]]\n")
            && writeFile(box.inVault(u"en/Guide/Intro.md"_qs),
                         "See [[Clipper/Templates]] and [[Clipper/Templates#First steps]].\n");
    }

    void followingPathAndHeadingLinks_data()
    {
        QTest::addColumn<QString>("linking");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("caretLine"); // empty: no place announced
        QTest::newRow("path below the own language folder")
            << u"de/Guide/Intro.md"_qs << u"Clipper/Templates"_qs << u"de/Clipper/Templates.md"_qs << QString();
        QTest::newRow("the same path from the other language")
            << u"en/Guide/Intro.md"_qs << u"Clipper/Templates"_qs << u"en/Clipper/Templates.md"_qs << QString();
        QTest::newRow("heading, other case, emphasis ignored")
            << u"de/Guide/Intro.md"_qs << u"Clipper/Templates#erste schritte"_qs << u"de/Clipper/Templates.md"_qs
            << u"## Erste *Schritte*"_qs;
        QTest::newRow("block") << u"de/Guide/Intro.md"_qs << u"Clipper/Templates#^absatz"_qs
                               << u"de/Clipper/Templates.md"_qs << u"Ein Absatz ^absatz"_qs;
        QTest::newRow("no such heading: the top") << u"de/Guide/Intro.md"_qs << u"Clipper/Templates#Nirgends"_qs
                                                  << u"de/Clipper/Templates.md"_qs << u"# Vorlagen"_qs;
        QTest::newRow("heading of a note by its name") << u"en/Guide/Intro.md"_qs << u"Templates#First Steps"_qs
                                                       << u"en/Clipper/Templates.md"_qs << u"## First steps"_qs;
    }
    void followingPathAndHeadingLinks()
    {
        QFETCH(QString, linking);
        QFETCH(QString, target);
        QFETCH(QString, expectedPath);
        QFETCH(QString, caretLine);
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, linking), true);
        std::shared_ptr<MarkdownDocument> revealed;
        qsizetype location = -1;
        QObject context;
        connect(&model.vaultFileOperations(), &VaultFileOperations::linkFragmentReached, &context,
                [&](const std::shared_ptr<MarkdownDocument>& document, qsizetype at) {
                    revealed = document;
                    location = at;
                });

        model.openWikilink(target, box.inVault(linking));
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(model.activeTab()->noteRef()->relativePath, expectedPath);
        if (caretLine.isEmpty()) {
            QVERIFY(!revealed);
            return;
        }
        QCOMPARE(revealed, model.document());
        const QString text = revealed->content();
        QCOMPARE(text.mid(location).section(u'\n', 0, 0), caretLine);
    }

    void linkWithinTheSameNoteRevealsItsHeading()
    {
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"de/Clipper/Templates.md"_qs), true);
        const auto document = model.document();
        const qsizetype tabs = model.openTabs().size();
        qsizetype location = -1;
        QObject context;
        connect(&model.vaultFileOperations(), &VaultFileOperations::linkFragmentReached, &context,
                [&](const std::shared_ptr<MarkdownDocument>& shown, qsizetype at) {
                    QCOMPARE(shown, document);
                    location = at;
                });
        model.openWikilink(u"#Erste Schritte"_qs, box.inVault(u"de/Clipper/Templates.md"_qs));
        QVERIFY(!model.errorMessage());
        QCOMPARE(model.document(), document);
        QCOMPARE(model.openTabs().size(), tabs);
        QCOMPARE(document->content().mid(location).section(u'\n', 0, 0), u"## Erste *Schritte*"_qs);
    }

    void backlinksCountPathAndHeadingLinks()
    {
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto sources = [&](const QString& path) {
            model.openNote(*noteAt(model, path), true);
            QStringList list;
            for (const BacklinkItem& item : model.backlinks())
                list << item.source.relativePath + u' ' + item.alias.value_or(u"-"_qs);
            return list;
        };
        QCOMPARE(sources(u"de/Clipper/Templates.md"_qs),
                 QStringList({u"de/Guide/Intro.md Vorlagen"_qs, u"de/Heading.md hier"_qs, u"de/Other.md -"_qs}));
        QCOMPARE(sources(u"en/Clipper/Templates.md"_qs), QStringList({u"en/Guide/Intro.md -"_qs}));
    }

    void renameKeepsPathLinksAsPaths()
    {
        Sandbox box;
        QVERIFY(writeLanguageVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"de/Clipper/Templates.md"_qs), u"Vorlagen"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QMap<QString, QByteArray> expected = before;
        expected.insert(u"de/Clipper/Vorlagen.md"_qs, expected.take(u"de/Clipper/Templates.md"_qs));
        expected.insert(u"de/Guide/Intro.md"_qs,
                        "Siehe [[Clipper/Vorlagen|Vorlagen]].\n[[Clipper/Vorlagen#erste schritte]]\n"
                        "[[Clipper/Vorlagen#^absatz|dort]] [[Clipper/Vorlagen.md]]\n");
        expected.insert(u"de/Other.md"_qs, "[[Vorlagen]]\n");
        expected.insert(u"de/Heading.md"_qs, "Nur [[Vorlagen#Erste Schritte|hier]]\n");
        QCOMPARE(snapshot(box.vault), expected);
    }

    void wikilinkWithoutVaultKeepsTheShownFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("noteListed");
        QTest::newRow("name of no note") << "Brand New" << false;
        QTest::newRow("a listed note, in other case") << " other NOTE " << true;
    }
    void wikilinkWithoutVaultKeepsTheShownFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, noteListed);
        Sandbox box;
        const QString shown = box.inVault(u"Shown.md"_qs);
        QVERIFY(writeFile(shown, "See [[Other Note]].\n"));
        QVERIFY(writeFile(box.inVault(u"Other Note.md"_qs), "# Other\n"));
        WorkspaceViewModel model;
        model.loadDocument(shown);
        // A note list without a vault (none is open; a list from elsewhere might be).
        if (noteListed)
            model.setVaultNotes({VaultNoteRef{u"path:Other Note.md"_qs, u"Other Note"_qs, u"Other Note.md"_qs,
                                              box.inVault(u"Other Note.md"_qs)}});
        QVERIFY(!model.activeVault());
        const QList<WorkspaceTab> tabs = model.openTabs();
        const auto activeTab = model.activeTabID();
        const auto document = model.document();
        const QMap<QString, QByteArray> before = snapshot(box.root.path());

        // Nothing changes...
        const InterfaceLanguage german(AppLanguage::de);
        model.openWikilink(target);
        QCOMPARE(model.openTabs(), tabs);
        QCOMPARE(model.activeTabID(), activeTab);
        QCOMPARE(model.document(), document);
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(shown));
        QCOMPARE(snapshot(box.root.path()), before);
        // ...and the window is told why.
        QVERIFY(model.errorMessage());
        const QString message = *model.errorMessage();
        // The link's name isolated in its own direction.
        QVERIFY2(message.contains(u"\"\u2066\u2068"_qs + target.trimmed() + u"\u2069\u2069\""_qs)
                     && message.contains(u"Vault"_qs),
                 qPrintable(message));
    }

    void emptyWikilinkDoesNothing()
    {
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        model.openWikilink(u" \n "_qs);
        QVERIFY(!model.errorMessage());
        QCOMPARE(model.openTabs().size(), 1);
        QCOMPARE(snapshot(box.root.path()), before);
    }

    // --- Renaming a note rewrites the links to it

    void renameRewritesLinks_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("title") << QByteArray("See [[Old]].\n") << QByteArray("See [[New]].\n");
        QTest::newRow("title with alias") << QByteArray("[[Old|the old one]]") << QByteArray("[[New|the old one]]");
        QTest::newRow("relative path") << QByteArray("[[Old.md]] and [[Old.md|x]]")
                                       << QByteArray("[[New]] and [[New|x]]");
        QTest::newRow("several links") << QByteArray("[[Old]], [[Old]] and [[Old|a]]\n")
                                       << QByteArray("[[New]], [[New]] and [[New|a]]\n");
        // Every link that named the note names it again; a link to a heading keeps its
        // heading (it is no link to follow, but must not be left pointing nowhere).
        QTest::newRow("other letter case") << QByteArray("[[old]] [[OLD|x]]") << QByteArray("[[New]] [[New|x]]");
        QTest::newRow("link key") << QByteArray("[[o-l-d]] [[OLD!]]") << QByteArray("[[o-l-d]] [[New]]");
        QTest::newRow("link to a heading") << QByteArray("[[Old#Part]] [[Old#Part|x]] [[Old#]]")
                                           << QByteArray("[[New#Part]] [[New#Part|x]] [[New#]]");
        QTest::newRow("heading of the same note stays") << QByteArray("[[#Part]]") << QByteArray("[[#Part]]");
        QTest::newRow("blanks inside kept") << QByteArray("[[ Old ]]") << QByteArray("[[ New ]]");
        QTest::newRow("links to other notes stay") << QByteArray("[[Older]] [[Oldish#x]] [[Missing]]")
                                                    << QByteArray("[[Older]] [[Oldish#x]] [[Missing]]");
        QTest::newRow("longer names stay")
            << QByteArray("[[Older]] [[Old Notes]] [Old]") << QByteArray("[[Older]] [[Old Notes]] [Old]");
        QTest::newRow("line endings kept") << QByteArray("a\r\n[[Old]]\r\n") << QByteArray("a\r\n[[New]]\r\n");
        QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF[[Old]]") << QByteArray("\xEF\xBB\xBF[[New]]");
        QTest::newRow("other scripts") << QByteArray("Über [[Old]] — ок") << QByteArray("Über [[New]] — ок");
        QTest::newRow("no link") << QByteArray("Old and [[Other]]") << QByteArray("Old and [[Other]]");
        // In a table the alias's "|" is escaped; the backslash stays, or the row would
        // gain a cell.
        QTest::newRow("escaped bar in a table") << QByteArray("| a | b |\n|---|---|\n| [[Old\\|x]] | [[old\\|y]] |\n")
                                                << QByteArray("| a | b |\n|---|---|\n| [[New\\|x]] | [[New\\|y]] |\n");
    }
    void renameRewritesLinks()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n[[Old]] links itself\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), before));
        QVERIFY(writeFile(box.inVault(u"Deep/Also.md"_qs), before));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto old = noteAt(model, u"Old.md"_qs);
        QVERIFY(old);

        model.renameNote(*old, u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), after);
        QCOMPARE(readFile(box.inVault(u"Deep/Also.md"_qs)), after);
        // The renamed note's own links to itself follow it.
        QVERIFY(!QFileInfo::exists(box.inVault(u"Old.md"_qs)));
        QCOMPARE(readFile(box.inVault(u"New.md"_qs)), QByteArray("# Old\n[[New]] links itself\n"));
        drain();
        QVERIFY(noteAt(model, u"New.md"_qs));
        QVERIFY(!noteAt(model, u"Old.md"_qs));
    }

    // Names in scripts without case with a Latin word inside, beside another name with
    // that word: every link that named the renamed note follows it (by name, alias,
    // heading, link key, and in a table row with its "\\|" kept; "[[المخطط\\]]" by its
    // link key, as "[[Old\\]]" names Old); links to the other
    // note, to the Latin word alone and to a name no note has stay.
    void renameRewritesLinksToNamesWithoutCase_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("Arabic")
            << u"المخطط"_qs << u"الاستيراد من Airtable"_qs << u"خطة المشروع"_qs
            << u"[[المخطط]] [[المخطط|أ]] [[المخطط#قسم]]\n| أ | ب |\n|---|---|\n"
               u"| [[المخطط\\|ب]] | [[الاستيراد من Airtable\\|ج]] |\n[[Airtable]] [[المخطط\\]]\n"_qs
            << u"[[خطة المشروع]] [[خطة المشروع|أ]] [[خطة المشروع#قسم]]\n| أ | ب |\n|---|---|\n"
               u"| [[خطة المشروع\\|ب]] | [[الاستيراد من Airtable\\|ج]] |\n[[Airtable]] [[خطة المشروع]]\n"_qs;
        QTest::newRow("Arabic with a Latin word")
            << u"الاستيراد من Airtable"_qs << u"التصدير إلى Airtable"_qs << u"استيراد Airtable"_qs
            << u"[[الاستيراد_من_airtable|أ]] | [[الاستيراد من Airtable#خطوات\\|ب]] |\n"
               u"[[Airtable]] [[التصدير إلى Airtable]] [[الحذف من Airtable]]\n"_qs
            << u"[[استيراد Airtable|أ]] | [[استيراد Airtable#خطوات\\|ب]] |\n"
               u"[[Airtable]] [[التصدير إلى Airtable]] [[الحذف من Airtable]]\n"_qs;
        QTest::newRow("Khmer")
            << u"ការដំឡើង Obsidian"_qs << u"ការកំណត់ Obsidian"_qs << u"ដំឡើង Obsidian"_qs
            << u"[[ការដំឡើង Obsidian]] [[ការដំឡើង-obsidian|x]] | [[ការដំឡើង Obsidian\\|y]] |\n"
               u"[[ការកំណត់ Obsidian]] [[ការនាំចេញ Obsidian]] [[Obsidian]]\n"_qs
            << u"[[ដំឡើង Obsidian]] [[ដំឡើង Obsidian|x]] | [[ដំឡើង Obsidian\\|y]] |\n"
               u"[[ការកំណត់ Obsidian]] [[ការនាំចេញ Obsidian]] [[Obsidian]]\n"_qs;
        QTest::newRow("Thai")
            << u"การติดตั้ง Obsidian"_qs << u"การลบ Obsidian"_qs << u"ติดตั้ง Obsidian"_qs
            << u"[[การติดตั้ง OBSIDIAN]] | [[การติดตั้ง Obsidian\\|ติดตั้ง]] |\n[[การลบ Obsidian]] [[Obsidian]]\n"_qs
            << u"[[ติดตั้ง Obsidian]] | [[ติดตั้ง Obsidian\\|ติดตั้ง]] |\n[[การลบ Obsidian]] [[Obsidian]]\n"_qs;
        QTest::newRow("Chinese")
            << u"安装 Obsidian"_qs << u"卸载 Obsidian"_qs << u"安装指南 Obsidian"_qs
            << u"[[安装 Obsidian#步骤|步骤]] | [[安装_obsidian\\|安装]] |\n[[卸载 Obsidian]] [[导出 Obsidian]] [[Obsidian]]\n"_qs
            << u"[[安装指南 Obsidian#步骤|步骤]] | [[安装指南 Obsidian\\|安装]] |\n"
               u"[[卸载 Obsidian]] [[导出 Obsidian]] [[Obsidian]]\n"_qs;
        // Names that the search's fold makes longer (ß to ss, a ligature to its letters):
        // the notes holding links are found in the search's texts all the same, while a
        // link names a note as its name is written, so ss and the letters name the other.
        QTest::newRow("German sharp s")
            << u"Fußnoten-Ansicht"_qs << u"Fussnoten-Ansicht"_qs << u"Anmerkungen"_qs
            << u"[[fußnoten-ansicht]] [[FUẞNOTEN-ANSICHT|x]] [[Fußnoten Ansicht#Teil]]\n[[Fussnoten-Ansicht]]\n"_qs
            << u"[[Anmerkungen]] [[Anmerkungen|x]] [[Anmerkungen#Teil]]\n[[Fussnoten-Ansicht]]\n"_qs;
        QTest::newRow("ligature")
            << u"ﬁle list"_qs << u"file list"_qs << u"Listen"_qs
            << u"[[ﬁle list]] [[ﬁLE LIST|a]]\n[[file list]] [[FILE LIST]]\n"_qs
            << u"[[Listen]] [[Listen|a]]\n[[file list]] [[FILE LIST]]\n"_qs;
    }
    void renameRewritesLinksToNamesWithoutCase()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, other);
        QFETCH(QString, newName);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"notes/"_qs + oldName + u".md"_qs), "# 1\n"));
        QVERIFY(writeFile(box.inVault(u"notes/"_qs + other + u".md"_qs), "# 2\n"));
        QVERIFY(writeFile(box.inVault(u"notes/Links.md"_qs), before.toUtf8()));
        QVERIFY(writeFile(box.inVault(u"Elsewhere.md"_qs), before.toUtf8()));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        QMap<QString, QByteArray> expected = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"notes/"_qs + oldName + u".md"_qs), newName);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        expected.insert(u"notes/"_qs + newName + u".md"_qs, expected.take(u"notes/"_qs + oldName + u".md"_qs));
        expected.insert(u"notes/Links.md"_qs, after.toUtf8());
        expected.insert(u"Elsewhere.md"_qs, after.toUtf8());
        QCOMPARE(snapshot(box.vault), expected);
    }

    // A note whose links the backlinks do not know is passed over only when its text in
    // the search cache holds none of the rename's probes; every note that links to the
    // renamed one must hold one, in the search's fold, whatever that fold makes of the
    // name's letters and of the marks after them.
    void renameProbesAreInTheSearchTextOfEveryLinkingNote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("linking");
        QTest::newRow("sharp s") << u"Fußnoten-Ansicht"_qs << u"siehe [[FUẞNOTEN ANSICHT]]"_qs;
        QTest::newRow("ligature") << u"ﬁle list"_qs << u"[[ﬁLE LIST|x]]"_qs;
        QTest::newRow("long s") << u"Waſſer"_qs << u"[[waſſer#Teil]]"_qs;
        // ſ and a dot below stay apart in the link's fold but are ṣ in the search's.
        QTest::newRow("long s before a mark") << u"Gaſ\u0323t"_qs << u"[[gaſ\u0323t]]"_qs;
        QTest::newRow("sharp s before a mark") << u"Maß\u0301e"_qs << u"[[MAẞ\u0301E]]"_qs;
    }
    void renameProbesAreInTheSearchTextOfEveryLinkingNote()
    {
        QFETCH(QString, name);
        QFETCH(QString, linking);
        const QList<VaultNoteRef> notes{{u"path:a/"_qs + name + u".md"_qs, name, u"a/"_qs + name + u".md"_qs,
                                         u"/v/a/"_qs + name + u".md"_qs},
                                        {u"path:Other.md"_qs, u"Other"_qs, u"Other.md"_qs, u"/v/Other.md"_qs}};
        const auto resolver = std::make_shared<const LinkResolver>(notes);
        const QString target = linking.section(u"[["_qs, 1).section(u"]]"_qs, 0, 0).section(u'|', 0, 0).section(u'#', 0, 0);
        QCOMPARE(resolver->resolve(target, u"Other.md"_qs), std::optional<qsizetype>(0));
        const VaultNoteRef renamed{u"path:a/Neu.md"_qs, u"Neu"_qs, u"a/Neu.md"_qs, u"/v/a/Neu.md"_qs};
        const LinkRewriter links(resolver, LinkResolver::withReplaced(resolver, 0, renamed), 0);
        const QByteArray text = CanonicalMatch::foldedUtf8(QStringView(linking));
        const QList<QByteArray> probes = links.probes();
        QVERIFY(!probes.isEmpty());
        QVERIFY2(std::any_of(probes.cbegin(), probes.cend(), [&](const QByteArray& probe) { return text.contains(probe); }),
                 qPrintable(QString::fromUtf8(probes.join(" | "))));
    }

    void renameChangesOnlyTheLinksThatNamedTheNote()
    {
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"de/Settings.md"_qs), u"Einstellungen"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QMap<QString, QByteArray> expected = before;
        expected.remove(u"de/Settings.md"_qs);
        expected.insert(u"de/Einstellungen.md"_qs, "# Einstellungen\n[[Einstellungen#Oben]]\n");
        expected.insert(u"de/Page.md"_qs, "Siehe [[Einstellungen]] und [[Einstellungen|hier]].\n");
        expected.insert(u"fr/Page.md"_qs, "Voir [[de/Einstellungen]] et [[Settings]].\n");
        QCOMPARE(snapshot(box.vault), expected);
    }

    void renameKeepsLinksThatTheNewNameWouldTake()
    {
        // fr/Page's [[Settings]] names ca/Settings; a note of its own folder renamed to
        // "Settings" would take it, so it is written so that it keeps its note.
        Sandbox box;
        QVERIFY(writeTranslatedVault(box));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const QMap<QString, QByteArray> before = snapshot(box.vault);

        model.renameNote(*noteAt(model, u"fr/Draft.md"_qs), u"Settings"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QMap<QString, QByteArray> expected = before;
        expected.insert(u"fr/Settings.md"_qs, expected.take(u"fr/Draft.md"_qs));
        expected.insert(u"fr/Page.md"_qs, "Voir [[de/Settings]] et [[ca/Settings]].\n");
        expected.insert(u"fr/Other.md"_qs, "[[Settings]] [[Settings#Fin]]\n");
        QCOMPARE(snapshot(box.vault), expected);
    }

    // Two notes of one name in sibling folders (Arabic names, as in a vault with one
    // folder per language): the first is renamed. Each link keeps the form it was written
    // in: a plain name stays a plain name wherever the new name still opens the renamed
    // note from there; only where it would open another note does it become a path. A
    // link that named the other note is never touched.
    void renameKeepsEachLinkInItsForm_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("linking"); // the linking note's relative path
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QString unique = u"خطة جديدة"_qs; // a name no other note has
        const QString taken = u"دليل"_qs; // the name of a note at the root and one in ar/نشر
        const QString same = u"ar/مزامنة/روابط.md"_qs;
        const QString sibling = u"ar/نشر/روابط.md"_qs;
        const QString parent = u"ar/روابط.md"_qs;
        const QString root = u"روابط.md"_qs;
        QTest::addColumn<bool>("lazy");
        QTest::addColumn<bool>("titled");
        // Each in an indexed vault and in a lazy one (whose notes are listed from the
        // folder when renamed), with the two notes named by their files and with titles of
        // their own in their front matter.
        const auto row = [](const char* name, const QString& newName, const QString& linking, const char* before,
                            const char* after, const char* afterTitled = nullptr) {
            for (const bool lazy : {false, true}) {
                for (const bool titled : {false, true})
                    QTest::addRow("%s, %s%s", name, lazy ? "lazy" : "indexed", titled ? ", titled" : "")
                        << newName << linking << QByteArray(before)
                        << QByteArray(titled && afterTitled ? afterTitled : after) << lazy << titled;
            }
        };
        // In the renamed note's own folder the plain name opens it: it stays plain.
        row("same folder, plain", unique, same, "[[ملاحظة]]\n", "[[خطة جديدة]]\n");
        row("same folder, alias", unique, same, "أ [[ملاحظة|المزامنة]] ب [[ملاحظة|هنا]]\n",
            "أ [[خطة جديدة|المزامنة]] ب [[خطة جديدة|هنا]]\n");
        row("same folder, heading", unique, same, "[[ملاحظة#قسم]] [[ملاحظة#قسم|ثم]]\n",
            "[[خطة جديدة#قسم]] [[خطة جديدة#قسم|ثم]]\n");
        row("same folder, block", unique, same, "[[ملاحظة#^كتلة]] [[ملاحظة#^كتلة|هناك]]\n",
            "[[خطة جديدة#^كتلة]] [[خطة جديدة#^كتلة|هناك]]\n");
        row("same folder, blanks inside", unique, same, "[[ ملاحظة ]] [[ملاحظة |ب]]\n",
            "[[ خطة جديدة ]] [[خطة جديدة |ب]]\n");
        // Paths stay paths, with as many folders (and ".md") as they had.
        row("same folder, paths", unique, same, "[[ar/مزامنة/ملاحظة|أ]] [[مزامنة/ملاحظة.md#قسم]]\n",
            "[[ar/مزامنة/خطة جديدة|أ]] [[مزامنة/خطة جديدة.md#قسم]]\n");
        // Beside the other note the plain name opens that one, before and after.
        row("sibling folder, plain names the other note", unique, sibling,
            "[[ملاحظة]] [[ملاحظة|أ]] [[ملاحظة#قسم]]\n", "[[ملاحظة]] [[ملاحظة|أ]] [[ملاحظة#قسم]]\n");
        row("sibling folder, path to the renamed note", unique, sibling, "[[مزامنة/ملاحظة|أ]] [[ar/مزامنة/ملاحظة#^كتلة]]\n",
            "[[مزامنة/خطة جديدة|أ]] [[ar/مزامنة/خطة جديدة#^كتلة]]\n");
        row("sibling folder, path to the other note", unique, sibling, "[[نشر/ملاحظة]] [[ar/نشر/ملاحظة.md]]\n",
            "[[نشر/ملاحظة]] [[ar/نشر/ملاحظة.md]]\n");
        // Above both the plain name opened the first in order (مزامنة before نشر); the new
        // name opens the renamed note from there too.
        row("parent folder, plain", unique, parent, "[[ملاحظة|أ]] [[ملاحظة#قسم]]\n",
            "[[خطة جديدة|أ]] [[خطة جديدة#قسم]]\n");
        row("root, plain", unique, root, "[[ملاحظة]]\n", "[[خطة جديدة]]\n");
        // A table row escapes the "|" before the alias; the "\\" stays before it.
        row("same folder, table row", unique, same, "| [[ملاحظة\\|أ]] | [[ملاحظة#قسم\\|ب]] |\n",
            "| [[خطة جديدة\\|أ]] | [[خطة جديدة#قسم\\|ب]] |\n");
        row("taken name, root, table row", taken, root, "| [[ملاحظة\\|أ]] | [[دليل\\|ب]] |\n",
            "| [[مزامنة/دليل\\|أ]] | [[دليل\\|ب]] |\n", "| [[دليل المزامنة\\|أ]] | [[دليل\\|ب]] |\n");
        // A name no other note has, with the Latin word of a note in the same folder
        // ("Obsidian إعداد"): the plain name opens the note of that name.
        row("name whose link key another note shares, same folder", u"مزامنة Obsidian"_qs, same,
            "[[ملاحظة|أ]] [[ملاحظة#قسم|ب]] [[ملاحظة|ج]] [[ملاحظة|د]]\n",
            "[[مزامنة Obsidian|أ]] [[مزامنة Obsidian#قسم|ب]] [[مزامنة Obsidian|ج]] [[مزامنة Obsidian|د]]\n",
            "[[دليل المزامنة|أ]] [[دليل المزامنة#قسم|ب]] [[دليل المزامنة|ج]] [[دليل المزامنة|د]]\n");
        row("name whose link key another note shares, root", u"مزامنة Obsidian"_qs, root, "[[ملاحظة|أ]]\n",
            "[[مزامنة Obsidian|أ]]\n", "[[دليل المزامنة|أ]]\n");
        // Renamed to a name other notes have: where the plain name then opens another
        // note, the link becomes the shortest path that opens the renamed one, from the
        // vault's folder only where no shorter end of it does.
        row("taken name, same folder stays plain", taken, same, "[[ملاحظة|أ]] [[ملاحظة#قسم]]\n",
            "[[دليل|أ]] [[دليل#قسم]]\n");
        // (A title of its own that no other note has is a plain name that opens it.)
        row("taken name, root becomes a path", taken, root, "[[ملاحظة|أ]] [[ملاحظة#^كتلة]] [[دليل]]\n",
            "[[مزامنة/دليل|أ]] [[مزامنة/دليل#^كتلة]] [[دليل]]\n",
            "[[دليل المزامنة|أ]] [[دليل المزامنة#^كتلة]] [[دليل]]\n");
        row("taken name, sibling keeps its own notes", taken, sibling, "[[دليل]] [[ملاحظة]] [[مزامنة/ملاحظة]]\n",
            "[[دليل]] [[ملاحظة]] [[مزامنة/دليل]]\n");
        // Above both, the first in order (ar/نشر/دليل.md before دليل.md at the root) gives
        // way to the renamed note: the link that named it keeps it by its path.
        row("taken name, parent", taken, parent, "[[ملاحظة]] [[دليل]]\n", "[[دليل]] [[نشر/دليل]]\n");
    }
    void renameKeepsEachLinkInItsForm()
    {
        QFETCH(QString, newName);
        QFETCH(QString, linking);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, lazy);
        QFETCH(bool, titled);
        Sandbox box;
        const QString renamed = u"ar/مزامنة/ملاحظة.md"_qs;
        const QByteArray head = titled ? QByteArray("---\ntitle: دليل المزامنة\n---\n") : QByteArray();
        QVERIFY(writeFile(box.inVault(renamed), head + "# ملاحظة\n## قسم\nفقرة ^كتلة\n[[ملاحظة#قسم]]\n"));
        QVERIFY(writeFile(box.inVault(u"ar/نشر/ملاحظة.md"_qs),
                          (titled ? "---\ntitle: دليل النشر\n---\n" : "") + QByteArray("# ملاحظة أخرى\n[[ملاحظة]]\n")));
        QVERIFY(writeFile(box.inVault(u"دليل.md"_qs), "# دليل\n"));
        QVERIFY(writeFile(box.inVault(u"ar/نشر/دليل.md"_qs), "# دليل\n"));
        QVERIFY(writeFile(box.inVault(u"ar/مزامنة/Obsidian إعداد.md"_qs), "# إعداد\n"));
        QVERIFY(writeFile(box.inVault(linking), before));
        WorkspaceViewModel model;
        if (lazy) {
            model.openVault(box.vault, VaultEnumerationMode::lazyTree);
            drain();
            QVERIFY(model.activeVault());
        } else {
            QVERIFY(openIndexed(model, box.vault));
        }
        const QMap<QString, QByteArray> snapshotBefore = snapshot(box.vault);

        model.renameNote(
            VaultNoteRef{u"path:"_qs + renamed, titled ? u"دليل المزامنة"_qs : u"ملاحظة"_qs, renamed,
                         QFileInfo(box.inVault(renamed)).canonicalFilePath()},
            newName);
        // The links of notes not open are rewritten in the background.
        QDeadlineTimer deadline(60000);
        while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        // Every other byte of the vault stays; the renamed note's own link to its heading
        // stays plain too.
        const QString moved = u"ar/مزامنة/"_qs + newName + u".md"_qs;
        QMap<QString, QByteArray> expected = snapshotBefore;
        expected.remove(renamed);
        // (its shortest name: a title of its own where that is shorter)
        const QString title = u"دليل المزامنة"_qs;
        const QString self = titled && title.size() < newName.size() ? title : newName;
        expected.insert(moved, head + "# ملاحظة\n## قسم\nفقرة ^كتلة\n[[" + self.toUtf8() + "#قسم]]\n");
        expected.insert(linking, after);
        const QMap<QString, QByteArray> now = snapshot(box.vault);
        QCOMPARE(QString::fromUtf8(now.value(linking)), QString::fromUtf8(after));
        QCOMPARE(now, expected);
    }

    void onlyATrailingExtensionIsDropped()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"x.md/Deep.md"_qs), "# Deep\n"));
        QVERIFY(writeFile(box.inVault(u"x/Deep.md"_qs), "# Other deep\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[x.md/Deep]] [[x.md/Deep.md|a]] [[x/Deep]] [[x/Deep|b]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto deep = noteAt(model, u"x.md/Deep.md"_qs);
        QVERIFY(deep);

        model.renameNote(*deep, u"Deeper"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        // The links written as paths stay paths, with the folder "x.md" whole.
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)),
                 QByteArray("[[x.md/Deeper]] [[x.md/Deeper.md|a]] [[x/Deep]] [[x/Deep|b]]\n"));
        QVERIFY(QFileInfo::exists(box.inVault(u"x.md/Deeper.md"_qs)));
    }

    void unchangedNotesAreNotWritten()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Quiet.md"_qs), "nothing to see\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]]\n"));
        QVERIFY(setModificationTime(box.inVault(u"Quiet.md"_qs), 1000000000.0));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QCOMPARE(modificationTime(box.inVault(u"Quiet.md"_qs)), 1000000000.0);
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[New]]\n"));
    }

    void notesThatAreNotUtf8AreNeverTouched()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        const QByteArray latin1("caf\xE9 [[Old]]\n");
        QVERIFY(writeFile(box.inVault(u"Latin.md"_qs), latin1));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(readFile(box.inVault(u"Latin.md"_qs)), latin1);
    }

    void rewritingNeverLeavesTheVault()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.outside + u"/direct.md"_qs, "[[Old]]\n"));
        QVERIFY(QFile::link(box.outside + u"/secret.md"_qs, box.inVault(u"Link.md"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // References to files outside the vault, directly or through a link, as a list
        // from elsewhere might hold them.
        QList<VaultNoteRef> notes = model.vaultNotes();
        notes.append(VaultNoteRef{u"path:Link.md"_qs, u"Link"_qs, u"Link.md"_qs, box.inVault(u"Link.md"_qs)});
        notes.append(
            VaultNoteRef{u"direct"_qs, u"direct"_qs, u"../outside/direct.md"_qs, box.outside + u"/direct.md"_qs});
        model.setVaultNotes(notes);
        const QMap<QString, QByteArray> outsideBefore = snapshot(box.outside);

        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(snapshot(box.outside), outsideBefore);
        QVERIFY(QFileInfo(box.inVault(u"Link.md"_qs)).isSymLink());
    }

    // A note that a symbolic link of the vault shows a second time is rewritten once:
    // a second pass over the rewritten text would take the new link for one that named
    // another note before the rename and turn it to that note.
    void noteReachedThroughALinkIsRewrittenOnce_data()
    {
        QTest::addColumn<bool>("openThroughLink");
        QTest::newRow("not open") << false;
        QTest::newRow("open through the link") << true;
    }
    void noteReachedThroughALinkIsRewrittenOnce()
    {
        QFETCH(bool, openThroughLink);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"A/Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"B/New.md"_qs), "# New\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "See [[Old]] here\n"));
        QVERIFY(QFile::link(u"Linking.md"_qs, box.inVault(u"Shown.md"_qs)));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        QVERIFY(noteAt(model, u"Shown.md"_qs));
        if (openThroughLink)
            model.openNote(*noteAt(model, u"Shown.md"_qs), true);

        model.renameNote(*noteAt(model, u"A/Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        // From the vault folder "New" names A/New (the first of two notes one folder
        // down), as the link did before.
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("See [[New]] here\n"));
        QVERIFY(QFileInfo(box.inVault(u"Shown.md"_qs)).isSymLink());
        if (openThroughLink) {
            QCOMPARE(model.document()->content(), u"See [[New]] here\n"_qs);
            QVERIFY(!model.document()->isModified());
        }
    }

    void newNameThatCannotStandInALinkLeavesLinks()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]] [[Old|x]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // The note keeps its name, so that the links still lead to it.
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"A]]B|C"_qs);
        QVERIFY(!QFileInfo::exists(box.inVault(u"A]]B|C.md"_qs)));
        QCOMPARE(readFile(box.inVault(u"Old.md"_qs)), QByteArray("# Old\n"));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[Old]] [[Old|x]]\n"));
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->contains(u"a link cannot hold"_qs), qPrintable(*model.errorMessage()));
    }

    void renameKeepsUnsavedEditsOfOpenNotes_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unsaved edits") << true;
        QTest::newRow("no edits") << false;
    }
    void renameKeepsUnsavedEditsOfOpenNotes()
    {
        QFETCH(bool, edited);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "Link [[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Linking.md"_qs), true);
        if (edited)
            model.updateContent(u"Link [[Old]]\nMy edit\n"_qs);

        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("Link [[New]]\n"));
        const QString expected = edited ? u"Link [[New]]\nMy edit\n"_qs : u"Link [[New]]\n"_qs;
        QCOMPARE(model.document()->content(), expected);
        QCOMPARE(model.document()->isModified(), edited);

        // Saving writes the edits with the new link; the rewrite is no conflict.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), expected.toUtf8());
    }

    // The open note was saved with other links than its unsaved text holds now (typed
    // again, or undone back to, since the save): the rename rewrites the links of its
    // text, not only those its file holds, and keeps the edits unsaved.
    void renameRewritesLinksOnlyTheUnsavedTextHolds_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("expected");
        QTest::newRow("link changed into another before the save")
            << u"# H\n[[Nz#ew]]\nText\n"_qs << u"# H\n[[New]]\nText\n"_qs << u"# H\n[[Old]]\nText\n"_qs;
        QTest::newRow("link removed before the save")
            << u"# H\nText\n"_qs << u"# H\n[[New|n]] [[New#H]]\nText\n"_qs << u"# H\n[[Old|n]] [[Old#H]]\nText\n"_qs;
        QTest::newRow("the file links too, the text once more")
            << u"[[New]]\n"_qs << u"[[New]]\n[[New|x]]\n"_qs << u"[[Old]]\n[[Old|x]]\n"_qs;
        QTest::newRow("links to other notes only")
            << u"[[New]]\n"_qs << u"[[Other]] [[Nz]]\n"_qs << u"[[Other]] [[Nz]]\n"_qs;
    }
    void renameRewritesLinksOnlyTheUnsavedTextHolds()
    {
        QFETCH(QString, saved);
        QFETCH(QString, edited);
        QFETCH(QString, expected);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"New.md"_qs), "# New\n"));
        QVERIFY(writeFile(box.inVault(u"Other.md"_qs), "# Other\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "# H\n[[New]]\nText\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Linking.md"_qs), true);
        model.updateContent(saved);
        model.saveDocument();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), saved.toUtf8());
        model.updateContent(edited);
        QVERIFY(model.document()->isModified());

        model.renameNote(*noteAt(model, u"New.md"_qs), u"Old"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(QFileInfo::exists(box.inVault(u"Old.md"_qs)));
        // The file's own links, and only they, are rewritten on disk; the document keeps
        // its edits unsaved, with the new links.
        const QString fileNow = saved == u"[[New]]\n"_qs ? u"[[Old]]\n"_qs : saved;
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), fileNow.toUtf8());
        QCOMPARE(model.document()->content(), expected);
        QCOMPARE(model.document()->isModified(), expected != fileNow);

        // Saving writes the edits with the new links; the rewrite is no conflict.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), expected.toUtf8());
    }

    void externalChangeStaysAConflictAfterARewrite()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "Link [[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Linking.md"_qs), true);
        model.updateContent(u"Link [[Old]]\nMine\n"_qs);
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "Theirs [[Old]]\n"));

        model.renameNote(*noteAt(model, u"Old.md"_qs), u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("Theirs [[New]]\n"));
        model.saveDocument();
        QVERIFY(model.externalChangeConflict());
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("Theirs [[New]]\n"));
        QCOMPARE(model.document()->content(), u"Link [[New]]\nMine\n"_qs);
    }

    void renameActiveDocument()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Old.md"_qs), true);
        const QUuid tabId = *model.activeTabID();

        model.renameActiveDocument(u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(*model.activeTabID(), tabId);
        QCOMPARE(model.activeTab()->noteRef()->relativePath, u"New.md"_qs);
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(box.inVault(u"New.md"_qs)));
        QCOMPARE(model.document()->title(), u"New"_qs);
        QVERIFY(!model.document()->isModified());
        QVERIFY(!QFileInfo::exists(box.inVault(u"Old.md"_qs)));
        QCOMPARE(readFile(box.inVault(u"New.md"_qs)), QByteArray("# Old\n"));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[New]]\n"));

        // Its next save goes to the new file; the old one does not come back.
        model.updateContent(u"# Old\nmore\n"_qs);
        model.saveDocument();
        QCOMPARE(readFile(box.inVault(u"New.md"_qs)), QByteArray("# Old\nmore\n"));
        QVERIFY(!QFileInfo::exists(box.inVault(u"Old.md"_qs)));
    }

    void renameActiveDocumentWithoutVaultChangesOnlyTheTitle()
    {
        WorkspaceViewModel model;
        model.renameActiveDocument(u"Ideas"_qs);
        QCOMPARE(model.document()->title(), u"Ideas"_qs);
        QVERIFY(model.document()->isModified());
        QVERIFY(!model.document()->fileURL());
        QVERIFY(!model.errorMessage());
    }

    // --- Rewriting links in a larger vault

    void renameInAGeneratedVaultRewritesTheSameLinksInTheBackground()
    {
        Sandbox box;
        // Most notes link elsewhere; some link to the note that is renamed, in every
        // form such a link takes, beside near misses that must stay.
        QStringList forms{u"[[Plan]]"_qs,
                          u"[[Plan|the plan]]"_qs,
                          u"[[Projects/Plan.md]]"_qs,
                          u"[[Projects/Plan]] and [[Projects/Plan|p]]"_qs,
                          u"[[plan]] [[PLAN|x]]"_qs,
                          u"[[Plan#Goals]] [[ Plan ]] [[Plans]] [[Plan.md]]"_qs,
                          u"Plan [Plan] [[Plan]\r\n"_qs,
                          u"[[Plan]] [[[Plan]] [[Plan|]] [[x|[[Plan]]"_qs,
                          u"\u00DCber [[Plan]] \u2014 \u043E\u043A"_qs};
        // Text that the link parser does not take as a link to the note, and that
        // rewriting every note rewrote all the same.
        forms << u"start typing [[and it will \u2026 Example: [[Plan]]"_qs << u"[[[Plan]] only"_qs
              << u"unclosed [[Plan|"_qs << u"[[a [[Projects/Plan]] b]]"_qs << u"[[x|[[Plan|y]]\n[[Plan"_qs;
        const int noteCount = 3000;
        for (int i = 0; i < noteCount; ++i) {
            QString text = QStringLiteral("# Note %1\n\nSee [[Note %2]] and [[Area %3/Note %4|that]].\n")
                               .arg(i)
                               .arg((i * 7 + 3) % noteCount)
                               .arg(i % 30)
                               .arg((i * 13) % noteCount);
            if (i % 11 == 0)
                text += forms[(i / 11) % forms.size()] + u'\n';
            QVERIFY(writeFile(box.inVault(QStringLiteral("Area %1/Note %2.md").arg(i % 30).arg(i)), text.toUtf8()));
        }
        QVERIFY(writeFile(box.inVault(u"Projects/Plan.md"_qs), "# Plan\n[[Plan]] links itself\n"));
        QVERIFY(writeFile(box.inVault(u"Latin.md"_qs), "caf\xE9 [[Plan]]\n"));
        QVERIFY(writeFile(box.inVault(u"Bom.md"_qs), "\xEF\xBB\xBF[[Plan]]\r\n"));
        // Links past the head that the index reads of a large note.
        QVERIFY(writeFile(box.inVault(u"Huge.md"_qs), QByteArray(5 * 1024 * 1024, 'x') + "\n[[Plan]] [[Plan|p]] [[plan#tail]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const auto plan = noteAt(model, u"Projects/Plan.md"_qs);
        QVERIFY(plan);
        const QMap<QString, QByteArray> before = snapshot(box.vault);
        const auto resolver = std::make_shared<const LinkResolver>(model.vaultNotes());
        const qsizetype planIndex = *resolver->indexOfRelativePath(plan->relativePath);
        const VaultNoteRef roadmap{u"path:Projects/Roadmap.md"_qs, u"Roadmap"_qs, u"Projects/Roadmap.md"_qs,
                                   box.inVault(u"Projects/Roadmap.md"_qs)};
        const LinkRewriter links(resolver, LinkResolver::withReplaced(resolver, planIndex, roadmap), planIndex);
        const QMap<QString, QByteArray> expected =
            renamedByFullRead(before, u"Projects/Plan.md"_qs, u"Projects/Roadmap.md"_qs, links);
        qsizetype changed = 0;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            changed += before.contains(it.key()) && before.value(it.key()) != it.value() ? 1 : 0;
        QVERIFY(changed > noteCount / 20);

        // The first note read waits until the main thread has run a step queued after
        // the rename: it cannot, unless the reading is elsewhere.
        QMutex lock;
        QStringList read;
        QSet<QThread*> readers;
        QSemaphore mainRan;
        bool waitedForMain = false;
        VaultFileOperations::setNoteReadHookForTesting([&](const QString& path) {
            QMutexLocker locker(&lock);
            if (read.isEmpty())
                waitedForMain = mainRan.tryAcquire(1, 10000);
            read.append(path);
            readers.insert(QThread::currentThread());
        });
        model.renameNote(*plan, u"Roadmap"_qs);
        QVERIFY(model.vaultFileOperations().isRewritingLinks());
        QTimer::singleShot(0, [&] { mainRan.release(); });
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        VaultFileOperations::setNoteReadHookForTesting({});
        drain();

        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(waitedForMain);
        QVERIFY(!readers.contains(QThread::currentThread()));
        const QMap<QString, QByteArray> actual = snapshot(box.vault);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(actual.value(it.key()) == it.value(), qPrintable(it.key() + u": "_qs + actual.value(it.key())));
        QCOMPARE(actual.keys(), expected.keys());
        // Only the notes that may link to it were read (about one in eleven), each once.
        QVERIFY2(read.size() >= changed && read.size() < noteCount / 5, qPrintable(QString::number(read.size())));
        QCOMPARE(QSet<QString>(read.begin(), read.end()).size(), read.size());
        QVERIFY(noteAt(model, u"Projects/Roadmap.md"_qs));
    }

    void renamesInARowRewriteTheLinksOfEachOther()
    {
        // The second rename comes before the index knows the links the first one wrote.
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]] [[Old|x]]\n"));
        QVERIFY(writeFile(box.inVault(u"Other.md"_qs), "[[Middle]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"Middle"_qs);
        QVERIFY(!noteAt(model, u"Middle.md"_qs)); // not reloaded yet
        VaultNoteRef middle = *noteAt(model, u"Old.md"_qs);
        middle.title = u"Middle"_qs;
        middle.relativePath = u"Middle.md"_qs;
        middle.absolutePath = box.inVault(u"Middle.md"_qs);
        model.renameNote(middle, u"Last"_qs);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[Last]] [[Last|x]]\n"));
        QCOMPARE(readFile(box.inVault(u"Other.md"_qs)), QByteArray("[[Last]]\n"));
        QVERIFY(noteAt(model, u"Last.md"_qs));
    }

    void renameNeverOverwrites()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Taken.md"_qs), "# Taken\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.renameNote(*noteAt(model, u"Old.md"_qs), u"Taken"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(!model.errorMessage());
        QCOMPARE(readFile(box.inVault(u"Taken.md"_qs)), QByteArray("# Taken\n"));
        QCOMPARE(readFile(box.inVault(u"Taken 2.md"_qs)), QByteArray("# Old\n"));
    }

    void failedRenameChangesNothing()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Old.md"_qs), "# Old\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Old]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const VaultNoteRef old = *noteAt(model, u"Old.md"_qs);
        model.openNote(old, true);
        QVERIFY(QFile::remove(box.inVault(u"Old.md"_qs)));

        model.renameNote(old, u"New"_qs);
        drain(); // the links of notes not open are rewritten in the background
        QVERIFY(model.errorMessage());
        QVERIFY(model.errorMessage()->startsWith(u"Failed to rename note: "_qs));
        QCOMPARE(model.activeTab()->noteRef(), std::optional<VaultNoteRef>(old));
        QCOMPARE(model.document()->fileURL(), std::optional<QString>(old.absolutePath));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)), QByteArray("[[Old]]\n"));
    }

    // --- Deleting

    void deleteNoteClosesItsTabWithoutAsking()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"b.md"_qs), "b\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"a.md"_qs), true);
        model.updateContent(u"unsaved\n"_qs);
        model.openNote(*noteAt(model, u"b.md"_qs), true);
        QCOMPARE(model.openTabs().size(), 3);

        model.deleteNote(*noteAt(model, u"a.md"_qs));
        QVERIFY(!model.errorMessage());
        QVERIFY(!QFileInfo::exists(box.inVault(u"a.md"_qs)));
        QCOMPARE(model.openTabs().size(), 2);
        QVERIFY(!tabOf(model, u"a.md"_qs));
        QVERIFY(tabOf(model, u"b.md"_qs));
    }

    void deletingACopyKeepsTheOriginalsTab()
    {
        // A copied note keeps the id of its front matter: deleting the copy leaves the
        // original's tab and its unsaved edits alone.
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openOriginalBesideItsCopy(box, model));

        model.deleteNote(*noteAt(model, u"copy.md"_qs));
        QVERIFY(!model.errorMessage());
        QVERIFY(!QFileInfo::exists(box.inVault(u"copy.md"_qs)));
        QVERIFY(originalKeepsItsEdits(model));
    }

    void openingACopyKeepsTheOriginalsTab_data()
    {
        QTest::addColumn<int>("how"); // 0: as a file (the open panel, a drop), 1: from the tree, 2: into the split
        QTest::newRow("as a file") << 0;
        QTest::newRow("from the tree") << 1;
        QTest::newRow("into the split") << 2;
    }

    void openingACopyKeepsTheOriginalsTab()
    {
        // A copy opened while the original has unsaved edits gets its own tab; the
        // original's tab stays on the original, and deleting the copy leaves it alone.
        QFETCH(int, how);
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openOriginalBesideItsCopy(box, model));
        const QUuid original = model.activeTab()->id();

        std::optional<WorkspaceTab> shown;
        if (how == 0) {
            QVERIFY(model.loadDocument(box.inVault(u"copy.md"_qs)));
            shown = model.activeTab();
        } else if (how == 1) {
            model.openNote(*noteAt(model, u"copy.md"_qs), true);
            shown = model.activeTab();
        } else {
            const std::optional<QUuid> id = model.ensureTab(*noteAt(model, u"copy.md"_qs));
            QVERIFY(id);
            for (const WorkspaceTab& tab : model.openTabs())
                if (tab.id() == *id)
                    shown = tab;
        }
        QVERIFY(shown);
        QVERIFY(shown->id() != original);
        QCOMPARE(shown->document()->fileURL(), std::optional(box.inVault(u"copy.md"_qs)));
        QCOMPARE(shown->document()->content(), u"---\nid: same\n---\ncopy\n"_qs);
        QVERIFY(tabOf(model, u"a.md"_qs));
        QCOMPARE(tabOf(model, u"a.md"_qs)->id(), original);

        model.deleteNote(*noteAt(model, u"copy.md"_qs));
        QVERIFY(!model.errorMessage());
        QVERIFY(originalKeepsItsEdits(model));
        // The copy's own tab closes with its file: a save from it would bring it back.
        QVERIFY(!tabOf(model, u"copy.md"_qs));
        for (const WorkspaceTab& tab : model.openTabs())
            QVERIFY(tab.document()->fileURL() != std::optional(box.inVault(u"copy.md"_qs)));
    }

    void renamingACopyKeepsTheOriginalsTab_data()
    {
        QTest::addColumn<bool>("fromItsTab"); // else from the tree
        QTest::newRow("from the tree") << false;
        QTest::newRow("from its own tab") << true;
    }

    void renamingACopyKeepsTheOriginalsTab()
    {
        // A copied note keeps the id of its front matter: renaming the copy leaves the
        // original's tab on the original, so that deleting the renamed copy afterwards
        // does not take the original's unsaved edits with it.
        QFETCH(bool, fromItsTab);
        Sandbox box;
        WorkspaceViewModel model;
        QVERIFY(openOriginalBesideItsCopy(box, model));
        const QUuid original = model.activeTab()->id();
        if (fromItsTab) {
            model.loadDocumentInNewTab(box.inVault(u"copy.md"_qs));
            QVERIFY(model.activeTab()->id() != original);
            model.renameActiveDocument(u"renamed"_qs);
        } else {
            model.renameNote(*noteAt(model, u"copy.md"_qs), u"renamed"_qs);
        }
        QVERIFY(!model.errorMessage());
        QVERIFY(QFileInfo::exists(box.inVault(u"renamed.md"_qs)));
        QVERIFY(tabOf(model, u"a.md"_qs));
        QCOMPARE(tabOf(model, u"a.md"_qs)->id(), original);
        QCOMPARE(tabOf(model, u"a.md"_qs)->document()->fileURL(), std::optional(box.inVault(u"a.md"_qs)));

        drain();
        const std::optional<VaultNoteRef> copy = noteAt(model, u"renamed.md"_qs);
        QVERIFY(copy);
        model.deleteNote(*copy);
        QVERIFY(!model.errorMessage());
        QVERIFY(originalKeepsItsEdits(model));
    }

    void deletingTheOnlyTabsNoteLeavesAnUntitledTab()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"a.md"_qs), true);
        model.closeTab(model.openTabs().first(), false);
        QCOMPARE(model.openTabs().size(), 1);

        model.deleteNote(*noteAt(model, u"a.md"_qs));
        QCOMPARE(model.openTabs().size(), 1);
        QVERIFY(model.openTabs().first().isEmptyUntitled());
        QCOMPARE(model.document(), model.openTabs().first().document());
    }

    void failedDeleteChangesNothing()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        VaultNoteRef ghost = *noteAt(model, u"a.md"_qs);
        model.openNote(ghost, true);
        ghost.absolutePath = box.outside + u"/secret.md"_qs; // a reference that leads out
        model.deleteNote(ghost);
        QVERIFY(model.errorMessage());
        QVERIFY(model.errorMessage()->startsWith(u"Failed to delete note: "_qs));
        QVERIFY(QFileInfo::exists(box.outside + u"/secret.md"_qs));
        QVERIFY(tabOf(model, u"a.md"_qs));
    }

    void deleteFolderClosesTheTabsInside()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/Sub/b.md"_qs), "b\n"));
        QVERIFY(writeFile(box.inVault(u"Projects2/c.md"_qs), "c\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        for (const QString& path : {u"Projects/a.md"_qs, u"Projects/Sub/b.md"_qs, u"Projects2/c.md"_qs})
            model.openNote(*noteAt(model, path), true);
        model.updateContent(u"unsaved\n"_qs);

        model.deleteFolder(u"Projects"_qs);
        QVERIFY(!model.errorMessage());
        QVERIFY(!QFileInfo::exists(box.inVault(u"Projects"_qs)));
        QVERIFY(!tabOf(model, u"Projects/a.md"_qs));
        QVERIFY(!tabOf(model, u"Projects/Sub/b.md"_qs));
        QVERIFY(tabOf(model, u"Projects2/c.md"_qs));
        drain();
        QCOMPARE(model.vaultNotes().size(), 1);
    }

    // --- Renaming folders

    void renameFolderMovesItsTabs_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newFolder");
        QTest::newRow("plain") << "Archive"
                               << "Archive";
        QTest::newRow("blanks around") << "  Archive \n"
                                       << "Archive";
        QTest::newRow("colon") << "Archive: 2024"
                               << "Archive- 2024";
    }
    void renameFolderMovesItsTabs()
    {
        QFETCH(QString, newName);
        QFETCH(QString, newFolder);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Projects/Sub/b.md"_qs), "b\n"));
        QVERIFY(writeFile(box.inVault(u"Projects2/c.md"_qs), "c\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Projects/Sub/b.md"_qs), true);
        model.openNote(*noteAt(model, u"Projects2/c.md"_qs), true);
        model.openNote(*noteAt(model, u"Projects/a.md"_qs), true);
        model.updateContent(u"a edited\n"_qs);

        model.renameFolder(u"Projects"_qs, newName);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const auto a = tabOf(model, newFolder + u"/a.md"_qs);
        const auto b = tabOf(model, newFolder + u"/Sub/b.md"_qs);
        QVERIFY(a && b);
        QCOMPARE(a->noteRef()->noteId, u"path:"_qs + newFolder + u"/a.md"_qs);
        QCOMPARE(a->document()->fileURL(), std::optional<QString>(box.inVault(newFolder + u"/a.md"_qs)));
        QCOMPARE(b->document()->fileURL(), std::optional<QString>(box.inVault(newFolder + u"/Sub/b.md"_qs)));
        QCOMPARE(tabOf(model, u"Projects2/c.md"_qs)->document()->fileURL(),
                 std::optional<QString>(box.inVault(u"Projects2/c.md"_qs)));

        // The next save goes into the renamed folder; the old one does not come back.
        model.saveDocument();
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(box.inVault(newFolder + u"/a.md"_qs)), QByteArray("a edited\n"));
        QVERIFY(!QFileInfo::exists(box.inVault(u"Projects"_qs)));
        drain();
        QVERIFY(noteAt(model, newFolder + u"/a.md"_qs));
    }

    // A renamed folder takes its notes along: a link written as a path through it names
    // the same note after the rename, in the form it was written; a link by name, and a
    // path through another folder of the same name, stay as they are.
    void renameFolderRewritesPathLinksThroughIt_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole path") << "[[Parent/Folder/Note]]"
                                    << "[[Parent/Renamed/Note]]";
        QTest::newRow("end of the path") << "[[Folder/Note]]"
                                         << "[[Renamed/Note]]";
        QTest::newRow("heading and alias") << "[[Parent/Folder/Note#Heading|text]]"
                                           << "[[Parent/Renamed/Note#Heading|text]]";
        QTest::newRow("with extension") << "[[Folder/Note.md|x]]"
                                        << "[[Renamed/Note.md|x]]";
        QTest::newRow("subfolder") << "[[Folder/Sub/Deep]]"
                                   << "[[Renamed/Sub/Deep]]";
        QTest::newRow("by name") << "[[Note]] [[Deep#x|y]]"
                                 << "[[Note]] [[Deep#x|y]]";
        QTest::newRow("through another folder") << "[[Folder/Other]]"
                                                << "[[Folder/Other]]";
        QTest::newRow("naming nothing") << "[[Folder/Missing]]"
                                        << "[[Folder/Missing]]";
    }
    void renameFolderRewritesPathLinksThroughIt()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Parent/Folder/Note.md"_qs), "# Note\n## Heading\n"));
        QVERIFY(writeFile(box.inVault(u"Parent/Folder/Sub/Deep.md"_qs), "[[Parent/Folder/Note]] [[Note]]\n"));
        QVERIFY(writeFile(box.inVault(u"Other/Folder/Other.md"_qs), "other\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), (u"before\n"_qs + link + u"\nafter\n"_qs).toUtf8()));
        QVERIFY(writeFile(box.inVault(u"Open.md"_qs), "[[Folder/Note]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        // An open note with unsaved edits gets the same links, its edits kept.
        model.openNote(*noteAt(model, u"Open.md"_qs), true);
        model.updateContent(u"[[Folder/Note]] edited\n"_qs);
        const double unchangedTime = modificationTime(box.inVault(u"Other/Folder/Other.md"_qs));

        model.renameFolder(u"Parent/Folder"_qs, u"Renamed"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(QString::fromUtf8(readFile(box.inVault(u"Linking.md"_qs))), u"before\n"_qs + expected + u"\nafter\n"_qs);
        // The folder's own notes: a path through the folder is rewritten, a name stays.
        QCOMPARE(readFile(box.inVault(u"Parent/Renamed/Sub/Deep.md"_qs)), QByteArray("[[Parent/Renamed/Note]] [[Note]]\n"));
        QCOMPARE(readFile(box.inVault(u"Open.md"_qs)), QByteArray("[[Renamed/Note]]\n"));
        QCOMPARE(model.document()->content(), u"[[Renamed/Note]] edited\n"_qs);
        QVERIFY(model.document()->isModified());
        QCOMPARE(modificationTime(box.inVault(u"Other/Folder/Other.md"_qs)), unchangedTime);
        QVERIFY(!QFileInfo::exists(box.inVault(u"Parent/Folder"_qs)));
    }

    // A lazy vault lists no notes: the links of a rename are rewritten from a scan of
    // the vault's folder, for a note and for a folder alike.
    void renameInALazyVaultRewritesLinks_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("note") << false;
        QTest::newRow("folder") << true;
    }
    void renameInALazyVaultRewritesLinks()
    {
        QFETCH(bool, folder);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/Plan.md"_qs), "# Plan\n## h\n"));
        QVERIFY(writeFile(box.inVault(u"Linking.md"_qs), "[[Plan]] [[Projects/Plan#h|x]]\n"));
        QVERIFY(writeFile(box.inVault(u"Deep/Other.md"_qs), "[[Plan|p]]\n"));
        WorkspaceViewModel model;
        model.openVault(box.vault, VaultEnumerationMode::lazyTree);
        drain();
        QVERIFY(model.activeVault());
        QVERIFY(model.vaultNotes().isEmpty());
        if (folder) {
            model.renameFolder(u"Projects"_qs, u"Work"_qs);
        } else {
            const VaultNoteRef plan{u"path:Projects/Plan.md"_qs, u"Plan"_qs, u"Projects/Plan.md"_qs,
                                    box.inVault(u"Projects/Plan.md"_qs)};
            model.renameNote(plan, u"Roadmap"_qs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.vaultFileOperations().isRewritingLinks(), 20000);
        drain();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QCOMPARE(readFile(box.inVault(u"Linking.md"_qs)),
                 folder ? QByteArray("[[Plan]] [[Work/Plan#h|x]]\n") : QByteArray("[[Roadmap]] [[Projects/Roadmap#h|x]]\n"));
        QCOMPARE(readFile(box.inVault(u"Deep/Other.md"_qs)), folder ? QByteArray("[[Plan|p]]\n") : QByteArray("[[Roadmap|p]]\n"));
    }

    // A vault opened through a link to it, or to a folder above it: the workspace takes
    // the vault's notes, the open documents and the paths of its operations in one
    // form, whichever way a document was opened, so that a rename moves the edited
    // document with its file and the next save goes into the renamed file; the old one
    // never comes back. The vault keeps the name and path the user chose.
    void renamesInAVaultReachedThroughALink_data()
    {
        QTest::addColumn<bool>("linkedParent");
        QTest::addColumn<Opened>("opened");
        QTest::addColumn<Operation>("operation");
        for (const bool linkedParent : {false, true}) {
            for (const Opened opened : {Opened::fromTheVault, Opened::byItsLinkedPath}) {
                for (const Operation operation :
                     {Operation::renameFolder, Operation::renameNote, Operation::renameActiveDocument}) {
                    const char* how = opened == Opened::fromTheVault ? "from the vault" : "by its linked path";
                    const char* what = operation == Operation::renameFolder ? "rename folder"
                        : operation == Operation::renameNote                ? "rename note"
                                                                            : "rename active document";
                    QTest::addRow("%s, opened %s, %s", linkedParent ? "linked parent" : "linked vault", how, what)
                        << linkedParent << opened << operation;
                }
            }
        }
    }
    void renamesInAVaultReachedThroughALink()
    {
        QFETCH(bool, linkedParent);
        QFETCH(Opened, opened);
        QFETCH(Operation, operation);
        LinkedVault vault(linkedParent);
        QVERIFY(vault.made());
        QVERIFY(writeFile(vault.real + u"/Projects/a.md"_qs, "a\n"));
        QVERIFY(writeFile(vault.real + u"/Projects/other.md"_qs, "[[a]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, vault.spelled));
        QCOMPARE(model.activeVault()->path, vault.spelled);
        QCOMPARE(model.activeVault()->displayName, FileName::lastComponent(vault.spelled));
        QCOMPARE(AppSettings::shared().recentVaults().first().path, vault.spelled);

        if (opened == Opened::fromTheVault)
            model.openNote(*noteAt(model, u"Projects/a.md"_qs), true);
        else
            model.loadDocument(vault.spelled + u"/Projects/a.md"_qs);
        // The tab shows the vault's note also when it was opened by its linked path.
        const std::optional<VaultNoteRef> shown = model.activeTab()->noteRef();
        model.updateContent(u"a edited\n"_qs);

        QString renamed;
        switch (operation) {
        case Operation::renameFolder:
            model.renameFolder(u"Projects"_qs, u"Archive"_qs);
            renamed = u"Archive/a.md"_qs;
            break;
        case Operation::renameNote:
            model.renameNote(*noteAt(model, u"Projects/a.md"_qs), u"b"_qs);
            renamed = u"Projects/b.md"_qs;
            break;
        default:
            model.renameActiveDocument(u"b"_qs);
            renamed = u"Projects/b.md"_qs;
            break;
        }
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(model.document()->isModified()); // the edit is kept

        model.saveDocument();
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        QVERIFY(!model.externalChangeConflict());
        QCOMPARE(readFile(vault.real + u'/' + renamed), QByteArray("a edited\n"));
        QVERIFY(!QFileInfo::exists(vault.real + u"/Projects/a.md"_qs));
        QVERIFY(shown);
        QCOMPARE(shown->relativePath, u"Projects/a.md"_qs);
        QCOMPARE(model.activeTab()->noteRef()->relativePath, renamed);
        drain();
        QVERIFY(noteAt(model, renamed));
        QVERIFY(!noteAt(model, u"Projects/a.md"_qs));
    }

    void renameFolderOntoATakenNameChangesNothing()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"Projects/a.md"_qs), "a\n"));
        QVERIFY(writeFile(box.inVault(u"Archive/z.md"_qs), "z\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"Projects/a.md"_qs), true);
        const QMap<QString, QByteArray> before = snapshot(box.root.path());
        model.renameFolder(u"Projects"_qs, u"Archive"_qs);
        QVERIFY(model.errorMessage());
        QVERIFY(model.errorMessage()->startsWith(u"Failed to rename folder: "_qs));
        QCOMPARE(snapshot(box.root.path()), before);
        QVERIFY(tabOf(model, u"Projects/a.md"_qs));
    }

    // --- Backlinks and note status

    void backlinksOfTheActiveNote()
    {
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"My Note.md"_qs), "# My Note\n[[My Note]] itself\n"));
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "[[MyNote]] and [[My Note]]\n"));
        QVERIFY(writeFile(box.inVault(u"b.md"_qs), "first line\n  [[my-note|the alias]] here  \n"));
        QVERIFY(writeFile(box.inVault(u"c.md"_qs), "[[Other]] [[My Note#Part]]\n"));
        QVERIFY(writeFile(box.inVault(u"d.md"_qs), "[[my note.md]]\n"));
        QVERIFY(writeFile(box.inVault(u"e.md"_qs), "[[MY NOTE]]\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        model.openNote(*noteAt(model, u"My Note.md"_qs), true);

        QStringList sources;
        for (const BacklinkItem& item : model.backlinks())
            sources << item.source.relativePath;
        // A link to a heading of the note is one of its backlinks.
        QCOMPARE(sources, QStringList({u"a.md"_qs, u"b.md"_qs, u"c.md"_qs, u"d.md"_qs, u"e.md"_qs}));
        const BacklinkItem& b = model.backlinks()[1];
        QCOMPARE(b.alias, std::optional<QString>(u"the alias"_qs));
        QCOMPARE(b.preview, u"[[my-note|the alias]] here"_qs);
        QCOMPARE(model.backlinks()[0].preview, u"[[MyNote]] and [[My Note]]"_qs);
        QCOMPARE(model.backlinks()[2].preview, u"[[Other]] [[My Note#Part]]"_qs);
    }

    void noteStatus_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<double>("secondsAfterPush");
        QTest::addColumn<int>("sync");
        QTest::newRow("no record") << false << 100.0 << int(VaultNoteStatus::SyncState::unknown);
        QTest::newRow("changed 1 s after the push") << true << 1.0 << int(VaultNoteStatus::SyncState::pushed);
        QTest::newRow("changed 3 s after the push") << true << 3.0 << int(VaultNoteStatus::SyncState::modified);
        QTest::newRow("changed before the push") << true << -60.0 << int(VaultNoteStatus::SyncState::pushed);
    }
    void noteStatus()
    {
        QFETCH(bool, recorded);
        QFETCH(double, secondsAfterPush);
        QFETCH(int, sync);
        Sandbox box;
        QVERIFY(writeFile(box.inVault(u"a.md"_qs), "a\n"));
        WorkspaceViewModel model;
        QVERIFY(openIndexed(model, box.vault));
        const VaultNoteRef note = *noteAt(model, u"a.md"_qs);
        if (recorded)
            model.recordSyncSuccess({note});
        const double pushed = recorded ? model.noteSyncRecord().value(note.noteId).unixSeconds() : 1.7e9;
        QVERIFY(setModificationTime(note.absolutePath, pushed + secondsAfterPush));
        QCOMPARE(int(model.status(note).sync), sync);
        QVERIFY(!model.status(note).modifiedInEditor);

        model.openNote(note, true);
        model.updateContent(u"edited\n"_qs);
        QVERIFY(model.status(note).modifiedInEditor);
        QCOMPARE(model.modifiedNoteIDs(), QSet<QString>({note.noteId}));
        model.createNewDocument();
        model.updateContent(u"untitled edits\n"_qs);
        QCOMPARE(model.modifiedNoteIDs(), QSet<QString>({note.noteId}));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestVaultOperations)
} // namespace tst_vaultoperations
#include "tst_vaultoperations.moc"
