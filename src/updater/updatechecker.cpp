/*
 * Takes an update check from the decision to ask through to a published state. checkForUpdates()
 * applies the settings and the interval, performCheck() posts the request, and the finished reply
 * ends in handleSuccessResponse() or fail(), which both publish through setState(). On each path
 * checkFinished() comes after the state is set, so a listener can read the outcome from state().
 * The date of the last check and the window that asked are kept between calls and belong to the
 * newest one.
 */
#include "updatechecker.h"

#include <QPointer>
#include <QTimer>

#include "foundation/infoplist.h"
#include "foundation/jsonreader.h"
#include "settings/appsettings.h"
#include "settings/brandconfig.h"
#include "settings/l10n.h"
#include "updatecheckrequest.h"
#include "http/httpaccess.h"
#include "updatenetwork.h"
#include "updaterlog.h"
#include "versioncompare.h"

UpdateChecker& UpdateChecker::shared()
{
    // Made at the first call and not deleted at exit, so no destructor of it runs after the
    // application object has gone.
    static auto* checker = new UpdateChecker;
    return *checker;
}

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent)
{
    const std::optional<QString> version =
        InfoPlist::nonEmptyString(InfoPlist::dictionary(), QStringLiteral("CFBundleShortVersionString"));
    m_currentVersion = version.value_or(fallbackVersion);
}

void UpdateChecker::setState(const UpdateState& state)
{
    // Equal states are dropped, so a refusal repeated while the same one is still published emits
    // nothing. A check that really runs passes through the checking state first, which makes a
    // repeated outcome a change again.
    if (m_state == state)
        return;
    // Stored before the signal goes out, because listeners such as UpdateDialogView read state()
    // rather than the argument.
    m_state = state;
    emit stateChanged(m_state);
}

QDateTime UpdateChecker::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void UpdateChecker::fail(bool silent, const UpdateState::UpdateError& error)
{
    setState(silent ? UpdateState::idle() : UpdateState::error(error));
}

void UpdateChecker::checkForUpdates(bool force, bool silent, QObject* askedFrom)
{
    // Set before any state change: UpdateDialogContainer::presenter() reads it while stateChanged
    // is being delivered. A refused check replaces it too.
    m_askedFrom = askedFrom;
    const UpdateConfig config = AppSettings::shared().updateConfig();
    // Being switched off outranks force, and ends in idle rather than an error even when the check
    // was not silent.
    if (!config.enabled) {
        setState(UpdateState::idle());
        emit checkFinished();
        return;
    }
    if (!force && m_lastCheckDate) {
        // A product beyond the 64-bit range waits forever rather than wrapping around.
        qint64 seconds = 0;
        const double interval = __builtin_mul_overflow(config.checkIntervalHours, qint64(3600), &seconds)
            ? std::numeric_limits<double>::infinity()
            : double(seconds);
        // With 24 hours the interval is 86400 seconds: a check 10800 seconds after the last one is
        // refused, one at exactly 86400 runs.
        const double elapsed = double(m_lastCheckDate->msecsTo(now())) / 1000.0;
        if (elapsed < interval) {
            // A refusal leaves m_lastCheckDate alone, so asking again and again does not push the
            // next permitted check further away.
            fail(silent, UpdateState::UpdateError::rateLimited());
            emit checkFinished();
            return;
        }
    }
    performCheck(config, silent);
}

void UpdateChecker::checkOnStartup(QObject* owner)
{
    const UpdateConfig config = AppSettings::shared().updateConfig();
    if (!config.enabled || !config.checkOnStartup)
        return;
    // The timer is bound to the owner when there is one, and the owner may outlive this checker;
    // the guarded pointer covers that case.
    QPointer<UpdateChecker> self(this);
    QTimer::singleShot(m_startupDelayMs, owner ? owner : this, [self] {
        if (self)
            self->checkForUpdates(false, true);
    });
}

QString UpdateChecker::endpointText(const QString& host, const QString& languagePrefix)
{
    QString text = QStringLiteral("https://") + host + QStringLiteral("/api/v1/updates/check");
    // With a plain host and the prefix "de" the text ends in "check?locale=de". Neither part is
    // escaped here; performCheck() parses the text strictly, so a malformed one gives an invalid
    // QUrl.
    text += text.contains(u'?') ? u'&' : u'?';
    return text + QStringLiteral("locale=") + languagePrefix;
}

