#include "pathform.h"

#include "foundation/safepath.h"

namespace PathForm {

QString of(const QString& path)
{
    return SafePath::canonicalEntry(path).value_or(path);
}

bool same(const QString& a, const QString& b)
{
    return a == b || of(a) == of(b);
}

} // namespace PathForm
