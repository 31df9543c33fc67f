#include "platformconnector.h"

#include "platform/tessaramindservice.h"

namespace {

std::function<void()>& replacement()
{
    static std::function<void()> connect;
    return connect;
}

} // namespace

void PlatformConnector::connectOnAppear()
{
    if (const auto& connect = replacement()) {
        connect();
        return;
    }
    // The future is not awaited: the client publishes the outcome itself.
    TessaramindService::shared().connect();
}

void PlatformConnector::setConnect(std::function<void()> connect)
{
    replacement() = std::move(connect);
}