QByteArray UpdateChecker::requestBody(UpdateChannel channel) const
{
    // A failed encoding becomes an empty array, which performCheck() takes as the sign not to
    // send.
    return UpdateCheckRequest::forRunningProgram(m_currentVersion, channel).toJson().toJson().value_or(QByteArray());
}

void UpdateChecker::performCheck(const UpdateConfig& config, bool silent)
{
    setState(UpdateState::checking());
    // Stamped at the start, so a check that fails counts towards the interval as well.
    m_lastCheckDate = now();

    const QString host = m_hostOverride.isEmpty() ? BrandConfig::host() : m_hostOverride;
    const QUrl url(endpointText(host, L10n::preferredPrefix()), QUrl::StrictMode);
    if (!UpdateNetwork::isSecureAddress(url)) {
        fail(silent,
             UpdateState::UpdateError::unknown(L10n::f(QStringLiteral("services.update.error.invalid_endpoint"))));
        emit checkFinished();
        return;
    }
    const QByteArray body = requestBody(config.channel);
    if (body.isEmpty()) {
        fail(silent, UpdateState::UpdateError::unknown(L10n::f(QStringLiteral("services.update.error.encode_failed"))));
        emit checkFinished();
        return;
    }

    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.body = body;
    request.transferTimeoutMs = requestTimeoutMs;
    request.setRawHeader("Content-Type", "application/json");
    UpdateNetwork::prepare(request);
    HttpReply* reply = UpdateNetwork::access().send(request);
    connect(reply, &HttpReply::finished, this, [this, reply, silent] {
        // Deferred, because the reply is still emitting its own signal here.
        reply->deleteLater();
        const std::optional<int> status = reply->statusCode();
        if (!status) {
            // No HTTP answer at all: the connection, TLS or the time-out failed.
            qCWarning(lcUpdater) << "update check failed:" << reply->errorString();
            fail(silent,
                 reply->error() == HttpReply::Error::none ? UpdateState::UpdateError::serverError()
                                                          : UpdateState::UpdateError::networkError());
        } else if (const int code = *status; code == 200) {
            // Only 200 has its body read; other codes outside 500 to 599, such as 204 or 404, are
            // reported as unexpected.
            handleSuccessResponse(reply->readAll(), silent);
        } else if (code >= 500 && code <= 599) {
            qCWarning(lcUpdater) << "update server answered" << code;
            fail(silent, UpdateState::UpdateError::serverError());
        } else {
            qCWarning(lcUpdater) << "update server answered" << code;
            fail(silent,
                 UpdateState::UpdateError::unknown(
                     L10n::f(QStringLiteral("services.update.error.unexpected_response"), {qint64(code)})));
        }
        emit checkFinished();
    });
}

void UpdateChecker::handleSuccessResponse(const QByteArray& body, bool silent)
{
    const auto parsed = Json::parse(body);
    // Broken JSON and JSON of the wrong shape are joined into one result, so both end in the same
    // error below.
    const JsonResult<UpdateResult> result =
        parsed ? UpdateResult::fromJson(*parsed) : JsonResult<UpdateResult>(std::unexpected(parsed.error()));
    if (!result) {
        qCWarning(lcUpdater) << "cannot read the update answer:" << result.error().message;
        fail(silent, UpdateState::UpdateError::unknown(L10n::f(QStringLiteral("services.update.error.parse_failed"))));
        return;
    }
    // An answer without a version is compared as the current one and so offers nothing newer.
    const QString offered = result->version.value_or(m_currentVersion);
    // The server's flag is not enough by itself: with "0.5.0" running, an offer of "0.4.9" flagged
    // as available still counts as up to date.
    if (result->updateAvailable && VersionCompare::isNewer(offered, m_currentVersion)) {
        setState(UpdateState::updateAvailable(*result));
        return;
    }
    setState(silent ? UpdateState::idle() : UpdateState::noUpdate());
}
