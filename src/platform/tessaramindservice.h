#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "autocompleterecords.h"
#include "documents/mirrorsyncsummary.h"
#include "documents/vaultnoteref.h"
#include "documentupload.h"
#include "mirrorpull.h"
#include "platformconnection.h"
#include "platformfailure.h"
#include "repositoryrecords.h"
#include "tessaramindtransport.h"
#include "workspacesharing.h"

class MarkdownDocument;
struct VaultDescriptor;

class PlatformScheduler;

// What a client is built with; every member may be left empty.
struct TessaramindServiceOptions {
    // Not owned; must outlive the client. The network and timers when null.
    TessaramindTransport* transport = nullptr;
    PlatformScheduler* scheduler = nullptr;
    // Not owned. PlatformConnection::shared() when null.
    PlatformConnection* connection = nullptr;
    // Reads the account key; the secure store's (AccountKeyStore) when empty.
    std::function<std::optional<QString>()> accountKey;
    // The platform's site root, for tests against a local server: taken only when it
    // names a loopback host (127.0.0.1, ::1 or localhost), else the fixed root.
    std::optional<QUrl> siteRoot;
};

// The one client of the Tessaramind web platform. It builds each request with the
// account key and the client headers, repeats transient failures with a growing wait,
// keeps the account connection and quota (PlatformConnection) from the replies, and
// offers one asynchronous operation per endpoint. Main thread only; results arrive as
// finished futures on the main thread (continue them with Futures::then).
class TessaramindService : public QObject {
    Q_OBJECT
public:
    using Options = TessaramindServiceOptions;

    explicit TessaramindService(Options options = {}, QObject* parent = nullptr);
    ~TessaramindService() override;

    // The program's client. Its site root is the fixed one, unless the environment
    // variable QUILLMERE_PLATFORM_SITE_ROOT names a loopback address (tests).
    static TessaramindService& shared();

    static constexpr const char* siteRootVariable = "QUILLMERE_PLATFORM_SITE_ROOT";
    // "https://tessaramind.com"
    static QString defaultSiteRoot();
    // The text as a site root (no trailing slash) when it is an http or https address of
    // a loopback host with no user information; nothing otherwise.
    static std::optional<QString> loopbackSiteRoot(const QString& text);

    // The site root, an address without a trailing slash.
    QString baseURL() const { return m_baseURL; }
    // The API base: the site root followed by "/scrivlet/v1".
    QString scrivletBaseURL() const { return m_scrivletBaseURL; }

    // The version sent in "X-Scrivlet-Version": the information dictionary's
    // "CFBundleShortVersionString", else "1.0.0".
    static QString appVersion();
    // "linux"
    static QString platformName();
    // The machine's architecture as Qt names it ("x86_64", "arm64", ...).
    static QString architecture();

    // The account connection this client writes.
    PlatformConnection& connection() const { return *m_connection; }
    PlatformConnectionState connectionState() const { return m_connection->connectionState(); }
    // The plan-active flag the platform last reported in a reply header, else the
    // account's own, else false.
    bool hasValidPlan() const { return m_connection->hasValidPlan(); }

    // The account key as the secure store holds it (possibly empty); nothing without one.
    // For endpoints that carry the key in a header of their own; never log it.
    std::optional<QString> accountKey() const { return readAccountKey(); }
    // Sends a request once through the transport: no retry, and the reply's quota
    // headers are not read. For endpoints that must never be repeated by the client.
    void sendOnce(const PlatformRequest& request, std::function<void(TransportOutcome)> done);

    // ---- Request frame ----
    // A request to path (beginning with "/") below the API base, with the account key
    // and the client headers: "X-Scrivlet-Key", "X-Scrivlet-Version",
    // "X-Scrivlet-Platform", "X-Scrivlet-Arch", "Accept" and, unless the method is
    // exactly "GET", "Content-Type". Query items with an empty value are dropped.
    // notAuthenticated without a key.
    PlatformResult<PlatformRequest> makeQuillmereRequest(const QString& path, const QByteArray& method,
                                                         const QList<QPair<QString, QString>>& queryItems = {}) const;
    // Sends at most retries + 1 times. A retryable status (429, 500, 502, 503, 504), a
    // transport failure or a reply that is not HTTP waits 300 ms * 2^attempt and sends
    // again, while attempts remain; a request that is not idempotent is sent again only
    // when the failure happened before it left. The final reply, whatever its status,
    // has its quota headers absorbed and is handed on; a final failure is networkError,
    // or unknown("Invalid response") for a reply that is not HTTP.
    void sendWithRetry(const PlatformRequest& request, int retries,
                       std::function<void(PlatformResult<PlatformResponse>)> done);
    static bool isRetryableStatus(int status);
    // 300 ms after attempt 0, 600 after attempt 1, 1200 after attempt 2, ...
    static int retryDelayMs(int attempt);

    // ---- Account connection ----
    // Obtains the account record (GET "/account") and publishes the user, the quota and
    // the state. Without an account key: disconnected, no user and no quota, nothing
    // sent. A call while an attempt with the same key is under way joins it; a newer
    // attempt or a disconnect() makes an older attempt's reply count for nothing. The
    // future finishes when the outcome is published. Never fails.
    QFuture<void> connect();
    // Disconnected, no user, no quota, no reported plan flag; nothing is sent. Drops a pending quota refresh,
    // and later refreshes stay dropped until connect() is called again.
    void disconnect();
    // Runs connect() 1.5 s after the last of a burst of calls; calls within 2.5 s after
    // a refresh ran are dropped.
    void scheduleQuotaRefresh();

