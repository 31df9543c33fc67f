/*
 * Keeps the one registered source in a QPointer, which does not own it and turns null by itself
 * when the object is destroyed.
 */
#include "autocompletesource.h"

#include <QPointer>

namespace {

QPointer<AutocompleteSource>& registeredSource()
{
    static QPointer<AutocompleteSource> source;
    return source;
}

} // namespace

AutocompleteSource::AutocompleteSource(QObject* parent)
    : QObject(parent)
{
}

AutocompleteSource::~AutocompleteSource() = default;

AutocompleteSource* AutocompleteSource::shared()
{
    return registeredSource().data();
}

void AutocompleteSource::setShared(AutocompleteSource* source)
{
    registeredSource() = source;
}
