/*
 * Keeps at most one content factory per sheet kind in a single table, created on first use.
 */
#include "hostedsheetframe.h"

#include <QHash>

namespace {

QHash<int, HostedSheetFrame::ContentFactory>& factories()
{
    static QHash<int, HostedSheetFrame::ContentFactory> table;
    return table;
}

} // namespace

void HostedSheetFrame::registerContent(Kind kind, ContentFactory factory)
{
    if (factory)
        factories().insert(int(kind), std::move(factory));
    else
        factories().remove(int(kind));
}

HostedSheetFrame::ContentFactory HostedSheetFrame::contentFactory(Kind kind)
{
    // A kind without an entry gives a default-constructed factory.
    return factories().value(int(kind));
}
