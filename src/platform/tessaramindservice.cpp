/*
 * Talks to the web platform for one account: it builds requests that carry the account key, sends
 * them with retries, and turns replies into results or errors. Calls that need the platform build
 * a request, pass it to sendWithRetry(), and complete a future from its callback once attempt()
 * has a final outcome. connect() publishes its outcome through the shared connection object
 * instead of its future, which only tells that the attempt is over. At most one connection attempt
 * counts at a time; callers with the same key join it, and a changed key replaces it. Callbacks
 * hold a guarded pointer to the service, so a late reply or timer does nothing to a destroyed one.
 */
#include "tessaramindservice.h"

#include <QPointer>
#include <QPromise>
#include <QSysInfo>

#include "accountkeystore.h"
#include "foundation/infoplist.h"
#include "foundation/orderedjson.h"
#include "http/httpaccess.h"
#include "networktransport.h"
#include "platformdebuglog.h"
#include "platformfutures.h"
#include "platformjson.h"
#include "platformlog.h"
#include "platformscheduler.h"
#include "settings/l10n.h"

namespace {

template <class T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    return PlatformFutures::started<T>();
}
using PlatformFutures::fulfil;
// Serves the paths where no request goes out, such as a missing key, so callers get a future in
// every case and need no separate error route.
template <class T>
QFuture<T> finishedFuture(const T& value)
{
    return PlatformFutures::finished<T>(value);
}

} // namespace

// One request's progress across its sends. It is shared by the transport and timer callbacks,
// which run after the function that started them has returned.
struct RetryState {
    PlatformRequest request;
    int retries = 0;
    // Zero-based number of the current send; it also selects the delay before the next one.
    int attempt = 0;
    std::function<void(PlatformResult<PlatformResponse>)> done;
};

// The connection attempt under way. The id ties a reply to its attempt, the key decides whether a
// new caller may join, and the waiters are the promises to finish when the attempt ends.
struct TessaramindService::ConnectAttempt {
    quint64 id = 0;
    // The key as it was read when the attempt began, compared with the key read by each later
    // connect().
    QString key;
    QList<std::shared_ptr<QPromise<void>>> waiters;
};

// Anything the options leave out gets a default. The default transport and scheduler are children
// of this object and die with it, while those passed in are not given a parent here.
TessaramindService::TessaramindService(Options options, QObject* parent)
    : QObject(parent)
    , m_transport(options.transport)
    , m_scheduler(options.scheduler)
    , m_connection(options.connection)
    , m_accountKey(std::move(options.accountKey))
{
    if (!m_transport)
        m_transport = new NetworkTransport(this);
    if (!m_scheduler)
        m_scheduler = new TimerScheduler(this);
    if (!m_connection)
        m_connection = &PlatformConnection::shared();
    // The key is fetched through a function on each use rather than stored, so a key changed in
    // the store takes effect with the next request.
    if (!m_accountKey)
        m_accountKey = [] { return AccountKeyStore::shared().accountKey(); };
    m_baseURL = defaultSiteRoot();
    // An override counts only when it names a loopback host; otherwise the default root stays.
    // Requests carry the account key in a header, so this keeps an override from sending the key
    // to another machine.
    if (options.siteRoot) {
        if (const auto loopback = loopbackSiteRoot(options.siteRoot->toString()))
            m_baseURL = *loopback;
        else
            qCWarning(lcPlatform) << "ignoring a platform site root that is not a loopback address";
    }
    m_scrivletBaseURL = m_baseURL + QStringLiteral("/scrivlet/v1");
}

// The body runs before QObject deletes the children, so a default scheduler still exists for the
// cancel. Waiters are finished so that nobody is left waiting for an attempt that can no longer
// report.
TessaramindService::~TessaramindService()
{
    if (m_quotaRefreshHandle)
        m_scheduler->cancel(m_quotaRefreshHandle);
    if (m_attempt)
        for (const auto& waiter : m_attempt->waiters)
            waiter->finish();
}

