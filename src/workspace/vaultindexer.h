#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

#include "backlinkindex.h"
#include "documents/indexbuildprogress.h"
#include "vault/canceltoken.h"
#include "vault/searchindex.h"
#include "vault/vaultdescriptor.h"
#include "vault/vaultscanresult.h"
#include "vault/vaultscanservice.h"
#include "vault/vaulttreeshape.h"

class SharedTask;

// The index pipeline of a window's vault, used by the index build and by every reload:
// a pass scans the vault in the background (with the settings' file cap and skipped
// folders), reads each note whose file changed since its links were last taken, puts
// its text into the search index's body cache and its links into a backlink index, and
// hands the result to the main thread. Of each note only its first
// IndexedNoteText::maxBytes are read, and the links to at most
// BacklinkIndex::maxTargetsPerNote distinct targets kept, so one huge note costs the
// pass little; the log names the notes that were cut short either way, once per pass.
//
// The passes belong to this object: their results and progress reach it through its own
// watchers, never after it is gone, and its destructor cancels the passes still running
// and waits for them alone (a cancelled pass ends at its next entry), so that none
// touches the shared search index afterwards. Passes of other windows are not waited
// for. Main thread only; the search index must outlive it.
class VaultIndexer : public QObject {
    Q_OBJECT
public:
    // What a pass gives, ready to be published.
    struct Index {
        VaultScanResult scan; // notes sorted by relative path; cancelled when the pass was
        SearchIndex::Entries searchEntries;
        std::shared_ptr<const BacklinkIndex> backlinkIndex; // its links() follow scan.refs
        // The notes as the next pass compares them with their files, once knownLookup
        // (when there is one) has made their lookup by path.
        std::shared_ptr<const VaultScanService::KnownNotes> known;
        std::shared_ptr<SharedTask> knownLookup;
        // The sidebar tree's shape of scan's notes and folders, when the pass started it
        // from the outline its scan made (else null and the outline, if any, is still in
        // scan).
        std::shared_ptr<const VaultTreeShape> treeShape;
        // Nothing changed since the index the pass started from: every list above is
        // that index's own.
        bool unchanged = false;
    };
    // Both are called on the main thread, only while this object exists.
    using ProgressHandler = std::function<void(const IndexBuildProgress& progress)>;
    using ResultHandler = std::function<void(Index index)>;

    explicit VaultIndexer(SearchIndex& searchIndex, QObject* parent = nullptr);
    ~VaultIndexer() override;

    // Starts a pass over the vault that takes over from previous (may be null) every note
    // whose file has the same modification time and size, whose text is still cached and
    // that is not at or below one of changedPaths: such a note is neither read nor
    // indexed again. onProgress (may be empty) hears of the notes found so far, at most
    // one update waiting at a time; onResult gets the result once, also for a cancelled
    // pass. The future ends with the background part.
    QFuture<void> start(const VaultDescriptor& vault, std::shared_ptr<const Index> previous,
                        const QStringList& changedPaths, const std::shared_ptr<CancelToken>& token,
                        ProgressHandler onProgress, ResultHandler onResult);

private:
    struct Pass {
        std::shared_ptr<CancelToken> token;
        QFuture<Index> future;
        ProgressHandler onProgress;
    };

    struct ProgressRelay;
    // Shows the latest progress the relay holds, if it changed, and looks again a
    // moment later.
    void showProgress(quint64 pass, const std::shared_ptr<ProgressRelay>& relay);
    void reportProgress(quint64 pass, qint64 current, qint64 total);

    SearchIndex& m_searchIndex;
    QHash<quint64, Pass> m_passes; // running, by number
    quint64 m_passCounter = 0;
};
