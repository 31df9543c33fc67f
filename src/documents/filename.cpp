/*
 * Splits paths as text alone, without asking the file system: the extension and the name without
 * it come from one dot search in the last component.
 */
#include "filename.h"

namespace FileName {

namespace {

// Position of the dot that starts the extension in name, or -1.
qsizetype extensionDot(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return -1;
    return dot;
}

} // namespace

QString lastComponent(QStringView path)
{
    qsizetype end = path.size();
    // Stops at one character, so "//" shrinks to "/" and not to nothing.
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QStringView trimmed = path.first(end);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // Without the size test, "/" would give an empty name.
    if (slash < 0 || trimmed.size() == 1)
        return trimmed.toString();
    return trimmed.sliced(slash + 1).toString();
}

QString extension(QStringView path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.sliced(dot + 1);
}

QString withoutExtension(QStringView path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = extensionDot(name);
    // Only the last dot cuts: "notes.tar.md" gives "notes.tar".
    return dot < 0 ? name : name.first(dot);
}

} // namespace FileName
