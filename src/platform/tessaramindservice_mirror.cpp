// The vault mirror push and pull of TessaramindService.
#include <QPointer>
#include <QtConcurrent>

#include "foundation/futures.h"
#include "mirrorpush.h"
#include "platformdebuglog.h"
#include "platformfutures.h"
#include "platformpath.h"
#include "settings/l10n.h"
#include "tessaramindservice.h"
#include "vault/vaultdescriptor.h"

using PlatformFutures::fulfil;

namespace {

// The format needs three places in this order: text for the domain, a number for the code, text
// for the message.
void logFailure(const QString& format, const PlatformFailure& failure)
{
    PlatformDebugLog::write(format, {failure.domain(), failure.code(), failure.message()});
}

} // namespace

// Works in three stages: the request frame is built and checked here, a worker thread builds the
// payload, and a continuation joins the two and sends them. A bad id or a missing key thus ends
// the call before any note is read.
QFuture<PlatformResult<MirrorSyncSummary>> TessaramindService::mirrorVaultGraph(const QString& workspaceID,
                                                                                const VaultDescriptor& vault,
                                                                                const QList<VaultNoteRef>& refs)
{
    Q_UNUSED(vault); // the payload is made of the note references alone
    using Result = PlatformResult<MirrorSyncSummary>;
    PlatformDebugLog::write(QStringLiteral(" mirrorVaultGraph: workspaceID=%@ refsCount=%d"),
                            {workspaceID, qint64(refs.size())});
    // Trimming serves this test alone. An id with spaces around other characters passes and goes
    // on to the path unchanged.
    if (workspaceID.trimmed().isEmpty()) {
        PlatformDebugLog::write(QStringLiteral(" mirrorVaultGraph: empty workspaceID"));
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure(TessaramindError::unknown(
            L10n::f(QStringLiteral("services.tessaramindservice.missing_workspace_id_for_mirror_sync"))))));
    }
    // Starts out as a failure, so an id that cannot become a path segment and a request that
    // cannot be built both leave through the one error branch below.
    PlatformResult<PlatformRequest> request = std::unexpected(PlatformFailure(
        TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_request_url")))));
    if (const auto segment = PlatformPath::segment(workspaceID))
        request = makeQuillmereRequest(QStringLiteral("/workspaces/") + *segment + QStringLiteral("/mirror"), "POST");
    if (!request) {
        logFailure(QStringLiteral(" mirrorVaultGraph: makeRequest threw domain=%@ code=%d desc=%@"), request.error());
        return PlatformFutures::finished<Result>(std::unexpected(request.error()));
    }
    // The whole mirror is replaced by the same payload when it is sent again.
    request->idempotent = true;

    auto promise = PlatformFutures::started<Result>();
    QPointer<TessaramindService> self(this);
    // The lambda needs its own copy, since the local request is gone by the time the worker
    // finishes. The body stays unset until then.
    const PlatformRequest frame = *request;
    // Reading every note is left to a worker thread; the request goes from here.
    const QFuture<void> sent = Futures::then(
        QtConcurrent::run([refs] { return MirrorPush::buildPayload(refs); }), this,
        [self, promise, frame](const MirrorPushPayload& payload) {
            // The client may have been destroyed while the notes were being read. Nothing can be
            // sent then, but the caller's future still has to finish.
            if (!self) {
                fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::networkError())));
                return;
            }
            // An empty byte array is how a payload that could not be written shows up here; it
            // must not go out as an empty mirror.
            if (payload.json.isEmpty()) {
                fulfil<Result>(promise,
                               std::unexpected(PlatformFailure::decoding(
                                   QStringLiteral("the mirror payload cannot be written as JSON"))));
                return;
            }
            // The captured frame is const inside this lambda, so the body is set on a copy.
            PlatformRequest request = frame;
            request.body = payload.json;
            PlatformDebugLog::write(
                QStringLiteral(" mirrorVaultGraph: POST %@ payloadNotes=%d"),
                {request.url.isEmpty() ? QStringLiteral("?") : request.url.toString(), qint64(payload.noteCount)});
            self->sendWithRetry(request, 1, [promise](PlatformResult<PlatformResponse> result) {
                if (!result) {
                    logFailure(QStringLiteral(" mirrorVaultGraph: sendWithRetry threw domain=%@ code=%d desc=%@"),
                               result.error());
                    fulfil<Result>(promise, std::unexpected(result.error()));
                    return;
                }
                PlatformDebugLog::write(QStringLiteral(" mirrorVaultGraph: HTTP %d body_len=%d"),
                                        {qint64(result->status), qint64(result->body.size())});
                // Only 200 counts, so even a 201 or 204 is a failure. The caller learns just
                // serverError; the preview of the body goes to the debug log.
                if (result->status != 200) {
                    PlatformDebugLog::write(QStringLiteral(" mirrorVaultGraph: non-200 body=%@"),
                                            {MirrorPush::bodyPreview(result->body)});
                    fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
                    return;
                }
                const auto summary = MirrorPush::readSummary(result->body);
                if (!summary) {
                    PlatformDebugLog::write(QStringLiteral(" mirrorVaultGraph: decode failed err=%@ body=%@"),
                                            {summary.error().message, MirrorPush::bodyPreview(result->body)});
                    fulfil<Result>(promise, std::unexpected(PlatformFailure::decoding(summary.error().message)));
                    return;
                }
                fulfil<Result>(promise, *summary);
            });
        });
    // When the payload stage is cancelled the continuation above does not run, and nothing else
    // would fulfil the promise. Without this the caller's future would never finish.
    Futures::onCanceled(sent, this, [promise] {
        fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::networkError())));
    });
    return promise->future();
}

