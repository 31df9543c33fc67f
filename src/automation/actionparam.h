#pragma once

#include <QString>

// One text parameter of an action: the key the entered text is handed over under, the
// field's label and example text, and its initial text.
struct ActionParam {
    QString key;
    QString label;
    QString placeholder;
    QString defaultValue;

    bool operator==(const ActionParam&) const = default;
};
