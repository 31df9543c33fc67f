#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/timestamp.h"

// Shares, agents and soft locks of cloud workspaces as the platform gives them. Read
// after snake-case member names have been converted (PlatformJson::convertKeys).

// The display data of the principal a share names.
struct RepositorySharePrincipal {
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> name;
    std::optional<QString> slug;
    std::optional<QString> status;

    bool operator==(const RepositorySharePrincipal&) const = default;
    static JsonResult<RepositorySharePrincipal> fromJson(const QJsonValue& value);
};

// One share of a workspace. Identified by id.
struct RepositoryShare {
    QString id;
    QString principalType; // "user", "agent", ...
    QString principalId;
    QString permission;
    std::optional<QString> expiresAt;
    std::optional<RepositorySharePrincipal> principal;

    bool operator==(const RepositoryShare&) const = default;
    static JsonResult<RepositoryShare> fromJson(const QJsonValue& value);
};

// One agent of the account. token is the agent's whole access token, which the
// platform sends once, when the agent is created: the caller shows it to the user once
// and keeps it nowhere; the client never logs or stores it.
struct WorkspaceAgent {
    QString id;
    QString name;
    std::optional<QString> slug;
    std::optional<QString> avatarUrl;
    std::optional<QString> note;
    std::optional<QString> status;
    std::optional<QString> token;
    std::optional<QString> tokenLast4;
    std::optional<QString> expiresAt;

    bool operator==(const WorkspaceAgent&) const = default;
    static JsonResult<WorkspaceAgent> fromJson(const QJsonValue& value);
};

// A soft lock held by this client on one workspace document.
struct WorkspaceLock {
    QString lockId;
    QString lockToken;
    QString expiresAt;
    QString documentPath;

    bool operator==(const WorkspaceLock&) const = default;
    static JsonResult<WorkspaceLock> fromJson(const QJsonValue& value);

    // An expiry text as an instant: an ISO 8601 internet date-time with or without
    // fractional seconds ("2026-01-02T03:04:05Z", "2026-01-02T03:04:05.123+01:00").
    // Nothing for any other text.
    static std::optional<Timestamp> parseExpiry(const QString& text);
};

namespace WorkspaceSharingWire {

// The share body: "repositoryId", "permission" and the principal: the agent pair when
// agentID is present and not empty, else the user pair when email is, else neither.
OrderedJson shareBody(const QString& repositoryID, const std::optional<QString>& email,
                      const std::optional<QString>& agentID, const QString& permission);
// {"name", "note" (or null), "expires_at" (or null)}.
OrderedJson agentBody(const QString& name, const std::optional<QString>& note, const std::optional<QString>& expiresAt);
// {"repositoryId", "documentPath", "override"}.
OrderedJson lockAcquireBody(const QString& repositoryID, const QString& documentPath, bool override);
// {"lockToken"}.
OrderedJson heartbeatBody(const QString& lockToken);

// The envelopes: {"data": [shares]}, {"data": share}, {"data": {"items": [agents]}},
// {"data": agent}, {"data": lock}, {"data": {"expires_at"}}.
JsonResult<QList<RepositoryShare>> readShares(const QJsonValue& value);
JsonResult<RepositoryShare> readShare(const QJsonValue& value);
JsonResult<QList<WorkspaceAgent>> readAgents(const QJsonValue& value);
JsonResult<WorkspaceAgent> readAgent(const QJsonValue& value);
JsonResult<WorkspaceLock> readLock(const QJsonValue& value);
JsonResult<QString> readHeartbeat(const QJsonValue& value);

} // namespace WorkspaceSharingWire