// Builds its request by hand from the site root instead of through makeQuillmereRequest, which
// would fail without a key. The reply is read in full and then written into the vault folder
// inside the reply callback.
QFuture<PlatformResult<PullResult>> TessaramindService::pullWorkspaceMirror(const QString& workspaceID,
                                                                            const VaultDescriptor& vault)
{
    using Result = PlatformResult<PullResult>;
    const auto invalid = [] {
        return PlatformFutures::finished<Result>(std::unexpected(PlatformFailure(
            TessaramindError::unknown(L10n::f(QStringLiteral("services.tessaramindservice.invalid_pull_url"))))));
    };
    const auto segment = PlatformPath::segment(workspaceID);
    if (!segment)
        return invalid();
    PlatformRequest request;
    // Strict mode makes a malformed address invalid, where Qt's default tolerant mode would try to
    // repair it. The segment is already encoded, so nothing here should need repair.
    request.url =
        QUrl(m_baseURL + QStringLiteral("/scrivlet/v1/workspaces/") + *segment + QStringLiteral("/notes?limit=500"),
             QUrl::StrictMode);
    if (!request.url.isValid())
        return invalid();
    request.method = "GET";
    request.timeoutMs = 60000;
    request.idempotent = true;
    // Up to 500 whole notes: more room than the other replies get.
    request.maxResponseBytes = 64 * 1024 * 1024;
    // Without an account key the request goes without one; the platform refuses it.
    if (const auto key = readAccountKey())
        request.headers.append(qMakePair(QByteArray("X-Scrivlet-Key"), key->toUtf8()));
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));

    auto promise = PlatformFutures::started<Result>();
    // The descriptor is only a reference and may be gone when the reply arrives, so the callback
    // keeps a copy of the path.
    const QString vaultPath = vault.path;
    sendWithRetry(request, 1, [promise, vaultPath](PlatformResult<PlatformResponse> result) {
        if (!result) {
            fulfil<Result>(promise, std::unexpected(result.error()));
            return;
        }
        if (result->status != 200) {
            fulfil<Result>(promise, std::unexpected(PlatformFailure(TessaramindError::serverError())));
            return;
        }
        // The whole envelope is decoded before a writer exists, so a reply that cannot be read
        // leaves the vault folder untouched.
        const auto notes = MirrorPullWire::readEnvelope(result->body);
        if (!notes) {
            fulfil<Result>(promise, std::unexpected(PlatformFailure::decoding(notes.error().message)));
            return;
        }
        // The stamp is taken when the reply is handled, not when the pull was asked for, and one
        // stamp serves all notes of this pull. Writing runs on the thread that delivers the reply,
        // so a large pull keeps that thread busy until it is done.
        MirrorPullWriter writer(vaultPath, MirrorPullWire::conflictStamp(QDateTime::currentDateTime()));
        fulfil<Result>(promise, writer.write(*notes));
    });
    return promise->future();
}
