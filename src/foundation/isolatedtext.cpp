#include "isolatedtext.h"

#include <QGuiApplication>
#include <QStringList>
#include <algorithm>

namespace IsolatedText {

namespace {

QChar opening(Qt::LayoutDirection direction)
{
    if (direction == Qt::LayoutDirectionAuto)
        direction = QGuiApplication::layoutDirection();
    return direction == Qt::RightToLeft ? rightToLeftIsolate : leftToRightIsolate;
}

} // namespace

QString name(const QString& name, Qt::LayoutDirection direction)
{
    if (name.isEmpty())
        return name;
    // The words of the name read in their own direction (an Arabic name with a Latin
    // word in it stays an Arabic name); its extension follows it in the interface's.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool extension = dot > 0 && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 8
                           && std::all_of(name.cbegin() + dot + 1, name.cend(), [](QChar c) {
                                  return c.unicode() < 0x80 && c.isLetterOrNumber();
                              });
    const qsizetype stemEnd = extension ? dot : name.size();
    QString shown;
    shown.reserve(name.size() + 4);
    shown += opening(direction);
    shown += firstStrongIsolate;
    shown += QStringView(name).first(stemEnd);
    shown += popDirectionalIsolate;
    shown += QStringView(name).sliced(stemEnd);
    shown += popDirectionalIsolate;
    return shown;
}

QString path(const QString& path, Qt::LayoutDirection direction)
{
    if (path.isEmpty())
        return path;
    const QChar open = opening(direction);
    QString shown;
    shown.reserve(path.size() + 2 * (path.count(u'/') + 2));
    shown += open;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', start);
        const QStringView part = QStringView(path).sliced(start, (slash < 0 ? path.size() : slash) - start);
        if (!part.isEmpty())
            shown += IsolatedText::name(part.toString(), direction);
        if (slash < 0)
            break;
        shown += u'/';
        start = slash + 1;
    }
    shown += popDirectionalIsolate;
    return shown;
}

} // namespace IsolatedText
