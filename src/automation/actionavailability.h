#pragma once

#include <QString>

// Whether an action can run now, and when not, why (a text to show beside it).
struct ActionAvailability {
    bool available = true;
    QString reason;

    bool operator==(const ActionAvailability&) const = default;
};
