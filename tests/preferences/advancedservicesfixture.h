#pragma once

#include <optional>

#include "platform/platformconnection.h"
#include "platform/tessaramindservice.h"
#include "updater/updatechecker.h"

// The services the Advanced tab works with, for one test function: a platform connection of
// its own, the platform service over it without an account key, and an update checker.
struct AdvancedServicesFixture {
    PlatformConnection connection;
    TessaramindService platform;
    UpdateChecker updater;

    AdvancedServicesFixture()
        : platform(withoutAccount(connection))
    {
    }

private:
    static TessaramindService::Options withoutAccount(PlatformConnection& connection)
    {
        TessaramindService::Options options;
        options.connection = &connection;
        options.accountKey = [] { return std::optional<QString>(); };
        return options;
    }
};
