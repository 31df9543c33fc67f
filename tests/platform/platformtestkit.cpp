/*
 * Wires the service to the kit's own server, scheduler and connection, and turns a failure into a
 * code that tests can compare.
 */
#include "platformtestkit.h"

using namespace Qt::StringLiterals;

PlatformServerKit::PlatformServerKit(std::optional<QString> accountKey)
    : key(std::move(accountKey))
{
    server.listen();
    TessaramindService::Options options;
    options.scheduler = &scheduler;
    options.connection = &connection;
    // Reads key at each call, not a copy.
    options.accountKey = [this] { return key; };
    options.siteRoot = server.url();
    service = std::make_unique<TessaramindService>(options);
}

QString failureCode(const PlatformFailure& failure)
{
    return failure.platformError() ? failure.platformError()->code() : u"DECODING"_s;
}
