#pragma once

#include <QDBusError>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The answer to one D-Bus call, as the thread that computed it hands it to the thread
// that sends it: the reply's arguments, or an error's name and text. It holds nothing of
// the call's message.
struct BusAnswer {
    QVariantList arguments;
    QString errorName; // empty: a reply with the arguments
    QString errorText;

    static BusAnswer of(const QVariant& value) { return {{value}, {}, {}}; }
    // A reply with no arguments (a method that returns nothing).
    static BusAnswer empty() { return {}; }
    static BusAnswer error(QDBusError::ErrorType type, const QString& text)
    {
        return {{}, QDBusError::errorString(type), text};
    }
    static BusAnswer error(const QString& name, const QString& text) { return {{}, name, text}; }
    bool isError() const { return !errorName.isEmpty(); }
};
