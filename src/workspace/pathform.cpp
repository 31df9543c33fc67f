/*
 * Compares paths in two steps, by resolved entry first and by fully followed links only if that
 * fails.
 */
#include "pathform.h"

#include "foundation/safepath.h"

#include <QFileInfo>

namespace PathForm {

QString of(const QString& path)
{
    return SafePath::canonicalEntry(path).value_or(path);
}

bool same(const QString& a, const QString& b)
{
    return a == b || of(a) == of(b);
}

bool sameFile(const QString& a, const QString& b)
{
    if (same(a, b))
        return true;
    const QString first = QFileInfo(a).canonicalFilePath();
    // Missing files give an empty path, which must not match.
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

} // namespace PathForm
