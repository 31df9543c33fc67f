#include "platformconnector.h"

#include "platform/accountkeystore.h"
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
    // The keyring may have to start before it answers: the key is read off this thread,
    // so the window paints meanwhile, and the client connects once it is in memory. The
    // future is not awaited: the client publishes the outcome itself.
    AccountKeyStore::shared().loadInBackground([] { TessaramindService::shared().connect(); });
}

void PlatformConnector::setConnect(std::function<void()> connect)
{
    replacement() = std::move(connect);
}
