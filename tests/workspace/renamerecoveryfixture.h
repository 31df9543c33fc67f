#pragma once

// What the tests of renames finished after a stop share: vaults opened as indexed, the
// wait for a rename's rewrites, the notes that link to a renamed note and their texts
// before and after the rename, and the set-up that leaves no hook behind.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "documents/filename.h"
#include "documents/markdowndocument.h"
#include "foundation/heldtemporaries.h"
#include "foundation/isolatedtext.h"
#include "foundation/keyvaluestore.h"
#include "foundation/safefileops.h"
#include "foundation/staletemporaries.h"
#include "interfacelanguage.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/searchindex.h"
#include "workspace/renamejournal.h"
#include "workspace/workspaceviewmodel.h"

namespace renamerecoveryfixture {

using TestFiles::drain;
using TestFiles::writeFile;

// What another program appends to a note while its links are rewritten.
inline constexpr char theirLine[] = "their line\n";

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool openIndexed(WorkspaceViewModel& model, const QString& folder)
{
    model.openVault(folder, VaultEnumerationMode::indexedVault);
    drain();
    return model.activeVault() && !model.vaultNotes().isEmpty();
}

// The SHA-256 of a text, as the record keeps the states of notes.
inline QString checksum(const QByteArray& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

inline bool waitForRewrites(WorkspaceViewModel& model)
{
    QDeadlineTimer deadline(60000);
    while (model.vaultFileOperations().isRewritingLinks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    drain();
    return !model.vaultFileOperations().isRewritingLinks();
}

inline std::optional<VaultNoteRef> noteAt(const WorkspaceViewModel& model, const QString& relativePath)
{
    for (const VaultNoteRef& note : model.vaultNotes()) {
        if (note.relativePath == relativePath)
            return note;
    }
    return std::nullopt;
}

// The key a note's held files are named by: the rename's record and the note's path,
// one line each.
inline QString heldKey(const QString& journalId, const QString& relativePath)
{
    return journalId + u'\n' + relativePath;
}

inline QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The linking notes of the killed rename, and their text before and after it.
inline constexpr int linkingNotes = 150;
inline QString linkingNote(int i)
{
    return QStringLiteral("L/Note %1.md").arg(i, 3, 10, QChar(u'0'));
}
inline QByteArray linkingText(bool folder, bool renamed)
{
    const QByteArray target = folder ? (renamed ? "Work/Plan" : "Projects/Plan") : (renamed ? "Roadmap" : "Plan");
    return "# Note\nsee [[" + target + "]] and [[" + target + "#Top|the top]]\n";
}

// Writes the note at notePath (below the vault) with its text, and `count` linking notes
// that link to its old name; false when a file could not be written.
inline bool writeLinkedNote(const QString& vault, const QString& notePath, const QByteArray& text, bool folder,
                            int count)
{
    if (!TestFiles::writeFile(vault + notePath, text))
        return false;
    for (int i = 0; i < count; ++i) {
        if (!TestFiles::writeFile(vault + u'/' + linkingNote(i), linkingText(folder, false)))
            return false;
    }
    return true;
}

class RenameRecoveryTest : public QObject {
protected:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }
    void cleanupTestCase() { L10n::setOverrideLanguage(AppLanguage::system); }
    void cleanup()
    {
        VaultFileOperations::setNoteReadHookForTesting({});
        VaultFileOperations::setRenameStepHookForTesting({});
        drain();
        SearchIndex::shared().disable();
        SearchIndex::shared().enable(QList<VaultNoteRef>());
    }
};

} // namespace renamerecoveryfixture
