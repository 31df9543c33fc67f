#pragma once

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

#include "localhttpserver.h"
#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "platformtestsupport.h"

// A platform client against a loopback server of the test's own: a scheduler that runs
// retries at once, a connection of its own and an account key the test may change or
// take away before a call. Tests that need more (a catalogue, a vault) derive from it.
struct PlatformServerKit {
    LocalHttpServer server;
    ManualScheduler scheduler{true};
    PlatformConnection connection;
    std::optional<QString> key;
    std::unique_ptr<TessaramindService> service;

    explicit PlatformServerKit(std::optional<QString> accountKey = QStringLiteral("k"));
    virtual ~PlatformServerKit() = default;

    // The result of a platform call; stops the test if the call never finishes.
    template <class T>
    T await(QFuture<T> future)
    {
        if (!waitFor(future))
            qFatal("platform call did not finish");
        return future.result();
    }
};

// The platform's error code of a failure, or "DECODING" for a reply that could not be read.
QString failureCode(const PlatformFailure& failure);
