#pragma once

#include <QString>

#include "settings/externalgitprovider.h"

// The errors of the external Git service. The description is what the user sees; every
// URL it quotes has its user information hidden (RemoteUrl::redacted), and no case ever
// carries a token or an authorisation value.
struct ExternalRepositoryError {
    enum class Kind {
        destinationExists, // text: the folder name
        providerDisabled, // text: the provider's display name
        invalidServerURL, // text: the URL text that failed
        unsupportedRepositoryURL, // text: the remote URL
        missingUsername, // text: the provider's display name
        gitCommandFailed, // text: the command (redacted), output: git's message
        connectionCheckFailed, // text: a finished message
        credentialsNotPrepared, // the user name and token could not be put into a login
        insecureServer, // text: the URL a token would have been sent to over plain http
        missingRemoteURL,
        missingCommitMessage,
        credentialsInRemoteURL, // text: the remote URL; a password belongs in the token field
        invalidDestinationName, // text: the folder name asked for
        systemError, // text: the system's own description (process start, file system)
        timedOut, // text: the command (redacted); git was killed at the time limit
        cancelled, // text: the command (redacted); the run was cancelled by its owner
        unsafeFilter, // text: the folder; its configuration names a filter that cannot be switched off
    };

    Kind kind = Kind::systemError;
    QString text;
    QString output; // gitCommandFailed only

    static ExternalRepositoryError destinationExists(const QString& name)
    {
        return {Kind::destinationExists, name, {}};
    }
    static ExternalRepositoryError providerDisabled(const QString& name) { return {Kind::providerDisabled, name, {}}; }
    static ExternalRepositoryError invalidServerURL(const QString& url) { return {Kind::invalidServerURL, url, {}}; }
    static ExternalRepositoryError unsupportedRepositoryURL(const QString& url)
    {
        return {Kind::unsupportedRepositoryURL, url, {}};
    }
    static ExternalRepositoryError missingUsername(const QString& name) { return {Kind::missingUsername, name, {}}; }
    static ExternalRepositoryError gitCommandFailed(const QString& command, const QString& output)
    {
        return {Kind::gitCommandFailed, command, output};
    }
    static ExternalRepositoryError connectionCheckFailed(const QString& message)
    {
        return {Kind::connectionCheckFailed, message, {}};
    }
    static ExternalRepositoryError credentialsNotPrepared() { return {Kind::credentialsNotPrepared, {}, {}}; }
    static ExternalRepositoryError insecureServer(const QString& url) { return {Kind::insecureServer, url, {}}; }
    static ExternalRepositoryError missingRemoteURL() { return {Kind::missingRemoteURL, {}, {}}; }
    static ExternalRepositoryError missingCommitMessage() { return {Kind::missingCommitMessage, {}, {}}; }
    static ExternalRepositoryError credentialsInRemoteURL(const QString& url)
    {
        return {Kind::credentialsInRemoteURL, url, {}};
    }
    static ExternalRepositoryError invalidDestinationName(const QString& name)
    {
        return {Kind::invalidDestinationName, name, {}};
    }
    static ExternalRepositoryError timedOut(const QString& command) { return {Kind::timedOut, command, {}}; }
    static ExternalRepositoryError cancelled(const QString& command) { return {Kind::cancelled, command, {}}; }
    static ExternalRepositoryError unsafeFilter(const QString& folder) { return {Kind::unsafeFilter, folder, {}}; }
    static ExternalRepositoryError systemError(const QString& description)
    {
        return {Kind::systemError, description, {}};
    }

    // The localised text shown to the user.
    QString description() const;

    bool operator==(const ExternalRepositoryError&) const = default;
};

// The display name used in every message that names a provider.
QString providerDisplayName(ExternalGitProvider provider);