TessaramindService& TessaramindService::shared()
{
    // Created on first use and kept for the life of the process. The environment variable is read
    // only then, so setting it later has no effect.
    static TessaramindService* service = [] {
        Options options;
        const QString override = qEnvironmentVariable(siteRootVariable);
        if (!override.isEmpty())
            options.siteRoot = QUrl(override);
        return new TessaramindService(options);
    }();
    return *service;
}

QString TessaramindService::defaultSiteRoot()
{
    return QStringLiteral("https://tessaramind.com");
}

// Accepts an http or https URL with a loopback host and no user info, query or fragment; anything
// else gives nothing. A port and a path are kept.
std::optional<QString> TessaramindService::loopbackSiteRoot(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString host = url.host();
    if (!HttpHost::isLoopback(host))
        return std::nullopt;
    QString root = url.toString(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

QString TessaramindService::appVersion()
{
    // A missing or non-string entry falls back to "1.0.0", so the version header always has a
    // value.
    const QJsonValue value = InfoPlist::value(QStringLiteral("CFBundleShortVersionString"));
    return value.isString() ? value.toString() : QStringLiteral("1.0.0");
}

QString TessaramindService::platformName()
{
    return QStringLiteral("linux");
}

QString TessaramindService::architecture()
{
    return QSysInfo::currentCpuArchitecture();
}

std::optional<QString> TessaramindService::readAccountKey() const
{
    return m_accountKey();
}

// ---- Request frame ----

PlatformResult<PlatformRequest>
TessaramindService::makeQuillmereRequest(const QString& path, const QByteArray& method,
                                         const QList<QPair<QString, QString>>& queryItems) const
{
    // Without a key nothing is built, so callers fail with notAuthenticated before any network
    // traffic.
    const auto key = readAccountKey();
    if (!key || key->isEmpty())
        return std::unexpected(PlatformFailure(TessaramindError::notAuthenticated()));
    QUrl url(m_scrivletBaseURL + path, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(PlatformFailure(TessaramindError::unknown(
            L10n::f(QStringLiteral("services.tessaramindservice.invalid_template_endpoint")))));
    QStringList kept;
    for (const auto& [name, value] : queryItems) {
        // A pair with an empty value is left out altogether, so callers can pass optional filters
        // without testing them first.
        if (value.isEmpty())
            continue;
        // Names and values are encoded one by one, before joining, so that a separator inside a
        // value stays data: "a&b" becomes "a%26b" and cannot start a second parameter. The joined
        // text is already encoded, which the strict parsing below relies on.
        kept << QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    if (!kept.isEmpty())
        url.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::unexpected(PlatformFailure(
            TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_request_url")))));

    PlatformRequest request;
    request.url = url;
    request.method = method;
    request.timeoutMs = 60000;
    // This flag decides in attempt() whether a request may be sent again after it could have
    // reached the server. POST is left out because repeating it may repeat its effect.
    request.idempotent = method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE";
    request.headers = {
        {"X-Scrivlet-Key", key->toUtf8()},
        {"X-Scrivlet-Version", appVersion().toUtf8()},
        {"X-Scrivlet-Platform", platformName().toUtf8()},
        {"X-Scrivlet-Arch", architecture().toUtf8()},
        {"Accept", "application/json"},
    };
    if (method != "GET")
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return request;
}

// A smaller frame for calls that bring their own key and body. It does not check the key and
// leaves the idempotent flag alone, so the caller sets that flag according to what the operation
// does.
PlatformRequest TessaramindService::makeBareRequest(const QString& path, const QByteArray& method, const QString& key,
                                                    const QByteArray& body) const
{
    PlatformRequest request;
    request.url = QUrl(m_scrivletBaseURL + path, QUrl::StrictMode);
    request.method = method;
    request.timeoutMs = 60000;
    request.headers = {{"Content-Type", "application/json"}, {"X-Scrivlet-Key", key.toUtf8()}};
    request.body = body;
    return request;
}

// Statuses that may pass with time: too many requests and temporary server trouble. Others, such
// as 404, go to the caller at once.
bool TessaramindService::isRetryableStatus(int status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

int TessaramindService::retryDelayMs(int attempt)
{
    // Doubles with each send: attempt 0 waits 300 ms, 1 waits 600, 2 waits 1200. The upper clamp
    // gives 300 * 2^20 = 314572800, which still fits in an int; a much larger shift would
    // overflow.
    return 300 * (1 << std::clamp(attempt, 0, 20));
}

// The count is of sends beyond the first, so 2 allows three in all. A negative count sends nothing
// and reports networkError before this function returns; otherwise the outcome arrives through
// attempt().
void TessaramindService::sendWithRetry(const PlatformRequest& request, int retries,
                                       std::function<void(PlatformResult<PlatformResponse>)> done)
{
    if (retries < 0) {
        done(std::unexpected(PlatformFailure(TessaramindError::networkError())));
        return;
    }
    auto state = std::make_shared<RetryState>();
    state->request = request;
    state->retries = retries;
    state->done = std::move(done);
    attempt(state);
}

void TessaramindService::attempt(std::shared_ptr<RetryState> state)
{
    QPointer<TessaramindService> self(this);
    m_transport->send(state->request, [self, state](TransportOutcome outcome) {
        if (!self)
            return;
        // With retries = 2, sends 0 and 1 may be followed by another, and send 2 is the last.
        const bool attemptsRemain = state->attempt < state->retries;
        const auto again = [&] {
            // The delay is taken before the counter moves on, so the first wait is 300 ms and not
            // 600.
            const int delay = retryDelayMs(state->attempt);
            ++state->attempt;
            self->m_scheduler->schedule(delay, [self, state] {
                if (self)
                    self->attempt(state);
            });
        };
        if (const auto* failure = std::get_if<TransportFailure>(&outcome)) {
            // A reply too large now is as large when asked again.
            const bool mayResend = failure->kind != TransportFailure::Kind::tooLarge
                && (state->request.idempotent || !failure->mayHaveBeenSent);
            if (attemptsRemain && mayResend) {
                again();
                return;
            }
            qCDebug(lcPlatform) << "platform request failed:" << state->request.method << state->request.url.path()
                                << failure->description;
            const TessaramindError error = failure->kind == TransportFailure::Kind::notHttp
                ? TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_response")))
                : failure->kind == TransportFailure::Kind::tooLarge
                ? TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.response_too_large")))
                : TessaramindError::networkError();
            state->done(std::unexpected(PlatformFailure(error)));
            return;
        }
        const auto& response = std::get<PlatformResponse>(outcome);
        // A non-idempotent request that got such a status has reached the server, so it is not
        // repeated; the caller receives the reply itself.
        if (isRetryableStatus(response.status) && attemptsRemain && state->request.idempotent) {
            again();
            return;
        }
        // Only the final reply's headers are taken in; replies that lead to another send are
        // skipped. They are absorbed before the callback runs, so it already sees the updated
        // connection.
        self->absorbServerHeaders(response);
        // Any HTTP reply counts as success at this level, even a 500 after the last retry. Callers
        // must check the status themselves.
        state->done(response);
    });
}

// Sends a single time and passes on the raw outcome: no retry, no mapping to platform errors and
// no absorbing of quota headers.
void TessaramindService::sendOnce(const PlatformRequest& request, std::function<void(TransportOutcome)> done)
{
    QPointer<TessaramindService> self(this);
    m_transport->send(request, [self, done = std::move(done)](TransportOutcome outcome) {
        if (self)
            done(std::move(outcome));
    });
}

void TessaramindService::absorbServerHeaders(const PlatformResponse& response)
{
    m_connection->absorbQuotaHeaders(response);
}

// ---- Account connection ----

QFuture<void> TessaramindService::connect()
{
    // An explicit connect lifts the block set by disconnect(), so scheduled quota refreshes work
    // again.
    m_userDisconnected = false;
    const auto key = readAccountKey();
    if (!key || key->isEmpty()) {
        PlatformDebugLog::write(QStringLiteral("connect: no account key"));
        m_attempt.reset();
        m_connection->setConnectionState(PlatformConnectionState::disconnected());
        m_connection->setUser(std::nullopt);
        m_connection->setQuota(std::nullopt);
        m_connection->clearReportedPlanActive();
        auto promise = startedPromise<void>();
        promise->finish();
        return promise->future();
    }

    auto waiter = startedPromise<void>();
    // Same key, so one request serves both callers; each gets its own promise, finished when the
    // shared attempt ends.
    if (m_attempt && m_attempt->key == *key) {
        PlatformDebugLog::write(QStringLiteral("connect: joining the attempt under way"));
        m_attempt->waiters.append(waiter);
        return waiter->future();
    }
    // A changed key supersedes the attempt under way: its reply will count for nothing,
    // and its callers wait for the new outcome.
    QList<std::shared_ptr<QPromise<void>>> waiting;
    if (m_attempt)
        waiting = m_attempt->waiters;
    m_attempt = std::make_unique<ConnectAttempt>();
    m_attempt->waiters = waiting;
    // The key alone could not tell attempts apart: after a change from A to B and back to A, a
    // late reply to the first A would look current. The id is new for each attempt.
    m_attempt->id = m_nextAttemptId++;
    m_attempt->key = *key;
    m_attempt->waiters.append(waiter);
    const quint64 attemptId = m_attempt->id;

    m_connection->setConnectionState(PlatformConnectionState::connecting());
    PlatformDebugLog::write(QStringLiteral("connect: requesting the account record"));
    auto request = makeQuillmereRequest(QStringLiteral("/account"), "GET");
    // The key may have gone since it was read above. finishConnect() then runs right here,
    // publishes the error and finishes the waiters, so the returned future is already complete.
    if (!request) {
        finishConnect(attemptId, std::unexpected(request.error()));
        return waiter->future();
    }
    QPointer<TessaramindService> self(this);
    sendWithRetry(*request, 2, [self, attemptId](PlatformResult<PlatformResponse> result) {
        if (self)
            self->finishConnect(attemptId, result);
    });
    return waiter->future();
}

// Ends the attempt with this id: works out a record or an error, publishes it on the connection,
// then releases the waiters. An id that is no longer current changes nothing, which covers both a
// newer attempt and a disconnect() in the meantime.
void TessaramindService::finishConnect(quint64 attemptId, const PlatformResult<PlatformResponse>& result)
{
    if (!m_attempt || m_attempt->id != attemptId) {
        PlatformDebugLog::write(QStringLiteral("connect: dropping the reply of a superseded attempt"));
        return;
    }
    // The waiters are copied and the attempt cleared before any promise finishes, because a
    // continuation may call connect() again and must start a new attempt rather than join this
    // one.
    const auto waiters = m_attempt->waiters;
    m_attempt.reset();
    const auto release = [&waiters] {
        for (const auto& waiter : waiters)
            waiter->finish();
    };

    // The outcome: the account record, or the error to publish.
    std::optional<TessaramindError> error;
    std::optional<AccountRecord> record;
    if (!result) {
        // A failure that carries no platform error is reported as networkError, so there is always
        // something to publish.
        error = result.error().platformError().value_or(TessaramindError::networkError());
    } else if (result->status == 200) {
        auto parsed = PlatformJson::parseConverted(result->body);
        JsonResult<AccountRecord> decoded =
            parsed ? AccountRecord::fromJson(*parsed) : JsonResult<AccountRecord>(std::unexpected(parsed.error()));
        if (decoded) {
            record = *decoded;
        } else {
            qCWarning(lcPlatform) << "the account record does not read:" << decoded.error().message;
            error = TessaramindError::networkError();
        }
    } else if (result->status == 401) {
        // There was a key (without one nothing is sent): the platform refused it.
        error = TessaramindError::keyRefused();
    } else if (result->status == 403) {
        // The platform's own explanation wins when the body has one; featureNotAvailable is only
        // the fallback.
        error = TessaramindError::fromErrorBody(result->body, TessaramindError::featureNotAvailable());
    } else {
        error = TessaramindError::serverError();
    }

    if (error) {
        PlatformDebugLog::write(QStringLiteral("connect: failed (%@)"), {error->code()});
        // State and error are set before the waiters are released, since the future carries no
        // result and callers read the outcome from the connection.
        m_connection->setConnectionState(PlatformConnectionState::failed(*error));
        m_connection->setLastError(*error);
        release();
        return;
    }

    const TessaramindUser user = record->user();
    m_connection->setUser(user);
    m_connection->setQuota(record->quota);
    // Read back after the new quota is set, so it describes this record. A ratio of 0.08 gives a
    // quota warning; exactly 0.1, or no ratio at all, gives the plain connected state.
    const auto ratio = m_connection->quotaRemainingRatio();
    if (ratio && *ratio < 0.1)
        m_connection->setConnectionState(PlatformConnectionState::quotaWarning(*ratio));
    else
        m_connection->setConnectionState(PlatformConnectionState::connected());
    PlatformDebugLog::write(QStringLiteral("connect: connected, tier %@"), {PlanTiers::rawValue(user.tier)});
    release();
    // Fill the workspace cache; a failure here is of no concern to the connection.
    listWorkspaceTree();
}

// Drops the account state and finishes the waiters of a running attempt. The request itself is not
// cancelled; its reply finds no current attempt in finishConnect() and is ignored.
void TessaramindService::disconnect()
{
    PlatformDebugLog::write(QStringLiteral("disconnect"));
    // Keeps scheduleQuotaRefresh() from reconnecting behind the user's back until connect() is
    // called again.
    m_userDisconnected = true;
    if (m_attempt) {
        for (const auto& waiter : m_attempt->waiters)
            waiter->finish();
        m_attempt.reset();
    }
    if (m_quotaRefreshHandle) {
        m_scheduler->cancel(m_quotaRefreshHandle);
        m_quotaRefreshHandle = 0;
    }
    m_connection->setConnectionState(PlatformConnectionState::disconnected());
    m_connection->setUser(std::nullopt);
    m_connection->setQuota(std::nullopt);
    m_connection->clearReportedPlanActive();
}

// Bundles refresh requests: each call restarts a 1500 ms timer, and calls within 2500 ms of the
// last refresh are dropped, not postponed. After a refresh at 10000, a call at 12000 is ignored,
// one at 13000 plans 14500, and another at 14000 moves that to 15500.
void TessaramindService::scheduleQuotaRefresh()
{
    if (m_userDisconnected)
        return;
    const qint64 now = m_scheduler->nowMs();
    if (m_lastQuotaRefreshAt && now - *m_lastQuotaRefreshAt < 2500)
        return;
    if (m_quotaRefreshHandle)
        m_scheduler->cancel(m_quotaRefreshHandle);
    QPointer<TessaramindService> self(this);
    m_quotaRefreshHandle = m_scheduler->schedule(1500, [self] {
        if (!self)
            return;
        // The timer has fired, so its handle is cleared first; otherwise a later call would try to
        // cancel a finished timer.
        self->m_quotaRefreshHandle = 0;
        if (self->m_userDisconnected)
            return;
        // The refresh time is noted when the request starts, whatever its outcome, so failed
        // refreshes are spaced out as well. The refresh is a full connect(), whose account record
        // brings the quota.
        self->m_lastQuotaRefreshAt = self->m_scheduler->nowMs();
        self->connect();
    });
}

// ---- Workspaces ----

QFuture<PlatformResult<QList<RepositoryFolder>>> TessaramindService::listWorkspaceTree()
{
    using Result = PlatformResult<QList<RepositoryFolder>>;
    auto request = makeQuillmereRequest(QStringLiteral("/repository/tree"), "GET");
    if (!request)
        return finishedFuture<Result>(std::unexpected(request.error()));
    auto promise = startedPromise<Result>();
    QPointer<TessaramindService> self(this);
    sendWithRetry(*request, 2, [self, promise](PlatformResult<PlatformResponse> result) {
        if (!result) {
            fulfil<Result>(promise, std::unexpected(result.error()));
            return;
        }
        if (result->status != 200) {
            fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
            return;
        }
        auto parsed = PlatformJson::parseConverted(result->body);
        auto folders = parsed ? RepositoryFolder::listFromTreeResponse(*parsed)
                              : JsonResult<QList<RepositoryFolder>>(std::unexpected(parsed.error()));
        if (!folders) {
            fulfil<Result>(promise, std::unexpected(PlatformFailure::decoding(folders.error().message)));
            return;
        }
        // The signal is sent only when the list differs, so repeated listings stay quiet. The
        // cache is updated before the promise completes, so a caller acting on the result finds
        // the same names in cachedWorkspaceName(). Failures above leave the old list in place.
        if (self && self->m_cachedWorkspaces != *folders) {
            self->m_cachedWorkspaces = *folders;
            emit self->cachedWorkspacesChanged();
        }
        fulfil<Result>(promise, *folders);
    });
    return promise->future();
}

// Looks only in the last listing and never asks the platform; nothing is returned for an unknown
// id or before a listing has succeeded.
std::optional<QString> TessaramindService::cachedWorkspaceName(const QString& id) const
{
    for (const RepositoryFolder& folder : m_cachedWorkspaces)
        if (folder.id == id)
            return folder.name;
    return std::nullopt;
}

QFuture<PlatformResult<RepositoryFolder>> TessaramindService::createRepository(const QString& name, bool syncEnabled)
{
    using Result = PlatformResult<RepositoryFolder>;
    const auto key = readAccountKey();
    if (!key)
        return finishedFuture<Result>(std::unexpected(PlatformFailure(TessaramindError::notAuthenticated())));
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("syncEnabled"), syncEnabled);
    PlatformRequest request =
        makeBareRequest(QStringLiteral("/repository/create"), "POST", *key, body.toJson().value_or("{}"));
    // Creating twice would make two workspaces.
    request.idempotent = false;
    auto promise = startedPromise<Result>();
    // Because the request is not idempotent, the one retry happens only when the first send surely
    // never left. A 503 therefore ends here as serverError instead of risking a second workspace.
    sendWithRetry(request, 1, [promise](PlatformResult<PlatformResponse> result) {
        if (!result) {
            fulfil<Result>(promise, std::unexpected(result.error()));
            return;
        }
        // Only 201 means created; even a 200 is reported as serverError. The cached list is not
        // touched, so the new workspace appears there after the next listWorkspaceTree().
        if (result->status != 201) {
            fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
            return;
        }
        auto parsed = PlatformJson::parseConverted(result->body);
        auto folder = parsed ? RepositoryFolder::fromJson(*parsed)
                             : JsonResult<RepositoryFolder>(std::unexpected(parsed.error()));
        if (!folder)
            fulfil<Result>(promise, std::unexpected(PlatformFailure::decoding(folder.error().message)));
        else
            fulfil<Result>(promise, *folder);
    });
    return promise->future();
}

QFuture<PlatformResult<void>> TessaramindService::deleteRepository(const QString& id)
{
    using Result = PlatformResult<void>;
    const auto key = readAccountKey();
    if (!key)
        return finishedFuture<Result>(std::unexpected(PlatformFailure(TessaramindError::notAuthenticated())));
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("id"), id);
    PlatformRequest request =
        makeBareRequest(QStringLiteral("/repository/delete"), "POST", *key, body.toJson().value_or("{}"));
    // Deleting a workspace twice leaves the same state as deleting it once.
    request.idempotent = true;
    auto promise = startedPromise<Result>();
    // Being idempotent, the request may go out a second time after a lost connection or a 503.
    // Success is exactly 204, and no body is read.
    sendWithRetry(request, 1, [promise](PlatformResult<PlatformResponse> result) {
        if (!result)
            fulfil<Result>(promise, std::unexpected(result.error()));
        else if (result->status != 204)
            fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
        else
            fulfil<Result>(promise, Result());
    });
    return promise->future();
}