    // ---- Workspaces ----
    // GET "/repository/tree": every workspace with its documents; replaces the cache.
    QFuture<PlatformResult<QList<RepositoryFolder>>> listWorkspaceTree();
    // The name of the first cached workspace with exactly that id.
    std::optional<QString> cachedWorkspaceName(const QString& id) const;
    QList<RepositoryFolder> cachedWorkspaces() const { return m_cachedWorkspaces; }
    // POST "/repository/create" {"name", "syncEnabled"}; 201 gives the new workspace. Not
    // added to the cache. Never sent twice once it may have reached the platform.
    QFuture<PlatformResult<RepositoryFolder>> createRepository(const QString& name, bool syncEnabled);
    // POST "/repository/delete" {"id"}; 204 is success. The cache is not changed.
    QFuture<PlatformResult<void>> deleteRepository(const QString& id);

    // ---- Documents ----
    // POST "/sync/upload" with the document's id, title, content, checksum, time and
    // binding; 200 gives the stored upload, 409 the conflict with the platform's version.
    // The document is read at the call.
    QFuture<PlatformResult<SyncResult>> uploadDocument(const MarkdownDocument& document);

    // ---- Autocomplete ----
    // The autocomplete switch of the settings is on and the client holds an account.
    bool canUseAutocomplete() const;
    // POST "/autocomplete" with the last 2,000 characters before the cursor and the first
    // 500 after it (grapheme clusters). 200 gives the suggestions and publishes the merged
    // quota; 503 posts "scrivletAutocompleteFallback" with its reason and gives a
    // fallback reply (no suggestions, the reason), which callers must not cache.
    QFuture<PlatformResult<AutocompleteReply>> getAutocompleteSuggestions(const QString& contextBefore,
                                                                          const QString& contextAfter,
                                                                          const QString& language, const QString& tone);

    // ---- Shares, agents and soft locks ----
    QFuture<PlatformResult<QList<RepositoryShare>>> listWorkspaceShares(const QString& repositoryID);
    // Shares with the agent when agentID is given and not empty, else with the user of
    // the e-mail address, else leaves the principal to the platform. Sent once.
    QFuture<PlatformResult<RepositoryShare>> shareWorkspace(const QString& repositoryID,
                                                            const std::optional<QString>& email,
                                                            const std::optional<QString>& agentID,
                                                            const QString& permission);
    // DELETE "/repository/share/<id>", the id percent-encoded as one segment.
    QFuture<PlatformResult<void>> deleteWorkspaceShare(const QString& shareID);
    QFuture<PlatformResult<QList<WorkspaceAgent>>> listAgents();
    // The new agent, with its token when the platform sends one: show it to the user
    // once; the client neither logs nor keeps it. Sent once.
    QFuture<PlatformResult<WorkspaceAgent>> createAgent(const QString& name, const std::optional<QString>& note,
                                                        const std::optional<QString>& expiresAt);
    // Sent once: a lock that may have been taken is not asked for again.
    QFuture<PlatformResult<WorkspaceLock>> acquireSoftLock(const QString& repositoryID, const QString& documentPath,
                                                           bool override);
    // The lock's new expiry text.
    QFuture<PlatformResult<QString>> heartbeatSoftLock(const QString& lockToken);

    // ---- Vault mirror ----
    // POST "/workspaces/<id>/mirror" with the graph of the notes (read off the main
    // thread); the platform's counts.
    QFuture<PlatformResult<MirrorSyncSummary>>
    mirrorVaultGraph(const QString& workspaceID, const VaultDescriptor& vault, const QList<VaultNoteRef>& refs);
    // GET "/workspaces/<id>/notes?limit=500" and writes the notes into the vault folder
    // (MirrorPullWriter).
    QFuture<PlatformResult<PullResult>> pullWorkspaceMirror(const QString& workspaceID, const VaultDescriptor& vault);

signals:
    void cachedWorkspacesChanged();

private:
    std::optional<QString> readAccountKey() const;
    void absorbServerHeaders(const PlatformResponse& response);
    void attempt(std::shared_ptr<struct RetryState> state);
    // A request built by an endpoint itself: method, API path, the two headers
    // "Content-Type" and "X-Scrivlet-Key", and the body.
    PlatformRequest makeBareRequest(const QString& path, const QByteArray& method, const QString& key,
                                    const QByteArray& body) const;
    // Builds the request with makeQuillmereRequest, sends it with one retry and hands the
    // reply of the expected status to read; other statuses are serverError.
    template <class T>
    QFuture<PlatformResult<T>> simpleCall(const QString& path, const QByteArray& method,
                                          const QList<QPair<QString, QString>>& query,
                                          const std::optional<QByteArray>& body, bool idempotent, int expected,
                                          std::function<PlatformResult<T>(const QByteArray&)> read);
    void finishConnect(quint64 attemptId, const PlatformResult<PlatformResponse>& result);

    TessaramindTransport* m_transport = nullptr;
    PlatformScheduler* m_scheduler = nullptr;
    PlatformConnection* m_connection = nullptr;
    std::function<std::optional<QString>()> m_accountKey;
    QString m_baseURL;
    QString m_scrivletBaseURL;

    QList<RepositoryFolder> m_cachedWorkspaces;

    // The account connection's bookkeeping.
    struct ConnectAttempt;
    std::unique_ptr<ConnectAttempt> m_attempt; // the attempt under way, if any
    quint64 m_nextAttemptId = 1;
    bool m_userDisconnected = false;
    std::optional<qint64> m_lastQuotaRefreshAt;
    int m_quotaRefreshHandle = 0;
};
