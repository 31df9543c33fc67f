#pragma once

// What the tests of the vault's file operations share: a sandbox with a vault in it, a
// vault reached through a link, snapshots of the files, and the notes and tabs of a model.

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
#include "vault/canonicalmatch.h"
#include "vault/searchindex.h"
#include "workspace/linkrewriter.h"
#include "workspace/workspaceviewmodel.h"
#include <fcntl.h>
#include <sys/stat.h>

namespace vaultoperationsfixture {

using TestFiles::writeFile;

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool setModificationTime(const QString& path, double unixSeconds)
{
    const qint64 whole = qint64(unixSeconds);
    const long nanoseconds = long((unixSeconds - double(whole)) * 1e9);
    const struct timespec times[2] = {{whole, nanoseconds}, {whole, nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

inline double modificationTime(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

using TestFiles::drain;

// Everything below root: each entry's kind and bytes (or a link's target).
inline QMap<QString, QByteArray> snapshot(const QString& root)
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

inline std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

inline std::optional<WorkspaceTab> tabOf(const WorkspaceViewModel& model, const QString& relativePath)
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
inline bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.indexBuildProgress() && !model.indexBuildCancelToken();
}

// A note "a.md" and a copy made by hand, which keeps the id of its front matter, in an
// indexed vault; the original is open with unsaved edits.
inline bool openOriginalBesideItsCopy(const Sandbox& box, WorkspaceViewModel& model)
{
    if (!writeFile(box.inVault(u"a.md"_qs), "---\nid: same\n---\na\n")
        || !writeFile(box.inVault(u"copy.md"_qs), "---\nid: same\n---\ncopy\n") || !openIndexed(model, box.vault))
        return false;
    model.openNote(*noteAt(model, u"a.md"_qs), true);
    model.updateContent(u"unsaved\n"_qs);
    return true;
}

// Whether the original of openOriginalBesideItsCopy still shows its unsaved edits.
inline bool originalKeepsItsEdits(const WorkspaceViewModel& model)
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
inline QMap<QString, QByteArray> renamedByFullRead(QMap<QString, QByteArray> files, const QString& from, const QString& to,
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

// How an edited document came to be open in a vault reached through a link.
enum class Opened { fromTheVault, byItsLinkedPath };

class VaultOperationsTest : public QObject {
protected:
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
};

} // namespace vaultoperationsfixture
